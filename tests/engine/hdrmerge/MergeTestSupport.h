#pragma once

// Small helpers shared by the merge module's tests.

#include "hdrmerge/HdrMerge.h"

#include <memory>
#include <vector>

namespace MergeTestSupport {

struct ContextDeleter {
    void operator()(Vesk::HdrMergeContext* context) const
    {
        Vesk::destroyMerger(context);
        delete context;
    }
};
using ContextPtr = std::unique_ptr<Vesk::HdrMergeContext, ContextDeleter>;

inline ContextPtr contextOf(const std::vector<cv::Mat>& images, bool withCurve = true)
{
    ContextPtr context(Vesk::createMerger(images.data(), static_cast<int>(images.size())));
    if (context && withCurve)
        Vesk::setDefaultResponse(context.get());
    return context;
}

// Every curve list of the context holds identity curves (unit range): each
// input predicts its neighbours' values as equal to its own.
inline void useIdentityCurves(Vesk::HdrMergeContext& context)
{
    const int pairs = context.count() - 1;
    for (auto* list : { &context.rCurves, &context.gCurves, &context.bCurves, &context.lumCurves })
        list->assign(pairs, Vesk::HermiteSpline::identity(1.f));
}

// The default response curve, as a merge without a fitted curve uses it.
inline Vesk::TransferCurve defaultCurve()
{
    Vesk::TransferCurve curve;
    Vesk::setTransferCurve(curve, Vesk::kDefaultResponseOffset, Vesk::kDefaultResponseExponent);
    return curve;
}

} // namespace MergeTestSupport

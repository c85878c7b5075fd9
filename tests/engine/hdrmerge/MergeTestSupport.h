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

// Merges the bracket (with or without ghost reduction) as the merge node
// does: the radiance planes B, G, R, or nothing when the module refuses.
inline std::vector<float> mergedRadiance(std::vector<cv::Mat> images, bool deghost)
{
    ContextPtr context(Vesk::createMerger(images.data(), static_cast<int>(images.size())));
    if (!context)
        return {};
    Vesk::setDefaultResponse(context.get());
    if (deghost)
        Vesk::deghostImages(context.get());
    std::vector<float> planes(3 * images[0].total());
    float range = 0.f;
    if (Vesk::mergeExposures(context.get(), planes.data(), &range) != 0)
        return {};
    return planes;
}

// The default response curve, as a merge without a fitted curve uses it.
inline Vesk::TransferCurve defaultCurve()
{
    Vesk::TransferCurve curve;
    Vesk::setTransferCurve(curve, Vesk::kDefaultResponseOffset, Vesk::kDefaultResponseExponent);
    return curve;
}

} // namespace MergeTestSupport

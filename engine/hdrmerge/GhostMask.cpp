#include "hdrmerge/GhostMask.h"

#include "hdrmerge/MergeHooks.h"
#include "hdrmerge/TransferCurveFit.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

namespace Vesk {

namespace {

struct ChannelBands {
    ToleranceBand band[3]; // B, G, R
};

ChannelBands bandsBetween(HdrMergeContext& context, int from, int to)
{
    ChannelBands bands;
    std::vector<HermiteSpline>* lists[3] = { &context.bCurves, &context.gCurves, &context.rCurves };
    const std::vector<CurveSpan>* spans[3] = { &context.bSpans, &context.gSpans, &context.rSpans };
    // Where a curve had no evidence (values the brighter input holds only
    // where the darker clips, or a channel it clips everywhere) the band
    // keeps only what the curves' rise says: a clipped value of a film-like
    // bracket's brightest frame then no longer marks every darker one.
    uint8_t low[256], high[256];
    for (int c = 0; c < 3; ++c) {
        chainBoundTables(*lists[c], *spans[c], from, to, low, high);
        bands.band[c] = toleranceBand(low, high);
    }
    return bands;
}

// Scratch mask of input 0's frame: 255 where the darker input `lo` lies
// outside the band that the brighter input `hi` predicts. With
// onlyNearSaturation, only pixels where `hi` is above 239 in some channel count.
template <typename T>
void markOutsideBand(const HdrMergeContext& context, int lo, int hi, const ChannelBands& bands,
                     bool onlyNearSaturation, cv::Mat& scratch)
{
    constexpr int shift = sizeof(T) == 2 ? 8 : 0;
    const CropRect& crop = context.crop;
    const cv::Mat& bright = context.images[hi];
    const cv::Mat& dark = context.images[lo];
#pragma omp parallel for schedule(dynamic, 16)
    for (int y = crop.top; y < crop.bottom; ++y) {
        const T* pb = bright.ptr<T>(y) + 3 * crop.left;
        const T* pd = dark.ptr<T>(y) + 3 * crop.left;
        uint8_t* out = scratch.ptr<uint8_t>(y) + crop.left;
        for (int x = 0; x < crop.width(); ++x, pb += 3, pd += 3) {
            const int r0 = pb[0] >> shift, r1 = pb[1] >> shift, r2 = pb[2] >> shift;
            if (onlyNearSaturation && r0 <= 239 && r1 <= 239 && r2 <= 239)
                continue;
            const int v0 = pd[0] >> shift, v1 = pd[1] >> shift, v2 = pd[2] >> shift;
            const bool outside = v0 < bands.band[0].lower[r0] || v0 > bands.band[0].upper[r0]
                || v1 < bands.band[1].lower[r1] || v1 > bands.band[1].upper[r1]
                || v2 < bands.band[2].lower[r2] || v2 > bands.band[2].upper[r2];
            if (outside)
                out[x] = 255;
        }
    }
}

void markPair(const HdrMergeContext& context, int lo, int hi, const ChannelBands& bands, bool onlyNearSaturation,
              cv::Mat& scratch)
{
    if (context.is16Bit)
        markOutsideBand<uint16_t>(context, lo, hi, bands, onlyNearSaturation, scratch);
    else
        markOutsideBand<uint8_t>(context, lo, hi, bands, onlyNearSaturation, scratch);
}

template <typename Word>
void orIntoMask(cv::Mat& mask, const cv::Mat& scratch, const CropRect& crop, uint32_t bit)
{
    const Word value = static_cast<Word>(bit);
#pragma omp parallel for schedule(dynamic, 16)
    for (int y = crop.top; y < crop.bottom; ++y) {
        const uint8_t* marked = scratch.ptr<uint8_t>(y);
        Word* words = mask.ptr<Word>(y);
        for (int x = crop.left; x < crop.right; ++x) {
            if (marked[x])
                words[x] |= value;
        }
    }
}

} // namespace

ToleranceBand toleranceBand(const uint8_t* t)
{
    return toleranceBand(t, t);
}

ToleranceBand toleranceBand(const uint8_t* low, const uint8_t* high)
{
    ToleranceBand band;
    for (int v = 0; v < 256; ++v) {
        band.lower[v] = v < 6 ? 0 : static_cast<uint8_t>(std::max(0, low[v - 6] - 6));
        band.upper[v] = v > 243 ? 255 : static_cast<uint8_t>(std::min(255, high[v + 6] + 6));
    }
    return band;
}

namespace {

// Frame-sized byte buffers shared by every comparison of one deghostImages:
// allocating (and first touching) them once saves most of the time.
struct GhostScratch {
    cv::Mat marked;
    cv::Mat work;
    cv::Mat raw;

    explicit GhostScratch(cv::Size frame)
        : marked(frame, CV_8UC1)
        , work(frame, CV_8UC1)
        , raw(frame, CV_8UC1)
    {
    }
};

// How far from a mark that survives the clean-up a raw disagreement still
// counts as the same object (pixels).
constexpr int kObjectReach = 8;

bool pairConsistentWith(HdrMergeContext& context, int a, GhostScratch& scratch)
{
    const int b = a + 1;
    const ChannelBands bands = bandsBetween(context, b, a);
    scratch.marked.setTo(0);
    markPair(context, a, b, bands, true, scratch.marked);
    cv::erode(scratch.marked, scratch.work, cv::Mat(), cv::Point(-1, -1), 2);
    const CropRect& crop = context.crop;
    const int64_t marked = cv::countNonZero(scratch.work(cv::Rect(crop.left, crop.top, crop.width(), crop.height())));
    const int64_t pixels = static_cast<int64_t>(context.images[a].cols) * context.images[a].rows;
    return marked * 256 <= pixels;
}

void markDisagreementWith(HdrMergeContext& context, int lo, int hi, uint32_t bit, GhostScratch& scratch)
{
    const ChannelBands bands = bandsBetween(context, hi, lo);
    scratch.marked.setTo(0);
    markPair(context, lo, hi, bands, false, scratch.marked);
    // Lone pixels and thin lines are noise; what survives is grown back a
    // little beyond its original extent to cover the object's soft edges.
    scratch.marked.copyTo(scratch.raw);
    cv::erode(scratch.marked, scratch.work, cv::Mat(), cv::Point(-1, -1), 2);
    cv::dilate(scratch.work, scratch.marked, cv::Mat(), cv::Point(-1, -1), 3);
    // Thin parts of an object that did survive (branches, a railing, an arm)
    // are no noise: without them the object came through half-transparent
    // there. Raw disagreement near a surviving mark counts too; a still
    // bracket, where nothing survives, gains nothing.
    const cv::Mat reach = cv::getStructuringElement(
        cv::MORPH_RECT, cv::Size(2 * kObjectReach + 1, 2 * kObjectReach + 1));
    cv::dilate(scratch.marked, scratch.work, reach);
    cv::bitwise_and(scratch.raw, scratch.work, scratch.raw);
    cv::bitwise_or(scratch.marked, scratch.raw, scratch.marked);
    if (context.ghostMask.type() == CV_16UC1)
        orIntoMask<uint16_t>(context.ghostMask, scratch.marked, context.crop, bit);
    else
        orIntoMask<uint32_t>(context.ghostMask, scratch.marked, context.crop, bit);
}

bool comparable(const HdrMergeContext* context, int lo, int hi)
{
    return context && lo >= 0 && hi > lo && hi < context->count() && context->cropInsideFrame();
}

} // namespace

bool hasUsableGhostMask(const HdrMergeContext& context)
{
    const cv::Mat& mask = context.ghostMask;
    if (mask.empty() || context.images.empty() || context.count() < 2)
        return false;
    const int bits = mask.type() == CV_16UC1 ? 16 : (mask.type() == CV_32SC1 ? 32 : 0);
    return bits >= context.count() && mask.size() == context.images[0].size();
}

bool pairConsistent(HdrMergeContext* context, int a)
{
    if (!comparable(context, a, a + 1))
        return true;
    GhostScratch scratch(context->images[0].size());
    return pairConsistentWith(*context, a, scratch);
}

void markDisagreement(HdrMergeContext* context, int lo, int hi, uint32_t bit)
{
    if (!comparable(context, lo, hi) || context->ghostMask.empty())
        return;
    GhostScratch scratch(context->images[0].size());
    markDisagreementWith(*context, lo, hi, bit, scratch);
}

int deghostImages(HdrMergeContext* context)
{
    if (!context || context->images.empty())
        return HDR_MERGE_OK;
    if (!context->cropInsideFrame()) {
        logMergeMessage(3, "HDR merge: ghost reduction skipped: the crop lies outside the exposures");
        return HDR_MERGE_OK;
    }
    const int count = context->count();
    if (count > kMaxGhostMaskInputs) {
        const std::string message = "HDR merge: ghost reduction skipped: " + std::to_string(count)
            + " exposures, at most " + std::to_string(kMaxGhostMaskInputs) + " can be compared";
        logMergeMessage(2, message.c_str());
        return HDR_MERGE_OK;
    }
    fitTransferCurves(context);

    // The reference: the first input whose pair with the next brighter one
    // disagrees near saturation, else the brightest.
    const cv::Mat& first = context->images[0];
    GhostScratch scratch(first.size());
    int reference = 0;
    while (reference < count - 1 && pairConsistentWith(*context, reference, scratch))
        ++reference;

    if (context->ghostMask.empty())
        context->ghostMask = cv::Mat::zeros(first.size(), count <= 16 ? CV_16UC1 : CV_32SC1);
    for (int j = 0; j < count; ++j) {
        if (j != reference)
            markDisagreementWith(*context, std::min(j, reference), std::max(j, reference), 1u << j, scratch);
    }
    return HDR_MERGE_OK;
}

} // namespace Vesk

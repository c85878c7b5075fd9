/*
 * Sets up and tears down the record that the merge stages share. Creation validates the bracket,
 * takes shallow image headers, starts with the whole frame as crop and sorts the inputs darkest
 * first, so later stages can treat index 0 as the darkest. The default response is installed at
 * most once per context, guarded by a flag. Teardown empties the record, but the caller still has
 * to delete it.
 */
#include "hdrmerge/HdrMergeContext.h"

#include <cstdint>
#include <utility>

namespace Vesk {

namespace {

// Sum of every sample on the 8-bit scale (16-bit samples by their high byte);
// equal to the sum of bin index times count of the 256-bin histogram.
template <typename T>
double brightnessOf(const cv::Mat& image)
{
    constexpr int shift = sizeof(T) == 2 ? 8 : 0;
    const int rows = image.rows;
    const int samples = image.cols * image.channels();
    uint64_t total = 0;
#pragma omp parallel for reduction(+ : total) schedule(dynamic, 16)
    for (int y = 0; y < rows; ++y) {
        const T* row = image.ptr<T>(y);
        // Integer sums make the reduction exact, so the order of the inputs can't vary with the
        // thread count.
        uint64_t rowSum = 0;
        for (int i = 0; i < samples; ++i)
            rowSum += static_cast<unsigned>(row[i]) >> shift;
        total += rowSum;
    }
    return static_cast<double>(total);
}

} // namespace

HdrMergeContext* createMerger(const cv::Mat* images, int count)
{
    if (!images || count <= 0)
        return nullptr;
    const cv::Mat& first = images[0];
    const int type = first.type();
    if (first.empty() || first.dims != 2 || (type != CV_8UC3 && type != CV_16UC3))
        return nullptr;
    for (int i = 1; i < count; ++i) {
        // Every stage indexes all inputs with input 0's coordinates.
        if (images[i].type() != type || images[i].dims != 2 || images[i].size() != first.size())
            return nullptr;
    }

    auto* context = new HdrMergeContext;
    context->is16Bit = type == CV_16UC3;
    context->levels = context->is16Bit ? 65536 : 256;
    // curveSet stays false here, so setDefaultResponse can still replace this initial curve.
    setTransferCurve(context->transfer, 1.f, 1.f);
    context->images.assign(images, images + count);
    context->crop = CropRect { 0, 0, first.cols, first.rows };
    sortByBrightness(context);
    return context;
}

void destroyMerger(HdrMergeContext* context)
{
    if (!context)
        return;
    context->rCurves.clear();
    context->gCurves.clear();
    context->bCurves.clear();
    context->lumCurves.clear();
    // With data and sample both cleared, isSet() reports false.
    context->response.data.reset();
    context->response.sample = nullptr;
    context->output.reset();
    context->ghostMask.release();
    context->images.clear();
    context->exposures.clear();
}

int setDefaultResponse(HdrMergeContext* context)
{
    if (!context)
        return HDR_MERGE_NO_TRANSFER_CURVE;
    if (context->curveSet)
        return HDR_MERGE_ALREADY_SET;
    setTransferCurve(context->transfer, kDefaultResponseOffset, kDefaultResponseExponent);
    context->curveSet = true;
    return HDR_MERGE_OK;
}

// Curves and ghost mask bits are tied to input positions but are not moved here, so reordering
// after they are built would pair them with the wrong inputs.
void sortByBrightness(HdrMergeContext* context)
{
    if (!context)
        return;
    const int count = context->count();
    std::vector<double> brightness(count);
    for (int i = 0; i < count; ++i) {
        const cv::Mat& image = context->images[i];
        brightness[i] = context->is16Bit ? brightnessOf<uint16_t>(image) : brightnessOf<uint8_t>(image);
    }
    // Exposures are empty until estimated; swapping them then would index past the end.
    const bool withExposures = static_cast<int>(context->exposures.size()) == count;
    for (int i = 0; i + 1 < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            // Strict comparison leaves equal neighbours alone, yet sums 5a, 5b, 3 become 3, 5b,
            // 5a, because 3 trades places with 5a.
            if (brightness[j] < brightness[i]) {
                std::swap(brightness[i], brightness[j]);
                std::swap(context->images[i], context->images[j]);
                if (withExposures)
                    std::swap(context->exposures[i], context->exposures[j]);
            }
        }
    }
}

} // namespace Vesk

#include "hdrmerge/RadianceMerge.h"

#include "hdrmerge/ExposureEstimation.h"
#include "hdrmerge/GhostMerge.h"
#include "hdrmerge/MergeHooks.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Vesk {

namespace {

constexpr float kMergeWeightConstant = 0.07f;

template <typename T>
void convertSingleExposure(const cv::Mat& image, const float* table, const CropRect& crop, MergeOutputImage& out)
{
#pragma omp parallel for schedule(dynamic, 16)
    for (int y = 0; y < out.height; ++y) {
        const T* p = image.ptr<T>(crop.top + y) + 3 * crop.left;
        float* b = out.rowsB[y];
        float* g = out.rowsG[y];
        float* r = out.rowsR[y];
        for (int x = 0; x < out.width; ++x, p += 3) {
            b[x] = table[p[0]];
            g[x] = table[p[1]];
            r[x] = table[p[2]];
        }
    }
}

template <typename T>
void mergeWeightedLogT(const std::vector<cv::Mat>& images, MergeOutputImage& out, const float* exposures,
                       const float* table, float weightConstant, const CropRect& crop, float& maxValue,
                       float& minValue)
{
    constexpr int n = sizeof(T) == 2 ? 65536 : 256;
    const int count = static_cast<int>(images.size());
    const std::vector<float> exposureList(exposures, exposures + count);
    const std::vector<int> shifts = mergeWeightShifts(exposureList, n, weightConstant);

    std::vector<float> w(n);
    buildMergeWeights(n, w.data());
    const float eps = std::min(w[0], w[n - 1]) / 10.f;
    // One weight table per input with its shift applied, 0 outside the
    // curve, so that the pixel loop indexes it by the sample directly.
    std::vector<float> shifted(static_cast<size_t>(count) * n, 0.f);
    for (int j = 0; j < count; ++j) {
        float* sj = shifted.data() + static_cast<size_t>(j) * n;
        for (int v = 0; v < n; ++v) {
            const int index = v + shifts[j];
            if (index >= 0 && index <= n - 1)
                sj[v] = w[index];
        }
    }

    reportMergeProgress(1);
    std::atomic<int> rowsDone { 0 };
    int lastReported = 1;
    float runMax = -1e6f;
    float runMin = 1e6f;
    const int height = out.height;
    const int width = out.width;
    const int clipLevel = clippedSampleLevel(sizeof(T) == 2);
    auto clipped = [clipLevel](const T* p) { return std::max(p[0], std::max(p[1], p[2])) >= clipLevel; };

#pragma omp parallel reduction(max : runMax) reduction(min : runMin)
    {
        std::vector<const T*> rows(count);
#pragma omp for schedule(dynamic, 16)
        for (int y = 0; y < height; ++y) {
            for (int j = 0; j < count; ++j)
                rows[j] = images[j].ptr<T>(crop.top + y) + 3 * crop.left;
            float* ob = out.rowsB[y];
            float* og = out.rowsG[y];
            float* orr = out.rowsR[y];
            for (int x = 0; x < width; ++x) {
                // A clipped channel's estimate is too low by an unknown
                // amount, and the pixel's weight (which its other channels
                // may make large) would carry it in: where another input
                // holds the pixel below the clip, the clipped inputs drop out.
                bool anyClipped = false, anyClear = false;
                for (int j = 0; j < count; ++j) {
                    const bool c = clipped(rows[j] + 3 * x);
                    anyClipped = anyClipped || c;
                    anyClear = anyClear || !c;
                }
                const bool dropClipped = anyClipped && anyClear;
                float sb = 0.f, sg = 0.f, sr = 0.f, sum = 0.f;
                for (int j = 0; j < count; ++j) {
                    const T* p = rows[j] + 3 * x;
                    if (dropClipped && clipped(p))
                        continue;
                    const float* wj = shifted.data() + static_cast<size_t>(j) * n;
                    const float e = exposures[j];
                    // One weight for the whole pixel, so the three channels
                    // of one input always count alike.
                    const float s = eps + wj[p[0]] + wj[p[1]] + wj[p[2]];
                    sb += s * (table[p[0]] - e);
                    sg += s * (table[p[1]] - e);
                    sr += s * (table[p[2]] - e);
                    sum += s;
                }
                const float k = 1.f / sum;
                sb *= k;
                sg *= k;
                sr *= k;
                ob[x] = sb;
                og[x] = sg;
                orr[x] = sr;
                runMax = std::max(runMax, std::max(sb, std::max(sg, sr)));
                runMin = std::min(runMin, std::min(sb, std::min(sg, sr)));
            }
            const int done = rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
            // Only the calling thread reports, about every tenth of the rows;
            // 100 is left to the end of the whole merge.
            if (omp_get_thread_num() == 0) {
                const int percent = static_cast<int>((100LL * done) / height);
                if (percent < 100 && percent - lastReported > 10) {
                    reportMergeProgress(percent);
                    lastReported = percent;
                }
            }
        }
    }
    maxValue = runMax;
    minValue = runMin;
}

} // namespace

int clippedSampleLevel(bool is16Bit)
{
    return is16Bit ? 61440 : 240;
}

void centreLinearRange(MergeOutputImage& output)
{
    const int width = output.width;
    float largest = 0.f;
    float smallest = std::numeric_limits<float>::max();
#pragma omp parallel for schedule(dynamic, 16) reduction(max : largest) reduction(min : smallest)
    for (int y = 0; y < output.height; ++y) {
        const float* planes[3] = { output.rowsB[y], output.rowsG[y], output.rowsR[y] };
        for (const float* row : planes) {
            for (int x = 0; x < width; ++x) {
                const float v = row[x];
                if (v > 0.f && v <= std::numeric_limits<float>::max()) {
                    largest = std::max(largest, v);
                    smallest = std::min(smallest, v);
                }
            }
        }
    }
    if (!(largest > 0.f && smallest <= largest))
        return;
    // In log2, as the plain merge centres its range.
    const float factor = std::exp2(-0.5f * (std::log2(largest) + std::log2(smallest)));
#pragma omp parallel for schedule(dynamic, 16)
    for (int y = 0; y < output.height; ++y) {
        float* planes[3] = { output.rowsB[y], output.rowsG[y], output.rowsR[y] };
        for (float* row : planes) {
            for (int x = 0; x < width; ++x)
                row[x] *= factor;
        }
    }
}

void buildMergeWeights(int n, float* table)
{
    const float d = 1.f / static_cast<float>(n + 1);
    for (int i = 1; i <= n; ++i) {
        const float p = static_cast<float>(i) * d;
        const float q = p * (1.f - p);
        table[i - 1] = p * q * q;
    }
}

std::vector<int> mergeWeightShifts(const std::vector<float>& exposures, int n, float weightConstant)
{
    std::vector<int> shifts(exposures.size(), 0);
    if (exposures.empty())
        return shifts;
    const auto extremes = std::minmax_element(exposures.begin(), exposures.end());
    const float minE = *extremes.first;
    const float maxE = *extremes.second;
    const int t = static_cast<int>(weightConstant * static_cast<float>(n));
    for (size_t j = 0; j < exposures.size(); ++j) {
        const float e = exposures[j];
        int offset = 0;
        if (e == maxE)
            offset = 0;
        else if (e == minE)
            offset = 2 * t;
        else
            offset = static_cast<int>((maxE - e) * static_cast<float>(2 * t) / (maxE - minE));
        shifts[j] = t - offset;
    }
    return shifts;
}

void mergeWeightedLog(const std::vector<cv::Mat>& images, MergeOutputImage& output, const float* exposures,
                      const float* logTable, float weightConstant, const CropRect& crop, float& maxValue,
                      float& minValue)
{
    if (!images.empty() && images[0].depth() == CV_16U)
        mergeWeightedLogT<uint16_t>(images, output, exposures, logTable, weightConstant, crop, maxValue, minValue);
    else
        mergeWeightedLogT<uint8_t>(images, output, exposures, logTable, weightConstant, crop, maxValue, minValue);
}

void exponentiateAroundMidpoint(MergeOutputImage& output, float maxValue, float minValue)
{
    const float mid = (maxValue + minValue) * 0.5f;
    const int width = output.width;
#pragma omp parallel for schedule(dynamic, 16)
    for (int y = 0; y < output.height; ++y) {
        float* planes[3] = { output.rowsB[y], output.rowsG[y], output.rowsR[y] };
        for (float* row : planes) {
            for (int x = 0; x < width; ++x)
                row[x] = std::exp2(row[x] - mid);
        }
    }
}

int mergeRadiance(HdrMergeContext* context)
{
    MergeOutputImage& out = *context->output;
    const int levels = context->levels;
    std::vector<float> table(levels);
    if (context->count() == 1) {
        context->response.fill(table.data(), levels, true);
        if (context->is16Bit)
            convertSingleExposure<uint16_t>(context->images[0], table.data(), context->crop, out);
        else
            convertSingleExposure<uint8_t>(context->images[0], table.data(), context->crop, out);
        return HDR_MERGE_OK;
    }
    context->response.fill(table.data(), levels, false);
    int result = HDR_MERGE_OK;
    if (hasUsableGhostMask(*context)) {
        // Linear radiance on the darkest input's scale: brought to the plain
        // merge's, so that ghost reduction does not change the picture's scale.
        result = mergeWithGhostMask(context);
        centreLinearRange(out);
    } else {
        float maxValue = 0.f, minValue = 0.f;
        mergeWeightedLog(context->images, out, context->exposures.data(), table.data(), kMergeWeightConstant,
                         context->crop, maxValue, minValue);
        exponentiateAroundMidpoint(out, maxValue, minValue);
    }
    reportMergeProgress(100);
    return result;
}

int mergeExposures(HdrMergeContext* context, float* buffer, float* range)
{
    if (!context || !context->curveSet)
        return HDR_MERGE_NO_TRANSFER_CURVE;
    if (const int forced = forcedMergeResult(MergeStage::Merge))
        return forced;
    if (!buffer || !context->cropInsideFrame()) {
        logMergeMessage(3, "HDR merge: no output buffer, or the crop lies outside the exposures");
        return HDR_MERGE_BAD_ARGUMENT;
    }
    if (!context->response.isSet()) {
        context->response.data = std::make_unique<TransferCurve>(context->transfer);
        context->response.sample = &sampleResponse;
    }
    if (context->exposures.empty())
        estimateExposures(context);

    const int width = context->crop.width();
    const int height = context->crop.height();
    context->output = std::make_unique<MergeOutputImage>();
    MergeOutputImage& out = *context->output;
    out.width = width;
    out.height = height;
    out.rowsB.resize(height);
    out.rowsG.resize(height);
    out.rowsR.resize(height);
    const size_t plane = static_cast<size_t>(width) * height;
    for (int r = 0; r < height; ++r) {
        out.rowsB[r] = buffer + static_cast<size_t>(r) * width;
        out.rowsG[r] = buffer + plane + static_cast<size_t>(r) * width;
        out.rowsR[r] = buffer + 2 * plane + static_cast<size_t>(r) * width;
    }

    const int result = mergeRadiance(context);
    if (range) {
        const auto extremes = std::minmax_element(context->exposures.begin(), context->exposures.end());
        *range = *extremes.second - *extremes.first + 12.f;
    }
    return result;
}

} // namespace Vesk

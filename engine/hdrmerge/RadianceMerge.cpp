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
    const std::vector<float> say = clipSayTable(sizeof(T) == 2);
    const float darkestExposure = exposures[0];

#pragma omp parallel reduction(max : runMax) reduction(min : runMin)
    {
        std::vector<const T*> rows(count);
        std::vector<float> inputSay(count);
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
                // may make large) would carry it in: each input's say falls
                // as its largest channel nears the clip level. `held` is the
                // largest say: where no input holds the pixel, the darkest
                // one, which clips least, stands alone.
                float held = 0.f;
                for (int j = 0; j < count; ++j) {
                    const T* p = rows[j] + 3 * x;
                    inputSay[j] = say[std::max(p[0], std::max(p[1], p[2]))];
                    held = std::max(held, inputSay[j]);
                }
                float sb = 0.f, sg = 0.f, sr = 0.f, sum = 0.f;
                for (int j = 0; j < count; ++j) {
                    if (inputSay[j] == 0.f)
                        continue;
                    const T* p = rows[j] + 3 * x;
                    const float* wj = shifted.data() + static_cast<size_t>(j) * n;
                    const float e = exposures[j];
                    // One weight for the whole pixel, so the three channels
                    // of one input always count alike. A say of 1 leaves
                    // the weight as it is, bit for bit.
                    const float s = inputSay[j] * (eps + wj[p[0]] + wj[p[1]] + wj[p[2]]);
                    sb += s * (table[p[0]] - e);
                    sg += s * (table[p[1]] - e);
                    sr += s * (table[p[2]] - e);
                    sum += s;
                }
                if (sum > 0.f) {
                    const float k = 1.f / sum;
                    sb *= k;
                    sg *= k;
                    sr *= k;
                }
                if (held < 1.f) {
                    const T* p = rows[0] + 3 * x;
                    const float rest = 1.f - held;
                    sb = held * sb + rest * (table[p[0]] - darkestExposure);
                    sg = held * sg + rest * (table[p[1]] - darkestExposure);
                    sr = held * sr + rest * (table[p[2]] - darkestExposure);
                }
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

int clipRampWidth(bool is16Bit)
{
    return is16Bit ? 4096 : 16;
}

std::vector<float> clipSayTable(bool is16Bit)
{
    const int levels = is16Bit ? 65536 : 256;
    const int clip = clippedSampleLevel(is16Bit);
    const int ramp = clipRampWidth(is16Bit);
    std::vector<float> say(levels, 0.f);
    for (int v = 0; v < clip; ++v) {
        // Smoothstep: no kink where the ramp begins or ends, so that a
        // channel wandering across either end changes the result gently.
        const float t = std::min(1.f, static_cast<float>(clip - v) / static_cast<float>(ramp));
        say[v] = t * t * (3.f - 2.f * t);
    }
    return say;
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

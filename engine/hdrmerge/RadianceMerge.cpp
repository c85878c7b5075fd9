#include "hdrmerge/RadianceMerge.h"

#include "hdrmerge/ExposureEstimation.h"
#include "hdrmerge/GhostMask.h"
#include "hdrmerge/MergeHooks.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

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

// The plain merge of one pixel, over the inputs whose bit in `skip` is clear
// (all of them with skip 0): a bell-weighted mean of the inputs' log2
// radiance, each input's weight scaled by its say.
template <typename T>
class PixelMerger
{
public:
    PixelMerger(int count, const float* table, const float* shiftedWeights, int levels, float eps,
                const float* exposures, const float* say)
        : m_count(count)
        , m_table(table)
        , m_weights(shiftedWeights)
        , m_levels(levels)
        , m_eps(eps)
        , m_exposures(exposures)
        , m_say(say)
        , m_inputSay(count)
    {
    }

    // rows[j] points at the pixel's samples in input j. Returns false (and
    // leaves the values) when `skip` leaves no input.
    bool merge(const T* const* rows, uint32_t skip, float& sb, float& sg, float& sr)
    {
        // A clipped channel's estimate is too low by an unknown amount, and
        // the pixel's weight (which its other channels may make large) would
        // carry it in: each input's say falls as its largest channel nears
        // the clip level. `held` is the largest say: where no input holds the
        // pixel, the darkest one, which clips least, stands alone.
        float held = 0.f;
        int darkest = -1;
        for (int j = 0; j < m_count; ++j) {
            if (skips(skip, j))
                continue;
            const T* p = rows[j];
            m_inputSay[j] = m_say[std::max(p[0], std::max(p[1], p[2]))];
            held = std::max(held, m_inputSay[j]);
            if (darkest < 0)
                darkest = j;
        }
        if (darkest < 0)
            return false;
        sb = sg = sr = 0.f;
        float sum = 0.f;
        for (int j = 0; j < m_count; ++j) {
            if (skips(skip, j) || m_inputSay[j] == 0.f)
                continue;
            const T* p = rows[j];
            const float* wj = m_weights + static_cast<size_t>(j) * m_levels;
            const float e = m_exposures[j];
            // One weight for the whole pixel, so the three channels of one
            // input always count alike. A say of 1 leaves the weight as it
            // is, bit for bit.
            const float s = m_inputSay[j] * (m_eps + wj[p[0]] + wj[p[1]] + wj[p[2]]);
            sb += s * (m_table[p[0]] - e);
            sg += s * (m_table[p[1]] - e);
            sr += s * (m_table[p[2]] - e);
            sum += s;
        }
        if (sum > 0.f) {
            const float k = 1.f / sum;
            sb *= k;
            sg *= k;
            sr *= k;
        }
        if (held < 1.f)
            blendToward(rows[darkest], m_exposures[darkest], held, 1.f - held, sb, sg, sr);
        return true;
    }

    // The largest say of any input at the pixel.
    float largestSay(const T* const* rows) const
    {
        float held = 0.f;
        for (int j = 0; j < m_count; ++j) {
            const T* p = rows[j];
            held = std::max(held, m_say[std::max(p[0], std::max(p[1], p[2]))]);
        }
        return held;
    }

    // keep * the values + share * one input's own estimate.
    void blendToward(const T* p, float exposure, float keep, float share, float& sb, float& sg, float& sr) const
    {
        sb = keep * sb + share * (m_table[p[0]] - exposure);
        sg = keep * sg + share * (m_table[p[1]] - exposure);
        sr = keep * sr + share * (m_table[p[2]] - exposure);
    }

private:
    static bool skips(uint32_t skip, int j) { return j < 32 && ((skip >> j) & 1u); }

    int m_count;
    const float* m_table;
    const float* m_weights;
    int m_levels;
    float m_eps;
    const float* m_exposures;
    const float* m_say;
    std::vector<float> m_inputSay;
};

// Word: the ghost mask's word type, or void without a mask.
template <typename T, typename Word>
void mergeWeightedLogT(const std::vector<cv::Mat>& images, MergeOutputImage& out, const float* exposures,
                       const float* table, float weightConstant, const CropRect& crop, const cv::Mat* ghostMask,
                       float& maxValue, float& minValue)
{
    constexpr int n = sizeof(T) == 2 ? 65536 : 256;
    constexpr bool masked = !std::is_void_v<Word>;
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

#pragma omp parallel reduction(max : runMax) reduction(min : runMin)
    {
        std::vector<const T*> rows(count);
        std::vector<const T*> pixel(count);
        PixelMerger<T> merger(count, table, shifted.data(), n, eps, exposures, say.data());
#pragma omp for schedule(dynamic, 16)
        for (int y = 0; y < height; ++y) {
            for (int j = 0; j < count; ++j)
                rows[j] = images[j].ptr<T>(crop.top + y) + 3 * crop.left;
            float* ob = out.rowsB[y];
            float* og = out.rowsG[y];
            float* orr = out.rowsR[y];
            for (int x = 0; x < width; ++x) {
                for (int j = 0; j < count; ++j)
                    pixel[j] = rows[j] + 3 * x;
                float sb = 0.f, sg = 0.f, sr = 0.f;
                merger.merge(pixel.data(), 0u, sb, sg, sr);
                // The range, and with it the scale, is the plain merge's:
                // where the mask marks nothing, both merges give one value.
                runMax = std::max(runMax, std::max(sb, std::max(sg, sr)));
                runMin = std::min(runMin, std::min(sb, std::min(sg, sr)));
                if constexpr (masked) {
                    const uint32_t bits = static_cast<uint32_t>(ghostMask->ptr<Word>(crop.top + y)[crop.left + x]);
                    if (bits != 0u) {
                        // The marked inputs show something else here: the
                        // pixel is the plain merge of the others. Where every
                        // input nears the clip level, the darkest takes over
                        // even when marked: such a mark stems from a band
                        // predicted from a clipped value and says nothing.
                        if (merger.merge(pixel.data(), bits, sb, sg, sr) && (bits & 1u)) {
                            const float held = merger.largestSay(pixel.data());
                            if (held < 1.f)
                                merger.blendToward(pixel[0], exposures[0], held, 1.f - held, sb, sg, sr);
                        }
                    }
                }
                ob[x] = sb;
                og[x] = sg;
                orr[x] = sr;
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
                      const float* logTable, float weightConstant, const CropRect& crop, const cv::Mat* ghostMask,
                      float& maxValue, float& minValue)
{
    const int maskType = ghostMask && !ghostMask->empty() ? ghostMask->type() : -1;
    auto run = [&](auto sample) {
        using T = decltype(sample);
        if (maskType == CV_16UC1)
            mergeWeightedLogT<T, uint16_t>(images, output, exposures, logTable, weightConstant, crop, ghostMask,
                                           maxValue, minValue);
        else if (maskType == CV_32SC1)
            mergeWeightedLogT<T, uint32_t>(images, output, exposures, logTable, weightConstant, crop, ghostMask,
                                           maxValue, minValue);
        else
            mergeWeightedLogT<T, void>(images, output, exposures, logTable, weightConstant, crop, nullptr, maxValue,
                                       minValue);
    };
    if (!images.empty() && images[0].depth() == CV_16U)
        run(uint16_t {});
    else
        run(uint8_t {});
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
    // With a ghost mask, the inputs it marks at a pixel are left out there.
    const cv::Mat* mask = hasUsableGhostMask(*context) ? &context->ghostMask : nullptr;
    float maxValue = 0.f, minValue = 0.f;
    mergeWeightedLog(context->images, out, context->exposures.data(), table.data(), kMergeWeightConstant,
                     context->crop, mask, maxValue, minValue);
    exponentiateAroundMidpoint(out, maxValue, minValue);
    reportMergeProgress(100);
    return HDR_MERGE_OK;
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

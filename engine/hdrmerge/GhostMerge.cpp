#include "hdrmerge/GhostMerge.h"

#include "hdrmerge/ExposureEstimation.h"
#include "hdrmerge/MergeHooks.h"
#include "hdrmerge/RadianceMerge.h"
#include "hdrmerge/TransferCurveFit.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace Vesk {

namespace {

// Per brighter input, where the search for the level matching x stands. x
// only grows along a table, so each search resumes where it stopped.
struct LevelCursor {
    int level = -1; // -1: not searched yet
    float yLo = 0.f;
    float yHi = 0.f;
};

class RadianceBlend
{
public:
    // Returns true when the entry is final.
    bool add(float value, float alpha)
    {
        if (!m_written) {
            m_entry = value;
            m_written = true;
        } else {
            m_entry = (1.f - m_trust) * value + m_trust * m_entry;
        }
        m_trust = alpha;
        return alpha >= 1.f;
    }
    float entry() const { return m_entry; }

private:
    bool m_written = false;
    float m_trust = 0.f;
    float m_entry = 0.f;
};

// One sweep over the rows: every pixel starts from the brightest input and
// goes down through the darker ones, as far as saturation and the mask let it.
template <typename T, typename Word>
void mergeWithTables(HdrMergeContext& context, const std::vector<std::vector<float>>& tables)
{
    const GhostMergeLimits limits = ghostMergeLimits(sizeof(T) == 2);
    const int count = context.count();
    const CropRect& crop = context.crop;
    MergeOutputImage& out = *context.output;
    const int width = out.width;
    const int height = out.height;
    const cv::Mat& mask = context.ghostMask;
    const int ramp = limits.ramp;
    const float rampF = static_cast<float>(ramp);
    // How much of the value so far stays when the next darker input comes in:
    // 0 it is replaced, ramp it is kept.
    auto weightOf = [&](int b, int g, int r) { return std::clamp(limits.top - std::max(b, std::max(g, r)), 0, ramp); };
    const std::vector<float> say = clipSayTable(sizeof(T) == 2);

    std::atomic<int> rowsDone { 0 };
    int lastReported = 1;
#pragma omp parallel
    {
        std::vector<const T*> rows(count);
#pragma omp for schedule(dynamic, 16)
        for (int y = 0; y < height; ++y) {
            for (int k = 0; k < count; ++k)
                rows[k] = context.images[k].ptr<T>(crop.top + y) + 3 * crop.left;
            const Word* bits = mask.ptr<Word>(crop.top + y) + crop.left;
            float* ob = out.rowsB[y];
            float* og = out.rowsG[y];
            float* orr = out.rowsR[y];
            for (int x = 0; x < width; ++x) {
                const Word pixelBits = bits[x];
                // The largest say of any input, marked or not: where every
                // input nears the clip level, the darkest input, which clips
                // least, takes over; a mark there (a band predicted from a
                // clipped value) says nothing.
                float held = 0.f;
                for (int k = 0; k < count; ++k) {
                    const T* q = rows[k] + 3 * x;
                    held = std::max(held, say[std::max(q[0], std::max(q[1], q[2]))]);
                }
                const T* p = rows[count - 1] + 3 * x;
                const float* table = tables[count - 1].data();
                float vb = table[p[0]], vg = table[p[1]], vr = table[p[2]];
                int weight = (pixelBits >> (count - 1)) & 1u ? 0 : weightOf(p[0], p[1], p[2]);
                // The last step: the value before it, the share the input it
                // took in was given, and that input.
                float beforeB = vb, beforeG = vg, beforeR = vr;
                float lastShare = 0.f;
                const T* lastSamples = nullptr;
                const float* lastTable = nullptr;
                for (int k = count - 2; k >= 0 && weight < ramp; --k) {
                    if ((pixelBits >> k) & 1u)
                        continue; // this input shows something else here
                    p = rows[k] + 3 * x;
                    table = tables[k].data();
                    beforeB = vb;
                    beforeG = vg;
                    beforeR = vr;
                    lastSamples = p;
                    lastTable = table;
                    if (weight == 0) {
                        lastShare = 1.f;
                        vb = table[p[0]];
                        vg = table[p[1]];
                        vr = table[p[2]];
                    } else {
                        const float keep = static_cast<float>(weight);
                        const float take = rampF - keep;
                        lastShare = take / rampF;
                        vb = (take * table[p[0]] + keep * vb) / rampF;
                        vg = (take * table[p[1]] + keep * vg) / rampF;
                        vr = (take * table[p[2]] + keep * vr) / rampF;
                    }
                    weight = weightOf(p[0], p[1], p[2]);
                }
                // An input that ends the descent (nothing darker and unmarked
                // is left to take over from it) while it nears the clip level
                // counts by its say against the brighter values it came in
                // over; clipped, it gives way to them. (Before it, a clipped
                // input is replaced by the next darker one anyway.)
                if (lastSamples && weight < ramp) {
                    const float a = say[std::max(lastSamples[0], std::max(lastSamples[1], lastSamples[2]))];
                    if (a < 1.f && lastShare < 1.f) {
                        // A floor keeps the share defined where the value
                        // before has no weight either.
                        const float take = lastShare * (a + 1e-6f);
                        const float share = take / (take + (1.f - lastShare));
                        vb = beforeB + share * (lastTable[lastSamples[0]] - beforeB);
                        vg = beforeG + share * (lastTable[lastSamples[1]] - beforeG);
                        vr = beforeR + share * (lastTable[lastSamples[2]] - beforeR);
                    }
                }
                if (held < 1.f) {
                    const T* d = rows[0] + 3 * x;
                    const float* darkest = tables[0].data();
                    const float rest = 1.f - held;
                    vb = held * vb + rest * darkest[d[0]];
                    vg = held * vg + rest * darkest[d[1]];
                    vr = held * vr + rest * darkest[d[2]];
                }
                ob[x] = vb;
                og[x] = vg;
                orr[x] = vr;
            }
            const int done = rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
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
}

} // namespace

GhostMergeLimits ghostMergeLimits(bool is16Bit)
{
    return is16Bit ? GhostMergeLimits { 65536, 61439, 4096, 61440 } : GhostMergeLimits { 256, 239, 16, 240 };
}

bool hasUsableGhostMask(const HdrMergeContext& context)
{
    const cv::Mat& mask = context.ghostMask;
    if (mask.empty() || context.images.empty() || context.count() < 2)
        return false;
    const int bits = mask.type() == CV_16UC1 ? 16 : (mask.type() == CV_32SC1 ? 32 : 0);
    return bits >= context.count() && mask.size() == context.images[0].size();
}

float exposureRatio(HermiteSpline& curve, const TransferCurve& transfer)
{
    // Just below saturation on a 256-value grid, weighted toward the middle of
    // that stretch and by brightness. The 16-bit merge uses the same grid.
    double above = 0.0, below = 0.0;
    for (int i = 224; i <= 238; ++i) {
        const float x = (static_cast<float>(i) + 0.5f) / 256.f;
        const float lx = curveToLinear(transfer, x);
        const float w = static_cast<float>((i - 223) * (239 - i)) * lx;
        const float y = curve.value(x);
        above += static_cast<double>(w * curveToLinear(transfer, y));
        below += static_cast<double>(w * lx);
    }
    const double ratio = below > 0.0 ? above / below : 1.0;
    // A curve that maps everything to black would zero every darker input.
    return ratio > 0.0 && std::isfinite(ratio) ? static_cast<float>(ratio) : 1.f;
}

void buildRadianceTable(const std::vector<float>& ratios, int input, HdrMergeContext& context,
                        const TransferCurve& transfer, float* table)
{
    const GhostMergeLimits limits = ghostMergeLimits(context.is16Bit);
    const int count = context.count();
    const float n = static_cast<float>(limits.levels);
    const float ramp = static_cast<float>(limits.ramp);
    std::vector<HermiteSpline>& curves = context.lumCurves;
    std::vector<LevelCursor> cursors(count);
    auto chained = [&](int level, int from) {
        return chainValue(curves, (static_cast<float>(level) + 0.5f) / n, from, input);
    };

    for (int v = 0; v < limits.levels; ++v) {
        const float x = (static_cast<float>(v) + 0.5f) / n;
        RadianceBlend blend;
        bool final = false;

        // Brighter inputs first: the level of input j that shows the same light.
        for (int j = count - 1; j > input && !final; --j) {
            LevelCursor& cur = cursors[j];
            if (cur.level == -1) {
                cur.yLo = 0.f;
                cur.yHi = chained(limits.top, j);
                if (cur.yHi < x) {
                    cur.level = limits.saturated; // saturated for this and every higher x
                } else {
                    int lo = -1, hi = limits.top;
                    while (hi - lo > 1) {
                        const int mid = (lo + hi) >> 1;
                        const float y = chained(mid, j);
                        if (y < x) {
                            lo = mid;
                            cur.yLo = y;
                        } else {
                            hi = mid;
                            cur.yHi = y;
                        }
                    }
                    cur.level = hi;
                }
            } else {
                while (cur.level <= limits.top && x > cur.yHi) {
                    cur.yLo = cur.yHi;
                    ++cur.level;
                    cur.yHi = chained(cur.level, j);
                }
            }
            if (cur.level > limits.top)
                continue;
            const float level = static_cast<float>(cur.level);
            const float span = cur.yHi - cur.yLo;
            // Fractional level between the two neighbours; a flat stretch of
            // the chain has no inside, so its upper level stands.
            const float fractional = span > 0.f
                ? ((cur.yHi - x) * std::max(0.f, level - 0.5f) + (x - cur.yLo) * (level + 0.5f)) / span
                : level;
            const float alpha = (static_cast<float>(limits.top) + 0.5f - fractional) / ramp;
            final = blend.add(ratios[j] * curveToLinear(transfer, fractional / n), alpha);
        }

        // The input itself, unless it is saturated at v.
        if (!final && (input == 0 || v < limits.top)) {
            const float alpha = static_cast<float>(limits.top - v) / ramp;
            final = blend.add(ratios[input] * curveToLinear(transfer, x), alpha);
        }

        // Darker inputs, carrying the value down one curve at a time.
        float f = x;
        for (int d = input - 1; d >= 0 && !final; --d) {
            f = chainValue(curves, f, d + 1, d);
            const float e = static_cast<float>(limits.top) + 0.5f - f * n;
            if (d == 0 || e > 0.f)
                final = blend.add(ratios[d] * curveToLinear(transfer, f), e / ramp);
        }
        table[v] = blend.entry();
    }
}

int mergeWithGhostMask(HdrMergeContext* context)
{
    const int count = context->count();
    if (static_cast<int>(context->lumCurves.size()) != count - 1)
        fitTransferCurves(context);
    const TransferCurve transfer = context->response.data ? *context->response.data : context->transfer;

    // The exposures the plain merge uses (estimated from every channel's
    // histogram) make the inputs comparable here too. Read off the luminance
    // curves just below saturation instead, a pair whose brighter input has
    // few unclipped bright pixels (dark frames with little signal, or JPEG
    // ringing beside clipped areas) gave ratios off by a fifth or by
    // thousands, and the tables, which take dark levels from brighter inputs
    // and bright ones from darker inputs, then scaled a pixel's weak channels
    // apart from its strong ones: colours went grey and khaki.
    // A caller that merges without the plain merge's preparation gets them
    // estimated here.
    if (context->exposures.empty())
        estimateExposures(context);
    std::vector<float> ratios(count, 1.f);
    if (static_cast<int>(context->exposures.size()) == count)
        for (int k = 1; k < count; ++k)
            ratios[k] = std::exp2(context->exposures[0] - context->exposures[k]);

    reportMergeProgress(1);
    const GhostMergeLimits limits = ghostMergeLimits(context->is16Bit);
    std::vector<std::vector<float>> tables(count, std::vector<float>(limits.levels));
    for (int k = 0; k < count; ++k)
        buildRadianceTable(ratios, k, *context, transfer, tables[k].data());

    const bool wideMask = context->ghostMask.type() == CV_32SC1;
    if (context->is16Bit) {
        if (wideMask)
            mergeWithTables<uint16_t, uint32_t>(*context, tables);
        else
            mergeWithTables<uint16_t, uint16_t>(*context, tables);
    } else {
        if (wideMask)
            mergeWithTables<uint8_t, uint32_t>(*context, tables);
        else
            mergeWithTables<uint8_t, uint16_t>(*context, tables);
    }
    return HDR_MERGE_OK;
}

} // namespace Vesk

#include "hdrmerge/TransferCurveFit.h"

#include "hdrmerge/RadianceMerge.h"

#include <algorithm>
#include <cmath>

namespace Vesk {

namespace {

inline int32_t& bin(JointHistogram& hist, int r, int v, int c) { return hist[((r * 256) + v) * 4 + c]; }
inline int32_t bin(const JointHistogram& hist, int r, int v, int c) { return hist[((r * 256) + v) * 4 + c]; }

// The luminance index of one pixel's 8-bit-scale values (weights sum to 2^15).
inline int luminanceIndex(int b, int g, int r) { return (3736 * b + 19234 * g + 9798 * r) >> 15; }

template <typename T>
void countPairs(const HdrMergeContext& context, int k, JointHistogram& hist)
{
    constexpr int shift = sizeof(T) == 2 ? 8 : 0;
    // The clip level on the 8-bit scale, which the 16-bit one's high byte meets alike.
    const int clipIndex = clippedSampleLevel(false);
    const CropRect& crop = context.crop;
    const cv::Mat& bright = context.images[k];
    const cv::Mat& dark = context.images[k - 1];
#pragma omp parallel
    {
        JointHistogram local(kJointHistogramSize, 0);
#pragma omp for schedule(dynamic, 16)
        for (int y = crop.top; y < crop.bottom; ++y) {
            const T* pb = bright.ptr<T>(y) + 3 * crop.left;
            const T* pd = dark.ptr<T>(y) + 3 * crop.left;
            for (int x = 0; x < crop.width(); ++x, pb += 3, pd += 3) {
                int r[3], v[3];
                for (int c = 0; c < 3; ++c) {
                    r[c] = pb[c] >> shift;
                    v[c] = pd[c] >> shift;
                    if (r[c] >= v[c])
                        ++bin(local, r[c], v[c], c);
                }
                // A clipped channel drags the brighter pixel's luminance
                // index down to a value that says nothing of its light: such
                // pixels leave the luminance curve, from which the
                // ghost-aware merge takes the exposure ratios.
                if (std::max(r[0], std::max(r[1], r[2])) >= clipIndex)
                    continue;
                const int rl = luminanceIndex(r[0], r[1], r[2]);
                const int vl = luminanceIndex(v[0], v[1], v[2]);
                if (rl >= vl)
                    ++bin(local, rl, vl, 3);
            }
        }
#pragma omp critical(hdrmerge_joint_histogram)
        for (size_t i = 0; i < kJointHistogramSize; ++i)
            hist[i] += local[i];
    }
}

// Rows of one channel: the window [lo, hi) around the current estimate m.
inline void windowOf(int r, int m, int window, int& lo, int& hi)
{
    lo = std::max(0, m - window);
    hi = std::min(r + 1, m + window);
}

int windowMean(const JointHistogram& hist, int r, int c, int m, int lo, int hi, bool weighted)
{
    float sumVW = 0.f;
    float sumW = 0.f;
    bool counted = false;
    for (int v = lo; v < hi; ++v) {
        const int32_t n = bin(hist, r, v, c);
        counted = counted || n > 0;
        const float count = static_cast<float>(n);
        const float w = weighted ? static_cast<float>(std::abs(v - m)) * count : count;
        sumVW += static_cast<float>(v) * w;
        sumW += w;
    }
    if (!(sumW > 0.f)) {
        // Weighted by the distance from m, a window whose every count sits at
        // m itself has no weight at all; m is then exactly right, not 0.
        return weighted && counted ? m : 0;
    }
    return static_cast<int>(sumVW / sumW + 0.5f);
}

} // namespace

void buildJointHistogram(const HdrMergeContext& context, int k, JointHistogram& hist)
{
    hist.assign(kJointHistogramSize, 0);
    if (k < 1 || k >= context.count() || !context.cropInsideFrame())
        return;
    if (context.is16Bit)
        countPairs<uint16_t>(context, k, hist);
    else
        countPairs<uint8_t>(context, k, hist);
}

// Both walks go channel by channel: GCC 12.2 at -O2 and above (its
// induction-variable optimisation) miscompiles the support sums when the rows
// are the outer loop and this function is inlined, leaving every support 0.
void refineMapping(PairMapping& mapping, const JointHistogram& hist, int window, bool weighted)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 256; ++r) {
            const int m = mapping.table[c][r];
            int lo = 0, hi = 0;
            windowOf(r, m, window, lo, hi);
            mapping.table[c][r] = static_cast<uint8_t>(windowMean(hist, r, c, m, lo, hi, weighted));
        }
    }
}

void computeSupport(PairMapping& mapping, const JointHistogram& hist, int window)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 256; ++r) {
            const int m = mapping.table[c][r];
            int lo = 0, hi = 0;
            windowOf(r, m, window, lo, hi);
            const int32_t* row = hist.data() + static_cast<size_t>(r) * 256 * 4 + c;
            int64_t s = 0;
            for (int v = lo; v < hi; ++v)
                s += static_cast<int64_t>(window - std::abs(v - m)) * row[static_cast<size_t>(v) * 4];
            mapping.support[c][r] = s;
        }
    }
}

void repairMonotone(uint8_t* m, const int64_t* s)
{
    for (int i = 1; i < 256; ++i) {
        if (m[i] >= m[i - 1])
            continue;
        int j = i - 1;
        while (j >= 0 && m[j] > m[i] && s[j] < s[i])
            --j;
        if (j >= 0 && m[i] < m[j])
            m[i] = m[j];
        for (int t = j + 1; t < i; ++t) {
            if (m[t] > m[i])
                m[t] = m[i];
        }
    }
}

void fitChannelCurve(const uint8_t* m, const int64_t* s, HermiteSpline& curve, int limit, CurveSpan* span)
{
    // Cumulative support; s[0] is left out on purpose (the black row says
    // nothing about the mapping).
    std::array<int64_t, 256> cum {};
    for (int i = 1; i < 256; ++i)
        cum[i] = cum[i - 1] + s[i];
    const int64_t total = cum[255];
    int n = 255;
    for (int i = 0; i < 256; ++i) {
        if (cum[i] > total - (total >> 10)) {
            n = i;
            break;
        }
    }
    n = std::max(1, std::min(n, limit));

    std::vector<int> fitRows;
    for (int i = 0; i < n; ++i) {
        if (s[i] >= 10)
            fitRows.push_back(i);
    }
    if (span) {
        *span = CurveSpan {};
        span->empty = fitRows.empty();
        if (!fitRows.empty()) {
            span->first = static_cast<float>(fitRows.front());
            span->last = static_cast<float>(fitRows.back() + 1);
        }
    }
    if (fitRows.empty()) {
        // Nothing reliable to fit (no overlapping content): assume equal
        // exposure. The span says that nothing stands behind it.
        curve = HermiteSpline::identity(256.f);
        return;
    }

    // Knots at the first, third, fifth and seventh eighth of the support.
    const int64_t step = cum[n - 1] / 8;
    int positions[7] = { 0, 0, 0, 0, 0, 0, 0 };
    int recorded = 0;
    int64_t threshold = step;
    for (int i = 0; i < n && recorded < 7; ++i) {
        while (cum[i] > threshold && recorded < 7) {
            positions[recorded++] = i;
            threshold += step;
        }
    }
    // The first inner knot no later than the first row of evidence: where the
    // brighter input holds only its brightest values (the rest of it clips
    // nowhere else), a first segment reaching from 0 into the evidence would
    // bend its one cubic to the few rows at its end and miss them. And no
    // two knots closer than a sixteenth of the stretch they cover: support
    // piled up just below the clip level put three of them on one value,
    // which left one cubic for everything below.
    float knots[6] = { 0.f,
                       static_cast<float>(std::min(positions[0], fitRows.front())),
                       static_cast<float>(positions[2]),
                       static_cast<float>(positions[4]),
                       static_cast<float>(positions[6]),
                       static_cast<float>(n) };
    const float gap = std::max(1.f, (knots[5] - knots[1]) / 16.f);
    for (int k = 4; k >= 2; --k)
        knots[k] = std::min(knots[k], knots[k + 1] - gap);
    for (int k = 2; k <= 4; ++k)
        knots[k] = std::max(knots[k], knots[k - 1]); // a stretch too short for the gaps keeps them in order
    curve.setKnots(6, knots);

    // Unknowns: values of knots 1 ... 5 (knot 0 is pinned at 0), then the six slopes.
    // The rows can leave some of them free (knots crowded just below the
    // brighter input's clip level with one row between them, a long first
    // segment with evidence only at its end): weak rows then hold each knot's
    // value at the table and each slope at the table's trend around it. They
    // weigh a thousandth of the weakest evidence row, so a determined fit does
    // not move, and the solve, in double precision, never meets a free
    // direction (in single precision such a direction came out at -1e9).
    constexpr int kUnknowns = 11;
    constexpr double kPriorWeight = 0.1;
    const int rows = static_cast<int>(fitRows.size()) + kUnknowns;
    cv::Mat lhs = cv::Mat::zeros(rows, kUnknowns, CV_64F);
    cv::Mat rhs = cv::Mat::zeros(rows, 1, CV_64F);
    for (size_t row = 0; row < fitRows.size(); ++row) {
        const int i = fitRows[row];
        const float x = static_cast<float>(i) + 0.5f;
        const double w = std::sqrt(static_cast<double>(s[i]));
        const HermiteSpline::Basis basis = curve.basisAt(x);
        if (basis.segment < 0)
            continue;
        double* a = lhs.ptr<double>(static_cast<int>(row));
        const int seg = basis.segment;
        if (seg > 0)
            a[seg - 1] += w * basis.h00;
        a[seg] += w * basis.h01; // value of knot seg + 1
        a[5 + seg] += w * basis.h10h;
        a[5 + seg + 1] += w * basis.h11h;
        rhs.at<double>(static_cast<int>(row)) = (static_cast<double>(m[i]) + 0.5) * w;
    }
    auto tableAt = [&](int i) { return static_cast<double>(m[std::clamp(i, 0, 255)]) + 0.5; };
    // Prior rows after the evidence: five knot values, then six slopes.
    const int priors = static_cast<int>(fitRows.size());
    for (int k = 0; k < 6; ++k) {
        const int at = static_cast<int>(knots[k]);
        if (k > 0) {
            lhs.at<double>(priors + k - 1, k - 1) = kPriorWeight;
            rhs.at<double>(priors + k - 1) = kPriorWeight * tableAt(at);
        }
        const int lo = std::max(0, at - 8);
        const int hi = std::min(n, at + 8);
        const double trend = hi > lo ? (tableAt(hi) - tableAt(lo)) / (hi - lo) : 0.0;
        lhs.at<double>(priors + 5 + k, 5 + k) = kPriorWeight;
        rhs.at<double>(priors + 5 + k) = kPriorWeight * trend;
    }
    cv::Mat solution64;
    if (!cv::solve(lhs, rhs, solution64, cv::DECOMP_SVD) || !cv::checkRange(solution64)) {
        curve = HermiteSpline::identity(256.f);
        return;
    }
    cv::Mat solution;
    solution64.convertTo(solution, CV_32F);
    std::vector<float>& values = curve.values();
    std::vector<float>& slopes = curve.slopes();
    values[0] = 0.f;
    for (int k = 1; k < 6; ++k)
        values[k] = solution.at<float>(k - 1);
    for (int k = 0; k < 6; ++k)
        slopes[k] = solution.at<float>(5 + k);
    curve.refine(30.f);
    curve.makeMonotone();
}

void sampleCurveToTable(uint8_t* table, HermiteSpline& curve)
{
    for (int i = 0; i < 256; ++i) {
        const float v = curve.value(static_cast<float>(i) + 0.5f);
        // Clamped before the conversion, so that no value is out of range for it.
        table[i] = v >= 255.f ? 255 : (v > 0.f ? static_cast<uint8_t>(v) : 0);
    }
}

void fitPairCurves(const JointHistogram& hist, HermiteSpline& b, HermiteSpline& g, HermiteSpline& r,
                   HermiteSpline& luminance, CurveSpan* spans)
{
    HermiteSpline* curves[4] = { &b, &g, &r, &luminance };
    PairMapping mapping;

    for (int window : { 512, 64, 64, 32, 32, 16, 16, 8, 8 })
        refineMapping(mapping, hist, window, false);
    refineMapping(mapping, hist, 16, true);
    refineMapping(mapping, hist, 16, true);
    computeSupport(mapping, hist, 16);
    for (int c = 0; c < 4; ++c)
        repairMonotone(mapping.table[c].data(), mapping.support[c].data());

    refineMapping(mapping, hist, 8, true);
    refineMapping(mapping, hist, 8, true);
    computeSupport(mapping, hist, 8);
    for (int c = 0; c < 4; ++c)
        repairMonotone(mapping.table[c].data(), mapping.support[c].data());

    // Fit only below a late jump: that is where the brighter input saturates.
    int limits[4];
    for (int c = 0; c < 4; ++c) {
        limits[c] = 255;
        for (int e = 224; e <= 255; ++e) {
            if (mapping.table[c][e] - mapping.table[c][e - 1] >= 12) {
                limits[c] = e;
                break;
            }
        }
    }

    for (int round = 0; round < 5; ++round) {
        computeSupport(mapping, hist, 8);
        for (int c = 0; c < 4; ++c)
            fitChannelCurve(mapping.table[c].data(), mapping.support[c].data(), *curves[c], limits[c]);
        for (int c = 0; c < 4; ++c)
            sampleCurveToTable(mapping.table[c].data(), *curves[c]);
        refineMapping(mapping, hist, 8, true);
        computeSupport(mapping, hist, 8);
        for (int c = 0; c < 4; ++c)
            repairMonotone(mapping.table[c].data(), mapping.support[c].data());
    }
    computeSupport(mapping, hist, 8);
    for (int c = 0; c < 4; ++c)
        fitChannelCurve(mapping.table[c].data(), mapping.support[c].data(), *curves[c], limits[c],
                        spans ? spans + c : nullptr);
    for (int c = 0; c < 4; ++c)
        sampleCurveToTable(mapping.table[c].data(), *curves[c]);
}

void fitTransferCurves(HdrMergeContext* context)
{
    if (!context)
        return;
    const int pairs = std::max(0, context->count() - 1);
    if (context->lumCurves.empty()) {
        context->rCurves.assign(pairs, HermiteSpline());
        context->gCurves.assign(pairs, HermiteSpline());
        context->bCurves.assign(pairs, HermiteSpline());
        context->lumCurves.assign(pairs, HermiteSpline());
    }
    for (auto* spans : { &context->rSpans, &context->gSpans, &context->bSpans, &context->lumSpans })
        spans->assign(pairs, CurveSpan {});
    JointHistogram hist;
    for (int k = 1; k <= pairs; ++k) {
        buildJointHistogram(*context, k, hist);
        CurveSpan spans[4];
        fitPairCurves(hist, context->bCurves[k - 1], context->gCurves[k - 1], context->rCurves[k - 1],
                      context->lumCurves[k - 1], spans);
        context->bSpans[k - 1] = spans[0];
        context->gSpans[k - 1] = spans[1];
        context->rSpans[k - 1] = spans[2];
        context->lumSpans[k - 1] = spans[3];
    }
    for (auto* list : { &context->rCurves, &context->gCurves, &context->bCurves, &context->lumCurves }) {
        for (HermiteSpline& curve : *list) {
            curve.scale(256.f);
            curve.prepare();
        }
    }
    for (auto* spans : { &context->rSpans, &context->gSpans, &context->bSpans, &context->lumSpans }) {
        for (CurveSpan& span : *spans) {
            span.first /= 256.f;
            span.last /= 256.f;
        }
    }
}

float chainValue(std::vector<HermiteSpline>& curves, float x, int from, int to)
{
    for (int j = from - 1; j >= to && j >= 0 && j < static_cast<int>(curves.size()); --j)
        x = curves[j].value(x);
    return x;
}

void chainTable(std::vector<HermiteSpline>& curves, int from, int to, uint8_t* out)
{
    for (int c = 0; c < 256; ++c) {
        const float x = chainValue(curves, (static_cast<float>(c) + 0.5f) * 0.00390625f, from, to) * 256.f;
        out[c] = x >= 255.f ? 255 : (x > 0.f ? static_cast<uint8_t>(x) : 0);
    }
}

void chainBounds(std::vector<HermiteSpline>& curves, const std::vector<CurveSpan>& spans, float x, int from, int to,
                 float& low, float& high)
{
    low = x;
    high = x;
    const bool spanned = spans.size() == curves.size();
    for (int j = from - 1; j >= to && j >= 0 && j < static_cast<int>(curves.size()); --j) {
        const CurveSpan span = spanned ? spans[j] : CurveSpan {};
        if (span.empty) {
            low = 0.f;
            high = 1.f;
            continue;
        }
        // The curve rises: a value above the span maps at least as high as
        // the span's top does, one below it at most as high as its bottom.
        low = low < span.first ? 0.f : curves[j].value(std::min(low, span.last));
        high = high > span.last ? 1.f : curves[j].value(std::max(high, span.first));
    }
}

void chainBoundTables(std::vector<HermiteSpline>& curves, const std::vector<CurveSpan>& spans, int from, int to,
                      uint8_t* low, uint8_t* high)
{
    auto toByte = [](float v) {
        const float x = v * 256.f;
        return x >= 255.f ? uint8_t { 255 } : (x > 0.f ? static_cast<uint8_t>(x) : uint8_t { 0 });
    };
    for (int c = 0; c < 256; ++c) {
        float lo = 0.f, hi = 0.f;
        chainBounds(curves, spans, (static_cast<float>(c) + 0.5f) * 0.00390625f, from, to, lo, hi);
        low[c] = toByte(lo);
        high[c] = toByte(hi);
    }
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

} // namespace Vesk

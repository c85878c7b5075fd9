#pragma once

// Transfer curves between neighbouring exposures: for each pair (k - 1, k) the
// curve that maps a value of the brighter input k onto the matching value of
// the darker input k - 1, for B, G, R and a luminance index. They are
// estimated from the pictures themselves: a joint histogram of co-located
// values, a most-likely darker value per brighter value found by shrinking
// windows, a repair of non-monotone stretches by the evidence behind each
// value, and a monotone Hermite fit. Values live on an 8-bit scale (16-bit
// samples by their high byte); the fitted curves are scaled to the unit range.

#include "core/VeskExport.h"
#include "hdrmerge/HdrMergeContext.h"

#include <array>
#include <cstdint>

namespace Vesk {

// hist[((r * 256) + v) * 4 + c]: pixels whose value is r in the brighter and v
// in the darker input, channel c = 0 B, 1 G, 2 R, 3 luminance index; only
// pairs with r >= v are counted, and the luminance index only of pixels whose
// brighter value has no channel at the clip level (`clippedSampleLevel`).
using JointHistogram = std::vector<int32_t>;
constexpr size_t kJointHistogramSize = 256 * 256 * 4;

// Per channel (B, G, R, luminance) the darker value estimated for every
// brighter value, and the evidence behind each estimate.
struct PairMapping {
    std::array<std::array<uint8_t, 256>, 4> table {};
    std::array<std::array<int64_t, 256>, 4> support {};
};

// Fits every neighbouring pair into the context's four curve lists, with the
// span of evidence behind each curve.
VESK_EXPORT void fitTransferCurves(HdrMergeContext* context);

VESK_EXPORT void buildJointHistogram(const HdrMergeContext& context, int k, JointHistogram& hist);
// Curves on the 0 ... 256 scale (before the unit-range scaling). spans, when
// given: B, G, R, luminance, on the same scale.
VESK_EXPORT void fitPairCurves(const JointHistogram& hist, HermiteSpline& b, HermiteSpline& g, HermiteSpline& r,
                               HermiteSpline& luminance, CurveSpan* spans = nullptr);

void refineMapping(PairMapping& mapping, const JointHistogram& hist, int window, bool weighted);
void computeSupport(PairMapping& mapping, const JointHistogram& hist, int window);
// Makes the table non-decreasing: a value that drops below its predecessor
// walks back over larger values with less support; the better-supported side wins.
VESK_EXPORT void repairMonotone(uint8_t* table, const int64_t* support);
// Weighted least-squares Hermite fit of the table up to `limit`, refined to
// knots at most 30 apart and made monotone. Rows with support below 10 do not
// count; with none left the curve is the identity. span, when given, receives
// the stretch of the rows that counted (empty when none did).
VESK_EXPORT void fitChannelCurve(const uint8_t* table, const int64_t* support, HermiteSpline& curve, int limit,
                                 CurveSpan* span = nullptr);
void sampleCurveToTable(uint8_t* table, HermiteSpline& curve);

// Maps 8-bit-scale values of input `from` onto input `to` (to <= from) through
// the chain of curves from - 1 ... to. With from == to the table is the identity.
VESK_EXPORT void chainTable(std::vector<HermiteSpline>& curves, int from, int to, uint8_t* out);
// One unit-range value of input `from` carried to input `to` along the chain.
VESK_EXPORT float chainValue(std::vector<HermiteSpline>& curves, float x, int from, int to);

// What the chain can tell of input `to`'s value for a unit-range value x of
// input `from`: bounds low <= high. Within every curve's span both are the
// chained value. Above a span, the curve's value at the span's top bounds it
// from below and nothing from above (1, the top of the range); below a span,
// 0 from below and the value at the span's bottom from above; a curve without
// evidence bounds nothing. spans: empty (every curve trusted everywhere) or
// one per curve.
VESK_EXPORT void chainBounds(std::vector<HermiteSpline>& curves, const std::vector<CurveSpan>& spans, float x,
                             int from, int to, float& low, float& high);
// chainBounds of every 8-bit-scale value c ((c + 0.5) / 256), as tables like chainTable's.
VESK_EXPORT void chainBoundTables(std::vector<HermiteSpline>& curves, const std::vector<CurveSpan>& spans, int from,
                                  int to, uint8_t* low, uint8_t* high);

// Ratio of linear values darker / brighter of one neighbouring pair, read off
// its luminance curve just below saturation. The merge scales its inputs by
// the estimated exposures instead (this reading is off where the brighter
// input has few unclipped bright pixels); it is kept as a measurement.
VESK_EXPORT float exposureRatio(HermiteSpline& luminanceCurve, const TransferCurve& transfer);

} // namespace Vesk

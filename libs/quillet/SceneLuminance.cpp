#include "SceneLuminance.h"

#include "ColourMap.h"
#include "FastMath.h"
#include "LogHistogram.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Quillet {

using namespace ToneCore;

namespace {

// A scene can hold far more range than any display; beyond this many stops
// below the brightest usable level everything is black anyway.
constexpr float kMaxRangeStops = 40.0f;

// log2 values at or below this are pixels without light (the floor of
// saneLuminance, and the 1e-40 of black merge-result pixels): they take no
// part in the statistics, and end up black.
constexpr float kUnlit = -99.0f;

// Statistics of the lit pixels, whose log2 values lie within litMin..mx.
SceneStats statsFromHistogram(int width, int height, const RowSource& rows, float litMin, float mx)
{
    SceneStats s;
    if (!(litMin <= mx)) { // nothing lit at all
        s.lo = s.hi = s.black = s.white = s.key = kUnlit - 1.0f;
        return s;
    }
    LogHistogram hist;
    hist.build(width, height, rows, litMin, mx, true);
    if (hist.count() <= 0.0) {
        s.lo = s.hi = s.black = s.white = s.key = kUnlit - 1.0f;
        return s;
    }
    s.black = hist.percentile(0.001);
    s.white = hist.percentile(0.999);
    // Beyond these the display shows black or white whatever the operator
    // does; the range (and with it every table and grid) stays compact.
    s.hi = std::min(mx, s.white + 4.0f);
    s.lo = std::max(litMin, s.black - 2.0f);
    s.lo = std::max(s.lo, s.hi - kMaxRangeStops);
    s.lo = std::min(s.lo, s.hi);
    s.black = std::clamp(s.black, s.lo, s.hi);
    s.white = std::clamp(s.white, s.black, s.hi);
    s.key = std::clamp(hist.clampedMean(hist.percentile(0.01), hist.percentile(0.99)), s.lo, s.hi);
    return s;
}

} // namespace

SceneStats measureScene(const TMOParamBlock& block, float* logLum, Progress& progress, int from, int to)
{
    const int width = block.width, height = block.height;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t n = w * static_cast<std::size_t>(height);
    const float* luminance = block.luminance;
    const float* planes = block.planes;
    float mn = 1e30f, mx = -1e30f; // smallest lit value, largest value
#pragma omp parallel for schedule(static) reduction(min : mn) reduction(max : mx)
    for (int y = 0; y < height; ++y) {
        const std::size_t i0 = w * y;
        const float* lum = luminance + i0;
        const float *pb = planes + i0, *pg = pb + n, *pr = pg + n;
        float* dst = logLum + i0;
#pragma omp simd reduction(min : mn) reduction(max : mx)
        for (int x = 0; x < width; ++x) {
            const float v = fastLog2(saneLuminance(saneLuminance(lum[x]) * colourNorm(pb[x], pg[x], pr[x])));
            dst[x] = v;
            mn = v < mn && v > kUnlit ? v : mn;
            mx = v > mx ? v : mx;
        }
    }
    progress.report(from + (to - from) / 2);

    const RowSource rows = [logLum, w](int y, float*) { return static_cast<const float*>(logLum + w * y); };
    const SceneStats s = statsFromHistogram(width, height, rows, mn, mx);
    progress.report(to);
    return s;
}

SceneStats measureLuminance(const float* luminance, int width, int height, float maxHint, float minHint)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const RowSource rows = [luminance, w, width](int y, float* scratch) {
        const float* src = luminance + w * y;
        for (int x = 0; x < width; ++x)
            scratch[x] = fastLog2(saneLuminance(src[x]));
        return static_cast<const float*>(scratch);
    };
    float mn, mx;
    // The caller's extremes save a pass when they are plausible (a lit
    // minimum, a maximum above it); values outside them fall into the
    // histogram's top bin or out of it at the bottom.
    if (std::isfinite(maxHint) && std::isfinite(minHint) && minHint > 1e-29f && maxHint >= minHint) {
        mn = fastLog2(saneLuminance(minHint));
        mx = fastLog2(saneLuminance(maxHint));
    } else {
        valueRange(width, height, rows, mn, mx, kUnlit);
    }
    return statsFromHistogram(width, height, rows, mn, mx);
}

double estimateLogOffset(const SceneStats& stats, double midLinear)
{
    midLinear = std::clamp(midLinear, 0.01, 0.9);
    const double range = std::max(0.0, static_cast<double>(stats.white) - stats.key); // key to white, stops
    const double ratio = std::exp2(range);
    // g(u) = ln(1 + u) / ln(1 + ratio u), u = key / offset, rises from 1/ratio
    // (offset -> infinity, linear) to 1 (offset -> 0, pure logarithm).
    if (1.0 / ratio >= midLinear)
        return stats.key + 6.0; // little range: an offset far above the key keeps it linear
    double a = -40.0, b = 40.0; // log2 u
    for (int i = 0; i < 80; ++i) {
        const double m = 0.5 * (a + b);
        const double u = std::exp2(m);
        const double g = std::log1p(u) / std::log1p(ratio * u);
        (g < midLinear ? a : b) = m;
    }
    return stats.key - 0.5 * (a + b);
}

double logOffsetFrom(float offset, const SceneStats& stats, double midLinear)
{
    const double l = std::isfinite(offset) && offset > 1e-30f && offset < 1e30f ? std::log2(static_cast<double>(offset))
                                                                               : estimateLogOffset(stats, midLinear);
    return std::clamp(l, static_cast<double>(stats.lo) - 30.0, static_cast<double>(stats.hi) + 30.0);
}

} // namespace Quillet

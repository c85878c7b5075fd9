#include "Operators.h"

#include "PixelFinish.h"
#include "SceneLuminance.h"
#include "ToneCurve.h"

#include "BilateralGrid.h"
#include "EdgeGuard.h"
#include "ColourMap.h"

#include <cmath>
#include <vector>

namespace Quillet {

using namespace ToneCore;

namespace {

// x / sqrt(1 + (x / a)^2): linear for small x, never beyond a.
inline float softLimit(float x, float a)
{
    const float t = x / a;
    return x / std::sqrt(1.0f + t * t);
}

} // namespace

void runEnhancer(const TMOParamBlock& p, float* logLum, Progress& progress)
{
    const int W = p.width, H = p.height;
    const std::size_t w = static_cast<std::size_t>(W);
    const SceneStats st = measureScene(p, logLum, progress, 1, 10);
    if (st.noLight()) {
        PixelFinish::fillBlack(p);
        return;
    }

    const float strength = complementOf(p.strength);
    const float fill = clampValue(finiteOr(p.fillLight, 0.0f), 0.0f, 1.0f);
    const double mid = midToneLinear(p.midTone);

    const double logOffset = logOffsetFrom(p.detailOrOffset, st, mid);

    ToneCurve::Shape shape;
    // Shape: linear at strength 0, logarithmic at the default 42, saturating
    // (L / (L + offset)) at 100.
    shape.c = 1.0 - 2.0 * std::pow(strength, 0.79);
    shape.logOffset = logOffset;
    shape.key = st.key;
    shape.logMid = std::log2(mid);
    shape.white = st.white;
    shape.fill = 0.85 * fill;
    ToneCurve curve;
    curve.build(st.lo, st.hi, shape);

    // Two edge-aware scales: the lighting (coarse) and the local contrast of
    // objects (medium); the medium one uses a tighter range so its boost stays
    // inside objects instead of spilling over their outlines.
    const float size = std::sqrt(static_cast<float>(W) * static_cast<float>(H));
    const RowSource rows = [logLum, w](int y, float*) { return static_cast<const float*>(logLum + w * y); };
    BilateralGrid coarse, medium;
    coarse.build(W, H, rows, size * 0.04f, 0.7f, st.lo, st.hi);
    progress.report(25);
    medium.build(W, H, rows, size * 0.008f, 0.35f, st.lo, st.hi);
    progress.report(40);

    const float gainMedium = 1.0f + 1.6f * strength;
    const float gainFine = 1.0f + 0.6f * strength;
    // Fine detail below this size (stops) is mostly noise: not boosted.
    const float noise = 0.03f;
    // Shadows near the scene's floor hold the most noise: no fine boost there.
    const float quietBelow = st.black + 1.0f, quietAbove = st.black + 3.0f;

    const DisplayEncoder& encoder = DisplayEncoder::instance();
    const PixelFinish finish(p, encoder, curve);
    forEachRow(H, progress, 40, 100, [&](int y) {
        std::vector<float> buf(10 * w);
        float *bc = buf.data(), *bm = bc + w, *support = bm + w, *slope = support + w, *outLog = slope + w,
              *sat = outLog + w, *scratch = sat + w;
        const float* l = logLum + w * y;
        const float* above = y > 0 ? l - w : l;
        const float* below = y + 1 < H ? l + w : l;
        coarse.sliceRow(y, l, bc, support);
        guardSoftEdges(above, l, below, W, st.lo, st.hi, support, bc);
        medium.sliceRow(y, l, bm, support);
        guardSoftEdges(above, l, below, W, st.lo, st.hi, support, bm);
        for (int x = 0; x < W; ++x) {
            slope[x] = curve.slope(bc[x]);
            outLog[x] = curve.value(bc[x]);
        }
#pragma omp simd
        for (int x = 0; x < W; ++x) {
            const float c = slope[x];
            const float dm = bm[x] - bc[x];
            const float df = l[x] - bm[x];
            // Where the curve compresses, detail still keeps its own contrast
            // (gain at least 1) and then gets the boost on top.
            const float keep = c > 1.0f ? c : 1.0f;
            const float dm2 = keep * dm + (gainMedium - 1.0f) * softLimit(dm, 1.0f);
            const float df2 = df * df;
            const float quiet = smoothStep(quietBelow, quietAbove, bm[x]);
            const float df3 = df * (keep + (gainFine - 1.0f) * quiet * df2 / (df2 + noise * noise));
            // Fine detail of more than a few stops (a specular glint, a lamp)
            // is already as strong as the display can show.
            outLog[x] += dm2 + softLimit(df3, 3.0f);
            sat[x] = saturationForSlope(0.5f * (c + 1.0f));
        }
        finish.writeRow(y, outLog, sat, bc, scratch);
    });
}

} // namespace Quillet

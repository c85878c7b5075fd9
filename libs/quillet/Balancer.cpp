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

void runBalancer(const TMOParamBlock& p, float* logLum, Progress& progress)
{
    const int W = p.width, H = p.height;
    const std::size_t w = static_cast<std::size_t>(W);
    const SceneStats st = measureScene(p, logLum, progress, 1, 12);
    if (st.noLight()) {
        PixelFinish::fillBlack(p);
        return;
    }

    const float strength = complementOf(p.strength);     // 0..1
    const float local = complementOf(p.detailOrOffset);  // local lighting, 0..1
    const double mid = midToneLinear(p.midTone);

    ToneCurve::Shape shape;
    // Shape: linear at strength 0, saturating (L / (L + offset)) at 100; the
    // local base carries a smaller range than the scene, so this curve can
    // be gentler than the Compressor's.
    shape.c = 1.0 - 2.0 * strength;
    shape.logOffset = estimateLogOffset(st, mid);
    shape.key = st.key;
    shape.logMid = std::log2(mid);
    shape.white = st.white;
    ToneCurve curve;
    curve.build(st.lo, st.hi, shape);

    // The base follows the scene's lighting at about 2 to 5 % of the picture's
    // size: more local lighting adapts to smaller regions. One stop of range
    // scale keeps edges of a few stops and more out of the base entirely.
    const float size = std::sqrt(static_cast<float>(W) * static_cast<float>(H));
    const float sigmaS = size * (0.05f - 0.03f * local);
    BilateralGrid grid;
    grid.build(W, H, [logLum, w](int y, float*) { return static_cast<const float*>(logLum + w * y); }, sigmaS, 1.0f,
               st.lo, st.hi);
    progress.report(35);

    // Detail gain: with no local lighting the detail is compressed like the
    // base (a global mapping); with more, detail keeps its full contrast and
    // at the top gets a little more.
    const float detailTop = 1.0f + 0.25f * local;
    const float detailMix = std::sqrt(local);

    const DisplayEncoder& encoder = DisplayEncoder::instance();
    const PixelFinish finish(p, encoder, curve);
    forEachRow(H, progress, 35, 100, [&](int y) {
        std::vector<float> buf(8 * w);
        float *base = buf.data(), *support = base + w, *outLog = support + w, *sat = outLog + w, *scratch = sat + w;
        const float* l = logLum + w * y;
        grid.sliceRow(y, l, base, support);
        guardSoftEdges(y > 0 ? l - w : l, l, y + 1 < H ? l + w : l, W, st.lo, st.hi, support, base);
        for (int x = 0; x < W; ++x) {
            const float b = base[x];
            const float c = curve.slope(b);
            const float g = c + (detailTop - c) * detailMix;
            outLog[x] = curve.value(b) + g * (l[x] - b);
            sat[x] = saturationForSlope(c);
        }
        finish.writeRow(y, outLog, sat, base, scratch);
    });
}

} // namespace Quillet

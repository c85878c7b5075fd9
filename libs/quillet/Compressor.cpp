#include "Operators.h"

#include "PixelFinish.h"
#include "SceneLuminance.h"
#include "ToneCurve.h"

#include "ColourMap.h"

#include <cmath>

namespace Quillet {

using namespace ToneCore;

void runCompressor(const TMOParamBlock& p, float* logLum, Progress& progress)
{
    const int W = p.width, H = p.height;
    const std::size_t w = static_cast<std::size_t>(W);
    const SceneStats st = measureScene(p, logLum, progress, 1, 20);
    if (st.noLight()) {
        PixelFinish::fillBlack(p);
        return;
    }

    const float strength = complementOf(p.strength);
    const double mid = midToneLinear(p.midTone);

    // The offset comes from bestGuessOffset through the host.
    const double logOffset = logOffsetFrom(p.detailOrOffset, st, mid);

    ToneCurve::Shape shape;
    // Shape: linear at strength 0, between logarithmic and saturating at the
    // default 58 (highlights held without flattening the mid tones), fully
    // saturating (L / (L + offset)) at 100.
    shape.c = 1.0 - 2.0 * std::pow(strength, 0.75);
    shape.logOffset = logOffset;
    shape.key = st.key;
    shape.logMid = std::log2(mid);
    shape.white = st.white;
    ToneCurve curve;
    curve.build(st.lo, st.hi, shape);

    const DisplayEncoder& encoder = DisplayEncoder::instance();
    PixelFinish finish(p, encoder, curve);
    finish.flare = 0.004f;
    forEachRow(H, progress, 20, 100, [&](int y) {
        std::vector<float> buf(6 * w);
        float *outLog = buf.data(), *sat = outLog + w, *scratch = sat + w;
        const float* l = logLum + w * y;
        for (int x = 0; x < W; ++x) {
            outLog[x] = curve.value(l[x]);
            sat[x] = saturationForSlope(curve.slope(l[x]));
        }
        finish.writeRow(y, outLog, sat, l, scratch);
    });
}

} // namespace Quillet

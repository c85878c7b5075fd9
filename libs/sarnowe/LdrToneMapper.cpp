#include "LdrToneMapper.h"

#include "BilateralGrid.h"
#include "ColourMap.h"
#include "DisplayEncoder.h"
#include "FastMath.h"
#include "LogHistogram.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Sarnowe {

using namespace ToneCore;

namespace {

// Below half of the first code value there is nothing to recover: log2 floor.
constexpr float kFloor = -13.0f;

// The reshaping of the lighting, as a table over log2 of the largest channel
// (display-referred: 0 is full scale), kFloor..0. Tones below a quarter of full
// scale (about code 137) are lifted, tones above half of it (about code 188)
// eased down, white stays white, and everything between is left alone.
class LightingCurve {
public:
    LightingCurve(float strength, float black)
    {
        constexpr double shadowPivot = -2.0, highlightPivot = -1.0, d0 = 1.5;
        const double shadowLift = 0.6 * strength;
        const double highlightPull = 1.5 * strength;
        for (int i = 0; i < kEntries; ++i) {
            const double b = kFloor + (0.0 - kFloor) * i / (kEntries - 1.0);
            double t = b;
            if (b < shadowPivot) {
                // The lift grows with the distance below the pivot (slope
                // never below 1 - shadowLift, so no tones swap places) and
                // fades out at the picture's own black: black stays black.
                const double d = shadowPivot - b;
                const double taper = smoothStep(black - 0.5f, black + 2.5f, static_cast<float>(b));
                t += shadowLift * d * d / (d + d0) * taper;
            } else if (b > highlightPivot) {
                // A bump that is 0 at the pivot and at white; its slope stays
                // above 1 - highlightPull / 3.
                const double u = (b - highlightPivot) / (0.0 - highlightPivot);
                t -= highlightPull * (0.0 - highlightPivot) * u * u * (1.0 - u);
            }
            m_table[i] = static_cast<float>(t);
        }
        for (int i = 0; i < kEntries; ++i) {
            const int a = std::max(i - 1, 0), c = std::min(i + 1, kEntries - 1);
            m_slope[i] = (m_table[c] - m_table[a]) / ((c - a) * (0.0f - kFloor) / (kEntries - 1));
        }
    }

    float value(float b) const { return lookup(m_table, b); }
    float slope(float b) const { return lookup(m_slope, b); }

private:
    static constexpr int kEntries = 1024;
    static float lookup(const float* t, float b)
    {
        float f = (b - kFloor) * ((kEntries - 1) / (0.0f - kFloor));
        f = f > 0.0f ? (f < kEntries - 1.001f ? f : kEntries - 1.001f) : 0.0f;
        const int i = static_cast<int>(f);
        return t[i] + (t[i + 1] - t[i]) * (f - static_cast<float>(i));
    }
    float m_table[kEntries];
    float m_slope[kEntries];
};

} // namespace

void toneMapLdr(const LdrPicture& pic, const LdrOptions& opt, Progress& progress)
{
    const int W = pic.width, H = pic.height, ch = pic.channels;
    const float* lin = DisplayEncoder::decodeTable();

    // The lighting is read from each pixel's largest channel (in linear
    // light): the gain that maps it keeps every channel in range and leaves a
    // saturated colour as saturated as it was, where luminance would take a
    // deep blue sky for a shadow and lift it out of gamut.
    float logOfCode[256];
    for (int i = 0; i < 256; ++i)
        logOfCode[i] = i > 0 ? std::max(kFloor, std::log2(lin[i])) : kFloor;
    const RowSource rows = [&](int y, float* scratch) {
        const uint8_t* s = pic.src + y * pic.rowBytes;
        for (int x = 0; x < W; ++x, s += ch)
            scratch[x] = logOfCode[std::max(s[0], std::max(s[1], s[2]))];
        return static_cast<const float*>(scratch);
    };

    LogHistogram hist;
    hist.build(W, H, rows, kFloor, 0.0f);
    const float black = hist.percentile(0.002);
    progress.report(10);

    const float size = std::sqrt(static_cast<float>(W) * static_cast<float>(H));
    BilateralGrid grid;
    grid.build(W, H, rows, size * 0.03f, 0.8f, kFloor, 0.0f);
    progress.report(35);

    const LightingCurve curve(opt.strength, black);
    const float detailGain = 1.0f + 0.15f * opt.strength;
    const DisplayEncoder& encoder = DisplayEncoder::instance();

    forEachRow(H, progress, 35, 100, [&](int y) {
        std::vector<float> l(W), base(W);
        rows(y, l.data());
        grid.sliceRow(y, l.data(), base.data());
        const uint8_t* s = pic.src + y * pic.rowBytes;
        uint8_t* d = pic.dst + y * pic.rowBytes;
        for (int x = 0; x < W; ++x, s += ch, d += ch) {
            const float b = base[x];
            const float lx = std::max(l[x], kFloor);
            float gainLog = curve.value(b) + detailGain * (lx - b) - lx;
            // Clipped and nearly clipped pixels hold nothing to bring back:
            // they are never darkened, so white stays white.
            if (gainLog < 0.0f)
                gainLog *= 1.0f - smoothStep(-0.35f, -0.02f, lx);
            // Never past full scale on the largest channel (hue kept).
            gainLog = std::min(gainLog, -lx);
            const float gain = fastExp2(clampValue(gainLog, -8.0f, 8.0f));
            const float cb = lin[s[0]], cg = lin[s[1]], cr = lin[s[2]];
            float ob = cb * gain, og = cg * gain, orr = cr * gain;
            if (!opt.keepColour) {
                // Saturation follows the contrast change of the lighting:
                // channels relative to the largest, raised to s < 1.
                const float sat = saturationForSlope(curve.slope(b));
                const float top = std::max(cb, std::max(cg, cr));
                if (top > 0.0f) {
                    const float inv = 1.0f / top, out = top * gain;
                    ob = out * fastExp2(sat * fastLog2(cb * inv + 1e-12f));
                    og = out * fastExp2(sat * fastLog2(cg * inv + 1e-12f));
                    orr = out * fastExp2(sat * fastLog2(cr * inv + 1e-12f));
                }
            }
            const float q = opt.dither ? DisplayEncoder::ditherAt(x, y) : 0.5f;
            d[0] = DisplayEncoder::quantise(encoder.code(ob), q);
            d[1] = DisplayEncoder::quantise(encoder.code(og), q);
            d[2] = DisplayEncoder::quantise(encoder.code(orr), q);
            if (ch == 4)
                d[3] = s[3];
        }
    });
}

} // namespace Sarnowe

#pragma once

// Last steps shared by the operators: from a display log luminance and the
// scene's colour ratios to one 8-bit BGR pixel.

#include "TMOParamBlock.h"
#include "ToneCurve.h"

#include "ColourMap.h"
#include "DisplayEncoder.h"
#include "FastMath.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Quillet {

inline float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// Block value 0..1 from a field holding 1 - value (strength, local lighting).
inline float complementOf(float field)
{
    return ToneCore::clampValue(1.0f - finiteOr(field, 1.0f), 0.0f, 1.0f);
}

// Display level (linear) where the scene's key lands, from the block's
// encoded mid tone; 0.5 encoded when the field is unusable.
inline double midToneLinear(float encoded)
{
    const double e = encoded > 0.05f && encoded < 0.95f ? encoded : 0.5;
    return ToneCore::DisplayEncoder::decode(e);
}

// Writes rows of the output picture. The per-pixel maths runs in short
// loops over a row (vectorisable), the table lookups in loops of their own.
//
// The operators map a colour norm (the largest channel), which keeps colours
// in gamut; but at one norm a saturated colour is darker than a grey, so
// where the curve compresses hard an orange or a sky blue could come out
// darker than a grey area that is dimmer in the scene. Each pixel therefore
// gets a floor: at least the display luminance that a grey three quarters of
// a stop dimmer than itself gets from the same curve at the same place.
// A pixel below it is first made brighter as it is (up to full scale on its
// largest channel), and only what that cannot give is taken from its
// saturation (towards white, so the hue stays): areas a stop or more apart
// keep their order, colours included. Under moderate compression no colour is
// touched, the floor lies below them all. (A floor one stop down would leave
// saturated colours at up to 1.5 code values of luma below a grey a stop
// dimmer; half a stop lifts skies and sunlit walls more than needed.)
class PixelFinish {
public:
    PixelFinish(const TMOParamBlock& block, const ToneCore::DisplayEncoder& encoder, const ToneCurve& curve)
        : m_encoder(encoder), m_curve(curve), m_width(block.width),
          m_pixels(static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height)),
          m_planes(block.planes), m_out(block.output),
          m_rowBytes(static_cast<std::ptrdiff_t>(block.width) * 3 + block.rowSkip)
    {
    }

    // Black point (linear) that the toe eases into, and where the highlight
    // roll-off starts.
    float flare = 0.0015f;
    float knee = 0.78f;
    // Display log2 (before the shoulder) where colours start their path to
    // white, and where they are white.
    float whiteFrom = 0.0f;
    float whiteAt = 1.25f;

    // Row y: display log2 norm `logY`, the scene log2 norm `base` the curve
    // was read at (the local base, or the pixel itself for a global curve)
    // and saturation exponent `sat` of every pixel; `scratch` has room for
    // 4 x W floats. `logY` and `sat` are overwritten.
    void writeRow(int y, float* logY, float* sat, const float* base, float* scratch) const
    {
        using namespace ToneCore;
        const int W = m_width;
        const std::size_t i0 = static_cast<std::size_t>(y) * W;
        const float* pb = m_planes + i0;
        const float* pg = pb + m_pixels;
        const float* pr = pg + m_pixels;
        float* cb = scratch;
        float* cg = scratch + W;
        float* cr = scratch + 2 * W;
        float* floorLog = scratch + 3 * W;
        // Stops between the pixel's norm and the grey of the floor: log2 of
        // its largest ratio, plus three quarters.
#pragma omp simd
        for (int x = 0; x < W; ++x) {
            const float rb = saneRatio(pb[x]), rg = saneRatio(pg[x]), rr = saneRatio(pr[x]);
            const float mx = rb > rg ? (rb > rr ? rb : rr) : (rg > rr ? rg : rr);
            floorLog[x] = fastLog2(mx > 1.0f ? mx : 1.0f) + 0.75f;
        }
        for (int x = 0; x < W; ++x)
            floorLog[x] = logY[x] - (m_curve.value(base[x]) - m_curve.value(base[x] - floorLog[x]));
        const float flareV = flare, kneeV = knee, room = 1.0f - knee;
        const float whiteFromV = whiteFrom, whiteAtV = whiteAt;
        const auto display = [flareV, kneeV, room](float lg) {
            const float lum = toe(fastExp2(clampValue(lg, -40.0f, 20.0f)), flareV);
            // Shoulder without a branch: the roll-off term is 0 below the knee.
            const float over = lum > kneeV ? lum - kneeV : 0.0f;
            const float rolled = kneeV + room * (1.0f - fastExp2(-1.44269504f * over / room));
            return lum > kneeV ? rolled : lum;
        };
#pragma omp simd
        for (int x = 0; x < W; ++x) {
            const float v = display(logY[x]);
            float rb = saneRatio(pb[x]), rg = saneRatio(pg[x]), rr = saneRatio(pr[x]);
            const float mx = rb > rg ? (rb > rr ? rb : rr) : (rg > rr ? rg : rr);
            const float inv = 1.0f / (mx > 1.0f ? mx : 1.0f);
            const float s = sat[x];
            // Ratios to the largest channel (0..1), raised to s; zero stays zero.
            rb = fastExp2(s * fastLog2(rb * inv + 1e-12f));
            rg = fastExp2(s * fastLog2(rg * inv + 1e-12f));
            rr = fastExp2(s * fastLog2(rr * inv + 1e-12f));
            // Path to white: the smaller channels join the largest as the
            // pixel nears and passes the top of the range.
            const float wt = whiteShare(logY[x], whiteFromV, whiteAtV);
            rb += (1.0f - rb) * wt;
            rg += (1.0f - rg) * wt;
            rr += (1.0f - rr) * wt;
            // Luminance floor (display weights): brighter as it is first,
            // then the share of white that makes up the rest.
            const float lc = kDisplayB * rb + kDisplayG * rg + kDisplayR * rr;
            const float target = display(floorLog[x]);
            float vl = target / (lc > 1e-6f ? lc : 1e-6f);
            vl = vl > v ? (vl < 1.0f ? vl : (v > 1.0f ? v : 1.0f)) : v;
            const float need = target / (vl > 1e-12f ? vl : 1e-12f);
            const float lift = need > lc ? (need - lc) / (1.0f - lc + 1e-6f) : 0.0f;
            const float wl = lift < 1.0f ? lift : 1.0f;
            cb[x] = vl * (rb + (1.0f - rb) * wl);
            cg[x] = vl * (rg + (1.0f - rg) * wl);
            cr[x] = vl * (rr + (1.0f - rr) * wl);
        }
        uint8_t* o = m_out + y * m_rowBytes;
        for (int x = 0; x < W; ++x, o += 3) {
            const float d = DisplayEncoder::ditherAt(x, y);
            o[0] = DisplayEncoder::quantise(m_encoder.code(cb[x]), d);
            o[1] = DisplayEncoder::quantise(m_encoder.code(cg[x]), d);
            o[2] = DisplayEncoder::quantise(m_encoder.code(cr[x]), d);
        }
    }

    static void fillBlack(const TMOParamBlock& block)
    {
        const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(block.width) * 3 + block.rowSkip;
        for (int y = 0; y < block.height; ++y)
            std::memset(block.output + y * rowBytes, 0, static_cast<std::size_t>(block.width) * 3);
    }

private:
    const ToneCore::DisplayEncoder& m_encoder;
    const ToneCurve& m_curve;
    int m_width;
    std::size_t m_pixels;
    const float* m_planes;
    uint8_t* m_out;
    std::ptrdiff_t m_rowBytes;
};

} // namespace Quillet

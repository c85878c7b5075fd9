#pragma once

// Last steps shared by the operators: from a display log luminance and the
// scene's colour ratios to one 8-bit BGR pixel.

#include "TMOParamBlock.h"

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
// loops over a row (vectorisable), the table lookups in a loop of their own.
class PixelFinish {
public:
    PixelFinish(const TMOParamBlock& block, const ToneCore::DisplayEncoder& encoder)
        : m_encoder(encoder), m_width(block.width),
          m_pixels(static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height)),
          m_planes(block.planes), m_out(block.output),
          m_rowBytes(static_cast<std::ptrdiff_t>(block.width) * 3 + block.rowSkip)
    {
    }

    // Black point (linear) that the toe eases into, and where the highlight
    // roll-off starts.
    float flare = 0.0015f;
    float knee = 0.78f;

    // Row y: display log2 norm `logY` and saturation exponent `sat` of every
    // pixel; `scratch` has room for 3 x W floats. Both inputs are overwritten.
    void writeRow(int y, float* logY, float* sat, float* scratch) const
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
        const float flareV = flare, kneeV = knee, room = 1.0f - knee;
#pragma omp simd
        for (int x = 0; x < W; ++x) {
            const float lum = toe(fastExp2(clampValue(logY[x], -40.0f, 20.0f)), flareV);
            // Shoulder without a branch: the roll-off term is 0 below the knee.
            const float over = lum > kneeV ? lum - kneeV : 0.0f;
            const float rolled = kneeV + room * (1.0f - fastExp2(-1.44269504f * over / room));
            const float v = lum > kneeV ? rolled : lum;
            float rb = saneRatio(pb[x]), rg = saneRatio(pg[x]), rr = saneRatio(pr[x]);
            const float mx = rb > rg ? (rb > rr ? rb : rr) : (rg > rr ? rg : rr);
            const float inv = 1.0f / (mx > 1.0f ? mx : 1.0f);
            const float s = sat[x];
            // Ratios to the largest channel (0..1), raised to s; zero stays zero.
            rb = fastExp2(s * fastLog2(rb * inv + 1e-12f));
            rg = fastExp2(s * fastLog2(rg * inv + 1e-12f));
            rr = fastExp2(s * fastLog2(rr * inv + 1e-12f));
            cb[x] = v * rb;
            cg[x] = v * rg;
            cr[x] = v * rr;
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
    int m_width;
    std::size_t m_pixels;
    const float* m_planes;
    uint8_t* m_out;
    std::ptrdiff_t m_rowBytes;
};

} // namespace Quillet

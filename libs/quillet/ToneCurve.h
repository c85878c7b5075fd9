#pragma once

// The global tone curve of the three operators, in log2 terms: scene log
// luminance b -> display log luminance. Built once per run as a table.
//
// Shape is the Box-Cox family around a luminance offset o, u = L / o:
//   F(L) = ((1 + u)^c - 1) / c      (c = 0: ln(1 + u))
// c = 1 is linear, c = 0 logarithmic, c = -1 saturating (u / (1 + u)); below
// the offset every shape is linear, so the darkest tones keep their contrast.
// The curve is scaled so that the scene's key lands on the display mid tone.
// Fill light then pulls the tones below the key towards it. Above the key the
// curve is lifted, where it has to be, so that the scene's bright end reaches
// the top of the display range: a saturating shape alone would leave lamps
// and the sun as grey discs.

#include <vector>

namespace Quillet {

class ToneCurve {
public:
    struct Shape {
        double c = 0.0;         // -1 .. 1
        double logOffset = 0.0; // log2 of the offset o
        double key = 0.0;       // log2 scene luminance that maps to logMid
        double logMid = -2.2;   // log2 display luminance of the key
        double fill = 0.0;      // 0 .. 1: share of the distance to the key that shadows lose
        double white = 0.0;     // log2 scene luminance of the bright end (at or above key)
        double whiteLevel = 0.0; // display log2 (before the shoulder) the bright end reaches at least
    };

    void build(float lo, float hi, const Shape& shape);

    // Display log2 luminance, and the curve's slope (local contrast factor),
    // for scene log2 luminance b (clamped to the built range).
    float value(float b) const { return lookup(m_value, b); }
    float slope(float b) const { return lookup(m_slope, b); }

private:
    float lookup(const std::vector<float>& t, float b) const
    {
        float f = (b - m_lo) * m_scale;
        f = f > 0.0f ? (f < m_last ? f : m_last) : 0.0f;
        const int i = static_cast<int>(f);
        const int j = i + 1 < m_size ? i + 1 : i;
        const float t0 = t[i];
        return t0 + (t[j] - t0) * (f - static_cast<float>(i));
    }

    std::vector<float> m_value, m_slope;
    float m_lo = 0.0f, m_scale = 1.0f, m_last = 0.0f;
    int m_size = 1;
};

} // namespace Quillet

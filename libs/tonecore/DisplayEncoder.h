#pragma once

// Linear display light to 8-bit sRGB codes and back.
// Encoding goes through a 64K-entry table of code values (float, 0..255), so
// the per-pixel cost is one lookup; quantisation either rounds or adds a
// fixed, blue-noise-like dither (interleaved gradient noise), which keeps
// smooth skies free of 8-bit banding without any random state.
// Thread-safe after construction.

#include <cstdint>
#include <vector>

namespace ToneCore {

class DisplayEncoder {
public:
    // The one table, built on first use (about a millisecond) and kept.
    static const DisplayEncoder& instance();

    // Code value 0..255 (not yet quantised) of linear light v (clamped to 0..1).
    float code(float v) const
    {
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN -> 0
        return m_table[static_cast<int>(v * kScale + 0.5f)];
    }

    // Quantisation offset at pixel (x, y): 0..1 when dithering, else 0.5.
    static float ditherAt(int x, int y)
    {
        const float t = 0.06711056f * static_cast<float>(x) + 0.00583715f * static_cast<float>(y);
        const float f = t - static_cast<float>(static_cast<int>(t));
        const float g = 52.9829189f * f;
        return g - static_cast<float>(static_cast<int>(g));
    }

    static uint8_t quantise(float code, float offset)
    {
        const int q = static_cast<int>(code + offset);
        return static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
    }

    // Linear light of each 8-bit sRGB code.
    static const float* decodeTable();

    static float encode(double linear); // exact sRGB curve, 0..1 -> 0..1
    static float decode(double encoded);

private:
    DisplayEncoder();
    static constexpr float kScale = 65535.0f;
    std::vector<float> m_table;
};

} // namespace ToneCore

#pragma once

// Branch-free log2 / exp2 for per-pixel work: the compiler can vectorise them,
// and they are accurate to about 1e-6 stops, far below one 8-bit output level.
// fastLog2 expects a positive, normal, finite argument: callers clamp first.

#include <cstdint>
#include <cstring>

namespace ToneCore {

inline float bitsToFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline uint32_t floatToBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float fastLog2(float x)
{
    const uint32_t bits = floatToBits(x);
    int e = static_cast<int>((bits >> 23) & 255u) - 127;
    float m = bitsToFloat((bits & 0x007FFFFFu) | 0x3F800000u); // [1, 2)
    // Centre the mantissa on 1 so the series below converges fast.
    const bool high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    e = high ? e + 1 : e;
    const float t = (m - 1.0f) / (m + 1.0f); // |t| <= 0.1716
    const float t2 = t * t;
    // ln(m) = 2 (t + t^3/3 + t^5/5 + t^7/7 + ...)
    const float lnm = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    return static_cast<float>(e) + lnm * 1.44269504f;
}

inline float fastExp2(float x)
{
    x = x < -126.0f ? -126.0f : (x > 126.0f ? 126.0f : x);
    const float fl = static_cast<float>(static_cast<int>(x + 127.0f)) - 127.0f; // floor for x > -127
    const float f = x - fl;                                                     // [0, 1)
    // 2^f = sqrt(2) e^g with g = (f - 1/2) ln 2, |g| <= 0.347
    const float g = (f - 0.5f) * 0.69314718f;
    const float p = 1.0f + g * (1.0f + g * (0.5f + g * (1.0f / 6.0f + g * (1.0f / 24.0f + g * (1.0f / 120.0f + g * (1.0f / 720.0f))))));
    const uint32_t scale = static_cast<uint32_t>(static_cast<int>(fl) + 127) << 23;
    return bitsToFloat(scale) * (p * 1.41421356f);
}

template <typename T>
inline T clampValue(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Finite, positive and normal: NaN, infinities, zero, negative and denormal
// luminance all become the nearest usable value.
inline float saneLuminance(float v)
{
    constexpr float kMin = 1e-30f, kMax = 1e30f;
    return v > kMin ? (v < kMax ? v : kMax) : kMin; // NaN compares false -> kMin
}

inline float smoothStep(float e0, float e1, float x)
{
    float t = (x - e0) / (e1 - e0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace ToneCore

#pragma once

// Test support for the tone-mapping libraries: loads them the way the engine
// does (dlopen from the program folder, entries by name), builds parameter
// blocks from float pictures the way the merge and tone-mapping nodes do, and
// measures pictures.

#include "LDRToneMap.h"
#include "TMOParamBlock.h"
#include "TMOTables.h"

#include "OutsideLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ToneMapTest {

// One loaded library (OutsideLibrary.h), closed again when the object goes away.
using Library = OutsideLibrary;

// Quillet and Sarnowe, loaded once for the whole test program.
inline const Library& quilletLibrary()
{
    static Library library("libQuillet.so");
    return library;
}

inline const Library& sarnoweLibrary()
{
    static Library library("libSarnowe.so");
    return library;
}

struct Entries {
    TMOXDllFunc xdll = nullptr;
    TMOBestGuessOffsetFunc bestGuessOffset = nullptr;
    LDRTMOFunc ldrtmo = nullptr;
};

inline const Entries& entries()
{
    static const Library& quillet = quilletLibrary();
    static const Library& sarnowe = sarnoweLibrary();
    static Entries e = [] {
        Entries r;
        r.xdll = reinterpret_cast<TMOXDllFunc>(quillet.symbol("XDll"));
        r.bestGuessOffset = reinterpret_cast<TMOBestGuessOffsetFunc>(quillet.symbol("bestGuessOffset"));
        r.ldrtmo = reinterpret_cast<LDRTMOFunc>(sarnowe.symbol("LDRTMO"));
        return r;
    }();
    return e;
}

// A linear BGR float picture.
struct FloatPicture {
    int width = 0, height = 0;
    std::vector<float> bgr; // 3 per pixel
    float* at(int x, int y) { return &bgr[3 * (static_cast<std::size_t>(y) * width + x)]; }
};

inline FloatPicture makePicture(int w, int h) { return FloatPicture{w, h, std::vector<float>(3 * std::size_t(w) * h, 0.0f)}; }

// The luminance/ratio split of a float picture, as the merge node makes it.
struct HdrInput {
    int width = 0, height = 0;
    std::vector<float> planes, luminance;
    float maxLum = 0.0f, minLum = 0.0f;
};

inline HdrInput split(const FloatPicture& p)
{
    HdrInput in;
    in.width = p.width;
    in.height = p.height;
    const std::size_t n = std::size_t(p.width) * p.height;
    in.planes.resize(3 * n);
    in.luminance.resize(n);
    double mx = 1.17549435e-38, mn = 3.40282347e38;
    for (std::size_t i = 0; i < n; ++i) {
        const float b = p.bgr[3 * i], g = p.bgr[3 * i + 1], r = p.bgr[3 * i + 2];
        float L = static_cast<float>(0.299f * double(r) + 0.587f * double(g) + 0.114f * double(b));
        if (L < 1e-40f) {
            L = 1e-40f;
            in.planes[i] = in.planes[i + n] = in.planes[i + 2 * n] = 1.0f;
        } else {
            const float inv = 1.0f / L;
            in.planes[i] = b * inv;
            in.planes[i + n] = g * inv;
            in.planes[i + 2 * n] = r * inv;
        }
        in.luminance[i] = L;
        if (L > mx)
            mx = L;
        if (L < mn)
            mn = L;
    }
    in.maxLum = static_cast<float>(mx);
    in.minLum = static_cast<float>(mn);
    return in;
}

// An 8-bit BGR picture with optional padding after each row.
struct Picture8 {
    int width = 0, height = 0, skip = 0;
    std::vector<uint8_t> data;
    Picture8() = default;
    Picture8(int w, int h, int s = 0, uint8_t fill = 0) : width(w), height(h), skip(s), data(std::size_t(3 * w + s) * h, fill) {}
    std::size_t rowBytes() const { return std::size_t(3 * width + skip); }
    uint8_t* px(int x, int y) { return &data[y * rowBytes() + 3 * x]; }
    const uint8_t* px(int x, int y) const { return &data[y * rowBytes() + 3 * x]; }
};

struct RunSettings {
    TMOOperator op = TMO_BALANCER;
    int strength = 58;
    int second = 45; // Balancer: local lighting; Enhancer: fill light
    int skip = 0;
    TMOProgressFunc progress = nullptr;
};

inline int defaultStrength(TMOOperator op) { return op == TMO_ENHANCER ? 42 : 58; }
inline int defaultSecond(TMOOperator op) { return op == TMO_BALANCER ? 45 : 0; }

// Runs XDll as the tone-mapping node does (tables, offset, field values).
inline int runOperator(HdrInput& in, const RunSettings& s, Picture8& out)
{
    out = Picture8(in.width, in.height, s.skip, 0xA5);
    TMOTables tables;
    tables.build();
    std::vector<float> work(std::size_t(in.width) * in.height);
    TMOParamBlock b;
    std::memset(&b, 0, sizeof b);
    b.width = in.width;
    b.height = in.height;
    b.planes = in.planes.data();
    b.luminance = in.luminance.data();
    b.work = work.data();
    b.maxLuminance = in.maxLum;
    b.clampedMinLuminance = 0.0f;
    b.strength = 1.0f - std::clamp(s.strength, 0, 100) / 100.0f;
    b.midTone = 0.5f;
    b.output = out.data.data();
    b.rowSkip = s.skip;
    tmoAttachTables(b, tables, s.op);
    if (s.op == TMO_BALANCER) {
        b.detailOrOffset = 1.0f - std::clamp(s.second, 0, 100) / 100.0f;
    } else {
        float scratch = 0.0f;
        b.detailOrOffset = tmoScaleOffset(
            entries().bestGuessOffset(22.0, &scratch, b.maxLuminance, 0.0f, b.width, b.height, 0, 0, 0, b.luminance));
        if (s.op == TMO_ENHANCER)
            b.fillLight = std::clamp(s.second, 0, 100) / 100.0f;
    }
    return entries().xdll(&b, s.progress);
}

inline float srgbToLinear(uint8_t v)
{
    const double e = v / 255.0;
    return static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
}

// log2 of the displayed luminance of a pixel (never below the first code value).
inline float logLuminance(const uint8_t* p)
{
    const float L = 0.0722f * srgbToLinear(p[0]) + 0.7152f * srgbToLinear(p[1]) + 0.2126f * srgbToLinear(p[2]);
    return std::log2(std::max(L, srgbToLinear(1)));
}

inline float percentile(std::vector<float> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))];
}

// Spread of the output's log luminance between its 2nd and 98th percentile, in stops.
inline float contrastSpread(const Picture8& p)
{
    std::vector<float> l;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            l.push_back(logLuminance(p.px(x, y)));
    return percentile(l, 0.98) - percentile(l, 0.02);
}

inline double meanAbsDifference(const Picture8& a, const Picture8& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a.px(x, y)[c]) - int(b.px(x, y)[c]));
    return sum / (3.0 * a.width * a.height);
}

} // namespace ToneMapTest

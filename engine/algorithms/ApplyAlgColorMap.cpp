#include "algorithms/ApplyAlgColorMap.h"

#include "algorithms/SAlgColorMap.h"
#include "algorithms/TransformParam.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Vesk {

namespace {

using i64 = std::int64_t;
using i128 = __int128;

constexpr int MaxSide = 65535;
constexpr i64 One = 32768; // 1.0 in Q15
constexpr int MaxLevel = 32767; // the largest sample on the 15-bit scale
constexpr int LumaRange = 65536; // luma before the clamp: 0..65535
// The panel sends -100..100; beyond ±65535 value·32768 leaves 32 bits. The
// pass uses at most a 10 % scaling.
constexpr int MaxAberration = 5000;
// Caps that keep the vignette's terms inside 64 bits. A capped term gives
// the same bytes as the uncapped formula: past these the gain is 0 when
// darkening and clips every non-zero sample when brightening.
constexpr i64 MaxVignetteC = i64(1) << 30;
constexpr i64 MaxVignetteD = i64(1) << 40;

struct Transform {
    i64 m00 = One, m01 = 0, m02 = 0;
    i64 m10 = 0, m11 = One, m12 = 0;
};

struct Pass {
    int width = 0;
    int height = 0;
    i64 maxX = 0;
    i64 maxY = 0;
    Transform base;
    Transform red;
    Transform blue;
    i64 cx = 0;
    i64 cy = 0;

    bool whiteBalance = false;
    i64 gainRed = 0, gainGreen = 0, gainBlue = 0;

    bool vignette = false;
    bool brighten = false;
    i64 strength = 0;
    i64 gg = 0;
    i64 inv = 0;

    int blendWeight = 0; // Q8 share of the source
    i64 saturationGain = 256;
    // Whether a larger sample has the larger offset (the saturation gain is
    // not negative); otherwise the order flips.
    bool offsetsFollowSamples = true;

    // Curve stage: per luma 0..65535 the offset factor K, and per luma
    // 0..32767 the luma after the curve. The factors are kept in 32 bits
    // whenever they fit (every saturation the panel can send): the tables
    // are read at random, and half the size keeps them in the core's cache.
    std::vector<i64> curveFactor;
    std::vector<std::int32_t> curveFactor32;
    std::vector<std::uint16_t> curveLuma;
};

// The pixel's three channels on the 15-bit scale and its Q15 position (for
// the vignette).
struct Pixel {
    i64 b, g, r;
    i64 px, py;
};

// ---- samplers ------------------------------------------------------------

template <typename T> constexpr int sampleShift();
template <> constexpr int sampleShift<std::uint8_t>() { return 8; }
template <> constexpr int sampleShift<std::uint16_t>() { return 16; }

template <typename T> inline i64 direct(T v);
template <> inline i64 direct<std::uint8_t>(std::uint8_t v) { return i64(v) << 7; }
template <> inline i64 direct<std::uint16_t>(std::uint16_t v) { return i64(v) >> 1; }

template <typename T> struct DirectSampler {
    const cv::Mat& source;
    const T* row = nullptr;
    i64 py = 0;
    void startRow(int y)
    {
        row = source.ptr<T>(y);
        py = i64(y) * One;
    }
    void sample(int x, Pixel& p) const
    {
        const T* s = row + 3 * x;
        p.b = direct<T>(s[0]);
        p.g = direct<T>(s[1]);
        p.r = direct<T>(s[2]);
        p.px = i64(x) * One;
        p.py = py;
    }
};

// One Q15 position, clamped so that its 2x2 neighbourhood lies inside.
struct Position {
    i64 i, fx, j, fy;
};

inline Position locate(const Pass& pass, const Transform& t, int x, int y, i64& px, i64& py)
{
    px = std::clamp(t.m00 * x + t.m01 * y + t.m02, i64(0), pass.maxX);
    py = std::clamp(t.m10 * x + t.m11 * y + t.m12, i64(0), pass.maxY);
    return Position{px >> 15, px & 32767, py >> 15, py & 32767};
}

template <typename T> inline i64 bilinear(const cv::Mat& source, const Position& at, int channel)
{
    constexpr int shift = sampleShift<T>();
    const T* top = source.ptr<T>(static_cast<int>(at.j)) + 3 * at.i + channel;
    const T* bottom = source.ptr<T>(static_cast<int>(at.j) + 1) + 3 * at.i + channel;
    const i64 upper = (i64(top[0]) * (One - at.fx) + i64(top[3]) * at.fx) >> shift;
    const i64 lower = (i64(bottom[0]) * (One - at.fx) + i64(bottom[3]) * at.fx) >> shift;
    return (upper * (One - at.fy) + lower * at.fy) >> 15;
}

template <typename T> struct BilinearSampler {
    const cv::Mat& source;
    const Pass& pass;
    int y = 0;
    void startRow(int row) { y = row; }
    void sample(int x, Pixel& p) const
    {
        const Position at = locate(pass, pass.base, x, y, p.px, p.py);
        p.b = bilinear<T>(source, at, 0);
        p.g = bilinear<T>(source, at, 1);
        p.r = bilinear<T>(source, at, 2);
    }
};

template <typename T> struct AberrationSampler {
    const cv::Mat& source;
    const Pass& pass;
    int y = 0;
    void startRow(int row) { y = row; }
    void sample(int x, Pixel& p) const
    {
        i64 ux, uy;
        p.b = bilinear<T>(source, locate(pass, pass.blue, x, y, ux, uy), 0);
        p.r = bilinear<T>(source, locate(pass, pass.red, x, y, ux, uy), 2);
        p.g = bilinear<T>(source, locate(pass, pass.base, x, y, p.px, p.py), 1);
    }
};

struct TwoImageSampler {
    const cv::Mat& source;
    const cv::Mat& second;
    const Pass& pass;
    const std::uint8_t* first = nullptr;
    const std::uint8_t* other = nullptr;
    i64 py = 0;
    void startRow(int y)
    {
        first = source.ptr<std::uint8_t>(y);
        other = second.ptr<std::uint8_t>(y);
        py = i64(y) * One;
    }
    i64 mix(int index) const
    {
        return ((256 - pass.blendWeight) * i64(other[index]) + pass.blendWeight * i64(first[index])) >> 1;
    }
    void sample(int x, Pixel& p) const
    {
        p.b = mix(3 * x);
        p.g = mix(3 * x + 1);
        p.r = mix(3 * x + 2);
        p.px = i64(x) * One;
        p.py = py;
    }
};

// ---- per-pixel stages ----------------------------------------------------

inline void applyVignette(const Pass& pass, Pixel& p)
{
    const i64 dx = (p.px - pass.cx) >> 15;
    const i64 dy = (p.py - pass.cy) >> 15;
    const i64 r2 = dx * dx + dy * dy + pass.gg;
    const i64 c = static_cast<i64>(std::min<i128>((i128(r2) * pass.inv) >> 18, MaxVignetteC));
    i64 d = std::min((c * c) >> 9, MaxVignetteD);
    if (!pass.brighten && d != 0)
        d = (i64(1) << 30) / d;
    const i64 f = ((d - One) * pass.strength + 8388608) >> 8;
    // Values above 65535 are clipped next, so the cap changes nothing.
    const auto scale = [f](i64 v) {
        return static_cast<i64>(std::min<i128>((i128(v) * f) >> 15, i128(1) << 40));
    };
    p.b = scale(p.b);
    p.g = scale(p.g);
    p.r = scale(p.r);
}

// The offsets of the largest and of the smallest sample.
inline void extremes(const Pass& pass, const i64 d[3], i64& dmax, i64& dmin)
{
    const i64 high = std::max({d[0], d[1], d[2]});
    const i64 low = std::min({d[0], d[1], d[2]});
    dmax = pass.offsetsFollowSamples ? high : low;
    dmin = pass.offsetsFollowSamples ? low : high;
}

// Adds the offsets to the luma y, pulling them in so that no channel leaves
// 0..32767 while the luma stays.
inline void fit(const Pass& pass, i64 y, i64 d[3], i64 out[3])
{
    i64 dmax, dmin;
    extremes(pass, d, dmax, dmin);
    if (y + dmax > MaxLevel) {
        const i64 f = MaxLevel - y;
        for (int c = 0; c < 3; ++c)
            d[c] = f * d[c] / dmax;
        dmin = f * dmin / dmax;
    }
    if (y + dmin < 0) {
        for (int c = 0; c < 3; ++c)
            out[c] = y - y * d[c] / dmin;
    } else {
        for (int c = 0; c < 3; ++c)
            out[c] = y + d[c];
    }
}

inline i64 luma(const Pixel& p)
{
    return (9798 * p.r + 19234 * p.g + 3736 * p.b) >> 15;
}

struct PlainStage {
    static void apply(const Pass& pass, const Pixel& p, i64 out[3])
    {
        const i64 l = luma(p);
        if (l > MaxLevel) {
            out[0] = out[1] = out[2] = MaxLevel;
            return;
        }
        const i64 y = std::max<i64>(l, 0);
        i64 d[3];
        if (l < 0) {
            d[0] = d[1] = d[2] = 0;
        } else {
            d[0] = (pass.saturationGain * (p.b - y)) >> 8;
            d[1] = (pass.saturationGain * (p.g - y)) >> 8;
            d[2] = (pass.saturationGain * (p.r - y)) >> 8;
        }
        fit(pass, y, d, out);
    }
};

template <typename Factor> const Factor* curveFactors(const Pass& pass);
template <> inline const i64* curveFactors<i64>(const Pass& pass) { return pass.curveFactor.data(); }
template <> inline const std::int32_t* curveFactors<std::int32_t>(const Pass& pass)
{
    return pass.curveFactor32.data();
}

template <typename Factor> struct CurveStage {
    static void apply(const Pass& pass, const Pixel& p, i64 out[3])
    {
        const i64 l = luma(p);
        const i64 k = curveFactors<Factor>(pass)[static_cast<std::size_t>(l)];
        const i64 y = pass.curveLuma[static_cast<std::size_t>(std::min<i64>(l, MaxLevel))];
        i64 d[3] = {((p.b - l) * k) >> 15, ((p.g - l) * k) >> 15, ((p.r - l) * k) >> 15};
        fit(pass, y, d, out);
    }
};

inline std::uint8_t store(i64 v)
{
    return static_cast<std::uint8_t>(std::clamp<i64>(v, 0, MaxLevel) >> 7);
}

template <typename Sampler, typename Stage>
void runRows(const Pass& pass, cv::Mat& target, const Sampler& prototype)
{
    const int width = pass.width;
    const int height = pass.height;
    const bool whiteBalance = pass.whiteBalance;
    const bool vignette = pass.vignette;
#pragma omp parallel for schedule(static) if (i64(width) * height >= 65536)
    for (int y = 0; y < height; ++y) {
        Sampler sampler = prototype;
        sampler.startRow(y);
        std::uint8_t* out = target.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x) {
            Pixel p;
            sampler.sample(x, p);
            if (whiteBalance) {
                p.r = (pass.gainRed * p.r) >> 13;
                p.g = (pass.gainGreen * p.g) >> 13;
                p.b = (pass.gainBlue * p.b) >> 13;
            }
            if (vignette)
                applyVignette(pass, p);
            p.b = std::clamp<i64>(p.b, 0, 65535);
            p.g = std::clamp<i64>(p.g, 0, 65535);
            p.r = std::clamp<i64>(p.r, 0, 65535);
            i64 v[3];
            Stage::apply(pass, p, v);
            out[3 * x] = store(v[0]);
            out[3 * x + 1] = store(v[1]);
            out[3 * x + 2] = store(v[2]);
        }
    }
}


// ---- the lane road ----------------------------------------------------------
//
// Without resampling and without the vignette every stage is a few integer
// operations per pixel, and the fit's divisions are needed only by pixels
// whose offsets would leave the scale. The lane road works on runs of a row
// in 32-bit lanes that the compiler vectorises: it samples, balances and
// weighs every pixel of the run, forms the offsets, and writes each pixel
// whose offsets stay inside at once; the few that do not go through `fit`
// as above. The results are the same bytes; the set-up sends a pass here
// only when every term fits in 32 bits.

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define VESK_LANE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_LANE_CLONES
#endif

constexpr int LaneRun = 256;
// Largest curve factor the lane road takes: K = hi·32768 + lo with |hi| at
// most 128, so both partial products stay inside 32 bits.
constexpr i64 MaxLaneFactor = i64(1) << 22;
constexpr int MaxLaneGain = 16384;

using i32 = std::int32_t;

struct Lanes {
    alignas(64) i32 b[LaneRun];
    alignas(64) i32 g[LaneRun];
    alignas(64) i32 r[LaneRun];
    alignas(64) i32 l[LaneRun];
    alignas(64) i32 k[LaneRun];
    alignas(64) i32 y[LaneRun];
    alignas(64) std::uint8_t outside[LaneRun];
};

VESK_LANE_CLONES void loadBytes(const std::uint8_t* s, int n, i32* b, i32* g, i32* r)
{
    for (int i = 0; i < n; ++i) {
        b[i] = i32(s[3 * i]) << 7;
        g[i] = i32(s[3 * i + 1]) << 7;
        r[i] = i32(s[3 * i + 2]) << 7;
    }
}

VESK_LANE_CLONES void loadWords(const std::uint16_t* s, int n, i32* b, i32* g, i32* r)
{
    for (int i = 0; i < n; ++i) {
        b[i] = i32(s[3 * i]) >> 1;
        g[i] = i32(s[3 * i + 1]) >> 1;
        r[i] = i32(s[3 * i + 2]) >> 1;
    }
}

VESK_LANE_CLONES void loadBlend(const std::uint8_t* first, const std::uint8_t* other, int weight, int n, i32* b,
                                i32* g, i32* r)
{
    const i32 w = weight;
    const i32 v = 256 - weight;
    for (int i = 0; i < n; ++i) {
        b[i] = (v * i32(other[3 * i]) + w * i32(first[3 * i])) >> 1;
        g[i] = (v * i32(other[3 * i + 1]) + w * i32(first[3 * i + 1])) >> 1;
        r[i] = (v * i32(other[3 * i + 2]) + w * i32(first[3 * i + 2])) >> 1;
    }
}

// Samples are at most 32767 here and gains at most 65535: the products stay
// below 2^31.
VESK_LANE_CLONES void balanceLanes(int n, i32 gainBlue, i32 gainGreen, i32 gainRed, i32* b, i32* g, i32* r)
{
    for (int i = 0; i < n; ++i) {
        b[i] = std::min((gainBlue * b[i]) >> 13, 65535);
        g[i] = std::min((gainGreen * g[i]) >> 13, 65535);
        r[i] = std::min((gainRed * r[i]) >> 13, 65535);
    }
}

// 9798 + 19234 + 3736 = 32768, so the sum stays below 2^31 for samples up
// to 65535.
VESK_LANE_CLONES void lumaLanes(int n, const i32* b, const i32* g, const i32* r, i32* l)
{
    for (int i = 0; i < n; ++i)
        l[i] = (9798 * r[i] + 19234 * g[i] + 3736 * b[i]) >> 15;
}

// Offsets into b, g, r (replacing the samples) and whether each pixel needs
// the full fit. Shared by both stages once the offsets are formed.
VESK_LANE_CLONES void markOutside(int n, bool follow, const i32* y, const i32* b, const i32* g, const i32* r,
                                  std::uint8_t* outside)
{
    for (int i = 0; i < n; ++i) {
        const i32 high = std::max(b[i], std::max(g[i], r[i]));
        const i32 low = std::min(b[i], std::min(g[i], r[i]));
        const i32 dmax = follow ? high : low;
        const i32 dmin = follow ? low : high;
        outside[i] = (y[i] + dmax > MaxLevel) | (y[i] + dmin < 0);
    }
}

VESK_LANE_CLONES void plainOffsets(int n, i32 gain, const i32* l, i32* b, i32* g, i32* r)
{
    for (int i = 0; i < n; ++i) {
        b[i] = (gain * (b[i] - l[i])) >> 8;
        g[i] = (gain * (g[i] - l[i])) >> 8;
        r[i] = (gain * (r[i] - l[i])) >> 8;
    }
}

// ((sample - luma) · K) >> 15 in two 32-bit halves of K.
VESK_LANE_CLONES void curveOffsets(int n, const i32* l, const i32* k, i32* b, i32* g, i32* r)
{
    for (int i = 0; i < n; ++i) {
        const i32 high = k[i] >> 15;
        const i32 low = k[i] & 32767;
        const i32 db = b[i] - l[i];
        const i32 dg = g[i] - l[i];
        const i32 dr = r[i] - l[i];
        b[i] = db * high + ((db * low) >> 15);
        g[i] = dg * high + ((dg * low) >> 15);
        r[i] = dr * high + ((dr * low) >> 15);
    }
}

VESK_LANE_CLONES void storeInside(int n, const i32* y, const i32* b, const i32* g, const i32* r, std::uint8_t* out)
{
    for (int i = 0; i < n; ++i) {
        out[3 * i] = static_cast<std::uint8_t>((y[i] + b[i]) >> 7);
        out[3 * i + 1] = static_cast<std::uint8_t>((y[i] + g[i]) >> 7);
        out[3 * i + 2] = static_cast<std::uint8_t>((y[i] + r[i]) >> 7);
    }
}

struct LaneRoad {
    bool curve = false;
    bool whiteBalance = false;
    i32 gainBlue = 0, gainGreen = 0, gainRed = 0;
    i32 saturationGain = 256;
    const i32* factor = nullptr;
    const std::uint16_t* curveLuma = nullptr;
};

// Whether the pass's terms all fit the lane road's 32-bit lanes.
bool laneRoad(const Pass& pass, bool curve, LaneRoad& road)
{
    if (pass.vignette)
        return false;
    const auto inGain = [](i64 v) { return v >= 0 && v <= 65535; };
    if (pass.whiteBalance && !(inGain(pass.gainBlue) && inGain(pass.gainGreen) && inGain(pass.gainRed)))
        return false;
    if (curve) {
        if (pass.curveFactor32.empty())
            return false;
        const auto [low, high] = std::minmax_element(pass.curveFactor32.begin(), pass.curveFactor32.end());
        if (*low < -MaxLaneFactor || *high > MaxLaneFactor)
            return false;
        road.factor = pass.curveFactor32.data();
        road.curveLuma = pass.curveLuma.data();
    } else if (pass.saturationGain < -MaxLaneGain || pass.saturationGain > MaxLaneGain) {
        return false;
    }
    road.curve = curve;
    road.whiteBalance = pass.whiteBalance;
    road.gainBlue = static_cast<i32>(pass.gainBlue);
    road.gainGreen = static_cast<i32>(pass.gainGreen);
    road.gainRed = static_cast<i32>(pass.gainRed);
    road.saturationGain = static_cast<i32>(pass.saturationGain);
    return true;
}

// One run of sampled pixels (in lanes.b, g, r on the 15-bit scale) to bytes.
void finishRun(const Pass& pass, const LaneRoad& road, Lanes& lanes, int n, std::uint8_t* out)
{
    if (road.whiteBalance)
        balanceLanes(n, road.gainBlue, road.gainGreen, road.gainRed, lanes.b, lanes.g, lanes.r);
    lumaLanes(n, lanes.b, lanes.g, lanes.r, lanes.l);
    // Kept for the pixels that leave the fast road: their samples.
    i32 sb[LaneRun], sg[LaneRun], sr[LaneRun];
    std::copy_n(lanes.b, n, sb);
    std::copy_n(lanes.g, n, sg);
    std::copy_n(lanes.r, n, sr);
    if (road.curve) {
        for (int i = 0; i < n; ++i) {
            lanes.k[i] = road.factor[lanes.l[i]];
            lanes.y[i] = road.curveLuma[std::min(lanes.l[i], MaxLevel)];
        }
        curveOffsets(n, lanes.l, lanes.k, lanes.b, lanes.g, lanes.r);
    } else {
        std::copy_n(lanes.l, n, lanes.y);
        plainOffsets(n, road.saturationGain, lanes.l, lanes.b, lanes.g, lanes.r);
    }
    markOutside(n, pass.offsetsFollowSamples, lanes.y, lanes.b, lanes.g, lanes.r, lanes.outside);
    storeInside(n, lanes.y, lanes.b, lanes.g, lanes.r, out);
    for (int i = 0; i < n; ++i) {
        // The plain stage's white above the scale also lands here: its luma
        // plus the largest offset is past the top.
        if (!lanes.outside[i] && (road.curve || lanes.l[i] <= MaxLevel))
            continue;
        Pixel p{sb[i], sg[i], sr[i], 0, 0};
        i64 v[3];
        if (road.curve) {
            if (pass.curveFactor32.empty())
                CurveStage<i64>::apply(pass, p, v);
            else
                CurveStage<i32>::apply(pass, p, v);
        } else {
            PlainStage::apply(pass, p, v);
        }
        out[3 * i] = store(v[0]);
        out[3 * i + 1] = store(v[1]);
        out[3 * i + 2] = store(v[2]);
    }
}

template <typename Load> void runLanes(const Pass& pass, const LaneRoad& road, cv::Mat& target, const Load& load)
{
    const int width = pass.width;
    const int height = pass.height;
#pragma omp parallel for schedule(static) if (i64(width) * height >= 65536)
    for (int y = 0; y < height; ++y) {
        Lanes lanes;
        std::uint8_t* out = target.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; x += LaneRun) {
            const int n = std::min(LaneRun, width - x);
            load(y, x, n, lanes);
            finishRun(pass, road, lanes, n, out + 3 * x);
        }
    }
}

template <typename Sampler> void runStage(const Pass& pass, bool curve, cv::Mat& target, const Sampler& sampler)
{
    if (curve && pass.curveFactor32.empty())
        runRows<Sampler, CurveStage<i64>>(pass, target, sampler);
    else if (curve)
        runRows<Sampler, CurveStage<std::int32_t>>(pass, target, sampler);
    else
        runRows<Sampler, PlainStage>(pass, target, sampler);
}

// The curve stage's per-luma terms. K depends on the luma only, L' on the
// luma capped at 32767: one table each replaces the divisions per pixel.
void buildCurveTables(const SAlgColorMap& context, Pass& pass)
{
    pass.curveFactor.resize(LumaRange);
    pass.curveLuma.resize(MaxLevel + 1);
    for (i64 l = 0; l < LumaRange; ++l) {
        i64 held = l;
        i64 damping;
        if (held <= 0) {
            held = 0;
            damping = 65536;
        } else if (held < MaxLevel) {
            damping = ((held * (MaxLevel - held)) >> 7) + 65536;
        } else {
            damping = (held - 32511) * 256;
            held = MaxLevel;
        }
        const i64 index = std::min<i64>((held * 1023) / 32640, SAlgColorMap::CurveSize - 1);
        const i64 level = std::clamp<i64>(context.toneCurve[index], 0, SAlgColorMap::CurveSize - 1);
        const i64 after = (level * 32640) / 1023;
        const i64 s = ((MaxLevel - after) * pass.saturationGain * after) >> 15;
        pass.curveFactor[static_cast<std::size_t>(l)] = (s * (i64(268435456) / damping)) >> 13;
        if (l <= MaxLevel)
            pass.curveLuma[static_cast<std::size_t>(l)] = static_cast<std::uint16_t>(after);
    }
    const auto [low, high] = std::minmax_element(pass.curveFactor.begin(), pass.curveFactor.end());
    if (*low >= INT32_MIN && *high <= INT32_MAX) {
        pass.curveFactor32.assign(pass.curveFactor.begin(), pass.curveFactor.end());
        std::vector<i64>().swap(pass.curveFactor);
    }
}

Transform scaledAbout(const Transform& t, i64 k, i64 cx, i64 cy)
{
    Transform s;
    s.m00 = t.m00 + ((t.m00 * k) >> 15);
    s.m01 = t.m01 + ((t.m01 * k) >> 15);
    s.m10 = t.m10 + ((t.m10 * k) >> 15);
    s.m11 = t.m11 + ((t.m11 * k) >> 15);
    s.m02 = t.m02 + (((t.m02 - cx) * k) >> 15);
    s.m12 = t.m12 + (((t.m12 - cy) * k) >> 15);
    return s;
}

bool isPicture(const cv::Mat& m)
{
    return m.dims == 2 && !m.empty();
}

bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.datastart < b.dataend && b.datastart < a.dataend;
}

template <typename T> void runSingle(const Pass& pass, bool resample, bool aberration, bool curve,
                                     const cv::Mat& source, cv::Mat& target)
{
    LaneRoad road;
    if (!resample && !aberration && laneRoad(pass, curve, road)) {
        runLanes(pass, road, target, [&source](int y, int x, int n, Lanes& lanes) {
            const T* s = source.ptr<T>(y) + 3 * x;
            if constexpr (sizeof(T) == 1)
                loadBytes(s, n, lanes.b, lanes.g, lanes.r);
            else
                loadWords(s, n, lanes.b, lanes.g, lanes.r);
        });
        return;
    }
    if (aberration)
        runStage(pass, curve, target, AberrationSampler<T>{source, pass});
    else if (resample)
        runStage(pass, curve, target, BilinearSampler<T>{source, pass});
    else
        runStage(pass, curve, target, DirectSampler<T>{source});
}

} // namespace

bool applyAlgColorMap(const TransformParam* transform, const cv::Mat& source, const cv::Mat* second,
                      cv::Mat& target, const SAlgColorMap& context)
{
    // Set-up 1: what the pass accepts.
    if (!isPicture(source) || !isPicture(target) || target.type() != CV_8UC3)
        return false;
    if (source.type() != CV_8UC3 && source.type() != CV_16UC3)
        return false;
    const int width = source.cols;
    const int height = source.rows;
    if (width > MaxSide || height > MaxSide || target.cols != width || target.rows != height)
        return false;
    if (second && !second->empty()
        && (second->dims != 2 || second->type() != source.type() || second->cols != width || second->rows != height))
        return false;

    Pass pass;
    pass.width = width;
    pass.height = height;
    const bool wide16 = source.depth() == CV_16U;
    // Positions whose 2x2 neighbourhood lies inside the source.
    pass.maxX = i64(width) * One - 32769;
    pass.maxY = i64(height) * One - 32769;
    // A source one pixel wide or high has no neighbourhood to resample.
    const bool canResample = width > 1 && height > 1;

    // Set-up 3: base transform and the vignette's reference.
    bool resample = false;
    i64 reference;
    if (transform) {
        resample = canResample;
        pass.base.m00 = transform->m00;
        pass.base.m01 = transform->m01;
        pass.base.m02 = i64(transform->m02) - i64(transform->left) * One;
        pass.base.m10 = transform->m10;
        pass.base.m11 = transform->m11;
        pass.base.m12 = i64(transform->m12) - i64(transform->top) * One;
        pass.cx = (i64(transform->fullWidth) * One) / 2 - i64(transform->left) * One;
        pass.cy = (i64(transform->fullHeight) * One) / 2 - i64(transform->top) * One;
        reference = std::max(transform->fullWidth, transform->fullHeight);
    } else {
        pass.cx = (i64(width) * One) / 2;
        pass.cy = (i64(height) * One) / 2;
        reference = std::max(width, height);
    }

    // Set-up 4: vignette, within the ranges the lens-correction node writes.
    const int amount = std::clamp(context.vignetteAmount, -100, 100);
    if (amount != 0) {
        pass.vignette = true;
        pass.brighten = amount > 0;
        pass.strength = std::abs(amount) * 256 / 100;
        const int midpoint = std::clamp(context.vignetteMidpoint, -150, 150);
        const i64 g = static_cast<i64>(std::pow(2.0, midpoint * 0.01) * double(reference));
        if (g != 0) {
            pass.gg = g * g;
            pass.inv = (i64(1) << 30) / pass.gg;
        }
    }

    // Set-up 5: aberration scales the transform about the centre per channel.
    const int aberrationRed = std::clamp(context.aberrationRed, -MaxAberration, MaxAberration);
    const int aberrationBlue = std::clamp(context.aberrationBlue, -MaxAberration, MaxAberration);
    const bool aberration = canResample && (aberrationRed != 0 || aberrationBlue != 0);
    if (aberration) {
        pass.red = scaledAbout(pass.base, (i64(aberrationRed) * One) / 50000, pass.cx, pass.cy);
        pass.blue = scaledAbout(pass.base, (i64(aberrationBlue) * One) / 50000, pass.cx, pass.cy);
    }

    // Set-up 6: the blend of two pictures.
    const bool twoImages = second && !second->empty() && (context.stageFlags & SAlgColorMap::TwoImageBlend);
    if (twoImages) {
        if (wide16 || transform || aberration)
            return false;
        pass.blendWeight = std::clamp(context.blendWeight, 0, 100) * 256 / 100;
    }

    pass.whiteBalance = (context.pipelineFlags & SAlgColorMap::WhiteBalanceValid) != 0;
    pass.gainRed = context.wbGainRed;
    pass.gainGreen = context.wbGainGreen;
    pass.gainBlue = context.wbGainBlue;
    pass.saturationGain = context.saturationGain;
    pass.offsetsFollowSamples = context.saturationGain >= 0;
    const bool curve = (context.stageFlags & SAlgColorMap::CurveStage) != 0;
    if (curve)
        buildCurveTables(context, pass);

    // Resampling reads neighbours that an in-place pass may have written
    // already (and that other rows write in parallel): work from a copy.
    cv::Mat from = source;
    if ((resample || aberration) && sameImage(source, target))
        from = source.clone();

    LaneRoad road;
    if (twoImages && laneRoad(pass, curve, road)) {
        const cv::Mat& other = *second;
        const int weight = pass.blendWeight;
        runLanes(pass, road, target, [&from, &other, weight](int y, int x, int n, Lanes& lanes) {
            loadBlend(from.ptr<std::uint8_t>(y) + 3 * x, other.ptr<std::uint8_t>(y) + 3 * x, weight, n, lanes.b,
                      lanes.g, lanes.r);
        });
    } else if (twoImages)
        runStage(pass, curve, target, TwoImageSampler{from, *second, pass});
    else if (wide16)
        runSingle<std::uint16_t>(pass, resample, aberration, curve, from, target);
    else
        runSingle<std::uint8_t>(pass, resample, aberration, curve, from, target);
    return true;
}

} // namespace Vesk

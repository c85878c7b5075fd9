/*
 * Turns merged colour planes into luminance plus per-channel ratios, then derives from the
 * luminances the offset for tone mapping. splitLuminanceAndKey finds the extremes while it writes
 * the luminance plane, and that pass must end before estimateToneKey runs, because the histogram's
 * scale comes from those extremes. The estimate reads and clamps the same rows through the
 * pointers kept in the context's output. It picks a key from where the log mean lies between the
 * trimmed ends of the histogram, then solves for the offset by Newton's method.
 */
#include "hdrmerge/LuminanceSplit.h"

#include "hdrmerge/MergeHooks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Vesk {

namespace {

constexpr int kKeyBins = 1024;
constexpr float kDefaultKey = 0.35f;

} // namespace

float estimateToneKey(float* clampedMinOut, float maxLuminance, float minLuminance, int width, int height,
                      float* const* rows, double range)
{
    // Keeps at most `range` stops below the maximum: with maximum 8, minimum 0.5 and range 3, 8 /
    // 2^3 = 1 wins over 0.5.
    const float clampedMin = static_cast<float>(
        std::max(static_cast<double>(minLuminance), static_cast<double>(maxLuminance) / std::pow(2.0, range)));
    if (clampedMinOut)
        *clampedMinOut = clampedMin;
    // The clamped minimum is already delivered at this point, so a call without rows still yields
    // it.
    if (width <= 0 || height <= 0 || !rows)
        return 0.f;

    const float lnMin = std::log(clampedMin + kLuminanceFloor);
    const float lnMax = std::log(maxLuminance + kLuminanceFloor);
    const float span = lnMax - lnMin;
    // All luminances equal: every value belongs to bin 0.
    const float scale = span > 0.f ? 1023.f / span : 0.f;

    std::array<int64_t, kKeyBins> bins {};
    std::vector<double> rowSums(height, 0.0);
#pragma omp parallel
    {
        // Each thread counts into its own histogram, so the pixel loop needs no lock; integer
        // counts add up alike in whatever order the threads arrive.
        std::array<int64_t, kKeyBins> local {};
#pragma omp for schedule(dynamic, 16)
        for (int y = 0; y < height; ++y) {
            float* row = rows[y];
            double rowSum = 0.0;
            for (int x = 0; x < width; ++x) {
                float v = row[x];
                if (v < clampedMin) {
                    v = clampedMin;
                    row[x] = clampedMin;
                }
                const float lv = std::log(v + kLuminanceFloor);
                rowSum += lv;
                // Rounds to the nearest bin: lnMin lands in bin 0, lnMax in bin 1023. A NaN fails
                // the comparison below and goes to bin 0 instead of being cast to int.
                const float position = std::floor((lv - lnMin) * scale + 0.5f);
                const int bin = position >= 0.f ? std::min(static_cast<int>(position), kKeyBins - 1) : 0;
                ++local[bin];
            }
            rowSums[y] = rowSum;
        }
#pragma omp critical(hdrmerge_key_bins)
        for (int i = 0; i < kKeyBins; ++i)
            bins[i] += local[i];
    }
    double sum = 0.0;
    for (double rowSum : rowSums)
        sum += rowSum; // in row order, so the result does not depend on the threads

    const int64_t n = static_cast<int64_t>(width) * height;
    const double meanLog = sum / static_cast<double>(n);
    // About one percent of the pixels is cut at either end, so that a few outliers don't set the
    // range: 50,000 pixels trim 500. Below 100 pixels nothing is trimmed and the full range stays.
    const int64_t trim = n / 100;

    int lo = 0;
    int hi = kKeyBins - 1;
    if (trim > 0) {
        int64_t running = 0;
        for (int i = 0; i < kKeyBins; ++i) {
            running += bins[i];
            if (running >= trim) {
                lo = i + 1;
                break;
            }
        }
        running = 0;
        for (int i = kKeyBins - 1; i >= 0; --i) {
            running += bins[i];
            if (running >= trim) {
                hi = i - 1;
                break;
            }
        }
    }
    const double lowLog = std::max(static_cast<double>(lnMin) + static_cast<double>(span) * lo / 1023.0,
                                   static_cast<double>(lnMin));
    const double highLog = std::min(static_cast<double>(lnMin) + static_cast<double>(span) * hi / 1023.0,
                                    static_cast<double>(lnMax));

    // The mean's place in the trimmed range moves the key: a = 3 and b = 1 give 0.35 * 2^0.5,
    // about 0.495, while a mean in the middle gives 0.35.
    const double a = meanLog - lowLog;
    const double b = highLog - meanLog;
    if (!(span > 0.f))
        return 0.f; // one luminance everywhere: no range to place a key in
    // A histogram squeezed into one or two bins leaves no trimmed range
    // either; the middle key is then the only sound choice.
    const double key = a + b > 0.0 ? static_cast<double>(kDefaultKey) * std::pow(2.0, (a - b) / (a + b))
                                   : static_cast<double>(kDefaultKey);

    const float avg = static_cast<float>(std::exp(meanLog));
    const double mn = static_cast<double>(clampedMin) + static_cast<double>(kLuminanceFloor);
    const double mx = static_cast<double>(maxLuminance) + static_cast<double>(kLuminanceFloor);
    const double av = static_cast<double>(avg) + static_cast<double>(kLuminanceFloor);
    const double cmMinusMax = static_cast<double>(clampedMin) - static_cast<double>(maxLuminance);
    const double cmMinusAvg = static_cast<double>(clampedMin) - static_cast<double>(avg);

    // Zero where log(av + x) lies the fraction `key` of the way from log(mn + x) to log(mx + x).
    // With mn = 1, mx = 9, av = 3 and key 0.5, x = 0 solves it, as 9^0.5 = 3 / 1.
    auto f = [&](double x) { return std::pow((mx + x) / (mn + x), key) - (av + x) / (mn + x); };
    auto df = [&](double x) {
        const double d2 = (mn + x) * (mn + x);
        return key * std::pow((mx + x) / (mn + x), key - 1.0) * cmMinusMax / d2 - cmMinusAvg / d2;
    };
    auto newtonFromZero = [&]() {
        const double d0 = df(0.0);
        return d0 != 0.0 && std::isfinite(d0) ? -f(0.0) / d0 : 0.0;
    };

    // Past this bound mn + x can turn negative, and pow of a negative base gives NaN; a step that
    // overshoots is put back halfway between the bound and 0.
    const double lowest = -static_cast<double>(clampedMin);
    double x = 0.0;
    for (int step = 0; step < 21; ++step) {
        const double d = df(x);
        if (!(d != 0.0) || !std::isfinite(d))
            break; // flat: no step to take
        x -= f(x) / d;
        if (x < lowest)
            x = lowest / 2.0;
        if (x > 5.0) {
            x = newtonFromZero();
            if (x < lowest)
                x = lowest / 2.0;
        }
    }
    const float offset = static_cast<float>(x);
    return std::isfinite(offset) ? offset : 0.f;
}

void splitLuminanceAndKey(HdrMergeContext* context, float* luminance, float* maxLuminance, float* minLuminance,
                          float* data, float range, float* clampedMin, float* keyOffset)
{
    if (!context || !luminance || !maxLuminance || !minLuminance || !data || !clampedMin || !keyOffset) {
        logMergeMessage(3, "HDR merge: luminance split without its buffers");
        return;
    }
    const int width = context->crop.width();
    const int height = context->crop.height();
    if (width <= 0 || height <= 0) {
        logMergeMessage(3, "HDR merge: luminance split of an empty crop");
        return;
    }
    if (!context->output)
        context->output = std::make_unique<MergeOutputImage>();
    MergeOutputImage& out = *context->output;
    out.width = width;
    out.height = height;
    out.rowsL.resize(height);
    // The rows point into the caller's plane without a copy, so that buffer must outlive each use
    // of rowsL.
    for (int r = 0; r < height; ++r)
        out.rowsL[r] = luminance + static_cast<size_t>(r) * width;

    const size_t plane = static_cast<size_t>(width) * height;
    float maxL = kLuminanceFloor;
    float minL = 1e20f;
#pragma omp parallel for schedule(dynamic, 16) reduction(max : maxL) reduction(min : minL)
    for (int y = 0; y < height; ++y) {
        float* b = data + static_cast<size_t>(y) * width;
        float* g = b + plane;
        float* r = g + plane;
        float* l = out.rowsL[y];
        for (int x = 0; x < width; ++x) {
            float lum = r[x] * 0.299f + g[x] * 0.587f + b[x] * 0.114f;
            if (lum < kLuminanceFloor) {
                // Black: later divisions by luminance never meet 0.
                lum = kLuminanceFloor;
                r[x] = g[x] = b[x] = 1.f;
            } else {
                // Ratio times luminance gives the channel back. For r = 1, g = 0.5, b = 0 the
                // luminance is 0.5925 and the ratios are about 1.688, 0.844 and 0.
                const float k = 1.f / lum;
                r[x] *= k;
                g[x] *= k;
                b[x] *= k;
            }
            l[x] = lum;
            maxL = std::max(maxL, lum);
            minL = std::min(minL, lum);
        }
    }
    *maxLuminance = maxL;
    *minLuminance = minL;
    *keyOffset = estimateToneKey(clampedMin, maxL, minL, width, height, out.rowsL.data(), range);
}

} // namespace Vesk

/*
 * Computes an 8-bit BGR picture in integer fixed point, each target pixel independent of the
 * others. `apply` first turns the window and the context into constants: a matrix for each
 * channel, the centre and the vignette terms. Each pixel is then read at a common scale, where
 * 8-bit white is 255 * 128 = 32640, and passes through white balance, vignette and colour stage
 * before it is cut back to bytes. Right shifts round down while divisions round toward zero, so
 * regrouping a formula or swapping one for the other can change the bytes.
 */
#pragma once

// The one-pass apply written out plainly, pixel by pixel and single-threaded,
// as the adjustment pass is described: the tests compare the real pass with
// it byte for byte.

#include "algorithms/SAlgColorMap.h"
#include "algorithms/TransformParam.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace AdjustmentReference {

using i64 = std::int64_t;
using i128 = __int128;

// Maps a target pixel to a source position in units of 1/32768 pixel; the defaults are the
// identity. m02 and m12 are the offsets in the same units.
struct Matrix {
    i64 m00 = 32768, m01 = 0, m02 = 0, m10 = 0, m11 = 32768, m12 = 0;
};

// Reads one of three interleaved channels without a bounds check; any depth other than CV_8U is
// taken as 16-bit.
inline i64 sample(const cv::Mat& image, int x, int y, int channel)
{
    if (image.depth() == CV_8U)
        return image.ptr<std::uint8_t>(y)[3 * x + channel];
    return image.ptr<std::uint16_t>(y)[3 * x + channel];
}

inline i64 bilinear(const cv::Mat& image, const Matrix& t, i64 maxX, i64 maxY, int x, int y, int channel, i64* opx,
                    i64* opy)
{
    i64 px = t.m00 * x + t.m01 * y + t.m02;
    i64 py = t.m10 * x + t.m11 * y + t.m12;
    // The limit leaves room for the neighbour at i + 1. With 400 columns maxX is 13074431, which
    // gives i = 398 and the largest fraction, 32767.
    px = std::min(std::max(px, i64(0)), maxX);
    py = std::min(std::max(py, i64(0)), maxY);
    // The clamped position goes out, so the vignette is measured where the picture was really
    // sampled. A caller passes both pointers or neither.
    if (opx) {
        *opx = px;
        *opy = py;
    }
    const int i = int(px >> 15), j = int(py >> 15);
    const i64 fx = px & 32767, fy = py & 32767;
    // Brings both depths to the common scale: 255 * 32768 >> 8 = 32640, and 16-bit values are
    // halved.
    const int shift = image.depth() == CV_8U ? 8 : 16;
    const i64 top = (sample(image, i, j, channel) * (32768 - fx) + sample(image, i + 1, j, channel) * fx) >> shift;
    const i64 bottom
        = (sample(image, i, j + 1, channel) * (32768 - fx) + sample(image, i + 1, j + 1, channel) * fx) >> shift;
    return (top * (32768 - fy) + bottom * fy) >> 15;
}

// Same contract as applyAlgColorMap for the inputs the tests give (valid
// pictures, values inside the ranges the nodes write).
inline void apply(const Vesk::TransformParam* window, const cv::Mat& source, const cv::Mat* second, cv::Mat& target,
                  const Vesk::SAlgColorMap& cm)
{
    const int W = source.cols, H = source.rows;
    const bool wide = source.depth() == CV_16U;
    const i64 maxX = i64(W) * 32768 - 32769, maxY = i64(H) * 32768 - 32769;
    // With a single row or column there is no neighbour to interpolate with, and maxX or maxY
    // would be -1, so such pictures are read without resampling or aberration.
    const bool thin = W == 1 || H == 1;
    bool resampling = false;
    Matrix base;
    i64 cx, cy, reference;
    if (!window) {
        cx = (i64(W) * 32768) / 2;
        cy = (i64(H) * 32768) / 2;
        reference = std::max(W, H);
    } else {
        // The source holds the part of the full picture that starts at left and top. Offsets and
        // centre are moved into its coordinates, so the centre may lie outside it.
        resampling = !thin;
        base.m00 = window->m00;
        base.m01 = window->m01;
        base.m02 = window->m02 - i64(window->left) * 32768;
        base.m10 = window->m10;
        base.m11 = window->m11;
        base.m12 = window->m12 - i64(window->top) * 32768;
        cx = (i64(window->fullWidth) * 32768) / 2 - i64(window->left) * 32768;
        cy = (i64(window->fullHeight) * 32768) / 2 - i64(window->top) * 32768;
        reference = std::max(window->fullWidth, window->fullHeight);
    }
    bool vignette = false, darken = false;
    i64 s = 0, gg = 0, inv = 0;
    if (cm.vignetteAmount != 0) {
        vignette = true;
        darken = cm.vignetteAmount < 0;
        s = std::abs(cm.vignetteAmount) * 256 / 100;
        const i64 g = i64(std::pow(2.0, cm.vignetteMidpoint * 0.01) * double(reference));
        // Guards the division; a zero g leaves inv at 0. With midpoint 40 and a longer side of
        // 400, g is 527, gg 277729 and inv 3866.
        if (g != 0) {
            gg = g * g;
            inv = (i64(1) << 30) / gg;
        }
    }
    const bool aberration = !thin && (cm.aberrationRed != 0 || cm.aberrationBlue != 0);
    Matrix red = base, blue = base;
    // Enlarges the mapping about the centre by k / 32768. The centre is subtracted from the
    // offsets so that it stays fixed. A value of 30 gives k = 19, and -20 gives -13.
    auto scale = [&](Matrix& m, i64 value) {
        const i64 k = (value * 32768) / 50000;
        m.m00 += (base.m00 * k) >> 15;
        m.m01 += (base.m01 * k) >> 15;
        m.m10 += (base.m10 * k) >> 15;
        m.m11 += (base.m11 * k) >> 15;
        m.m02 += ((base.m02 - cx) * k) >> 15;
        m.m12 += ((base.m12 - cy) * k) >> 15;
    };
    if (aberration) {
        scale(red, cm.aberrationRed);
        scale(blue, cm.aberrationBlue);
    }
    const bool blend = second && (cm.stageFlags & 4);
    const i64 wb = cm.blendWeight * 256 / 100;

    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            i64 v[3]; // B, G, R
            i64 px = i64(x) * 32768, py = i64(y) * 32768;
            // Blending comes first and reads both pictures at the same pixel, so neither the
            // window's matrix nor the aberration applies. A weight of 100 gives wb = 256, the
            // source alone.
            if (blend) {
                for (int c = 0; c < 3; ++c)
                    v[c] = ((256 - wb) * sample(*second, x, y, c) + wb * sample(source, x, y, c)) >> 1;
            } else if (aberration) {
                v[0] = bilinear(source, blue, maxX, maxY, x, y, 0, nullptr, nullptr);
                v[1] = bilinear(source, base, maxX, maxY, x, y, 1, &px, &py);
                v[2] = bilinear(source, red, maxX, maxY, x, y, 2, nullptr, nullptr);
            } else if (resampling) {
                for (int c = 0; c < 3; ++c)
                    v[c] = bilinear(source, base, maxX, maxY, x, y, c, &px, &py);
            } else {
                for (int c = 0; c < 3; ++c)
                    v[c] = wide ? sample(source, x, y, c) >> 1 : sample(source, x, y, c) << 7;
            }
            // A gain of 8192 leaves a channel unchanged.
            if (cm.pipelineFlags & 8) {
                v[2] = (cm.wbGainRed * v[2]) >> 13;
                v[1] = (cm.wbGainGreen * v[1]) >> 13;
                v[0] = (cm.wbGainBlue * v[0]) >> 13;
            }
            if (vignette) {
                const i64 dx = (px - cx) >> 15, dy = (py - cy) >> 15;
                const i64 r2 = dx * dx + dy * dy + gg;
                // At the centre r2 equals gg, so c is about 4096 and d about 32768, which stands
                // for 1; d grows outwards. For darkening the reciprocal is taken, so 65536 becomes
                // 16384, and s = 256 then halves the pixel while s = 128 gives 0.75.
                const i64 c = i64((i128(r2) * inv) >> 18);
                i64 d = i64((i128(c) * c) >> 9);
                if (darken && d != 0)
                    d = (i64(1) << 30) / d;
                const i64 f = ((d - 32768) * s + 8388608) >> 8;
                for (i64& value : v)
                    value = i64((i128(value) * f) >> 15);
            }
            for (i64& value : v)
                value = std::min(value, i64(65535));

            // Colour stage.
            i64 L = (9798 * v[2] + 19234 * v[1] + 3736 * v[0]) >> 15;
            int order[3] = {0, 1, 2}; // largest, middle, smallest
            // Sorts channel numbers, not values, so results can be written back to their channels.
            // Ties may fall either way, since equal values get equal results.
            std::sort(order, order + 3, [&](int a, int b) { return v[a] > v[b]; });
            i64 dmax, dmid, dmin, Y;
            if (!(cm.stageFlags & 1)) {
                if (L > 32767) {
                    L = 32767;
                    dmax = dmid = dmin = 0;
                } else if (L < 0) {
                    L = 0;
                    dmax = dmid = dmin = 0;
                } else {
                    dmax = (cm.saturationGain * (v[order[0]] - L)) >> 8;
                    dmid = (cm.saturationGain * (v[order[1]] - L)) >> 8;
                    dmin = (cm.saturationGain * (v[order[2]] - L)) >> 8;
                }
                Y = L;
            } else {
                dmax = v[order[0]] - L;
                dmid = v[order[1]] - L;
                dmin = v[order[2]] - L;
                i64 B;
                if (L <= 0) {
                    L = 0;
                    B = 65536;
                } else if (L < 32767) {
                    // The added 65536 keeps B from reaching zero as a divisor, and the branches
                    // meet at 32767, where both give 65536.
                    B = ((L * (32767 - L)) >> 7) + 65536;
                } else {
                    B = (L - 32511) * 256;
                    L = 32767;
                }
                const i64 i = (L * 1023) / 32640;
                // L = 32640 reaches level 1023, but L can be 32767, which gives 1026, so the index
                // is held at the last entry.
                const i64 level = i <= 1023 ? cm.toneCurve[i] : cm.toneCurve[1023];
                const i64 Lp = (level * 32640) / 1023;
                const i64 S = ((32767 - Lp) * cm.saturationGain * Lp) >> 15;
                const i64 K = (S * (268435456 / B)) >> 13;
                dmax = (dmax * K) >> 15;
                dmid = (dmid * K) >> 15;
                dmin = (dmin * K) >> 15;
                Y = Lp;
            }
            // All three differences shrink by the same ratio, which brings the largest channel to
            // 32767. dmax is replaced last because the other two divide by it.
            if (Y + dmax > 32767) {
                const i64 f = 32767 - Y;
                dmid = f * dmid / dmax;
                dmin = f * dmin / dmax;
                dmax = f;
            }
            i64 out[3];
            // Shrinks the differences until the smallest channel is 0. With Y = 1000, dmin = -2000
            // and dmax = 3000 the largest becomes 1000 + 1500 = 2500.
            if (Y + dmin < 0) {
                out[order[0]] = Y - Y * dmax / dmin;
                out[order[1]] = Y - Y * dmid / dmin;
                out[order[2]] = 0;
            } else {
                out[order[0]] = Y + dmax;
                out[order[1]] = Y + dmid;
                out[order[2]] = Y + dmin;
            }
            std::uint8_t* t = target.ptr<std::uint8_t>(y) + 3 * x;
            for (int c = 0; c < 3; ++c)
                t[c] = std::uint8_t(out[c] >> 7);
        }
    }
}

} // namespace AdjustmentReference

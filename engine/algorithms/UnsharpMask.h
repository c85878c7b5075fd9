#pragma once

// The unsharp mask of the sharpening node: a separable Gaussian blur in Q15
// fixed point, then a thresholded push away from the blur (positive amount,
// sharpening) or toward it (negative amount, smoothing).
//
// The blur: one of six kernels chosen by the radius (3, 5, 7, 11, 17 or 27
// taps), weights K(d) = trunc(32768 * w(d) / sum w), w(d) = exp(-d^2 / 2r^2),
// so they sum to a little less than 32768 and a flat area blurs up to two
// levels darker. A horizontal pass into bytes (sum >> 15), then a vertical
// pass over those bytes the same way; outside the picture the rows and
// columns mirror with the edge repeated (-1 reads 0, -2 reads 1, width reads
// width - 1), bouncing between the edges when the kernel is wider than the
// picture.
//
// The combination, byte by byte with o the base byte and b the blurred one:
// d = b - o; g = d - t above t, d + t below -t, else 0 (t the threshold);
// the new byte is o + ((g * F) >> 15) clamped to 0..255, with
// F = trunc(amount * 0.01 * -32768 * 256 / (256 - t)).
//
// The products K(d) * v are formed by 16-bit multiply-adds in vector lanes,
// two taps at a time, rather than read from tables of 256 products per tap:
// the same integers, eight samples per instruction.
//
// Rows run in bands on OpenMP threads, each band with its own ring of
// horizontally blurred rows and a halo of half the kernel above and below;
// every output row is computed the same way in any band, so the result does
// not depend on the number of threads.

#include "core/VeskExport.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Vesk {

// The Q15 weights for `radius` (pixels), from -half-width to +half-width;
// empty when the radius is not above 0.1 (the mask changes nothing then).
VESK_EXPORT std::vector<int> unsharpKernel(double radius);

// Writes the masked `source` into `target`. Both are 8-bit 3-channel
// pictures of one size (the same picture is fine: the source's bytes are
// the base in every case). `amount` counts within -100..100 and `threshold`
// within 0..100. With an amount of 0 or a radius not above 0.1 the target
// receives the source unchanged. False, with the target untouched, when the
// pictures do not fit these terms or memory runs out.
VESK_EXPORT bool unsharpMask(const cv::Mat& source, cv::Mat& target, int amount, double radius, int threshold);

} // namespace Vesk

#pragma once

// Reduction of an exposure (or of a previous reduction) into the small 8-bit
// grey picture that feature detection for alignment works on. Only the green
// channel of a colour source is read. All arithmetic is integer or 16.16 fixed
// point, so one input always gives the same bytes on every machine.
// A free function without state; safe to call from several threads on
// different destinations.

#include "core/VeskExport.h"

#include <opencv2/core.hpp>

namespace Vesk {

// Writes the whole of `level`, whose size the caller fixed beforehand, from
// `source`, which is one of three forms: 16-bit colour (CV_16UC3, B G R),
// 8-bit colour (CV_8UC3, B G R) or 8-bit grey (CV_8UC1). Rows may have any
// stride (a region of a larger picture is fine).
//
// The method follows from the sizes:
//  - same size: the green sample is copied (its high byte for 16-bit sources);
//    `scale` is unchanged;
//  - exactly half (integer division on both sides): a [1 2 1] x [1 2 1]
//    binomial filter centred on every second source pixel; `scale` doubles;
//  - any other size: bilinear sampling from the top-left pixel with a 16.16
//    step of the smaller of the two ratios; `scale` is multiplied by that ratio.
// `scale` therefore takes level coordinates to full-resolution coordinates
// once every reduction has been applied to it.
//
// Returns false, leaving `scale` alone, when `level` is not a non-empty 8-bit
// single-channel picture (nothing is written) or when `source` is empty or of
// another type (then `level` is filled with 0).
[[nodiscard]] VESK_EXPORT bool downscaleForMatching(cv::Mat& level, const cv::Mat& source, float& scale);

} // namespace Vesk

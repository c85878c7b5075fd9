#pragma once

// The one-pass apply of the global adjustments: reads the source picture once
// and writes the finished 8-bit picture, per pixel: sample (direct, bilinear
// through the view window, per-channel for chromatic aberration, or the blend
// of two pictures), white balance, vignette, colour stage (plain, or with the
// tone curve), the luma-keeping fit, store. Integer fixed point throughout;
// the result does not depend on the number of threads (rows run in parallel
// with OpenMP).
//
// Used by the end node with its engine instance's context, and by the
// image-blend node with a private context whose stageFlags has
// SAlgColorMap::TwoImageBlend and whose blendWeight is the first picture's
// share.

#include "core/VeskExport.h"

#include <opencv2/core.hpp>

namespace Vesk {

struct SAlgColorMap;
struct TransformParam;

// Applies `context` from `source` to `target`. `transform` is the view window
// or null; `second` is null or the second picture of a two-image blend.
//
// Returns false, leaving the target untouched, when it refuses:
// - the target is not an 8-bit 3-channel picture of the source's size;
// - the source is not a 3-channel picture of 8-bit or 16-bit samples, or is
//   wider or higher than 65535 pixels;
// - a second picture differs from the source in element type, width or
//   height; or a two-image blend (second picture given and the context's
//   TwoImageBlend bit set) would have 16-bit samples, a view window or
//   aberration.
// Source and target may be the same picture. Neither the context nor the
// window is changed.
VESK_EXPORT bool applyAlgColorMap(const TransformParam* transform, const cv::Mat& source, const cv::Mat* second,
                                  cv::Mat& target, const SAlgColorMap& context);

} // namespace Vesk

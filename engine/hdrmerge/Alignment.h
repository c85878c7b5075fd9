#pragma once

// Exposure alignment: brings every input of a bracket into the frame of one
// reference input. Homographies between neighbouring exposures (from SURF
// features) are chained out from the reference, the common crop of all
// transformed frames is recorded in the merge context, and every other input
// is warped in place (bilinear, pixels from outside the input set to 0).
//
// Homography lists hold one 3 x 3 CV_32F matrix per input; an empty entry is
// the identity. After chaining, entry k takes reference coordinates (x, y, 1)
// to input k's coordinates.
//
// One alignment runs on the calling thread (OpenMP and OpenCV parallelise
// inside); the functions keep no state between calls.

#include "core/VeskExport.h"
#include "hdrmerge/AlignmentFeatureSet.h"
#include "hdrmerge/HdrMergeContext.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Vesk {

// Aligns the context's inputs (when there are at least two) and re-sorts them
// darkest first; `width` and `height` (either may be null) receive the crop
// size afterwards, the whole frame when no crop was found. Returns 0, -1 for a
// null context, or alignAndWarp's result. Progress goes through the merge
// progress hook: 1 at the start, up to 49 during detection, 50 before the pair
// homographies, 75 before warping.
VESK_EXPORT int alignImages(HdrMergeContext* context, int* width, int* height);

// The whole alignment of `images` (shallow headers of equal size and type,
// CV_8UC3 or CV_16UC3 as `is16Bit` says, darkest first) with `crop` as the
// rectangle to narrow. Returns 0 when done (pairs without a usable match stay
// unaligned, logged), -1 for unusable images (nothing changes), -2 when the
// spare image for warping cannot be allocated (no input is warped, a crop
// found before is kept). A null extractor means the engine's SURF.
VESK_EXPORT int alignAndWarp(std::vector<cv::Mat>& images, bool is16Bit, CropRect& crop,
                             const ISurfExtractor* extractor = nullptr);

// The input with the most keypoints among those whose hessian threshold was
// not lowered (ties go to the later input), or count / 2 when none has any.
VESK_EXPORT int chooseReference(const AlignmentFeatureSet& set);

// The homography from input `from` to input `to` (sharpened by patch matching
// when the set asks for it), or an empty matrix when the pair has no
// acceptable one (logged).
VESK_EXPORT cv::Mat pairHomographyOrNull(AlignmentFeatureSet& set, int from, int to);

// Fills every entry but the reference's with the pairwise matrix from the
// neighbour nearer the reference onto the input, the identity where a pair
// has none. `homographies` is resized to `count`.
VESK_EXPORT void fillPairHomographies(AlignmentFeatureSet& set, int count, int reference,
                                      std::vector<cv::Mat>& homographies);

// Turns pairwise matrices into reference-to-input ones: entries two or more
// steps from the reference become products of the chain, in single precision.
VESK_EXPORT void chainHomographies(std::vector<cv::Mat>& homographies, int reference);

} // namespace Vesk

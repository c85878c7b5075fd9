#pragma once

// Sharpening of a pair homography by patch matching.
//
// Keypoint positions on the small matching picture are good to about a fifth
// of its pixel, i.e. a pixel or more of a large frame, and where the scene's
// texture is repetitive (bricks, tiles, roofs) or made of edges rather than
// blobs, the ratio test leaves matches in part of the frame only; the
// homography fitted to them can then stray by several pixels elsewhere. This
// step takes a grid of textured patches over the whole of one input, on a
// reduction whose longer side is at most 3000 pixels, finds each patch in the
// other input near where the homography puts it (both pictures lightly
// smoothed, the patch's grey levels carried into the other input's tones by
// histogram matching; normalised cross-correlation,
// then Lucas-Kanade steps that solve for shift, gain and offset together, so
// that the exposure difference does not matter), and refits the homography to
// those points (a similarity when few patches are found). When too few patches agree, the homography stays as it was;
// when the refit explains them not clearly better than no move at all, the
// pair is still and the homography becomes the exact identity, so that the
// frame is not resampled.
//
// Free functions on caller-owned data: safe to call from several threads on
// different outputs; they parallelise inside with OpenMP over patches.

#include "core/VeskExport.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Vesk {

// Longest side of the picture that patches are matched on.
constexpr int kRefinementLongSide = 3000;

struct HomographyRefinement {
    int patches = 0;    // textured patches tried
    int matched = 0;    // patches found in the other input
    int inliers = 0;    // matches the refitted homography explains
    double rms = 0.0;   // their residual, full-resolution pixels
    double identityRms = 0.0; // the same inliers' residual under the identity
    bool applied = false;
    bool identity = false; // the refit was not clearly better than no move: identity kept
};

// 1, 2, 4 ...: how many times a frame is halved for patch matching.
VESK_EXPORT int refinementFactorFor(int width, int height);

// The grey picture patches are matched on: the green channel of `image`
// (CV_8UC3, CV_16UC3 by its high byte, or CV_8UC1) halved `factor` = 1, 2,
// 4 ... times until its longer side is at most 3000. Level pixel (i, j) sits
// on full-resolution pixel (factor * i, factor * j). Empty on bad input.
VESK_EXPORT cv::Mat refinementLevel(const cv::Mat& image, int& factor);

// Residual sum of squares of `to` against `h` applied to `from` (infinite
// when a point projects to infinity).
VESK_EXPORT double squaredResidualSum(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                                      const cv::Matx33d& h);

// Whether `homography` explains the correspondences clearly better than the
// identity: it must lower their residual sum of squares by more than the
// matching's noise could (the noise estimated from the fit's own residuals),
// and by more than an RMS move of `stillMotion` pixels. True when there are
// too few points to tell.
VESK_EXPORT bool motionIsSignificant(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to,
                                     const cv::Mat& homography, double stillMotion);

// Refines `homography` (3 x 3 CV_32F, full-resolution coordinates of input
// `from` to those of input `to`) from the two inputs' refinement levels, made
// with the same factor. `homography` is replaced only when the refit is
// applied (see the result).
VESK_EXPORT HomographyRefinement refinePairHomography(const cv::Mat& fromLevel, const cv::Mat& toLevel, int factor,
                                                      cv::Mat& homography);

} // namespace Vesk

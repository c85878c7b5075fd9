#pragma once

// Feature detection for exposure alignment. Every input of a bracket is
// reduced to a small grey picture (at most 1200 pixels on its longer side)
// and its SURF keypoints are detected there, brightest input first. Darker
// exposures show less texture, so the hessian threshold is lowered for an
// input that gives far fewer keypoints than its brighter neighbour, and the
// lowered threshold is kept for every darker input after it.
//
// A feature set lives for one alignment and is used by one thread; detection
// parallelises inside the downscaling and the SURF extractor.

#include "core/VeskExport.h"
#include "hdrmerge/ISurfExtractor.h"
#include "hdrmerge/SurfKeypoint.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Vesk {

// Starting hessian threshold of every input.
constexpr double kAlignmentHessianThreshold = 500.0;
// Longest side of the picture that features are detected on.
constexpr int kMatchingLevelLimit = 1200;
// An input with fewer keypoints than this keeps none; a homography needs as
// many matches and inliers.
constexpr int kMinAlignmentFeatures = 6;
// The keypoint count from which a brighter input's count bounds the next one.
constexpr int kKeypointRuleCount = 50;

struct VESK_EXPORT AlignmentInputFeatures {
    // Empty unless detection gave at least kMinAlignmentFeatures keypoints.
    std::vector<SurfKeypoint> keypoints;
    // CV_32F, one row of ISurfExtractor::kDescriptorLength values per keypoint.
    cv::Mat descriptors;
    // Takes matching-level coordinates to full-resolution coordinates.
    float scale = 1.0f;
    double hessianThreshold = kAlignmentHessianThreshold;

    int keypointCount() const { return static_cast<int>(keypoints.size()); }
};

struct VESK_EXPORT AlignmentFeatureSet {
    // Reads `images` (shallow headers, input order, all of input 0's size and
    // type) until the set is destroyed; nothing is written to them. A null
    // extractor means the engine's SURF with 4 octaves of 2 layers; a given one
    // must outlive the set.
    explicit AlignmentFeatureSet(const std::vector<cv::Mat>& images, const ISurfExtractor* extractor = nullptr);

    std::vector<cv::Mat> images;
    int width = 0;
    int height = 0;
    bool is16Bit = false;
    const ISurfExtractor* extractor = nullptr;
    std::vector<AlignmentInputFeatures> inputs;
    // Whether pair homographies are sharpened by patch matching
    // (AlignmentRefinement.h) after the keypoint fit.
    bool refineHomographies = true;
    // The inputs' grey pictures for that, made when a pair first needs them.
    std::vector<cv::Mat> refinementLevels;
    int refinementFactor = 1;

    // Input i's refinement picture (empty when it cannot be made).
    const cv::Mat& refinementLevelOf(int i);

    int count() const { return static_cast<int>(inputs.size()); }
};

// The sizes of the reduction levels for a W x H frame, largest first: the
// frame itself when neither side exceeds 1200; otherwise halvings while a
// half still reaches 1200 on some side, the last level fitted to exactly 1200
// on its longer side. A side of 100 or less stops the reduction, which can
// leave no level at all (a 5000 x 80 frame) or a last level above 1200.
VESK_EXPORT std::vector<cv::Size> planMatchingLevels(int width, int height);

// Detects the features of every input, brightest (last) first, applying the
// threshold rules, and reports progress up to 49 through the merge progress
// hook. True when every input kept keypoints.
VESK_EXPORT bool detectAllFeatures(AlignmentFeatureSet& set);

// Detects the features of input i on `levels` (allocated to planMatchingLevels'
// sizes, reused for every input). With minimum m > 0, a count below
// max(m / 4, 50) lowers the input's threshold by that proportion (to no less
// than a quarter), detects again, and hands the lowered threshold to every
// darker input. False, with no keypoints kept, when fewer than 6 remain.
VESK_EXPORT bool extractImageFeatures(AlignmentFeatureSet& set, int i, std::vector<cv::Mat>& levels, int minimum);

// Runs the set's extractor on `level` with input i's threshold. Returns the
// keypoint count; 0 (outputs empty) when the extractor fails or returns
// descriptors that do not fit its keypoints.
int extractSurfFeatures(const AlignmentFeatureSet& set, int i, const cv::Mat& level,
                        std::vector<SurfKeypoint>& keypoints, cv::Mat& descriptors);

} // namespace Vesk

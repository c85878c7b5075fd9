#include "hdrmerge/AlignmentFeatureSet.h"

#include "hdrmerge/AlignmentLog.h"
#include "hdrmerge/AlignmentRefinement.h"
#include "hdrmerge/DownscaleForMatching.h"
#include "hdrmerge/MergeHooks.h"
#include "hdrmerge/SurfExtractor.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Vesk {

namespace {

const ISurfExtractor& defaultExtractor()
{
    static const SurfExtractor extractor(4, 2);
    return extractor;
}

// Frames whose sides are both at or below this end the halving.
constexpr int kSmallestReducibleSide = 100;
// A brightest input whose picture averages above this is mostly clipped; its
// few keypoints say nothing about what darker inputs should give.
constexpr double kClippedLevelMean = 200.0;
// The lowest factor one detection may apply to a threshold.
constexpr double kLowestThresholdFactor = 0.25;


} // namespace

AlignmentFeatureSet::AlignmentFeatureSet(const std::vector<cv::Mat>& source, const ISurfExtractor* given)
    : images(source)
    , extractor(given ? given : &defaultExtractor())
    , inputs(source.size())
{
    if (!images.empty()) {
        width = images[0].cols;
        height = images[0].rows;
        is16Bit = images[0].depth() == CV_16U;
    }
}

const cv::Mat& AlignmentFeatureSet::refinementLevelOf(int i)
{
    refinementLevels.resize(images.size());
    cv::Mat& level = refinementLevels[i];
    if (level.empty())
        level = refinementLevel(images[i], refinementFactor);
    return level;
}

std::vector<cv::Size> planMatchingLevels(int width, int height)
{
    std::vector<cv::Size> levels;
    if (width <= 0 || height <= 0)
        return levels;
    if (width <= kMatchingLevelLimit && height <= kMatchingLevelLimit) {
        levels.emplace_back(width, height);
        return levels;
    }
    while ((width > kMatchingLevelLimit || height > kMatchingLevelLimit) && width > kSmallestReducibleSide
           && height > kSmallestReducibleSide) {
        int w = width / 2;
        int h = height / 2;
        if (w < kMatchingLevelLimit && h < kMatchingLevelLimit) {
            // 64-bit products: a frame side times 1200 may pass 2^31.
            if (width > height) {
                w = kMatchingLevelLimit;
                h = static_cast<int>(static_cast<long long>(height) * kMatchingLevelLimit / width);
            } else {
                h = kMatchingLevelLimit;
                w = static_cast<int>(static_cast<long long>(width) * kMatchingLevelLimit / height);
            }
        }
        levels.emplace_back(w, h);
        width = w;
        height = h;
    }
    return levels;
}

int extractSurfFeatures(const AlignmentFeatureSet& set, int i, const cv::Mat& level,
                        std::vector<SurfKeypoint>& keypoints, cv::Mat& descriptors)
{
    keypoints.clear();
    descriptors.release();
    if (!set.extractor || i < 0 || i >= set.count())
        return 0;
    int count = 0;
    try {
        count = set.extractor->extract(level, set.inputs[i].hessianThreshold, keypoints, descriptors);
    } catch (const cv::Exception&) {
        count = 0;
    } catch (const std::bad_alloc&) {
        count = 0;
    }
    // Matching indexes descriptor rows by keypoint number and reads them as
    // contiguous floats: anything else counts as a failed extraction.
    const bool consistent = count > 0 && static_cast<size_t>(count) == keypoints.size()
        && descriptors.rows == count && descriptors.cols == ISurfExtractor::kDescriptorLength
        && descriptors.type() == CV_32FC1;
    if (!consistent) {
        keypoints.clear();
        descriptors.release();
        return 0;
    }
    if (!descriptors.isContinuous())
        descriptors = descriptors.clone();
    return count;
}

bool extractImageFeatures(AlignmentFeatureSet& set, int i, std::vector<cv::Mat>& levels, int minimum)
{
    if (i < 0 || i >= set.count() || levels.empty())
        return false;
    AlignmentInputFeatures& input = set.inputs[i];

    float scale = 1.0f;
    bool reduced = downscaleForMatching(levels[0], set.images[i], scale);
    for (size_t l = 1; reduced && l < levels.size(); ++l)
        reduced = downscaleForMatching(levels[l], levels[l - 1], scale);

    // The first level of a large frame is often the very picture that patch
    // refinement works on (the frame halved, or copied): keep it rather than
    // make it again.
    if (reduced && set.refineHomographies) {
        const int factor = refinementFactorFor(set.width, set.height);
        if (factor <= 2 && levels[0].cols == set.width / factor && levels[0].rows == set.height / factor) {
            try {
                set.refinementLevels.resize(set.images.size());
                set.refinementLevels[i] = levels[0].clone();
                set.refinementFactor = factor;
            } catch (const cv::Exception&) {
                // Made again when a pair needs it.
            }
        }
    }

    std::vector<SurfKeypoint> keypoints;
    cv::Mat descriptors;
    int count = reduced ? extractSurfFeatures(set, i, levels.back(), keypoints, descriptors) : 0;

    if (reduced && minimum > 0) {
        const int target = std::max(minimum / 4, kKeypointRuleCount);
        if (count < target) {
            const double ratio = static_cast<double>(count) / target;
            input.hessianThreshold *= ratio > kLowestThresholdFactor ? ratio : kLowestThresholdFactor;
            count = extractSurfFeatures(set, i, levels.back(), keypoints, descriptors);
            for (int j = 0; j < i; ++j)
                set.inputs[j].hessianThreshold = input.hessianThreshold;
        }
    }

    if (count < kMinAlignmentFeatures) {
        input.keypoints.clear();
        input.descriptors.release();
        logAlignmentMessage(2, "Alignment: exposure %d gave %d features at hessian threshold %.0f, too few to match",
                            i, count, input.hessianThreshold);
        return false;
    }
    input.keypoints = std::move(keypoints);
    input.descriptors = descriptors;
    input.scale = scale;
    logAlignmentMessage(1, "Alignment: exposure %d gave %d features at hessian threshold %.0f", i, count,
                        input.hessianThreshold);
    return true;
}

bool detectAllFeatures(AlignmentFeatureSet& set)
{
    const int n = set.count();
    if (n == 0)
        return false;
    const std::vector<cv::Size> sizes = planMatchingLevels(set.width, set.height);
    if (sizes.empty()) {
        logAlignmentMessage(2, "Alignment: a %d x %d frame cannot be reduced for matching; no features are detected",
                            set.width, set.height);
        return false;
    }
    std::vector<cv::Mat> levels;
    try {
        for (const cv::Size& size : sizes)
            levels.emplace_back(size, CV_8UC1);
    } catch (const cv::Exception&) {
        logAlignmentMessage(3, "Alignment: no memory for the %d x %d matching level", sizes[0].width,
                            sizes[0].height);
        return false;
    }

    extractImageFeatures(set, n - 1, levels, 0);
    int previous = set.inputs[n - 1].keypointCount();
    bool countRule = false;
    int i = n - 2;
    if (previous >= kKeypointRuleCount) {
        countRule = true;
    } else if (cv::mean(levels.back())[0] <= kClippedLevelMean) {
        // Too few keypoints in a picture that is not mostly clipped: the
        // threshold itself is too high for this scene, so the brightest input
        // is detected again with the rule on.
        i = n - 1;
        countRule = true;
        previous = kKeypointRuleCount;
    }

    for (; i >= 0; --i) {
        const int percent = (n - i - 1) * 50 / n;
        if (percent != 0)
            reportMergeProgress(percent);
        extractImageFeatures(set, i, levels, countRule ? previous : 0);
        previous = set.inputs[i].keypointCount();
        if (previous > kKeypointRuleCount)
            countRule = true;
    }

    bool all = true;
    for (const AlignmentInputFeatures& input : set.inputs)
        all = all && !input.keypoints.empty();
    return all;
}

} // namespace Vesk

/*
 * Aligns bracketed exposures by estimating a homography for each neighbouring pair, multiplying
 * these outward from a reference exposure and resampling the frames that moved. alignImages takes
 * the images and crop from the merge context and hands them to alignAndWarp, which runs the other
 * steps. Their order is fixed: the reference comes from the detected features, the pairs are
 * directed away from it, and both the crop and the warp need the chained matrices. A pair that
 * fails or stands still gets the exact identity, which later lets its frame skip the warp if the
 * whole chain is still.
 */
#include "hdrmerge/Alignment.h"

#include "hdrmerge/AlignmentCrop.h"
#include "hdrmerge/AlignmentLog.h"
#include "hdrmerge/AlignmentRefinement.h"
#include "hdrmerge/FeatureMatching.h"
#include "hdrmerge/MergeHooks.h"

#include <opencv2/imgproc.hpp>

#include <new>

namespace Vesk {

namespace {

// Thresholds start at 500; one lowered by the keypoint rules ends below this.
constexpr double kUntouchedThreshold = 499.0;
// Below this RMS move (full-resolution pixels) over the keypoint inliers, a
// keypoint fit is taken for their noise: keypoints are good to a fifth of a
// pixel of the small matching picture.
constexpr double kStillKeypointMotion = 0.5;

cv::Mat identity()
{
    return cv::Mat::eye(3, 3, CV_32F);
}

// An empty entry stands for the identity.
cv::Mat product(const cv::Mat& left, const cv::Mat& right)
{
    // Cloned because cv::Mat copies share their data; the result must not alias another entry of
    // the list.
    if (left.empty())
        return right.clone();
    if (right.empty())
        return left.clone();
    cv::Mat result = left * right;
    return result;
}

// The comparison is exact on purpose: still pairs get an exact identity, and products of exact
// identities stay exact. A matrix that is off by the smallest amount counts as a move.
bool isIdentity(const cv::Mat& h)
{
    if (h.empty())
        return true;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (h.at<float>(r, c) != (r == c ? 1.0f : 0.0f))
                return false;
        }
    }
    return true;
}

bool usableImages(const std::vector<cv::Mat>& images, bool is16Bit)
{
    if (images.empty())
        return false;
    const int type = is16Bit ? CV_16UC3 : CV_8UC3;
    // Each image must match the first, because alignAndWarp warps them through one spare image of
    // that size and type and copies the result back into their pixels.
    for (const cv::Mat& image : images) {
        if (image.empty() || image.dims != 2 || image.type() != type || image.size() != images[0].size())
            return false;
    }
    return true;
}

} // namespace

int chooseReference(const AlignmentFeatureSet& set)
{
    const int n = set.count();
    int best = 0;
    int reference = n / 2;
    for (int i = 0; i < n; ++i) {
        const AlignmentInputFeatures& input = set.inputs[i];
        // A lowered threshold lets weaker keypoints through, so such a count cannot be compared
        // fairly with the others.
        if (input.hessianThreshold < kUntouchedThreshold)
            continue;
        // An input without keypoints scores -1, below the starting best of 0, and so cannot win.
        // With counts 120, 300 and 300 at untouched thresholds, the >= picks index 2.
        const int score = input.keypoints.empty() ? -1 : input.keypointCount();
        if (score >= best) {
            best = score;
            reference = i;
        }
    }
    return best == 0 ? n / 2 : reference;
}

// Works in up to three stages: a fit from matched keypoints, then patch refinement if the set asks
// for it, and, when that was not applied, a test whether the keypoints moved at all.
cv::Mat pairHomographyOrNull(AlignmentFeatureSet& set, int from, int to)
{
    cv::Mat h;
    const std::vector<PointCorrespondence> inliers = findPairHomography(set, from, to, &h);
    // Failure shows as an empty inlier list, so that is tested and not the matrix.
    if (inliers.empty()) {
        logAlignmentMessage(2, "Alignment: exposures %d and %d share too few features; that pair stays unaligned",
                            from, to);
        return cv::Mat();
    }
    if (set.refineHomographies) {
        const cv::Mat& fromLevel = set.refinementLevelOf(from);
        const cv::Mat& toLevel = set.refinementLevelOf(to);
        const HomographyRefinement r = refinePairHomography(fromLevel, toLevel, set.refinementFactor, h);
        logAlignmentMessage(1, "Alignment: exposure %d onto %d by patches: %d tried, %d found, %d agree (%.2f pixel "
                            "RMS)%s", from, to, r.patches, r.matched, r.inliers, r.rms,
                            r.identity ? "; not clearly better than no move, so the pair stays still"
                                       : r.applied ? "" : "; the keypoint fit stays");
        if (r.applied)
            return h;
    }
    // Without patches to decide, the keypoints do: a still pair keeps the
    // exact identity, so that its frame is not resampled.
    std::vector<cv::Point2f> fromPoints, toPoints;
    for (const PointCorrespondence& c : inliers) {
        fromPoints.push_back(c.from);
        toPoints.push_back(c.to);
    }
    if (!motionIsSignificant(fromPoints, toPoints, h, kStillKeypointMotion)) {
        logAlignmentMessage(1, "Alignment: exposures %d and %d did not move by their keypoints; that pair stays still",
                            from, to);
        return identity();
    }
    return h;
}

void fillPairHomographies(AlignmentFeatureSet& set, int count, int reference,
                          std::vector<cv::Mat>& homographies)
{
    // The reference's entry stays empty, which the other functions read as the identity. For five
    // inputs with reference 2, the loops fill entry 1 from pair 2 to 1, entry 0 from 1 to 0, entry
    // 3 from 2 to 3 and entry 4 from 3 to 4.
    homographies.assign(count > 0 ? count : 0, cv::Mat());
    if (reference < 0 || reference >= count)
        return;
    for (int i = reference - 1; i >= 0; --i) {
        homographies[i] = pairHomographyOrNull(set, i + 1, i);
        // The failed pair is treated as not having moved, so that exposures farther out can still
        // be chained through it.
        if (homographies[i].empty())
            homographies[i] = identity();
    }
    for (int j = reference + 1; j < count; ++j) {
        homographies[j] = pairHomographyOrNull(set, j - 1, j);
        if (homographies[j].empty())
            homographies[j] = identity();
    }
}

// Call this once per filled list; a second call would multiply the chained entries again.
void chainHomographies(std::vector<cv::Mat>& homographies, int reference)
{
    const int n = static_cast<int>(homographies.size());
    if (reference < 0 || reference >= n)
        return;
    // Neighbours of the reference are complete already, so the work starts two steps away. It must
    // run outward: with reference 2, entry 0 becomes (1 to 0) * (2 to 1), and the right factor has
    // to be a finished reference-to-input matrix.
    for (int i = reference - 2; i >= 0; --i)
        homographies[i] = product(homographies[i], homographies[i + 1]);
    for (int j = reference + 2; j < n; ++j)
        homographies[j] = product(homographies[j], homographies[j - 1]);
}

int alignAndWarp(std::vector<cv::Mat>& images, bool is16Bit, CropRect& crop, const ISurfExtractor* extractor)
{
    if (!usableImages(images, is16Bit)) {
        logAlignmentMessage(3, "Alignment: the exposures differ in size or type, or are no 3-channel %d-bit images",
                            is16Bit ? 16 : 8);
        return HDR_MERGE_BAD_ARGUMENT;
    }
    const int n = static_cast<int>(images.size());
    // A single image has nothing to align to; the crop keeps the caller's values.
    if (n < 2)
        return HDR_MERGE_OK;
    const int width = images[0].cols;
    const int height = images[0].rows;

    reportMergeProgress(1);
    std::vector<cv::Mat> homographies;
    int reference = 0;
    {
        // The set lives only in this block, so what it owns is released before the full-size spare
        // image is allocated.
        AlignmentFeatureSet set(images, extractor);
        detectAllFeatures(set);
        reportMergeProgress(50);
        reference = chooseReference(set);
        fillPairHomographies(set, n, reference, homographies);
    }
    chainHomographies(homographies, reference);
    logAlignmentMessage(1, "Alignment: exposure %d is the reference", reference);

    // findCommonCrop can fill its output and still return false, for instance when the rectangle
    // is too small; a separate variable keeps the caller's crop intact then.
    CropRect found;
    bool allStill = true;
    for (const cv::Mat& h : homographies)
        allStill = allStill && isIdentity(h);
    if (allStill) {
        // No frame moves: every pixel of the frame is shared.
        crop.left = 0;
        crop.top = 0;
        crop.right = width;
        crop.bottom = height;
        logAlignmentMessage(1, "Alignment: no exposure moved; the crop is the whole frame");
    } else if (findCommonCrop(homographies, static_cast<float>(width - 1), static_cast<float>(height - 1), found)
        && found.right <= width && found.bottom <= height) {
        // The search runs on pixel coordinates, while right and bottom are exclusive: a width of
        // 4000 is passed as 3999, and an edge found at 3999 gives a right of 4000, the largest
        // value accepted.
        crop = found;
        logAlignmentMessage(1, "Alignment: common crop %d, %d to %d, %d", found.left, found.top, found.right,
                            found.bottom);
    } else {
        logAlignmentMessage(2, "Alignment: the aligned exposures share no usable rectangle; the crop stays %d, %d to "
                            "%d, %d", crop.left, crop.top, crop.right, crop.bottom);
    }
    reportMergeProgress(75);

    cv::Mat spare;
    // Allocated before the first warp, so that a failure cannot leave some exposures aligned and
    // others not.
    try {
        spare.create(height, width, images[0].type());
    } catch (const cv::Exception&) {
        logAlignmentMessage(3, "Alignment: no memory for a %d x %d spare image; the exposures stay unwarped", width,
                            height);
        return HDR_MERGE_NO_SPARE_IMAGE;
    }
    // warpPerspective cannot work in place, so each moved exposure goes through the spare image,
    // which is reused for the next.
    for (int k = 0; k < n; ++k) {
        // Warping by the identity would give back the same pixels.
        if (k == reference || isIdentity(homographies[k]))
            continue;
        // The matrix maps output (reference) pixels to input k's pixels.
        cv::warpPerspective(images[k], spare, homographies[k], spare.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                            cv::BORDER_CONSTANT, cv::Scalar::all(0));
        // Same size and type: copyTo writes into the caller's pixels.
        spare.copyTo(images[k]);
    }
    return HDR_MERGE_OK;
}

int alignImages(HdrMergeContext* context, int* width, int* height)
{
    if (!context)
        return HDR_MERGE_BAD_ARGUMENT;
    // A nonzero forced result ends the call here, with the images, width and height untouched.
    if (const int forced = forcedMergeResult(MergeStage::Align))
        return forced;
    int result = HDR_MERGE_OK;
    if (context->count() >= 2) {
        // A failure does not return at once: the inputs are still sorted and the size is still
        // reported from whatever crop the context holds.
        result = alignAndWarp(context->images, context->is16Bit, context->crop);
        sortByBrightness(context);
    }
    if (width)
        *width = context->crop.width();
    if (height)
        *height = context->crop.height();
    return result;
}

} // namespace Vesk

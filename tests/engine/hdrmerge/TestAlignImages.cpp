// Alignment on real pictures: a photograph shifted by 20 pixels between two
// exposures, and whole merges of a hand-held bracket synthesised from a real
// HDR scene, run in the merge node's order.

#include "hdrmerge/AlignmentRefinement.h"
#include "hdrmerge/FeatureMatching.h"
#include "hdrmerge/HdrMerge.h"

#include "BracketSynth.h"
#include "MergeTestSupport.h"
#include "SurfTestPictures.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

using MergeTestSupport::ContextPtr;

double srgbDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The grey photograph as linear light, CV_32FC3 with equal channels.
cv::Mat loadLinearPhoto()
{
    const std::string path = std::string(BRIVANE_TEST_DATA_DIR) + "/kart_green_400x266.jpg";
    const cv::Mat grey = SurfTest::loadGrey(path);
    if (grey.empty())
        return cv::Mat();
    cv::Mat linear(grey.size(), CV_32FC3);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            linear.at<cv::Vec3f>(y, x) =
                cv::Vec3f::all(static_cast<float>(srgbDecode(grey.at<uchar>(y, x) / 255.0)));
    return linear;
}

// Full-resolution position that `h` (from -> to) gives to (x, y).
cv::Point2d apply(const cv::Mat& h, double x, double y)
{
    cv::Mat m;
    h.convertTo(m, CV_64F);
    const double w = m.at<double>(2, 0) * x + m.at<double>(2, 1) * y + m.at<double>(2, 2);
    return { (m.at<double>(0, 0) * x + m.at<double>(0, 1) * y + m.at<double>(0, 2)) / w,
             (m.at<double>(1, 0) * x + m.at<double>(1, 1) * y + m.at<double>(1, 2)) / w };
}

// Largest distance, over a 5 x 5 grid of the frame, between where `h` and
// the pure shift (dx, dy) put a point.
double worstShiftError(const cv::Mat& h, double dx, double dy, int width, int height)
{
    double worst = 0.0;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            const double x = (width - 1) * i / 4.0, y = (height - 1) * j / 4.0;
            const cv::Point2d p = apply(h, x, y);
            worst = std::max(worst, std::hypot(p.x - (x + dx), p.y - (y + dy)));
        }
    }
    return worst;
}

std::vector<int> progressSeenAlignImages;
void recordProgressAlignImages(int percent) { progressSeenAlignImages.push_back(percent); }

std::vector<std::string> warningsSeen;
void recordLogAlignImages(int level, const char* message)
{
    if (level >= 2)
        warningsSeen.emplace_back(message);
}

struct HookGuard {
    HookGuard()
    {
        progressSeenAlignImages.clear();
        warningsSeen.clear();
        setMergeProgressCallback(&recordProgressAlignImages);
        setMergeLogHook(&recordLogAlignImages);
    }
    ~HookGuard()
    {
        setMergeProgressCallback(nullptr);
        setMergeLogHook(nullptr);
    }
};

// Two exposures of the photograph, 20 pixels apart: frame A shows columns
// 0 ... 379 at 0 EV, frame B columns 20 ... 399 at -1 EV. A pixel of A at x
// is B's pixel at x - 20. Darkest first.
std::vector<cv::Mat> shiftedPair(int depth)
{
    const cv::Mat linear = loadLinearPhoto();
    if (linear.empty())
        return {};
    const cv::Mat a = BracketSynth::expose(linear(cv::Rect(0, 0, 380, linear.rows)), 0.0, depth);
    const cv::Mat b = BracketSynth::expose(linear(cv::Rect(20, 0, 380, linear.rows)), -1.0, depth);
    return { b, a };
}

} // namespace

TEST(AlignImages, TwentyPixelShiftIsRecovered)
{
    HookGuard hooks;
    for (int depth : { CV_8U, CV_16U }) {
        const std::vector<cv::Mat> pair = shiftedPair(depth);
        ASSERT_EQ(pair.size(), 2u);
        const int width = pair[0].cols, height = pair[0].rows;

        // The keypoint fit alone, then with patch refinement: A (input 1)
        // onto B (input 0) is x - 20. Tolerances in pixels over the frame.
        AlignmentFeatureSet set(pair);
        EXPECT_TRUE(detectAllFeatures(set));
        EXPECT_GT(set.inputs[0].keypointCount(), 50);
        cv::Mat h;
        const std::vector<PointCorrespondence> inliers = findPairHomography(set, 1, 0, &h);
        ASSERT_GE(inliers.size(), 20u);
        EXPECT_LT(worstShiftError(h, -20.0, 0.0, width, height), 1.0);
        const cv::Mat refined = pairHomographyOrNull(set, 1, 0);
        ASSERT_FALSE(refined.empty());
        EXPECT_LT(worstShiftError(refined, -20.0, 0.0, width, height), 0.5);

        // The whole stage, through the context.
        std::vector<cv::Mat> images { pair[1].clone(), pair[0].clone() }; // brightest first on purpose
        ContextPtr context(createMerger(images.data(), 2));
        ASSERT_TRUE(context);
        int outWidth = 0, outHeight = 0;
        progressSeenAlignImages.clear();
        EXPECT_EQ(alignImages(context.get(), &outWidth, &outHeight), HDR_MERGE_OK);
        EXPECT_EQ(progressSeenAlignImages, (std::vector<int> { 1, 25, 50, 75 }));
        EXPECT_EQ(outWidth, context->crop.width());
        EXPECT_EQ(outHeight, context->crop.height());
        // 20 columns go, and the crop keeps the frame's proportions: about
        // 20 * 265 / 379 = 14 rows go too.
        EXPECT_NEAR(outWidth, width - 20, 2);
        EXPECT_NEAR(outHeight, height - 14, 2);
        EXPECT_TRUE(warningsSeen.empty()) << warningsSeen.front();

        // Both inputs now show the same scene at the same pixels: their
        // linear values differ by the 1 EV between them, to within the
        // quantisation (8-bit: a few percent in the shadows).
        const double top = depth == CV_16U ? 65535.0 : 255.0;
        const CropRect& c = context->crop;
        std::vector<double> aligned;
        for (int y = c.top; y < c.bottom; ++y) {
            for (int x = c.left; x < c.right; ++x) {
                const double dark = (depth == CV_16U ? context->images[0].at<cv::Vec3w>(y, x)[1]
                                                     : context->images[0].at<cv::Vec3b>(y, x)[1]) / top;
                const double bright = (depth == CV_16U ? context->images[1].at<cv::Vec3w>(y, x)[1]
                                                       : context->images[1].at<cv::Vec3b>(y, x)[1]) / top;
                if (dark < 0.05 || bright > 0.95)
                    continue;
                aligned.push_back(std::log2(srgbDecode(bright) / srgbDecode(dark)) - 1.0);
            }
        }
        const BracketSynth::ErrorFigures f = BracketSynth::absolutePercentiles(aligned);
        std::cout << (depth == CV_8U ? "8-bit" : "16-bit") << " shifted pair after alignment: |log2 ratio - 1| median "
                  << f.median << ", 95th percentile " << f.p95 << " over " << f.count << " pixels\n";
        ASSERT_GT(f.count, 20000u);
        // Bilinear resampling of the warped input smooths it a little
        // against the other; a misalignment of one pixel would already give
        // far larger differences along every edge of the photograph.
        EXPECT_LT(f.median, 0.03);
        EXPECT_LT(f.p95, 0.2);
    }
}

TEST(AlignImages, PatchRefinementSharpensAStrayHomography)
{
    // Frame B shows the photograph turned by 1 degree about (150, 120) and
    // moved by (3.3, -2.7), at -1 EV: A's pixel p is B's pixel T(p).
    const cv::Mat linear = loadLinearPhoto();
    ASSERT_FALSE(linear.empty());
    const double a = CV_PI / 180.0;
    const cv::Matx33d t(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
    const cv::Matx33d about = cv::Matx33d(1, 0, 150 + 3.3, 0, 1, 120 - 2.7, 0, 0, 1) * t
        * cv::Matx33d(1, 0, -150, 0, 1, -120, 0, 0, 1);
    cv::Mat turned;
    // B's pixel q shows A's content at T^-1(q).
    cv::warpPerspective(linear, turned, cv::Mat(about.inv()), linear.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REFLECT_101);
    cv::max(turned, 0.0, turned);
    const cv::Mat frameA = BracketSynth::expose(linear, 0.0, CV_8U);
    const cv::Mat frameB = BracketSynth::expose(turned, -1.0, CV_8U);
    int factorA = 0, factorB = 0;
    const cv::Mat levelA = refinementLevel(frameA, factorA);
    const cv::Mat levelB = refinementLevel(frameB, factorB);
    ASSERT_EQ(factorA, 1);
    ASSERT_EQ(factorB, 1);

    // Start two pixels and a little scale off the truth.
    const cv::Matx33d stray = cv::Matx33d(1.004, 0, 2.0, 0, 1.004, -1.5, 0, 0, 1) * about;
    cv::Mat h;
    cv::Mat(stray).convertTo(h, CV_32F);
    const HomographyRefinement r = refinePairHomography(levelA, levelB, 1, h);
    EXPECT_TRUE(r.applied);
    EXPECT_GE(r.inliers, 20);
    double worst = 0.0;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            const double x = 20 + 360 * i / 4.0, y = 20 + 226 * j / 4.0;
            const cv::Vec3d want = about * cv::Vec3d(x, y, 1);
            const cv::Point2d got = apply(h, x, y);
            worst = std::max(worst, std::hypot(got.x - want[0] / want[2], got.y - want[1] / want[2]));
        }
    }
    std::cout << "refined from about 2 pixels off: worst " << worst << " pixel, " << r.inliers << " of " << r.matched
              << " patches agree\n";
    // Cubic resampling of B and 8-bit quantisation leave well under a
    // tenth of a pixel at the patches; corners extrapolate a little more.
    EXPECT_LT(worst, 0.25);

    // Nothing to match on flat pictures, or bad arguments: the homography
    // stays as it was.
    const cv::Mat flat(266, 400, CV_8UC1, cv::Scalar::all(120));
    cv::Mat kept = h.clone();
    EXPECT_FALSE(refinePairHomography(flat, flat, 1, kept).applied);
    EXPECT_EQ(cv::norm(kept, h, cv::NORM_INF), 0.0);
    EXPECT_FALSE(refinePairHomography(levelA, levelB, 0, kept).applied);
    EXPECT_FALSE(refinePairHomography(levelA, cv::Mat(20, 20, CV_8UC1, cv::Scalar::all(1)), 1, kept).applied);
    cv::Mat notFinite = h.clone();
    notFinite.at<float>(0, 2) = NAN;
    EXPECT_FALSE(refinePairHomography(levelA, levelB, 1, notFinite).applied);
    EXPECT_EQ(cv::norm(kept, h, cv::NORM_INF), 0.0);
    int factor = 0;
    EXPECT_TRUE(refinementLevel(cv::Mat(), factor).empty());
    EXPECT_EQ(refinementLevel(cv::Mat(4000, 6001, CV_16UC3, cv::Scalar::all(0)), factor).size(), cv::Size(3000, 2000));
    EXPECT_EQ(factor, 2);
}

TEST(AlignImages, FlatInputsStayAsTheyAre)
{
    // Nothing to match: every pair falls back to the identity (with a
    // warning), the crop stays the whole frame and no pixel changes.
    HookGuard hooks;
    std::vector<cv::Mat> images { cv::Mat(200, 300, CV_8UC3, cv::Scalar::all(40)),
                                  cv::Mat(200, 300, CV_8UC3, cv::Scalar::all(90)),
                                  cv::Mat(200, 300, CV_8UC3, cv::Scalar::all(160)) };
    const std::vector<cv::Mat> before { images[0].clone(), images[1].clone(), images[2].clone() };
    ContextPtr context(createMerger(images.data(), 3));
    ASSERT_TRUE(context);
    int width = 0, height = 0;
    EXPECT_EQ(alignImages(context.get(), &width, &height), HDR_MERGE_OK);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(cv::norm(context->images[k], before[k], cv::NORM_INF), 0.0);
    EXPECT_FALSE(warningsSeen.empty());
}

TEST(AlignImages, BadCalls)
{
    HookGuard hooks;
    int width = -1, height = -1;
    EXPECT_EQ(alignImages(nullptr, &width, &height), HDR_MERGE_BAD_ARGUMENT);
    EXPECT_EQ(width, -1);

    // One input: nothing to align, the size is the frame's.
    std::vector<cv::Mat> one { cv::Mat(50, 70, CV_8UC3, cv::Scalar::all(9)) };
    ContextPtr context(createMerger(one.data(), 1));
    ASSERT_TRUE(context);
    EXPECT_EQ(alignImages(context.get(), &width, &height), HDR_MERGE_OK);
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 50);
    EXPECT_EQ(alignImages(context.get(), nullptr, nullptr), HDR_MERGE_OK);

    // Inputs that do not agree in size or type are refused untouched.
    std::vector<cv::Mat> mixed { cv::Mat(50, 70, CV_8UC3, cv::Scalar::all(9)), cv::Mat(50, 71, CV_8UC3) };
    CropRect crop { 0, 0, 70, 50 };
    EXPECT_EQ(alignAndWarp(mixed, false, crop), HDR_MERGE_BAD_ARGUMENT);
    std::vector<cv::Mat> wrongDepth { cv::Mat(50, 70, CV_8UC3), cv::Mat(50, 70, CV_8UC3) };
    EXPECT_EQ(alignAndWarp(wrongDepth, true, crop), HDR_MERGE_BAD_ARGUMENT);
    EXPECT_EQ(crop.right, 70);
    EXPECT_FALSE(warningsSeen.empty());
}

// The geometry of alignment without any picture: the choice of reference,
// the chaining of pair homographies, and the common crop.

#include "hdrmerge/Alignment.h"
#include "hdrmerge/AlignmentCrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

cv::Mat matrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6 = 0.f, float m7 = 0.f,
               float m8 = 1.f)
{
    return (cv::Mat_<float>(3, 3) << m0, m1, m2, m3, m4, m5, m6, m7, m8);
}

cv::Mat shift(float dx, float dy)
{
    return matrix(1, 0, dx, 0, 1, dy);
}

// A reference-to-input map that turns by `degrees` about the frame centre.
cv::Mat turn(float degrees, float width, float height)
{
    const double a = degrees * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = (width - 1) * 0.5, cy = (height - 1) * 0.5;
    return matrix(static_cast<float>(c), static_cast<float>(-s), static_cast<float>(cx - c * cx + s * cy),
                  static_cast<float>(s), static_cast<float>(c), static_cast<float>(cy - s * cx - c * cy));
}

AlignmentFeatureSet setWithCounts(const std::vector<int>& counts, const std::vector<double>& thresholds)
{
    std::vector<cv::Mat> images(counts.size(), cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(0)));
    AlignmentFeatureSet set(images);
    for (size_t i = 0; i < counts.size(); ++i) {
        set.inputs[i].keypoints.assign(counts[i], SurfKeypoint());
        set.inputs[i].hessianThreshold = thresholds[i];
    }
    return set;
}

} // namespace

TEST(AlignmentReference, Choice)
{
    struct Case {
        const char* name;
        std::vector<int> counts;
        std::vector<double> thresholds;
        int reference;
    };
    const Case cases[] = {
        { "middle_richest", { 300, 900, 400 }, { 500, 500, 500 }, 1 },
        { "tie_goes_to_the_later", { 700, 700 }, { 500, 500 }, 1 },
        { "lowered_threshold_does_not_count", { 100, 200, 900 }, { 300, 500, 500 }, 2 },
        { "lowered_rich_input_is_passed_over", { 900, 200, 300 }, { 300, 500, 500 }, 2 },
        { "none_untouched_gives_the_middle_of_two", { 100, 200 }, { 300, 300 }, 1 },
        { "no_keypoints_gives_the_upper_middle_of_four", { 0, 0, 0, 0 }, { 500, 500, 500, 500 }, 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseReference(setWithCounts(c.counts, c.thresholds)), c.reference) << c.name;
}

TEST(AlignmentChain, FiveInputsAroundReferenceTwo)
{
    // Pair matrices that do not commute, so a product in the wrong order
    // shows.
    std::vector<cv::Mat> h(5);
    h[0] = matrix(2, 0, 0, 0, 2, 0);  // input 1 -> input 0
    h[1] = shift(10, 0);              // input 2 -> input 1
    h[3] = shift(0, 7);               // input 2 -> input 3
    h[4] = matrix(1, 0.5f, 0, 0, 1, 0); // input 3 -> input 4
    const cv::Mat pair0 = h[0].clone(), pair1 = h[1].clone(), pair3 = h[3].clone(), pair4 = h[4].clone();
    chainHomographies(h, 2);

    EXPECT_TRUE(h[2].empty());
    EXPECT_EQ(cv::norm(h[1], pair1, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(h[3], pair3, cv::NORM_INF), 0.0);
    EXPECT_LT(cv::norm(h[0], cv::Mat(pair0 * pair1), cv::NORM_INF), 1e-6);
    EXPECT_LT(cv::norm(h[4], cv::Mat(pair4 * pair3), cv::NORM_INF), 1e-6);
    // Reference point (1, 1): shifted to (11, 1), then doubled.
    EXPECT_FLOAT_EQ(h[0].at<float>(0, 2), 20.f);
    // (1, 1) -> (1, 8) -> (1 + 4, 8).
    const cv::Mat p = (cv::Mat_<float>(3, 1) << 1.f, 1.f, 1.f);
    const cv::Mat q = h[4] * p;
    EXPECT_FLOAT_EQ(q.at<float>(0), 5.f);
    EXPECT_FLOAT_EQ(q.at<float>(1), 8.f);
    EXPECT_EQ(h[0].type(), CV_32F);
}

TEST(AlignmentChain, ThreeInputsStayPairwise)
{
    std::vector<cv::Mat> h { shift(1, 2), cv::Mat(), shift(3, 4) };
    chainHomographies(h, 1);
    EXPECT_EQ(cv::norm(h[0], shift(1, 2), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(h[2], shift(3, 4), cv::NORM_INF), 0.0);
}

TEST(CommonCrop, AllIdentityKeepsTheWholeFrame)
{
    for (const cv::Size frame : { cv::Size(400, 300), cv::Size(300, 300), cv::Size(100, 100) }) {
        const std::vector<cv::Mat> h { cv::Mat::eye(3, 3, CV_32F), cv::Mat(), cv::Mat::eye(3, 3, CV_32F) };
        CropRect crop;
        EXPECT_TRUE(findCommonCrop(h, frame.width - 1.f, frame.height - 1.f, crop)) << frame;
        EXPECT_EQ(crop.left, 0);
        EXPECT_EQ(crop.top, 0);
        EXPECT_EQ(crop.right, frame.width);
        EXPECT_EQ(crop.bottom, frame.height);
    }
}

// Camera sizes where single-precision corner arithmetic used to land a few
// ten-thousandths short of the frame edge and cost a row or a column; the
// sweep covers sizes up to 16000 x 12000, square frames among them.
TEST(CommonCrop, AllIdentityKeepsTheWholeFrameAtEverySize)
{
    const cv::Size sizes[] = { { 6000, 4000 }, { 4000, 3000 }, { 5472, 3648 }, { 4032, 3024 }, { 160, 120 } };
    for (const cv::Size frame : sizes) {
        const std::vector<cv::Mat> h { cv::Mat(), cv::Mat::eye(3, 3, CV_32F), cv::Mat::eye(3, 3, CV_64F) };
        CropRect crop;
        ASSERT_TRUE(findCommonCrop(h, frame.width - 1.f, frame.height - 1.f, crop)) << frame;
        EXPECT_EQ(crop.left, 0) << frame;
        EXPECT_EQ(crop.top, 0) << frame;
        EXPECT_EQ(crop.right, frame.width) << frame;
        EXPECT_EQ(crop.bottom, frame.height) << frame;
    }
    int wrong = 0;
    cv::Size firstWrong;
    for (int width = 100; width <= 16000; width += 37) {
        for (int height = 100; height <= 12000; height += (width % 3 == 0 ? 53 : 41)) {
            CropRect crop;
            const bool found = findCommonCrop({ cv::Mat() }, width - 1.f, height - 1.f, crop);
            if (!found || crop.left != 0 || crop.top != 0 || crop.right != width || crop.bottom != height) {
                if (wrong++ == 0)
                    firstWrong = cv::Size(width, height);
            }
        }
        CropRect square;
        if (!findCommonCrop({ cv::Mat() }, width - 1.f, width - 1.f, square) || square.right != width
            || square.bottom != width)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
}

TEST(CommonCrop, ShiftedInputNarrowsTheCrop)
{
    struct Case {
        const char* name;
        float width, height, dx, dy;
        int cropWidth, cropHeight;
    };
    // An input whose picture shows the reference moved: u = x + dx. The crop
    // keeps the frame's proportions along the diagonal through the centre,
    // so a sideways shift of 20 also costs 20 * 299 / 399 = 15 rows. Where two
    // diagonals meet the same edge at once, rounding picks one; either gives
    // a crop of the same size.
    const Case cases[] = {
        { "content_moved_left", 400, 300, 20, 0, 380, 285 },
        { "content_moved_right", 400, 300, -20, 0, 380, 285 },
        { "content_moved_up_square_frame", 300, 300, 0, 30, 270, 270 },
        { "content_moved_down_and_right", 400, 300, -10, -15, 380, 285 },
    };
    for (const Case& c : cases) {
        const std::vector<cv::Mat> h { cv::Mat(), shift(c.dx, c.dy) };
        CropRect crop;
        ASSERT_TRUE(findCommonCrop(h, c.width - 1.f, c.height - 1.f, crop)) << c.name;
        // One pixel either way for single-precision rounding at the corners.
        EXPECT_NEAR(crop.width(), c.cropWidth, 1) << c.name;
        EXPECT_NEAR(crop.height(), c.cropHeight, 1) << c.name;
        for (float x : { static_cast<float>(crop.left), crop.right - 1.f }) {
            for (float y : { static_cast<float>(crop.top), crop.bottom - 1.f }) {
                for (const float dx : { 0.f, c.dx }) {
                    EXPECT_GE(x + dx, 0.f) << c.name;
                    EXPECT_LE(x + dx, c.width - 1.f) << c.name;
                }
                for (const float dy : { 0.f, c.dy }) {
                    EXPECT_GE(y + dy, 0.f) << c.name;
                    EXPECT_LE(y + dy, c.height - 1.f) << c.name;
                }
            }
        }
    }
    // Sideways shifts meet a vertical edge, which no rounding moves: the
    // first diagonal toward it wins.
    CropRect crop;
    ASSERT_TRUE(findCommonCrop({ cv::Mat(), shift(20, 0) }, 399.f, 299.f, crop));
    EXPECT_EQ(crop.left, 0);
    EXPECT_EQ(crop.right, 380);
    ASSERT_TRUE(findCommonCrop({ cv::Mat(), shift(-20, 0) }, 399.f, 299.f, crop));
    EXPECT_EQ(crop.left, 20);
    EXPECT_EQ(crop.right, 400);
}

TEST(CommonCrop, TurnedInputKeepsCornersInside)
{
    const float w = 600, hgt = 400;
    const std::vector<cv::Mat> h { turn(2.0f, w, hgt), cv::Mat(), turn(-1.0f, w, hgt) };
    CropRect crop;
    ASSERT_TRUE(findCommonCrop(h, w - 1, hgt - 1, crop));
    EXPECT_LT(crop.width(), 600);
    EXPECT_GT(crop.width(), 500);
    for (const cv::Mat& m : h) {
        if (m.empty())
            continue;
        for (float x : { static_cast<float>(crop.left), crop.right - 1.f }) {
            for (float y : { static_cast<float>(crop.top), crop.bottom - 1.f }) {
                const float u = m.at<float>(0, 0) * x + m.at<float>(0, 1) * y + m.at<float>(0, 2);
                const float v = m.at<float>(1, 0) * x + m.at<float>(1, 1) * y + m.at<float>(1, 2);
                EXPECT_GE(u, -0.01f);
                EXPECT_LE(u, w - 1 + 0.01f);
                EXPECT_GE(v, -0.01f);
                EXPECT_LE(v, hgt - 1 + 0.01f);
            }
        }
    }
}

TEST(CommonCrop, Refusals)
{
    CropRect crop;
    // 99 pixels wide is below the minimum, 100 is enough.
    EXPECT_FALSE(findCommonCrop({ cv::Mat() }, 98.f, 299.f, crop));
    EXPECT_EQ(crop.width(), 99);
    EXPECT_TRUE(findCommonCrop({ cv::Mat() }, 99.f, 299.f, crop));
    EXPECT_FALSE(findCommonCrop({ cv::Mat() }, 399.f, 98.f, crop));

    // The centre (199.5, 149.5) maps outside the input.
    EXPECT_FALSE(findCommonCrop({ cv::Mat(), shift(250, 0) }, 399.f, 299.f, crop));
    EXPECT_FALSE(centreInsideAll({ cv::Mat(), shift(250, 0) }, 199.5f, 149.5f, 399.f, 299.f));
    EXPECT_TRUE(centreInsideAll({ cv::Mat(), shift(199.5f, 0) }, 199.5f, 149.5f, 399.f, 299.f));

    // w turns negative inside the frame (at the right edge) while the centre
    // still maps inside: no edge line would bound that side.
    EXPECT_FALSE(findCommonCrop({ matrix(1, 0, 0, 0, 1, 0, -0.004f, 0, 1.5f) }, 399.f, 299.f, crop));
    // The same transform with every element negated is the same map.
    EXPECT_TRUE(findCommonCrop({ cv::Mat(), matrix(-1, 0, -10, 0, -1, 0, 0, 0, -1) }, 399.f, 299.f, crop));
    EXPECT_NEAR(crop.width(), 390, 1);

    // Matrices that are not finite 3 x 3 ones.
    const float inf = INFINITY;
    EXPECT_FALSE(findCommonCrop({ matrix(1, 0, inf, 0, 1, 0) }, 399.f, 299.f, crop));
    EXPECT_FALSE(findCommonCrop({ cv::Mat::eye(2, 3, CV_32F) }, 399.f, 299.f, crop));
    // A frame of one row.
    EXPECT_FALSE(findCommonCrop({ cv::Mat() }, 399.f, 0.f, crop));
}

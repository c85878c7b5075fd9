#include "hdrmerge/SurfExtractor.h"

#include "SurfTestPictures.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Vesk;
using namespace SurfTest;

namespace {

constexpr double kThreshold = SurfExtractor::kDefaultHessianThreshold;

int strongest(const std::vector<SurfKeypoint>& keypoints)
{
    int best = -1;
    for (int k = 0; k < static_cast<int>(keypoints.size()); ++k)
        if (best < 0 || keypoints[k].hessian > keypoints[best].hessian)
            best = k;
    return best;
}

struct BlobCase {
    const char* name;
    double sigma;
};

class SurfBlob : public ::testing::TestWithParam<BlobCase> {};

} // namespace

// A Gaussian blob of standard deviation sigma gives its strongest response at
// its centre, with a filter size proportional to sigma. Box filters respond
// like Gaussian derivatives somewhat wider than the nominal 1.2 L / 9, so the
// peak of the scale-normalised determinant lies near L = 5.5 sigma rather
// than 7.5 sigma. The cases reach every octave (the smallest searched filter
// is 15, so sigma 2.8 is about the smallest blob found); the centre is off the
// pixel grid so that the sub-sample fit has work to do.
TEST_P(SurfBlob, FoundAtItsCentreAndScale)
{
    const BlobCase& c = GetParam();
    const double cx = 160.3, cy = 157.6;
    const cv::Mat picture = renderBlobs(320, 320, 50.0, {{cx, cy, c.sigma, 160.0}});

    std::vector<SurfKeypoint> keypoints;
    cv::Mat descriptors;
    const SurfExtractor surf;
    ASSERT_GT(surf.extract(picture, kThreshold, keypoints, descriptors), 0);
    const int best = strongest(keypoints);
    const SurfKeypoint& kp = keypoints[best];

    // Samples lie up to 8 pixels apart in the last octave; the fit must land
    // within a small part of one pixel all the same.
    EXPECT_NEAR(kp.x, cx, 0.3);
    EXPECT_NEAR(kp.y, cy, 0.3);
    // The same ratio at every scale, within the rounding of `size` and the
    // coarse spacing of the filter sizes.
    EXPECT_NEAR(kp.size / c.sigma, 5.5, 0.45);
    EXPECT_EQ(kp.laplacian, -1);
    EXPECT_GT(kp.hessian, kThreshold);
    ASSERT_EQ(descriptors.rows, static_cast<int>(keypoints.size()));
    EXPECT_NEAR(cv::norm(descriptors.row(best)), 1.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Scales, SurfBlob,
                         ::testing::Values(BlobCase{"sigma2p8_octave0", 2.8}, BlobCase{"sigma4_octave0", 4.0},
                                           BlobCase{"sigma5p6_octave1", 5.6}, BlobCase{"sigma8_octave1", 8.0},
                                           BlobCase{"sigma11_octave2", 11.0}, BlobCase{"sigma22_octave3", 22.0}),
                         [](const ::testing::TestParamInfo<BlobCase>& info) { return std::string(info.param.name); });

TEST(SurfExtractor, BrightAndDarkBlobsHaveOppositeLaplacianSigns)
{
    const SurfExtractor surf;
    std::vector<SurfKeypoint> bright, dark;
    cv::Mat descriptors;
    ASSERT_GT(surf.extract(renderBlobs(160, 160, 50.0, {{80.0, 80.0, 4.0, 160.0}}), kThreshold, bright, descriptors), 0);
    ASSERT_GT(surf.extract(renderBlobs(160, 160, 210.0, {{80.0, 80.0, 4.0, -160.0}}), kThreshold, dark, descriptors), 0);
    const SurfKeypoint& b = bright[strongest(bright)];
    const SurfKeypoint& d = dark[strongest(dark)];
    EXPECT_EQ(b.laplacian, -1);
    EXPECT_EQ(d.laplacian, 1);
    // The same blob apart from its sign: same place, scale and strength.
    EXPECT_NEAR(b.x, d.x, 0.05);
    EXPECT_NEAR(b.y, d.y, 0.05);
    EXPECT_EQ(b.size, d.size);
    EXPECT_NEAR(b.hessian, d.hessian, 0.01 * b.hessian);
}

namespace {

// A round blob beside a soft edge, with two smaller blobs of either sign:
// one clear orientation, and a descriptor that no mirror image reproduces.
// Turned by `turnDegrees` about the blob (clockwise on screen, since y grows
// downwards). Every element is defined analytically, so the turned scene is
// rendered exactly rather than resampled, and quarter turns map the pixel
// grid onto itself.
cv::Mat turnedScene(double turnDegrees)
{
    const double c = 120.0;
    const auto at = [&](double degrees) { return (degrees + turnDegrees) * CV_PI / 180.0; };
    const std::vector<Blob> blobs{
        {c, c, 4.0, 90.0},
        {c + 16.0 * std::cos(at(200.0)), c + 16.0 * std::sin(at(200.0)), 3.5, -60.0},
        {c + 22.0 * std::cos(at(300.0)), c + 22.0 * std::sin(at(300.0)), 4.0, 50.0},
    };
    const double nx = std::cos(at(30.0)), ny = std::sin(at(30.0));
    const std::vector<Edge> edges{{nx, ny, nx * c + ny * c + 14.0, 3.0, 80.0}};
    return renderBlobs(241, 241, 100.0, blobs, edges);
}

// The keypoint of the central blob.
int centralKeypoint(const std::vector<SurfKeypoint>& keypoints)
{
    int best = -1;
    double bestDistance = 3.0;
    for (int k = 0; k < static_cast<int>(keypoints.size()); ++k) {
        const double d = std::hypot(keypoints[k].x - 120.0, keypoints[k].y - 120.0);
        if (keypoints[k].size >= 15 && d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

struct TurnCase {
    const char* name;
    double degrees;
    double directionTolerance; // degrees
    double distanceTolerance;  // squared distance of unit descriptors (0 to 4)
};

class SurfRotation : public ::testing::TestWithParam<TurnCase> {};

} // namespace

// Turning the scene turns the keypoint's direction by the same angle and
// leaves its descriptor nearly unchanged, so it still finds its counterpart
// among all the keypoints of the turned scene. Quarter turns are exact. Other
// angles cost some accuracy: the Haar wavelets are axis-aligned squares, and
// their response to structure narrower than they are leans towards the axes
// (a sharp edge at 22.5 degrees reads as 14.7), which moves the direction by
// up to about 10 degrees here and the descriptor with it.
TEST_P(SurfRotation, DescriptorFollowsTheTurn)
{
    const TurnCase& c = GetParam();
    const SurfExtractor surf;
    std::vector<SurfKeypoint> ref, turned;
    cv::Mat refDesc, turnedDesc;
    surf.extract(turnedScene(0.0), kThreshold, ref, refDesc);
    surf.extract(turnedScene(c.degrees), kThreshold, turned, turnedDesc);
    const int r = centralKeypoint(ref), t = centralKeypoint(turned);
    ASSERT_GE(r, 0);
    ASSERT_GE(t, 0);

    const double turnFound = angleDifference(ref[r].direction, turned[t].direction);
    EXPECT_NEAR(angleDifference(c.degrees, turnFound), 0.0, c.directionTolerance) << "turned by " << turnFound;
    const double distance = descriptorDistance(refDesc, r, turnedDesc, t);
    EXPECT_LE(distance, c.distanceTolerance);
    for (int k = 0; k < static_cast<int>(turned.size()); ++k) {
        if (k != t) {
            EXPECT_GT(descriptorDistance(refDesc, r, turnedDesc, k), distance) << "keypoint " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Turns, SurfRotation,
                         ::testing::Values(TurnCase{"quarter", 90.0, 0.01, 1e-6}, TurnCase{"half", 180.0, 0.01, 1e-6},
                                           TurnCase{"threeQuarters", 270.0, 0.01, 1e-6},
                                           TurnCase{"turn10", 10.0, 12.0, 0.12}, TurnCase{"turn30", 30.0, 12.0, 0.12},
                                           TurnCase{"turn45", 45.0, 12.0, 0.12}, TurnCase{"turn200", 200.0, 12.0, 0.12},
                                           TurnCase{"turn333", 333.0, 12.0, 0.12}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

// A higher threshold keeps a subset of the same keypoints: thresholding comes
// after everything that decides where a keypoint lies.
TEST(SurfExtractor, HigherThresholdKeepsFewerOfTheSameKeypoints)
{
    const cv::Mat photo = loadPhoto();
    ASSERT_FALSE(photo.empty());
    const SurfExtractor surf;
    std::vector<SurfKeypoint> low, high;
    cv::Mat lowDesc, highDesc;
    const int lowCount = surf.extract(photo, 500.0, low, lowDesc);
    const int highCount = surf.extract(photo, 2000.0, high, highDesc);
    EXPECT_GT(highCount, 10);
    EXPECT_LT(highCount, lowCount);
    for (int h = 0; h < highCount; ++h) {
        const auto same = std::find_if(low.begin(), low.end(), [&](const SurfKeypoint& k) {
            return k.x == high[h].x && k.y == high[h].y && k.size == high[h].size;
        });
        ASSERT_NE(same, low.end()) << "keypoint " << h << " at " << high[h].x << "," << high[h].y;
        EXPECT_EQ(descriptorDistance(lowDesc, static_cast<int>(same - low.begin()), highDesc, h), 0.0);
    }
}

// Work is split across threads by rows and keypoints; the result, order
// included, must not depend on how many threads there are.
TEST(SurfExtractor, ResultDoesNotDependOnThreadCount)
{
    const cv::Mat photo = loadPhoto();
    ASSERT_FALSE(photo.empty());
    const SurfExtractor surf;
    std::vector<SurfKeypoint> one, many;
    cv::Mat oneDesc, manyDesc;
    const int previous = omp_get_max_threads();
    omp_set_num_threads(1);
    surf.extract(photo, 500.0, one, oneDesc);
    omp_set_num_threads(4);
    surf.extract(photo, 500.0, many, manyDesc);
    omp_set_num_threads(previous);

    ASSERT_EQ(one.size(), many.size());
    ASSERT_GT(one.size(), 0u);
    for (size_t k = 0; k < one.size(); ++k) {
        ASSERT_EQ(one[k].x, many[k].x);
        ASSERT_EQ(one[k].y, many[k].y);
        ASSERT_EQ(one[k].size, many[k].size);
        ASSERT_EQ(one[k].direction, many[k].direction);
    }
    EXPECT_EQ(cv::norm(oneDesc, manyDesc, cv::NORM_INF), 0.0);
}

// A region of a larger picture (rows with a gap) gives what its copy gives.
TEST(SurfExtractor, RegionOfALargerPictureMatchesItsCopy)
{
    const cv::Mat photo = loadPhoto();
    ASSERT_FALSE(photo.empty());
    const cv::Mat region = photo(cv::Rect(37, 21, 300, 200));
    ASSERT_FALSE(region.isContinuous());
    const SurfExtractor surf;
    std::vector<SurfKeypoint> a, b;
    cv::Mat da, db;
    ASSERT_GT(surf.extract(region, 500.0, a, da), 0);
    ASSERT_EQ(surf.extract(region.clone(), 500.0, b, db), static_cast<int>(a.size()));
    EXPECT_EQ(cv::norm(da, db, cv::NORM_INF), 0.0);
}

TEST(SurfExtractor, UnusablePicturesGiveNoKeypoints)
{
    struct Case {
        const char* name;
        cv::Mat picture;
    };
    const Case cases[] = {
        {"empty", cv::Mat()},
        {"colour", cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(128))},
        {"16-bit", cv::Mat(100, 100, CV_16UC1, cv::Scalar(128))},
        {"float", cv::Mat(100, 100, CV_32FC1, cv::Scalar(0.5))},
        {"smaller than the first filters", renderBlobs(20, 20, 50.0, {{10.0, 10.0, 2.0, 160.0}})},
        {"one row", cv::Mat(1, 500, CV_8UC1, cv::Scalar(77))},
        {"flat", cv::Mat(200, 200, CV_8UC1, cv::Scalar(90))},
    };
    const SurfExtractor surf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SurfKeypoint> keypoints(3);
        cv::Mat descriptors(3, 128, CV_32F);
        EXPECT_EQ(surf.extract(c.picture, kThreshold, keypoints, descriptors), 0);
        EXPECT_TRUE(keypoints.empty());
        EXPECT_TRUE(descriptors.empty());
        EXPECT_EQ(surf.detect(c.picture, kThreshold, keypoints), 0);
    }
}

// Nonsense thresholds act as 0: only real blobs (positive determinant) count.
TEST(SurfExtractor, NegativeOrMissingThresholdKeepsOnlyBlobs)
{
    const cv::Mat picture = renderBlobs(160, 160, 50.0, {{80.0, 80.0, 4.0, 160.0}});
    const SurfExtractor surf;
    std::vector<SurfKeypoint> negative, nan, zero;
    surf.detect(picture, -1000.0, negative);
    surf.detect(picture, std::nan(""), nan);
    surf.detect(picture, 0.0, zero);
    EXPECT_EQ(negative.size(), zero.size());
    EXPECT_EQ(nan.size(), zero.size());
    ASSERT_FALSE(zero.empty());
    for (const SurfKeypoint& kp : zero)
        EXPECT_GT(kp.hessian, 0.0f);
}

// Octave and layer counts are clamped, so an absurd count neither overflows
// the filter sizes nor stops detection.
TEST(SurfExtractor, OutOfRangeCountsAreClamped)
{
    const SurfExtractor surf(1000, -5);
    EXPECT_EQ(surf.octaves(), 16);
    EXPECT_EQ(surf.layersPerOctave(), 1);
    std::vector<SurfKeypoint> keypoints;
    cv::Mat descriptors;
    EXPECT_GT(surf.extract(loadPhoto(), kThreshold, keypoints, descriptors), 0);
}

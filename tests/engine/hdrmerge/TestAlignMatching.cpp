// Matching and the pair homography, with keypoints and descriptors made by
// the test: the pair filter, the distance bound, the switch from exhaustive
// search to the KD-tree, and the minimum of six inliers. Nothing here depends
// on the random state of the KD-tree or of RANSAC: exact duplicates are
// always found, and the point sets leave RANSAC one answer.

#include "hdrmerge/FeatureMatching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

constexpr int kLength = ISurfExtractor::kDescriptorLength;

struct PairCase {
    std::string name;
    float fromDirection;
    float toDirection;
    int fromSize;
    int toSize;
    bool kept;
};

class MatchedPairFilter : public testing::TestWithParam<PairCase> {};

TEST_P(MatchedPairFilter, Decision)
{
    const PairCase& c = GetParam();
    SurfKeypoint from, to;
    from.direction = c.fromDirection;
    to.direction = c.toDirection;
    from.size = c.fromSize;
    to.size = c.toSize;
    EXPECT_EQ(matchedPairAgrees(from, to), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, MatchedPairFilter,
    testing::Values(PairCase { "same", 10.f, 10.f, 20, 20, true },
                    // 350 - 0 wraps to -10.
                    PairCase { "wraps_across_zero", 350.f, 0.f, 20, 20, true },
                    PairCase { "wraps_the_other_way", 0.f, 350.f, 20, 20, true },
                    PairCase { "forty_five_degrees_kept", 45.f, 0.f, 20, 20, true },
                    PairCase { "forty_six_degrees_dropped", 46.f, 0.f, 20, 20, false },
                    // 200 - 10 = 190 wraps to -170.
                    PairCase { "opposite_after_wrap_dropped", 200.f, 10.f, 20, 20, false },
                    // 20 * 3 / 2 = 30.
                    PairCase { "size_thirty_of_twenty_kept", 0.f, 0.f, 20, 30, true },
                    PairCase { "size_thirty_one_of_twenty_dropped", 0.f, 0.f, 20, 31, false },
                    PairCase { "size_filter_is_symmetric", 0.f, 0.f, 31, 20, false },
                    // 21 * 3 / 2 = 31 (truncated), so 32 fails.
                    PairCase { "size_rounds_down", 0.f, 0.f, 21, 32, false }),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

TEST(MatchedPairFilter, DirectionDifferenceRange)
{
    EXPECT_FLOAT_EQ(directionDifference(350.f, 0.f), -10.f);
    EXPECT_FLOAT_EQ(directionDifference(0.f, 350.f), 10.f);
    EXPECT_FLOAT_EQ(directionDifference(180.f, 0.f), 180.f);
    EXPECT_FLOAT_EQ(directionDifference(90.f, 300.f), 150.f);
}

TEST(DescriptorDistance, StopsOnceAboveTheBound)
{
    std::vector<float> p(kLength, 0.f), q(kLength, 0.f);
    for (int i = 0; i < kLength; ++i)
        q[i] = 0.1f; // each group of four adds 0.04
    EXPECT_NEAR(descriptorDistance(p.data(), q.data(), 100.f, kLength), 1.28f, 1e-5f);
    // Bound 0.1: the third group passes it (0.12) and the sum stops there.
    EXPECT_NEAR(descriptorDistance(p.data(), q.data(), 0.1f, kLength), 0.12f, 1e-6f);
}

// Unit descriptors from a fixed seed; random 128-element unit vectors lie
// about sqrt(2) apart, so an exact copy is always clearly the nearest.
cv::Mat randomDescriptors(int rows, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    cv::Mat d(rows, kLength, CV_32F);
    for (int r = 0; r < rows; ++r) {
        float* row = d.ptr<float>(r);
        double sum = 0.0;
        for (int i = 0; i < kLength; ++i) {
            row[i] = normal(random);
            sum += row[i] * row[i];
        }
        for (int i = 0; i < kLength; ++i)
            row[i] = static_cast<float>(row[i] / std::sqrt(sum));
    }
    return d;
}

TEST(NearestNeighbour, RatioTestAndLaplacianSign)
{
    cv::Mat model = randomDescriptors(3, 7);
    std::vector<SurfKeypoint> keypoints(3);
    for (SurfKeypoint& k : keypoints)
        k.laplacian = 1;
    EXPECT_EQ(nearestNeighbour(model.ptr<float>(1), 1, keypoints, model), 1);
    // Opposite sign: no candidate at all.
    EXPECT_EQ(nearestNeighbour(model.ptr<float>(1), -1, keypoints, model), -1);
    // Halfway between two models: nearest and second are equally far.
    cv::Mat between = (model.row(0) + model.row(2)) * 0.5;
    EXPECT_EQ(nearestNeighbour(between.ptr<float>(0), 1, keypoints, model), -1);
}

// Two inputs whose features are filled in by hand: `from` with the given
// model keypoints, `to` with the given queries.
struct HandMadePair {
    std::vector<cv::Mat> images { cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(0)),
                                  cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(0)) };
    AlignmentFeatureSet set { images };

    HandMadePair() { set.refineHomographies = false; }

    void fill(int input, const std::vector<cv::Point2f>& points, const cv::Mat& descriptors, int laplacian,
              float scale = 1.0f)
    {
        AlignmentInputFeatures& features = set.inputs[input];
        features.keypoints.assign(points.size(), SurfKeypoint());
        for (size_t k = 0; k < points.size(); ++k) {
            features.keypoints[k].x = points[k].x;
            features.keypoints[k].y = points[k].y;
            features.keypoints[k].laplacian = laplacian;
            features.keypoints[k].size = 15;
        }
        features.descriptors = descriptors.clone();
        features.scale = scale;
    }
};

// Points spread over a 400 x 300 frame, no three on a line.
std::vector<cv::Point2f> spreadPoints(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(20.f, 380.f), y(20.f, 280.f);
    std::vector<cv::Point2f> points;
    for (int k = 0; k < count; ++k)
        points.emplace_back(x(random), y(random));
    return points;
}

TEST(PairHomography, KdTreeTakesOverAboveThreeThousandModelKeypoints)
{
    // Queries copy model descriptors exactly but carry the other Laplacian
    // sign: the exhaustive search, which compares signs, finds nothing; the
    // KD-tree, which does not, finds every one.
    for (int models : { 3000, 3001 }) {
        HandMadePair pair;
        const cv::Mat modelDescriptors = randomDescriptors(models, 11);
        std::vector<cv::Point2f> modelPoints = spreadPoints(models, 12);
        pair.fill(0, modelPoints, modelDescriptors, 1);

        const int queries = 40;
        cv::Mat queryDescriptors(queries, kLength, CV_32F);
        std::vector<cv::Point2f> queryPoints;
        for (int q = 0; q < queries; ++q) {
            const int m = q * 73;
            modelDescriptors.row(m).copyTo(queryDescriptors.row(q));
            queryPoints.push_back(modelPoints[m] + cv::Point2f(7.f, -4.f));
        }
        pair.fill(1, queryPoints, queryDescriptors, -1);

        cv::Mat h;
        const std::vector<PointCorrespondence> inliers = findPairHomography(pair.set, 0, 1, &h);
        if (models == kExhaustiveMatchLimit) {
            EXPECT_TRUE(inliers.empty());
            EXPECT_TRUE(matchNearestNeighbour(pair.set.inputs[1].keypoints, queryDescriptors,
                                              pair.set.inputs[0].keypoints, modelDescriptors)
                            .empty());
        } else {
            EXPECT_EQ(inliers.size(), static_cast<size_t>(queries));
            ASSERT_FALSE(h.empty());
            EXPECT_NEAR(h.at<float>(0, 2), 7.f, 0.01f);
            EXPECT_NEAR(h.at<float>(1, 2), -4.f, 0.01f);
            const std::vector<IndexPair> pairs = matchKdTree(queryDescriptors, modelDescriptors);
            ASSERT_EQ(pairs.size(), static_cast<size_t>(queries));
            EXPECT_EQ(pairs[5].query, 5);
            EXPECT_EQ(pairs[5].model, 5 * 73);
        }
    }
}

TEST(PairHomography, SixInliersAreTheMinimum)
{
    // Seven matched pairs: `consistent` of them follow a shift of (12, -5)
    // on the matching level, the rest are thrown far off. Five consistent
    // pairs give no homography, six do.
    for (int consistent : { 5, 6 }) {
        HandMadePair pair;
        const std::vector<cv::Point2f> points { { 40, 30 },   { 350, 45 },  { 200, 150 }, { 60, 260 },
                                                { 330, 240 }, { 120, 90 },  { 280, 180 } };
        const std::vector<cv::Point2f> offsets { { 150, 90 }, { -170, 60 } };
        const cv::Mat descriptors = randomDescriptors(static_cast<int>(points.size()), 5);
        std::vector<cv::Point2f> moved;
        for (size_t k = 0; k < points.size(); ++k) {
            const bool good = static_cast<int>(k) < consistent;
            moved.push_back(points[k] + (good ? cv::Point2f(12, -5) : offsets[k % 2]));
        }
        // Both on a level at half resolution: full-resolution points double.
        pair.fill(0, points, descriptors, 1, 2.0f);
        pair.fill(1, moved, descriptors, 1, 2.0f);

        cv::Mat h;
        const std::vector<PointCorrespondence> inliers = findPairHomography(pair.set, 0, 1, &h);
        if (consistent == 5) {
            EXPECT_TRUE(inliers.empty());
            EXPECT_TRUE(h.empty());
        } else {
            ASSERT_EQ(inliers.size(), 6u);
            EXPECT_EQ(inliers[0].from, cv::Point2f(80, 60));
            EXPECT_EQ(inliers[0].to, cv::Point2f(104, 50));
            ASSERT_EQ(h.type(), CV_32F);
            EXPECT_NEAR(h.at<float>(0, 2), 24.f, 0.01f);
            EXPECT_NEAR(h.at<float>(1, 2), -10.f, 0.01f);
            EXPECT_NEAR(h.at<float>(0, 0), 1.f, 1e-4f);
        }
    }
}

TEST(PairHomography, MissingKeypointsOrDisagreeingPairsGiveNothing)
{
    HandMadePair pair;
    const std::vector<cv::Point2f> points = spreadPoints(20, 3);
    const cv::Mat descriptors = randomDescriptors(20, 4);
    pair.fill(0, points, descriptors, 1);
    cv::Mat h;
    EXPECT_TRUE(findPairHomography(pair.set, 0, 1, &h).empty()); // input 1 has none
    EXPECT_TRUE(findPairHomography(pair.set, 0, 5, &h).empty()); // no such input

    // Every pair turned by 90 degrees: matched, then all filtered out.
    pair.fill(1, points, descriptors, 1);
    for (SurfKeypoint& k : pair.set.inputs[1].keypoints)
        k.direction = 90.f;
    EXPECT_TRUE(findPairHomography(pair.set, 0, 1, &h).empty());
    EXPECT_TRUE(h.empty());
}

} // namespace

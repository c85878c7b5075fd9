/*
 * Turns the keypoints and descriptors of two inputs into point correspondences and a homography.
 * findPairHomography drives the rest: it picks a matcher by the size of the model side, drops
 * index pairs that matchedPairAgrees rejects, scales the remaining points and hands them to
 * RANSAC. Both matchers return row indices, so descriptor row n has to belong to keypoint n.
 * Exceptions that OpenCV raises during the tree search or the fit end as empty results, which
 * callers see as "no match".
 */
#include "hdrmerge/FeatureMatching.h"

#include "hdrmerge/AlignmentLog.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/flann.hpp>

#include <cmath>
#include <cstdlib>

namespace Vesk {

namespace {

// Larger than any squared distance between unit-length descriptors (at most 4).
constexpr float kNoDistance = 1.0e6f;
constexpr float kMaxDirectionDifference = 45.0f;
constexpr int kKdTrees = 4;
constexpr int kKdTreeChecks = 64;

// Guards the raw row pointers read later: every row index below keypointCount must lead to
// kDescriptorLength floats. Surplus rows pass because the search loops count keypoints, not rows.
// A default-constructed cv::Mat is CV_8UC1 and fails even for zero keypoints.
bool descriptorsFit(const cv::Mat& descriptors, size_t keypointCount)
{
    return descriptors.type() == CV_32FC1 && descriptors.cols == ISurfExtractor::kDescriptorLength
        && descriptors.isContinuous() && static_cast<size_t>(descriptors.rows) >= keypointCount;
}

} // namespace

float descriptorDistance(const float* p, const float* q, float bound, int length)
{
    float sum = 0.0f;
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        const float d0 = p[i] - q[i];
        const float d1 = p[i + 1] - q[i + 1];
        const float d2 = p[i + 2] - q[i + 2];
        const float d3 = p[i + 3] - q[i + 3];
        sum += d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3;
        // Squares only add to the sum, so once it passes the bound the full distance would too.
        // Testing once per group of four keeps the branch cheap.
        if (sum > bound)
            return sum;
    }
    // Takes the last one to three components when length is not a multiple of 4.
    for (; i < length; ++i) {
        const float d = p[i] - q[i];
        sum += d * d;
    }
    return sum;
}

int nearestNeighbour(const float* query, int laplacian, const std::vector<SurfKeypoint>& modelKeypoints,
                     const cv::Mat& modelDescriptors)
{
    if (!query || !descriptorsFit(modelDescriptors, modelKeypoints.size()))
        return -1;
    float best = kNoDistance;
    float second = kNoDistance;
    int index = -1;
    const int count = static_cast<int>(modelKeypoints.size());
    for (int m = 0; m < count; ++m) {
        // Skipped models do not count as second nearest either, so the ratio test compares
        // candidates of one sign only.
        if (modelKeypoints[m].laplacian != laplacian)
            continue;
        // Bounded by the second best: a model farther than that changes nothing.
        const float d = descriptorDistance(query, modelDescriptors.ptr<float>(m), second,
                                           ISurfExtractor::kDescriptorLength);
        // The old best must move to second before it is overwritten. On a tie the earlier model
        // keeps the index, but second then equals best and the ratio test rejects the query.
        if (d < best) {
            second = best;
            best = d;
            index = m;
        } else if (d < second) {
            second = d;
        }
    }
    // With best 0.30 and second 0.40 the limit is 0.24, so the query stays unmatched. A lone
    // candidate passes: second is still kNoDistance, and even a squared distance of 4 is below
    // 600000.
    return best < kMatchRatio * second ? index : -1;
}

std::vector<IndexPair> matchNearestNeighbour(const std::vector<SurfKeypoint>& queryKeypoints,
                                             const cv::Mat& queryDescriptors,
                                             const std::vector<SurfKeypoint>& modelKeypoints,
                                             const cv::Mat& modelDescriptors)
{
    std::vector<IndexPair> pairs;
    if (!descriptorsFit(queryDescriptors, queryKeypoints.size())
        || !descriptorsFit(modelDescriptors, modelKeypoints.size()))
        return pairs;
    const int queries = static_cast<int>(queryKeypoints.size());
    // One slot per query lets the threads write without a lock; -1 marks a query without a match.
    std::vector<int> found(queries, -1);
    // Each query is independent; the pairs are gathered in query order below,
    // so the result does not depend on the thread count.
#pragma omp parallel for schedule(dynamic, 16)
    for (int q = 0; q < queries; ++q)
        found[q] = nearestNeighbour(queryDescriptors.ptr<float>(q), queryKeypoints[q].laplacian, modelKeypoints,
                                    modelDescriptors);
    for (int q = 0; q < queries; ++q) {
        if (found[q] >= 0)
            pairs.push_back({ q, found[q] });
    }
    return pairs;
}

std::vector<IndexPair> matchKdTree(const cv::Mat& queryDescriptors, const cv::Mat& modelDescriptors)
{
    std::vector<IndexPair> pairs;
    // The ratio test needs two neighbours per query, hence at least two model rows.
    if (queryDescriptors.empty() || modelDescriptors.rows < 2 || queryDescriptors.type() != CV_32FC1
        || modelDescriptors.type() != CV_32FC1 || queryDescriptors.cols != modelDescriptors.cols)
        return pairs;
    // The index reads its rows as one contiguous block.
    const cv::Mat model = modelDescriptors.isContinuous() ? modelDescriptors : modelDescriptors.clone();
    const cv::Mat query = queryDescriptors.isContinuous() ? queryDescriptors : queryDescriptors.clone();
    cv::Mat indices;
    cv::Mat distances; // squared Euclidean, as the L2 index reports them
    try {
        cv::flann::Index index(model, cv::flann::KDTreeIndexParams(kKdTrees));
        index.knnSearch(query, indices, distances, 2, cv::flann::SearchParams(kKdTreeChecks));
    } catch (const cv::Exception&) {
        return pairs;
    }
    // The typed row reads below hold only for this layout, so any other result counts as no
    // matches.
    if (indices.rows != query.rows || indices.cols < 2 || distances.type() != CV_32FC1 || indices.type() != CV_32SC1)
        return pairs;
    for (int j = 0; j < query.rows; ++j) {
        const float* d = distances.ptr<float>(j);
        const int first = indices.ptr<int>(j)[0];
        // Both distances are squared, so 0.6 means the same as in nearestNeighbour: about 0.77 in
        // plain distance. The range check comes first because the index later selects a keypoint.
        if (first >= 0 && first < model.rows && d[0] < kMatchRatio * d[1])
            pairs.push_back({ j, first });
    }
    return pairs;
}

float directionDifference(float fromDirection, float toDirection)
{
    // Directions 350 and 10 differ by 340, which wraps to -20. One correction is enough, as inputs
    // in 0 ... 360 differ by at most 360.
    float d = fromDirection - toDirection;
    if (d < -180.0f)
        d += 360.0f;
    else if (d > 180.0f)
        d -= 360.0f;
    return d;
}

bool matchedPairAgrees(const SurfKeypoint& from, const SurfKeypoint& to)
{
    if (std::fabs(directionDifference(from.direction, to.direction)) > kMaxDirectionDifference)
        return false;
    // The product is formed in 64 bits and before the division, since 3 / 2 alone would be 1. Size
    // 15 allows up to 45 / 2 = 22, so 15 and 22 agree while 15 and 23 do not.
    const long long fromSize = from.size;
    const long long toSize = to.size;
    return fromSize <= toSize * 3 / 2 && toSize <= fromSize * 3 / 2;
}

std::vector<PointCorrespondence> findPairHomography(const AlignmentFeatureSet& set, int from, int to,
                                                    cv::Mat* homography)
{
    std::vector<PointCorrespondence> inliers;
    if (from < 0 || to < 0 || from >= set.count() || to >= set.count())
        return inliers;
    const AlignmentInputFeatures& model = set.inputs[from];
    const AlignmentInputFeatures& query = set.inputs[to];
    if (model.keypoints.empty() || query.keypoints.empty())
        return inliers;

    // The exhaustive cost grows with the product of both keypoint counts; exactly
    // kExhaustiveMatchLimit model keypoints still take that path.
    const std::vector<IndexPair> pairs = model.keypointCount() > kExhaustiveMatchLimit
        ? matchKdTree(query.descriptors, model.descriptors)
        : matchNearestNeighbour(query.keypoints, query.descriptors, model.keypoints, model.descriptors);
    const int matched = static_cast<int>(pairs.size());

    std::vector<cv::Point2f> fromPoints;
    std::vector<cv::Point2f> toPoints;
    // Too few matches leave both point lists empty, so the fit is skipped but the counts are still
    // logged.
    if (matched >= kMinAlignmentFeatures) {
        for (const IndexPair& pair : pairs) {
            // The KD-tree path reads descriptor rows only; a set filled by
            // hand may hold more rows than keypoints.
            if (pair.model >= model.keypointCount() || pair.query >= query.keypointCount())
                continue;
            const SurfKeypoint& f = model.keypoints[pair.model];
            const SurfKeypoint& t = query.keypoints[pair.query];
            if (!matchedPairAgrees(f, t))
                continue;
            // Each side is multiplied by its own input's scale, so the fit, its threshold and the
            // returned points share full-resolution units. Both lists grow together: entry k of
            // one matches entry k of the other.
            fromPoints.emplace_back(f.x * model.scale, f.y * model.scale);
            toPoints.emplace_back(t.x * query.scale, t.y * query.scale);
        }
    }
    const int agreeing = static_cast<int>(fromPoints.size());

    cv::Mat fit;
    std::vector<unsigned char> mask;
    if (agreeing >= kMinAlignmentFeatures) {
        try {
            fit = cv::findHomography(fromPoints, toPoints, cv::RANSAC, kHomographyReprojectionThreshold, mask);
        } catch (const cv::Exception&) {
            fit.release();
        }
        // A fit that produced non-finite numbers is no transform at all.
        if (!fit.empty() && (fit.rows != 3 || fit.cols != 3 || !cv::checkRange(fit)))
            fit.release();
    }
    // The mask has one byte per point pair, in the same order; a released fit leaves the inlier
    // list empty.
    if (!fit.empty() && mask.size() == fromPoints.size()) {
        for (size_t k = 0; k < mask.size(); ++k) {
            if (mask[k])
                inliers.push_back({ fromPoints[k], toPoints[k] });
        }
    }
    logAlignmentMessage(1, "Alignment: exposure %d onto %d: %d matches, %d agree in direction and size, %d inliers",
                        from, to, matched, agreeing, static_cast<int>(inliers.size()));
    if (static_cast<int>(inliers.size()) < kMinAlignmentFeatures) {
        inliers.clear();
        return inliers;
    }
    // Written only on success, so the caller's matrix keeps its former contents whenever the
    // returned list is empty.
    if (homography)
        fit.convertTo(*homography, CV_32F);
    return inliers;
}

} // namespace Vesk

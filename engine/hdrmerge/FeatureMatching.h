#pragma once

// Matching the features of two inputs of a bracket and fitting the
// homography between them. Descriptors are paired by nearest neighbour with a
// ratio test (exhaustively, or through a KD-tree when the model side has many
// keypoints), pairs whose orientation or scale disagree are dropped, and a
// RANSAC fit over full-resolution positions keeps the consistent ones.
//
// Free functions without state: safe to call from several threads.

#include "core/VeskExport.h"
#include "hdrmerge/AlignmentFeatureSet.h"
#include "hdrmerge/SurfKeypoint.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Vesk {

// Above this many model keypoints the KD-tree replaces the exhaustive search.
constexpr int kExhaustiveMatchLimit = 3000;
// A nearest neighbour counts only when its squared distance is below this
// fraction of the second nearest's.
constexpr float kMatchRatio = 0.6f;
// RANSAC reprojection threshold, in full-resolution pixels.
constexpr double kHomographyReprojectionThreshold = 2.5;

// One match: row `query` of the query side, row `model` of the model side.
struct IndexPair {
    int query = 0;
    int model = 0;
};

// A point of input `from` and the matching point of input `to`, both in
// full-resolution pixels.
struct PointCorrespondence {
    cv::Point2f from;
    cv::Point2f to;
};

// Squared Euclidean distance, summed four components at a time; stops as soon
// as the running sum passes `bound` and returns that partial sum.
VESK_EXPORT float descriptorDistance(const float* p, const float* q, float bound, int length);

// Index of the model keypoint of the same Laplacian sign nearest to `query`
// (a row of 128 floats), or -1 when none is clearly nearer than the second
// nearest (squared distance ratio 0.6).
VESK_EXPORT int nearestNeighbour(const float* query, int laplacian, const std::vector<SurfKeypoint>& modelKeypoints,
                                 const cv::Mat& modelDescriptors);

// Exhaustive search: every query in order, against every model keypoint of the
// same Laplacian sign. Pairs come in query order.
VESK_EXPORT std::vector<IndexPair> matchNearestNeighbour(const std::vector<SurfKeypoint>& queryKeypoints,
                                                         const cv::Mat& queryDescriptors,
                                                         const std::vector<SurfKeypoint>& modelKeypoints,
                                                         const cv::Mat& modelDescriptors);

// Approximate search: 4 randomised KD-trees over the model rows, 64 leaf
// checks per query, the same ratio test; Laplacian signs are not compared.
// Pairs come in query order. Empty with fewer than 2 model rows.
VESK_EXPORT std::vector<IndexPair> matchKdTree(const cv::Mat& queryDescriptors, const cv::Mat& modelDescriptors);

// direction(from) - direction(to) in degrees, brought into -180 ... 180 for
// directions in 0 ... 360.
VESK_EXPORT float directionDifference(float fromDirection, float toDirection);

// Whether a matched pair is plausible between two exposures of one scene:
// orientations within 45 degrees and neither size more than 3/2 of the other
// (in whole pixels, rounding down).
VESK_EXPORT bool matchedPairAgrees(const SurfKeypoint& from, const SurfKeypoint& to);

// The homography taking full-resolution coordinates of input `from` to those
// of input `to`: matches `to`'s keypoints (queries) against `from`'s (model),
// filters the pairs, fits with RANSAC at 2.5 pixels. Returns the inlier
// correspondences in pair order, or an empty list when either input has no
// keypoints or fewer than 6 pairs survive any step. When the list is not
// empty and `homography` is given, it receives the 3 x 3 CV_32F matrix.
VESK_EXPORT std::vector<PointCorrespondence> findPairHomography(const AlignmentFeatureSet& set, int from, int to,
                                                                cv::Mat* homography);

} // namespace Vesk

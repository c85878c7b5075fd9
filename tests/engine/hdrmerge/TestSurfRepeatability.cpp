#include "hdrmerge/SurfExtractor.h"

#include "SurfTestPictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

using namespace Vesk;
using namespace SurfTest;

namespace {

// How the copy is made from the photograph: a similarity transform about the
// picture's centre (turn, scale, then shift), optionally followed by taking
// the exposure down.
struct CopyCase {
    const char* name;
    double turnDegrees;
    double scale;
    double shiftX, shiftY;
    double stops;            // exposure change, negative is darker
    double minRepeatability; // share of strong keypoints found again at the mapped place
    double minMatched;       // share whose nearest descriptor is that keypoint
};

// Forward map from photo to copy, as OpenCV's 2 x 3 affine matrix.
cv::Mat forwardMap(const CopyCase& c, const cv::Size& size)
{
    const cv::Point2f centre((size.width - 1) * 0.5f, (size.height - 1) * 0.5f);
    // getRotationMatrix2D turns counter-clockwise on screen for positive angles.
    cv::Mat m = cv::getRotationMatrix2D(centre, -c.turnDegrees, c.scale);
    m.at<double>(0, 2) += c.shiftX;
    m.at<double>(1, 2) += c.shiftY;
    return m;
}

// The exposure change is applied in linear light: the grey values are read as
// sRGB, multiplied by 2^stops and written back as sRGB, rounded to 8 bits.
cv::Mat changeExposure(const cv::Mat& grey, double stops)
{
    cv::Mat lut(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) {
        const double e = v / 255.0;
        const double linear = e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
        const double scaled = std::min(1.0, linear * std::pow(2.0, stops));
        const double back = scaled <= 0.0031308 ? scaled * 12.92 : 1.055 * std::pow(scaled, 1.0 / 2.4) - 0.055;
        lut.at<uchar>(v) = cv::saturate_cast<uchar>(back * 255.0 + 0.5);
    }
    cv::Mat out;
    cv::LUT(grey, lut, out);
    return out;
}

struct Measure {
    int strong = 0;
    int repeated = 0;
    int matched = 0;
    int ratioAccepted = 0; // nearest neighbours that pass best < 0.6 * second
    int ratioWrong = 0;    // ... and are not at the mapped place
    double meanDirectionError = 0.0;
};

class SurfCopies : public ::testing::TestWithParam<CopyCase> {};

} // namespace

TEST_P(SurfCopies, StrongKeypointsAreFoundAgain)
{
    const CopyCase& c = GetParam();
    const cv::Mat photo = loadPhoto();
    ASSERT_FALSE(photo.empty());

    const cv::Mat map = forwardMap(c, photo.size());
    cv::Mat copy;
    cv::warpAffine(photo, copy, map, photo.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    if (c.stops != 0.0)
        copy = changeExposure(copy, c.stops);

    const SurfExtractor surf;
    std::vector<SurfKeypoint> ref, found;
    cv::Mat refDesc, foundDesc;
    ASSERT_GT(surf.extract(photo, SurfExtractor::kDefaultHessianThreshold, ref, refDesc), 0);
    // Alignment lowers the threshold for a darker exposure (to a quarter at
    // most in one step); 2 stops take the contrast of mid-tones to about half,
    // the determinant to about a quarter.
    const double copyThreshold = SurfExtractor::kDefaultHessianThreshold * (c.stops < 0.0 ? 0.25 : 1.0);
    ASSERT_GT(surf.extract(copy, copyThreshold, found, foundDesc), 0);

    // The strongest 100 keypoints of the photo whose mapped place lies far
    // enough inside the copy for their filters and descriptors to fit there.
    std::vector<int> order(ref.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return ref[a].hessian > ref[b].hessian; });

    Measure m;
    double directionErrorSum = 0.0;
    for (int k : order) {
        if (m.strong == 100)
            break;
        const SurfKeypoint& p = ref[k];
        const double qx = map.at<double>(0, 0) * p.x + map.at<double>(0, 1) * p.y + map.at<double>(0, 2);
        const double qy = map.at<double>(1, 0) * p.x + map.at<double>(1, 1) * p.y + map.at<double>(1, 2);
        const double mappedSize = p.size * c.scale;
        const double margin = mappedSize + 4.0;
        if (qx < margin || qy < margin || qx > copy.cols - 1 - margin || qy > copy.rows - 1 - margin)
            continue;
        ++m.strong;

        // Found again: same sign, a scale within a third, and a place within a
        // fifth of the point's Gaussian scale (at least 1.5 pixels).
        const double sigma = 1.2 * mappedSize / 9.0;
        const double tolerance = std::max(1.5, 0.2 * sigma);
        std::vector<int> candidates;
        for (int f = 0; f < static_cast<int>(found.size()); ++f) {
            const SurfKeypoint& q = found[f];
            const double ratio = q.size / mappedSize;
            if (q.laplacian == p.laplacian && ratio > 0.75 && ratio < 1.33
                && std::hypot(q.x - qx, q.y - qy) <= tolerance)
                candidates.push_back(f);
        }
        if (candidates.empty())
            continue;
        ++m.repeated;

        // Matched: the nearest descriptor of the same sign over the whole copy
        // is one of those candidates.
        int best = -1;
        double bestDistance = 1e9, secondDistance = 1e9;
        for (int f = 0; f < static_cast<int>(found.size()); ++f) {
            if (found[f].laplacian != p.laplacian)
                continue;
            const double d = descriptorDistance(refDesc, k, foundDesc, f);
            if (d < bestDistance) {
                secondDistance = bestDistance;
                bestDistance = d;
                best = f;
            } else if (d < secondDistance) {
                secondDistance = d;
            }
        }
        const bool right = std::find(candidates.begin(), candidates.end(), best) != candidates.end();
        if (right) {
            ++m.matched;
            directionErrorSum += std::fabs(angleDifference(p.direction + c.turnDegrees, found[best].direction));
        }
        if (bestDistance < 0.6 * secondDistance) {
            ++m.ratioAccepted;
            m.ratioWrong += right ? 0 : 1;
        }
    }
    m.meanDirectionError = m.matched ? directionErrorSum / m.matched : 0.0;

    const double repeatability = m.strong ? double(m.repeated) / m.strong : 0.0;
    const double matchedShare = m.strong ? double(m.matched) / m.strong : 0.0;
    std::printf("[ figures  ] %-12s keypoints %zu -> %zu, strong %d, repeated %.2f, matched %.2f, "
                "ratio test %d accepted (%d wrong), mean direction error %.1f deg\n",
                c.name, ref.size(), found.size(), m.strong, repeatability, matchedShare, m.ratioAccepted,
                m.ratioWrong, m.meanDirectionError);
    RecordProperty("repeatability", std::to_string(repeatability));
    RecordProperty("matched", std::to_string(matchedShare));

    ASSERT_GE(m.strong, 60);
    EXPECT_GE(repeatability, c.minRepeatability);
    EXPECT_GE(matchedShare, c.minMatched);
    // Accepted matches that point elsewhere would mislead the homography fit.
    EXPECT_LE(m.ratioWrong, m.ratioAccepted / 10);
    EXPECT_LT(m.meanDirectionError, 6.0);
}

// Floors sit below the figures measured on this photograph (printed by the
// test) with a margin, so that they fail on a real loss and not on noise.
INSTANTIATE_TEST_SUITE_P(
    Copies, SurfCopies,
    ::testing::Values(CopyCase{"shifted", 0.0, 1.0, 7.5, -4.25, 0.0, 0.75, 0.7},
                      CopyCase{"turned10", 10.0, 1.0, 0.0, 0.0, 0.0, 0.7, 0.6},
                      CopyCase{"turnedBack7", -7.0, 1.0, 0.0, 0.0, 0.0, 0.7, 0.6},
                      CopyCase{"scaled1p2", 0.0, 1.2, 0.0, 0.0, 0.0, 0.6, 0.5},
                      CopyCase{"scaled0p83", 0.0, 1.0 / 1.2, 0.0, 0.0, 0.0, 0.5, 0.45},
                      CopyCase{"darker2stops", 0.0, 1.0, 0.0, 0.0, -2.0, 0.9, 0.85},
                      CopyCase{"allTogether", 10.0, 1.2, 5.5, 3.0, -2.0, 0.55, 0.45}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

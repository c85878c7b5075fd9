/*
 * Turns a grey image into keypoints, optionally with a descriptor row each: an integral image is
 * built once, the Hessian pyramid finds points in it, and orientation must precede description
 * because the angle turns the sampling square. Unrounded filter sizes travel in a vector parallel
 * to the keypoints, whose own size is rounded.
 */
#include "hdrmerge/SurfExtractor.h"

#include "hdrmerge/SurfDescriptor.h"
#include "hdrmerge/SurfHessianPyramid.h"
#include "hdrmerge/SurfIntegralImage.h"

#include <algorithm>
#include <new>

namespace Vesk {

namespace {

bool usable(const cv::Mat& grey)
{
    return !grey.empty() && grey.type() == CV_8UC1 && grey.dims == 2;
}

constexpr float kRadiansToDegrees = 57.2957795130823f;

} // namespace

SurfExtractor::SurfExtractor(int octaves, int layersPerOctave)
    : m_octaves(std::clamp(octaves, 1, 16))
    , m_layers(std::clamp(layersPerOctave, 1, 16))
{
}

int SurfExtractor::extract(const cv::Mat& grey, double hessianThreshold, std::vector<SurfKeypoint>& keypoints,
                           cv::Mat& descriptors) const
{
    // Cleared before the check, so a rejected image leaves no stale results.
    keypoints.clear();
    descriptors.release();
    if (!usable(grey))
        return 0;

    try {
        SurfIntegralImage integral;
        integral.build(grey);
        std::vector<float> filterSizes;
        SurfHessianPyramid(m_octaves, m_layers).detect(integral, hessianThreshold, keypoints, filterSizes);
        if (keypoints.empty())
            return 0;

        const int count = static_cast<int>(keypoints.size());
        // Needs no zeroing: describe() clears its row before summing into it.
        cv::Mat rows(count, kDescriptorLength, CV_32F);
#pragma omp parallel for schedule(dynamic, 16)
        for (int k = 0; k < count; ++k) {
            // Each pass writes only keypoint k and row k, so the threads need no lock.
            SurfKeypoint& kp = keypoints[k];
            const float angle = SurfDescriptor::orientation(integral, kp.x, kp.y, filterSizes[k]);
            kp.direction = angle * kRadiansToDegrees;
            // An angle just under a full turn could round up to 360 in the product; this keeps
            // direction below it.
            if (kp.direction >= 360.0f)
                kp.direction -= 360.0f;
            SurfDescriptor::describe(integral, kp.x, kp.y, filterSizes[k], angle, rows.ptr<float>(k));
        }
        descriptors = rows;
        return count;
    } catch (const std::bad_alloc&) {
    } catch (const cv::Exception&) {
        // cv::Mat reports a failed allocation this way.
    }
    // Keypoints may already be filled when the descriptor allocation fails, so both outputs are
    // emptied together.
    keypoints.clear();
    descriptors.release();
    return 0;
}

int SurfExtractor::detect(const cv::Mat& grey, double hessianThreshold, std::vector<SurfKeypoint>& keypoints) const
{
    keypoints.clear();
    if (!usable(grey))
        return 0;
    try {
        SurfIntegralImage integral;
        integral.build(grey);
        // Required by the pyramid's detect(), then dropped.
        std::vector<float> filterSizes;
        SurfHessianPyramid(m_octaves, m_layers).detect(integral, hessianThreshold, keypoints, filterSizes);
        return static_cast<int>(keypoints.size());
    } catch (const std::bad_alloc&) {
    }
    keypoints.clear();
    return 0;
}

} // namespace Vesk

#pragma once

// What feature matching for alignment asks of a SURF implementation: the
// keypoints and 128-element descriptors of one 8-bit grey picture for a given
// hessian threshold. Matching holds this interface so that it can be tested
// with keypoints made by hand.
// Implementations must allow concurrent calls of extract().

#include "core/VeskExport.h"
#include "hdrmerge/SurfKeypoint.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Vesk {

class VESK_EXPORT ISurfExtractor {
public:
    static constexpr int kDescriptorLength = 128;

    virtual ~ISurfExtractor();

    // Detects and describes the features of `grey` (CV_8UC1, any stride)
    // whose hessian exceeds `hessianThreshold`. Afterwards `descriptors` has
    // one CV_32F row of kDescriptorLength values per keypoint, in keypoint
    // order, each of unit length. Returns the keypoint count; 0, with both
    // outputs empty, when there is none or the picture cannot be used (empty,
    // another type, or too large to allocate working memory for).
    virtual int extract(const cv::Mat& grey, double hessianThreshold, std::vector<SurfKeypoint>& keypoints,
                        cv::Mat& descriptors) const = 0;
};

} // namespace Vesk

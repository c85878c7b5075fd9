#pragma once

// The engine's SURF (Speeded-Up Robust Features): Fast-Hessian keypoints on
// box filters over an integral image, each with a dominant orientation and
// an extended 128-element descriptor. Alignment uses 4 octaves of 2 layers,
// turned (not upright) descriptors, and a hessian threshold of 500 that it
// lowers for dark exposures.
// Holds only its parameters; extract() and detect() may be called from
// several threads at once. Both use OpenMP inside.

#include "core/VeskExport.h"
#include "hdrmerge/ISurfExtractor.h"

namespace Vesk {

class VESK_EXPORT SurfExtractor : public ISurfExtractor {
public:
    static constexpr double kDefaultHessianThreshold = 500.0;

    // Counts are kept within 1 to 16 (filters of 16 octaves already outgrow
    // any picture).
    explicit SurfExtractor(int octaves = 4, int layersPerOctave = 2);

    int extract(const cv::Mat& grey, double hessianThreshold, std::vector<SurfKeypoint>& keypoints,
                cv::Mat& descriptors) const override;

    // Keypoints only, with direction left at 0: the detection half of
    // extract(), for callers that need no descriptors. Returns the count.
    int detect(const cv::Mat& grey, double hessianThreshold, std::vector<SurfKeypoint>& keypoints) const;

    int octaves() const { return m_octaves; }
    int layersPerOctave() const { return m_layers; }

private:
    int m_octaves;
    int m_layers;
};

} // namespace Vesk

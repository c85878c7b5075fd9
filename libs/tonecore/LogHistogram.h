#pragma once

// Histogram of log2 luminance over a picture, for robust percentiles and the
// scene's key. Built in parallel with one private histogram per thread.

#include "RowSource.h"

#include <cstddef>
#include <vector>

namespace ToneCore {

class LogHistogram {
public:
    static constexpr int kBins = 2048;

    // `lo`..`hi` is the covered range; values above count in the last bin,
    // values below in the first, or not at all when `dropBelow` is set.
    void build(int width, int height, const RowSource& rows, float lo, float hi, bool dropBelow = false);

    // Value below which the fraction q (0..1) of the samples lie.
    float percentile(double q) const;

    // Mean of the samples after clamping each to [lo, hi].
    float clampedMean(float lo, float hi) const;

    double count() const { return m_total; }
    float low() const { return m_lo; }
    float high() const { return m_hi; }

private:
    std::vector<double> m_bins;
    double m_total = 0.0;
    float m_lo = 0.0f, m_hi = 0.0f, m_step = 1.0f;
};

// Smallest value above `floor` and largest value of a picture (finite input),
// in parallel. lo > hi when no value lies above the floor.
void valueRange(int width, int height, const RowSource& rows, float& lo, float& hi, float floor = -3.4e38f);

} // namespace ToneCore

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

    // `lo`..`hi` is the covered range; values outside count in the end bins.
    void build(int width, int height, const RowSource& rows, float lo, float hi);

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

// Smallest and largest of a picture's values (finite input), in parallel.
void valueRange(int width, int height, const RowSource& rows, float& lo, float& hi);

} // namespace ToneCore

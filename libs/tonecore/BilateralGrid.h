#pragma once

// Edge-preserving smoothing of a single-channel picture (here: log2 luminance)
// with a bilateral grid: pixels are accumulated into a coarse 3-D grid of
// (x, y, value) cells, the grid is blurred, and each pixel reads back the mean
// of the pixels that are near it both in space and in value. A bright sky next
// to a dark wall lands in different value cells, so neither leaks into the
// other: the smoothed picture keeps strong edges and gives no halos there.
//
// Cost is two passes over the picture plus work on a grid of about
// (W / sigmaS) x (H / sigmaS) x (range / sigmaR) cells.
// Not for use from several threads at once while building; slicing is const.

#include "RowSource.h"

#include <cstddef>
#include <vector>

namespace ToneCore {

class BilateralGrid {
public:
    // sigmaS: spatial scale in pixels (>= 1); sigmaR: value scale (> 0);
    // values outside [lo, hi] are treated as lo or hi.
    void build(int width, int height, const RowSource& rows, float sigmaS, float sigmaR, float lo, float hi);

    // Smoothed values of row y: `values` are the pixels' own values (the same
    // the grid was built from), `out` receives the edge-aware means. When
    // `support` is given it receives, per pixel, the share of the nearby
    // pixels that are close to its value (about 0.3 in a flat region, near 0
    // for a pixel whose value hardly occurs around it, such as one on the
    // slope of a soft edge between two large regions).
    void sliceRow(int y, const float* values, float* out, float* support = nullptr) const;

    int cellsX() const { return m_nx; }
    int cellsY() const { return m_ny; }
    int cellsZ() const { return m_nz; }

private:
    void blurAxis(int axis);

    std::vector<float> m_cells; // (sum, weight) pairs, z fastest, then x, then y
    std::vector<float> m_totals; // per (x, y) cell: weight summed over all values
    std::vector<int> m_colCell;    // per picture column: left cell of the interpolation
    std::vector<float> m_colFrac;  // per picture column: weight of the right cell
    int m_width = 0, m_height = 0;
    int m_nx = 0, m_ny = 0, m_nz = 0;
    float m_invSigmaS = 1.0f, m_invSigmaR = 1.0f, m_lo = 0.0f, m_hi = 0.0f;
};

} // namespace ToneCore

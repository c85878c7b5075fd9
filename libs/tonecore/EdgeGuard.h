#pragma once

// Keeps the slopes of soft edges out of the detail layer.
//
// An edge-aware base is exact on both sides of an edge, but a pixel on the
// slope of a soft edge (a few pixels of blur, or a penumbra) has a value that
// hardly occurs around it: the grid averages it with whichever side is
// nearer in value, and the detail layer (pixel minus base) then holds a bump
// that, once the base is compressed, shows as a thin bright or dark line
// along the edge. Such pixels are recognised by two signs together: little
// support in the grid (few neighbours share the value) and a steep local
// gradient. Their base is moved to their own value, so the slope is mapped
// by the tone curve alone and stays monotonic. Texture (much support) and the
// inside of small objects (flat) keep their detail.

#include "FastMath.h"

#include <cmath>

namespace ToneCore {

// `above`, `row`, `below`: log values of rows y-1, y, y+1 (the same row at
// the picture's border); `support` from BilateralGrid::sliceRow; `base` is
// adjusted in place. Values are clamped to lo..hi as the grid saw them.
inline float softEdgeWeight(float gx, float gy, float support)
{
    const float steep = smoothStep(0.06f, 0.2f, std::sqrt(gx * gx + gy * gy)); // stops per pixel
    const float lonely = 1.0f - smoothStep(0.03f, 0.1f, support);
    return steep * lonely;
}

inline void guardSoftEdges(const float* above, const float* row, const float* below, int width, float lo, float hi,
                           const float* support, float* base)
{
    const auto at = [lo, hi](const float* r, int x) { return clampValue(r[x], lo, hi); };
    // Inner pixels in a loop the compiler can vectorise; the two border
    // columns use one-sided neighbours.
#pragma omp simd
    for (int x = 1; x < width - 1; ++x) {
        const float k = softEdgeWeight(0.5f * (at(row, x + 1) - at(row, x - 1)), 0.5f * (at(below, x) - at(above, x)),
                                       support[x]);
        base[x] += k * (at(row, x) - base[x]);
    }
    const int borders[2] = {0, width - 1};
    for (int i = 0; i < (width > 1 ? 2 : 1); ++i) {
        const int x = borders[i];
        const int xl = x > 0 ? x - 1 : x, xr = x + 1 < width ? x + 1 : x;
        const float k = softEdgeWeight(0.5f * (at(row, xr) - at(row, xl)), 0.5f * (at(below, x) - at(above, x)),
                                       support[x]);
        base[x] += k * (at(row, x) - base[x]);
    }
}

} // namespace ToneCore

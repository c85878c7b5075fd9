#pragma once

// The common crop of an aligned bracket: the axis-aligned rectangle of the
// reference frame that every warped input covers. Each input's frame edges,
// mapped into reference coordinates, become lines; rays cast from the frame
// centre along the four diagonals find the nearest corner, and rectangles
// grown from that corner give the crop, which therefore keeps close to the
// frame's own proportions.
//
// Free functions on caller-owned data: safe to call from several threads.

#include "core/VeskExport.h"
#include "hdrmerge/HdrMergeContext.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Vesk {

// A crop narrower or lower than this is refused (the full frame stays).
constexpr int kMinCropSide = 100;

// Lines a*x + b*y + c = 0 in reference coordinates: four per input, in input
// order, each input giving its left (u = 0), top (v = 0), right (u = W - 1)
// and bottom (v = H - 1) edge. An edge within about 5.7 degrees of an axis is
// replaced by the axis-parallel line through its innermost end, so that a
// nearly straight edge never leaves a sliver of empty frame inside the crop.
struct VESK_EXPORT CropEdgeLines {
    CropEdgeLines(float maxX, float maxY);

    // m: the 9 elements, in row order, of the matrix taking reference
    // coordinates to the input's coordinates.
    void addInput(const float* m);
    int count() const { return static_cast<int>(a.size()); }

    float maxX; // W - 1
    float maxY; // H - 1
    std::vector<float> a;
    std::vector<float> b;
    std::vector<float> c;
};

// Where the ray from `start` along `direction` first meets a line, counting
// only meetings at least 0.1 pixel away from the start on some axis and a
// positive distance along the ray. Returns the ray parameter (direction
// multiples) of the nearest, or 1e20 when there is none; `hit` is written
// only when one was found.
float castRay(const CropEdgeLines& lines, cv::Point2f start, cv::Point2f direction, cv::Point2f& hit);

// Grows a rectangle from `start` along `direction` until an edge stops it;
// `corner` receives its opposite corner. Returns its area.
float growRectangle(const CropEdgeLines& lines, cv::Point2f start, cv::Point2f direction, cv::Point2f& corner);

// Whether (x, y) of the reference frame lies inside every input (bounds
// inclusive). `homographies` holds one 3 x 3 float matrix per input taking
// reference coordinates to the input's; an empty entry is the identity.
VESK_EXPORT bool centreInsideAll(const std::vector<cv::Mat>& homographies, float x, float y, float maxX, float maxY);

// The common crop for frames of (maxX + 1) x (maxY + 1), right and bottom
// exclusive. True when it is at least 100 x 100 and starts inside the frame;
// false too when the centre lies outside some input, when a matrix is not a
// finite 3 x 3 one, or when a matrix turns some frame corner to or behind the
// viewer (no edge line would then bound the right side). `crop` is written
// whenever the search reached its end.
VESK_EXPORT bool findCommonCrop(const std::vector<cv::Mat>& homographies, float maxX, float maxY, CropRect& crop);

} // namespace Vesk

#include "hdrmerge/AlignmentCrop.h"

#include <cmath>

namespace Vesk {

namespace {

constexpr float kNoHit = 1e20f;
// Intersections nearer than this to a ray's start (on both axes) are the
// line the start already lies on.
constexpr float kStartTolerance = 0.1f;
constexpr float kMinRayParameter = 0.00001f;
// tan(5.7 degrees): edges closer than this to an axis are snapped to it.
constexpr float kSnapSlope = 0.1f;
// Crop values beyond this are no rectangle of any frame; they are refused
// before the conversion to int.
constexpr double kCoordinateLimit = 1e9;

// The 9 elements of an entry (identity when empty); false for anything but a
// finite 3 x 3 matrix.
bool readMatrix(const cv::Mat& h, float* m)
{
    if (h.empty()) {
        for (int i = 0; i < 9; ++i)
            m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        return true;
    }
    if (h.rows != 3 || h.cols != 3 || h.channels() != 1 || (h.depth() != CV_32F && h.depth() != CV_64F))
        return false;
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            const double v = h.depth() == CV_32F ? h.at<float>(r, col) : h.at<double>(r, col);
            if (!std::isfinite(v))
                return false;
            m[3 * r + col] = static_cast<float>(v);
        }
    }
    return true;
}

float projectiveW(const float* m, float x, float y)
{
    return m[6] * x + m[7] * y + m[8];
}

} // namespace

CropEdgeLines::CropEdgeLines(float maxXValue, float maxYValue)
    : maxX(maxXValue)
    , maxY(maxYValue)
{
}

void CropEdgeLines::addInput(const float* m)
{
    // Left edge u = 0 and right edge u = W - 1: the inside is where the
    // line's value is >= 0 (left) or <= 0 (right), for w > 0.
    const float lines[4][3] = {
        { m[0], m[1], m[2] },
        { m[3], m[4], m[5] },
        { m[0] - maxX * m[6], m[1] - maxX * m[7], m[2] - maxX * m[8] },
        { m[3] - maxY * m[6], m[4] - maxY * m[7], m[5] - maxY * m[8] },
    };
    for (int edge = 0; edge < 4; ++edge) {
        float la = lines[edge][0];
        float lb = lines[edge][1];
        float lc = lines[edge][2];
        const bool vertical = edge == 0 || edge == 2;
        if (vertical && la != 0.0f && std::fabs(lb / la) < kSnapSlope) {
            const float atTop = -lc / la;
            const float atBottom = (-lc - lb * maxY) / la;
            const float x = edge == 0 ? std::fmax(atTop, atBottom) : std::fmin(atTop, atBottom);
            la = 1.0f;
            lb = 0.0f;
            lc = -x;
        } else if (!vertical && lb != 0.0f && std::fabs(la / lb) < kSnapSlope) {
            const float atLeft = -lc / lb;
            const float atRight = (-lc - la * maxX) / lb;
            const float y = edge == 1 ? std::fmax(atLeft, atRight) : std::fmin(atLeft, atRight);
            la = 0.0f;
            lb = 1.0f;
            lc = -y;
        }
        a.push_back(la);
        b.push_back(lb);
        c.push_back(lc);
    }
}

float castRay(const CropEdgeLines& lines, cv::Point2f start, cv::Point2f direction, cv::Point2f& hit)
{
    // The meetings are worked out in double precision and only then rounded
    // to single: a frame edge at a whole pixel then comes out whole, where
    // single precision left it a few ten-thousandths short and the crop lost
    // a row or a column to the rounding.
    const double dx = direction.x;
    const double dy = direction.y;
    if (dx == 0.0 && dy == 0.0)
        return kNoHit;
    const double sx = start.x;
    const double sy = start.y;
    double a0, b0, c0;
    if (dx != 0.0 && dy != 0.0) {
        a0 = 1.0 / dx;
        b0 = -1.0 / dy;
        c0 = sy / dy - sx / dx;
    } else if (dx != 0.0) {
        a0 = 0.0;
        b0 = 1.0;
        c0 = -sy;
    } else {
        a0 = 1.0;
        b0 = 0.0;
        c0 = -sx;
    }
    float best = kNoHit;
    for (int i = 0; i < lines.count(); ++i) {
        const double la = lines.a[i];
        const double lb = lines.b[i];
        const double lc = lines.c[i];
        const double det = la * b0 - lb * a0;
        if (!(std::fabs(det) > 0.0))
            continue;
        const float x = static_cast<float>((lb * c0 - lc * b0) / det);
        const float y = static_cast<float>((lc * a0 - la * c0) / det);
        if (std::fabs(x - start.x) < kStartTolerance && std::fabs(y - start.y) < kStartTolerance)
            continue;
        // Along the larger component, which is never 0 here.
        const float t = static_cast<float>(std::fabs(dx) >= std::fabs(dy) ? (x - sx) / dx : (y - sy) / dy);
        // NaN fails both tests and is skipped.
        if (t >= kMinRayParameter && t < best) {
            best = t;
            hit = cv::Point2f(x, y);
        }
    }
    return best;
}

float growRectangle(const CropEdgeLines& lines, cv::Point2f start, cv::Point2f direction, cv::Point2f& corner)
{
    const float p = direction.x;
    const float q = direction.y;
    // A ray that meets nothing leaves its point at the start.
    cv::Point2f h1 = start, v1 = start, d = start;
    const float t1 = castRay(lines, start, cv::Point2f(p, 0.0f), h1);
    const float t2 = castRay(lines, start, cv::Point2f(0.0f, q), v1);
    const float t3 = castRay(lines, start, cv::Point2f(p, q), d);
    corner = d;
    if (t1 < t3 || t2 < t3) {
        if (t1 < t2) {
            cv::Point2f v2 = h1;
            const float t4 = castRay(lines, h1, cv::Point2f(0.0f, q), v2);
            corner = t2 > t4 ? cv::Point2f(h1.x, v2.y) : cv::Point2f(h1.x, v1.y);
        } else {
            cv::Point2f h2 = v1;
            const float t5 = castRay(lines, v1, cv::Point2f(p, 0.0f), h2);
            corner = t1 > t5 ? cv::Point2f(h2.x, v1.y) : cv::Point2f(h1.x, v1.y);
        }
    }
    return std::fabs((corner.x - start.x) * (corner.y - start.y));
}

bool centreInsideAll(const std::vector<cv::Mat>& homographies, float x, float y, float maxX, float maxY)
{
    for (const cv::Mat& h : homographies) {
        float m[9];
        if (!readMatrix(h, m))
            return false;
        const float w = projectiveW(m, x, y);
        const float u = (m[0] * x + m[1] * y + m[2]) / w;
        const float v = (m[3] * x + m[4] * y + m[5]) / w;
        // Written so that NaN (w = 0 with a zero numerator) counts as outside.
        if (!(u >= 0.0f && u <= maxX && v >= 0.0f && v <= maxY))
            return false;
    }
    return true;
}

bool findCommonCrop(const std::vector<cv::Mat>& homographies, float maxX, float maxY, CropRect& crop)
{
    if (!(maxX >= 1.0f && maxY >= 1.0f && maxX < kCoordinateLimit && maxY < kCoordinateLimit))
        return false;
    const cv::Point2f centre(maxX * 0.5f, maxY * 0.5f);
    if (!centreInsideAll(homographies, centre.x, centre.y, maxX, maxY))
        return false;

    CropEdgeLines lines(maxX, maxY);
    for (const cv::Mat& h : homographies) {
        float m[9];
        if (!readMatrix(h, m))
            return false;
        // A matrix and its negation are the same transform, but the edge
        // lines face the inside only for w > 0: take the sign that holds at
        // the centre, then require it at every corner (w is linear, so it
        // then holds over the whole frame).
        if (projectiveW(m, centre.x, centre.y) < 0.0f) {
            for (float& e : m)
                e = -e;
        }
        if (!(projectiveW(m, 0.0f, 0.0f) > 0.0f && projectiveW(m, maxX, 0.0f) > 0.0f
              && projectiveW(m, 0.0f, maxY) > 0.0f && projectiveW(m, maxX, maxY) > 0.0f))
            return false;
        lines.addInput(m);
    }

    const cv::Point2f diagonals[4] = {
        { centre.x, centre.y },   // toward (W - 1, H - 1)
        { -centre.x, centre.y },  // toward (0, H - 1)
        { -centre.x, -centre.y }, // toward (0, 0)
        { centre.x, -centre.y },  // toward (W - 1, 0)
    };
    float best = kNoHit;
    int winner = -1;
    cv::Point2f corner;
    for (int k = 0; k < 4; ++k) {
        cv::Point2f hit;
        const float t = castRay(lines, centre, diagonals[k], hit);
        if (t < best) {
            best = t;
            winner = k;
            corner = hit;
        }
    }
    if (winner < 0)
        return false;
    const cv::Point2f d = diagonals[winner];

    cv::Point2f a, bCorner, cCorner;
    growRectangle(lines, corner, cv::Point2f(-d.x, -d.y), a);
    const float areaB = growRectangle(lines, cv::Point2f(a.x, corner.y), cv::Point2f(d.x, -d.y), bCorner);
    const float areaC = growRectangle(lines, cv::Point2f(corner.x, a.y), cv::Point2f(-d.x, d.y), cCorner);

    // x and y on the corner's side, and on the opposite side.
    float xNear, xFar, yNear, yFar;
    if (areaC < areaB) {
        xNear = bCorner.x;
        xFar = a.x;
        yNear = corner.y;
        yFar = bCorner.y;
    } else {
        xNear = corner.x;
        xFar = cCorner.x;
        yNear = cCorner.y;
        yFar = a.y;
    }
    const bool towardRight = winner == 0 || winner == 3;
    const bool towardBottom = winner == 0 || winner == 1;
    const double left = std::ceil(towardRight ? xFar : xNear);
    const double right = std::floor(towardRight ? xNear : xFar) + 1.0;
    const double top = std::ceil(towardBottom ? yFar : yNear);
    const double bottom = std::floor(towardBottom ? yNear : yFar) + 1.0;
    for (double v : { left, right, top, bottom }) {
        if (!(std::fabs(v) < kCoordinateLimit))
            return false;
    }
    crop.left = static_cast<int>(left);
    crop.top = static_cast<int>(top);
    crop.right = static_cast<int>(right);
    crop.bottom = static_cast<int>(bottom);
    return crop.width() >= kMinCropSide && crop.height() >= kMinCropSide && crop.left >= 0 && crop.top >= 0;
}

} // namespace Vesk

#pragma once

// A piecewise-cubic curve through knots that each carry a value and a slope,
// continued linearly beyond its first and last knot. The merge module models
// how the sample values of one exposure map onto those of its neighbour with
// it. Single precision throughout.
//
// Not thread-safe for concurrent use: evaluation prepares the segment
// coefficients on demand. Call prepare() first when several threads evaluate.

#include "core/VeskExport.h"

#include <vector>

namespace Vesk {

class VESK_EXPORT HermiteSpline
{
public:
    // Hermite basis weights of one position: the segment it falls in (-1 when
    // outside the knots) and h00, h*h10, h01, h*h11, so that the curve there is
    // h00*y[seg] + h10h*s[seg] + h01*y[seg+1] + h11h*s[seg+1].
    struct Basis {
        int segment = -1;
        float h00 = 0.f;
        float h10h = 0.f;
        float h01 = 0.f;
        float h11h = 0.f;
    };

    HermiteSpline() = default;

    // Knots at the given ascending positions with zero values and slopes.
    void setKnots(int count, const float* positions);
    void prepare();

    // Value and slope at x. False only when x lies strictly between the end
    // knots and no segment holds it, which cannot happen for ascending knots,
    // or when the spline has no knots.
    bool evaluate(float x, float& value, float& slope);
    float value(float x);

    Basis basisAt(float x) const;

    // Forces the knot values to be non-decreasing and limits the slopes so that
    // every segment is monotone.
    void makeMonotone();
    // Inserts midpoints until no two neighbouring knots are more than maxGap apart.
    void refine(float maxGap);
    // Divides positions and values by factor; slopes stay because both axes shrink alike.
    void scale(float factor);

    int knotCount() const { return static_cast<int>(m_x.size()); }
    bool isPrepared() const { return m_prepared; }
    const std::vector<float>& positions() const { return m_x; }
    const std::vector<float>& values() const { return m_y; }
    const std::vector<float>& slopes() const { return m_s; }
    // Writing access clears the prepared state.
    std::vector<float>& values();
    std::vector<float>& slopes();

    // The line v -> v over 0 ... extent: what a pair without usable evidence yields.
    static HermiteSpline identity(float extent);

private:
    bool m_prepared = false;
    std::vector<float> m_x;
    std::vector<float> m_y;
    std::vector<float> m_s;
    // Per segment, value = ((a*u + b)*u + c)*u + d in the offset u = x - (its left knot).
    std::vector<float> m_a;
    std::vector<float> m_b;
    std::vector<float> m_c;
    std::vector<float> m_d;
};

// Coefficients (a, b, c, d) of the cubic through (x0, y0) with slope s0 and
// (x1, y1) with slope s1, in the offset u = x - x0: ((a*u + b)*u + c)*u + d.
// False when x1 <= x0 (then the line through (x0, y0) with slope s0).
VESK_EXPORT bool solveHermiteSegment(float x0, float x1, float y0, float s0, float y1, float s1,
                                     float& a, float& b, float& c, float& d);

} // namespace Vesk

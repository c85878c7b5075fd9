#include "hdrmerge/HermiteSpline.h"

#include <algorithm>
#include <cmath>

namespace Vesk {

bool solveHermiteSegment(float x0, float x1, float y0, float s0, float y1, float s1,
                         float& a, float& b, float& c, float& d)
{
    // In the offset u = x - x0 the cubic is ((a u + b) u + c) u + d with
    // d = y0 and c = s0 at the left knot; a and b follow from the right
    // knot's value and slope. Powers of the absolute position would cancel
    // catastrophically in single precision: a segment one value wide at 250
    // of 256 came out as zero.
    a = b = 0.f;
    c = s0;
    d = y0;
    const double h = static_cast<double>(x1) - static_cast<double>(x0);
    if (!(h > 0.0))
        return false;
    const double secant = (static_cast<double>(y1) - y0) / h;
    b = static_cast<float>((3.0 * secant - 2.0 * s0 - s1) / h);
    a = static_cast<float>((static_cast<double>(s0) + s1 - 2.0 * secant) / (h * h));
    return true;
}

void HermiteSpline::setKnots(int count, const float* positions)
{
    count = std::max(count, 0);
    m_x.assign(positions, positions + count);
    m_y.assign(count, 0.f);
    m_s.assign(count, 0.f);
    const size_t segments = count > 0 ? static_cast<size_t>(count - 1) : 0;
    m_a.assign(segments, 0.f);
    m_b.assign(segments, 0.f);
    m_c.assign(segments, 0.f);
    m_d.assign(segments, 0.f);
    m_prepared = false;
}

void HermiteSpline::prepare()
{
    const size_t segments = m_x.size() > 1 ? m_x.size() - 1 : 0;
    m_a.resize(segments);
    m_b.resize(segments);
    m_c.resize(segments);
    m_d.resize(segments);
    for (size_t i = 0; i < segments; ++i)
        solveHermiteSegment(m_x[i], m_x[i + 1], m_y[i], m_s[i], m_y[i + 1], m_s[i + 1],
                            m_a[i], m_b[i], m_c[i], m_d[i]);
    m_prepared = true;
}

bool HermiteSpline::evaluate(float x, float& value, float& slope)
{
    value = 0.f;
    slope = 0.f;
    if (m_x.empty())
        return false;
    if (!m_prepared)
        prepare();
    const size_t last = m_x.size() - 1;
    if (x <= m_x[0]) {
        value = m_y[0] - (m_x[0] - x) * m_s[0];
        slope = m_s[0];
        return true;
    }
    if (x >= m_x[last]) {
        value = m_y[last] + m_s[last] * (x - m_x[last]);
        slope = m_s[last];
        return true;
    }
    for (size_t i = 1; i <= last; ++i) {
        if (x <= m_x[i]) {
            const size_t seg = i - 1;
            const float u = x - m_x[seg];
            value = ((m_a[seg] * u + m_b[seg]) * u + m_c[seg]) * u + m_d[seg];
            slope = (3.f * m_a[seg] * u + 2.f * m_b[seg]) * u + m_c[seg];
            return true;
        }
    }
    return false;
}

float HermiteSpline::value(float x)
{
    float v = 0.f, s = 0.f;
    evaluate(x, v, s);
    return v;
}

HermiteSpline::Basis HermiteSpline::basisAt(float x) const
{
    Basis basis;
    if (m_x.empty() || x < m_x[0])
        return basis;
    for (size_t i = 1; i < m_x.size(); ++i) {
        if (x <= m_x[i]) {
            const float h = m_x[i] - m_x[i - 1];
            basis.segment = static_cast<int>(i - 1);
            // Coinciding knots: the position sits on the knot itself.
            const float t = h > 0.f ? (x - m_x[i - 1]) / h : 0.f;
            const float t2 = t * t;
            const float t3 = t2 * t;
            basis.h00 = 2.f * t3 - 3.f * t2 + 1.f;
            basis.h10h = h * (t3 - 2.f * t2 + t);
            basis.h01 = 3.f * t2 - 2.f * t3;
            basis.h11h = h * (t3 - t2);
            return basis;
        }
    }
    return basis;
}

void HermiteSpline::makeMonotone()
{
    const int n = knotCount();
    if (n < 2)
        return;
    const auto range = std::minmax_element(m_y.begin(), m_y.end());
    const float eps = (*range.second - *range.first) * 0.0001f;

    // Values: walk outwards from the middle knot so that the middle of the
    // curve, where the evidence is densest, stays as fitted.
    const int mid = n / 2;
    for (int j = mid - 1; j >= 0; --j) {
        if (m_y[j] > m_y[j + 1])
            m_y[j] = m_y[j + 1] - eps;
    }
    for (int i = mid + 1; i < n; ++i) {
        if (m_y[i - 1] > m_y[i])
            m_y[i] = m_y[i - 1] + eps;
    }

    // Slopes: no negative slope, and the slope-to-secant ratios inside the
    // circle of radius 3, which keeps each cubic segment monotone.
    for (int j = 0; j + 1 < n; ++j) {
        const float dx = m_x[j + 1] - m_x[j];
        const float secant = dx > 0.f ? (m_y[j + 1] - m_y[j]) / dx : 0.f;
        if (!(secant > 0.f)) {
            // A flat (or degenerate) segment stays flat only with zero slopes.
            m_s[j] = 0.f;
            m_s[j + 1] = 0.f;
            continue;
        }
        if (m_s[j] < 0.f)
            m_s[j] = secant;
        if (m_s[j + 1] < 0.f)
            m_s[j + 1] = secant;
        const float alpha = m_s[j] / secant;
        const float beta = m_s[j + 1] / secant;
        const float r2 = alpha * alpha + beta * beta;
        if (r2 > 9.f) {
            const float k = 3.f / std::sqrt(r2);
            m_s[j] *= k;
            m_s[j + 1] *= k;
        }
    }
    m_prepared = false;
}

void HermiteSpline::refine(float maxGap)
{
    if (m_x.size() < 2 || !(maxGap > 0.f))
        return;
    if (!m_prepared)
        prepare();
    // Midpoints are evaluated on the curve as it was, so the refined curve
    // passes through the same points.
    std::vector<float> x = m_x;
    for (size_t i = 0; i + 1 < x.size(); ++i) {
        while (x[i + 1] - x[i] > maxGap) {
            const float mid = (x[i] + x[i + 1]) * 0.5f;
            float v = 0.f, s = 0.f;
            evaluate(mid, v, s);
            x.insert(x.begin() + static_cast<std::ptrdiff_t>(i + 1), mid);
            m_y.insert(m_y.begin() + static_cast<std::ptrdiff_t>(i + 1), v);
            m_s.insert(m_s.begin() + static_cast<std::ptrdiff_t>(i + 1), s);
        }
    }
    m_x.swap(x);
    const size_t segments = m_x.size() - 1;
    m_a.resize(segments, 0.f);
    m_b.resize(segments, 0.f);
    m_c.resize(segments, 0.f);
    m_d.resize(segments, 0.f);
    m_prepared = false;
}

void HermiteSpline::scale(float factor)
{
    const float inv = 1.f / factor;
    for (float& x : m_x)
        x *= inv;
    for (float& y : m_y)
        y *= inv;
    m_prepared = false;
}

std::vector<float>& HermiteSpline::values()
{
    m_prepared = false;
    return m_y;
}

std::vector<float>& HermiteSpline::slopes()
{
    m_prepared = false;
    return m_s;
}

HermiteSpline HermiteSpline::identity(float extent)
{
    HermiteSpline line;
    const float knots[2] = { 0.f, extent };
    line.setKnots(2, knots);
    line.m_y[1] = extent;
    line.m_s[0] = 1.f;
    line.m_s[1] = 1.f;
    return line;
}

} // namespace Vesk

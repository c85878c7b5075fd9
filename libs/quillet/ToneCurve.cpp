#include "ToneCurve.h"

#include <algorithm>
#include <cmath>

namespace Quillet {

namespace {

// log2 F(L) with F the Box-Cox shape, computed so that neither tiny nor huge u
// loses precision: expm1/log1p keep F ~ u far below the offset.
double logShape(double b, const ToneCurve::Shape& s)
{
    const double lu = b - s.logOffset;
    if (lu < -60.0) // F(u) = u to double precision
        return lu;
    const double u = std::exp2(lu);
    const double l1 = lu > 60.0 ? lu * std::log(2.0) : std::log1p(u); // ln(1 + u)
    double f;
    if (std::fabs(s.c) < 1e-6)
        f = l1;
    else
        f = std::expm1(s.c * l1) / s.c;
    return std::log2(std::max(f, 1e-300));
}

double smoothStepD(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

void ToneCurve::build(float lo, float hi, const Shape& shape)
{
    constexpr int kEntries = 4096;
    m_lo = lo;
    const float span = hi - lo;
    m_size = span > 1e-4f ? kEntries : 2;
    m_scale = span > 1e-4f ? (m_size - 1) / span : 0.0f;
    m_last = static_cast<float>(m_size - 1) - 1e-3f;
    m_value.assign(m_size, 0.0f);
    m_slope.assign(m_size, 1.0f);

    Shape s = shape;
    s.c = std::clamp(s.c, -1.0, 1.0);
    s.fill = std::clamp(s.fill, 0.0, 0.95);
    const double keyValue = logShape(s.key, s);
    // Lift of the bright end: what it lacks to reach whiteLevel, faded in over
    // the key-to-white distance as (distance / range)^2, so the mid tones
    // just above the key keep their place and contrast, and the curve only
    // gets steeper. Scenes with less than a couple of stops above the key
    // (fog, a flat wall) have no bright end to lift: they stay as they are.
    const double above = s.white - s.key;
    const double lack = s.whiteLevel - (s.logMid + logShape(s.white, s) - keyValue);
    const double lift = above > 1e-3 ? std::max(0.0, lack) * smoothStepD(1.5, 3.0, above) : 0.0;
    std::vector<double> v(m_size);
    const double step = m_size > 1 && span > 1e-4f ? span / (m_size - 1.0) : 1.0;
    for (int i = 0; i < m_size; ++i) {
        const double b = lo + i * step;
        double t = s.logMid + logShape(b, s) - keyValue;
        if (lift > 0.0 && b > s.key) {
            const double u = (b - s.key) / above;
            t += lift * u * u;
        }
        if (s.fill > 0.0 && t < s.logMid) {
            // Distance d below the mid tone becomes d (1 - fill d / (d + d0)):
            // unchanged near the mid tone, shrunk by (1 - fill) deep in the
            // shadows, and still increasing in d, so no tones swap places.
            constexpr double d0 = 0.75;
            const double d = s.logMid - t;
            t = s.logMid - d * (1.0 - s.fill * d / (d + d0));
        }
        v[i] = t;
    }
    for (int i = 0; i < m_size; ++i) {
        m_value[i] = static_cast<float>(v[i]);
        if (m_size > 2) {
            const int a = std::max(i - 1, 0), b = std::min(i + 1, m_size - 1);
            m_slope[i] = static_cast<float>((v[b] - v[a]) / ((b - a) * step));
        }
    }
}

} // namespace Quillet

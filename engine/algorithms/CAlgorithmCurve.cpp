#include "algorithms/CAlgorithmCurve.h"

#include "algorithms/AdjustmentContext.h"
#include "algorithms/ToneCurves.h"

#include <vector>

namespace Vesk {

namespace {

// The double nearest to 1/1023: sample s lies at s times it.
constexpr double SampleStep = 0.0009775171065493646;

} // namespace

CAlgorithmCurve::CAlgorithmCurve(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
    // Two control points and the reference size 1 x 1: black to white.
    m_curve << QPoint(0, 1) << QPoint(1, 0) << QPoint(1, 1);
}

CAlgorithmCurve::~CAlgorithmCurve() = default;

void CAlgorithmCurve::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmCurve::process(const SEntities&)
{
    const QString problem = listProblem(m_curve);
    if (!problem.isEmpty()) {
        // The other adjustments of the run still reach the picture: the chain
        // runs on.
        reportFailure(AE_BAD_VALUE, QStringLiteral("Can not use the tone curve of %1: %2").arg(getName(), problem));
        return true;
    }
    const int n = m_curve.size() - 1;
    const double width = m_curve[n].x();
    const double height = m_curve[n].y();
    // The editor's pixels, y growing downward, to levels 0..1 with black at
    // the bottom left.
    QPolygonF points;
    points.reserve(n);
    for (int k = 0; k < n; ++k)
        points << QPointF(m_curve[k].x() / width, 1 - m_curve[k].y() / height);

    unsigned int table[SAlgColorMap::CurveSize] = {};
    ptDrawCurve(points, table);
    int curve[SAlgColorMap::CurveSize];
    for (int i = 0; i < SAlgColorMap::CurveSize; ++i)
        curve[i] = static_cast<int>(table[i]);
    // Every list composes, the diagonal too: it switches the curve stage on.
    composeIntoContext(this, curve);
    return true;
}

QString CAlgorithmCurve::listProblem(const QPolygon& list)
{
    if (list.isEmpty())
        return QStringLiteral("the point list is empty");
    if (list.size() < 3)
        return QStringLiteral("%1 control points, at least 2 are needed").arg(list.size() - 1);
    const QPoint reference = list.last();
    if (reference.x() <= 0 || reference.y() <= 0)
        return QStringLiteral("reference size %1 x %2").arg(reference.x()).arg(reference.y());
    for (int k = 1; k < list.size() - 1; ++k) {
        if (list[k].x() <= list[k - 1].x())
            return QStringLiteral("control point %1 does not lie right of the one before it").arg(k);
    }
    return QString();
}

void CAlgorithmCurve::ptDrawCurve(QPolygonF& points, unsigned int* table)
{
    const int n = points.size();
    if (n < 2 || !table)
        return;
    const auto x = [&points](int k) { return points[k].x(); };
    const auto y = [&points](int k) { return points[k].y(); };

    // Second derivatives of the natural spline (zero at both ends) by the
    // tridiagonal sweep; u holds the sweep's right-hand side.
    std::vector<double> y2(static_cast<std::size_t>(n), 0.0);
    std::vector<double> u(static_cast<std::size_t>(n - 1), 0.0);
    for (int i = 1; i <= n - 2; ++i) {
        const double sig = (x(i) - x(i - 1)) / (x(i + 1) - x(i - 1));
        const double p = y2[i - 1] * sig + 2;
        y2[i] = (sig - 1) / p;
        u[i] = (y(i + 1) - y(i)) / (x(i + 1) - x(i)) - (y(i) - y(i - 1)) / (x(i) - x(i - 1));
        u[i] = ((u[i] * 6) / (x(i + 1) - x(i - 1)) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0;
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];

    // One pass over the samples, the interval moving right with them: j is
    // the first point not left of the sample, b the last point left of it.
    int j = 0;
    int b = -1;
    for (int s = 0; s < SAlgColorMap::CurveSize; ++s) {
        const double at = s * SampleStep;
        while (j < n && x(j) < at) {
            b = j;
            ++j;
        }
        double v;
        if (j == n) {
            v = y(n - 1);
        } else if (b == -1) {
            v = y(0);
        } else {
            const double h = x(j) - x(b);
            const double A = (x(j) - at) / h;
            const double B = (at - x(b)) / h;
            v = ((B * B * B - B) * y2[j] + (A * A * A - A) * y2[b]) * (h * h) / 6 + (B * y(j) + A * y(b));
        }
        table[s] = static_cast<unsigned int>(clip_curve(v * 1023));
    }
}

double CAlgorithmCurve::clip_curve(double value)
{
    return clipLevel(value);
}

void CAlgorithmCurve::setCurveValue(QPolygon points)
{
    m_curve = points;
}

QPolygon CAlgorithmCurve::getCurveValue()
{
    return m_curve;
}

} // namespace Vesk

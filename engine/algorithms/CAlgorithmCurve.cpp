#include "algorithms/CAlgorithmCurve.h"

namespace Vesk {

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
    // The tone curve comes here.
    return true;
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

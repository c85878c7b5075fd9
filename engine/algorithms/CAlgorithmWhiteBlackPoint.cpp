/*
 * Turns a white and a black value into a levels curve and composes it into the adjustment context,
 * without touching pixels. A public setter goes through its property, whose bound handler calls
 * forceAndRun, and process() then reads both values afresh.
 */
#include "algorithms/CAlgorithmWhiteBlackPoint.h"

#include "algorithms/AdjustmentContext.h"
#include "algorithms/ToneCurves.h"

namespace Vesk {

CAlgorithmWhiteBlackPoint::CAlgorithmWhiteBlackPoint(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmWhiteBlackPoint::~CAlgorithmWhiteBlackPoint() = default;

void CAlgorithmWhiteBlackPoint::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_white = createProperty<int>(
        "white_value", 0,
        bindPropertySetter<CAlgorithmWhiteBlackPoint, int, &CAlgorithmWhiteBlackPoint::_setWhiteValue>(this));
    m_black = createProperty<int>(
        "black_value", 0,
        bindPropertySetter<CAlgorithmWhiteBlackPoint, int, &CAlgorithmWhiteBlackPoint::_setBlackValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmWhiteBlackPoint::process(const SEntities&)
{
    int curve[SAlgColorMap::CurveSize];
    // Only the white value is converted first; the black value goes in as it is. The array starts
    // uninitialised and is used only when the build returns true; on false nothing is composed,
    // yet the run still succeeds.
    if (buildLevelsCurve(whitePointFromValue(getWhiteValue()), getBlackValue(), curve))
        composeIntoContext(this, curve);
    return true;
}

bool CAlgorithmWhiteBlackPoint::_setWhiteValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_white, value);
}

bool CAlgorithmWhiteBlackPoint::_setBlackValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_black, value);
}

void CAlgorithmWhiteBlackPoint::setWhiteValue(int value)
{
    // The pointer is null until createProperties has run; a value set before that is dropped.
    if (m_white)
        m_white->setValue(value);
}

int CAlgorithmWhiteBlackPoint::getWhiteValue() const
{
    return m_white ? m_white->getValue() : 0;
}

void CAlgorithmWhiteBlackPoint::setBlackValue(int value)
{
    if (m_black)
        m_black->setValue(value);
}

int CAlgorithmWhiteBlackPoint::getBlackValue() const
{
    return m_black ? m_black->getValue() : 0;
}

} // namespace Vesk

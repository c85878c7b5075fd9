/*
 * Passes two numbers on to a later pass instead of touching pixels. A changed amount or midpoint
 * reaches its change handler, which runs the node, and process then writes both values into the
 * adjustment context, whichever of them changed.
 */
#include "algorithms/CAlgorithmLensCorrection.h"

#include "algorithms/AdjustmentContext.h"

#include <algorithm>

namespace Vesk {

CAlgorithmLensCorrection::CAlgorithmLensCorrection(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmLensCorrection::~CAlgorithmLensCorrection() = default;

void CAlgorithmLensCorrection::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_amount = createProperty<int>(
        "amount_value", 0,
        bindPropertySetter<CAlgorithmLensCorrection, int, &CAlgorithmLensCorrection::_setAmountValue>(this));
    m_midpoint = createProperty<int>(
        "midpoint_value", 0,
        bindPropertySetter<CAlgorithmLensCorrection, int, &CAlgorithmLensCorrection::_setMidpointValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmLensCorrection::process(const SEntities&)
{
    // Written on every run, 0 too: the pass draws a vignette only for an
    // amount that is not 0.
    if (SAlgColorMap* context = adjustmentContext(this)) {
        // The limit applies to what is recorded, not to the property: an amount of 130 is recorded
        // as 100, a midpoint of -200 as -150.
        context->vignetteAmount = std::clamp(getAmountValue(), -100, 100);
        context->vignetteMidpoint = std::clamp(getMidpointValue(), -150, 150);
    }
    // Without an adjustment context nothing is recorded, and the run still returns true.
    return true;
}

bool CAlgorithmLensCorrection::_setAmountValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_amount, value);
}

bool CAlgorithmLensCorrection::_setMidpointValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_midpoint, value);
}

void CAlgorithmLensCorrection::setAmountValue(int value)
{
    if (m_amount)
        m_amount->setValue(value);
}

// Gives 0 until createProperties has made the property, the same as its default.
int CAlgorithmLensCorrection::getAmountValue() const
{
    return m_amount ? m_amount->getValue() : 0;
}

void CAlgorithmLensCorrection::setMidpointValue(int value)
{
    if (m_midpoint)
        m_midpoint->setValue(value);
}

int CAlgorithmLensCorrection::getMidpointValue() const
{
    return m_midpoint ? m_midpoint->getValue() : 0;
}

} // namespace Vesk

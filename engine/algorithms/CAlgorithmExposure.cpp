/*
 * Converts the exposure setting to a tone curve and composes it into the adjustment context. A
 * changed property value runs the node, and process rebuilds the curve from the current setting
 * each time.
 */
#include "algorithms/CAlgorithmExposure.h"

#include "algorithms/AdjustmentContext.h"
#include "algorithms/ToneCurves.h"

namespace Vesk {

CAlgorithmExposure::CAlgorithmExposure(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmExposure::~CAlgorithmExposure() = default;

void CAlgorithmExposure::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_exposure = createProperty<int>(
        "exposure_value", 0, bindPropertySetter<CAlgorithmExposure, int, &CAlgorithmExposure::_setExposureValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmExposure::process(const SEntities&)
{
    // Left uninitialised on purpose of speed or not, it is read only after buildExposureCurve has
    // returned true; on false nothing is composed.
    int curve[SAlgColorMap::CurveSize];
    if (buildExposureCurve(getExposureValue(), curve))
        composeIntoContext(this, curve);
    return true;
}

bool CAlgorithmExposure::_setExposureValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_exposure, value);
}

void CAlgorithmExposure::setExposureValue(int value)
{
    // Before createProperties there is no property to hold the value, so the call has no effect.
    if (m_exposure)
        m_exposure->setValue(value);
}

int CAlgorithmExposure::getExposureValue() const
{
    return m_exposure ? m_exposure->getValue() : 0;
}

} // namespace Vesk

/*
 * Feeds a contrast curve into the adjustment context that the nodes of one run share. Setting the
 * property leads through its setter to a run, where process reads the value back, builds the curve
 * and composes it into what earlier nodes recorded.
 */
#include "algorithms/CAlgorithmGlobalContrast.h"

#include "algorithms/AdjustmentContext.h"
#include "algorithms/ToneCurves.h"

namespace Vesk {

CAlgorithmGlobalContrast::CAlgorithmGlobalContrast(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmGlobalContrast::~CAlgorithmGlobalContrast() = default;

void CAlgorithmGlobalContrast::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_contrast = createProperty<int>(
        "contrast_value", 0,
        bindPropertySetter<CAlgorithmGlobalContrast, int, &CAlgorithmGlobalContrast::_setContrastValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmGlobalContrast::process(const SEntities&)
{
    int curve[SAlgColorMap::CurveSize];
    // When the builder returns false the context stays as it was, and the run still counts as
    // successful.
    if (buildContrastCurve(getValue(), curve))
        composeIntoContext(this, curve);
    return true;
}

bool CAlgorithmGlobalContrast::_setContrastValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_contrast, value);
}

void CAlgorithmGlobalContrast::setValue(int value)
{
    if (m_contrast)
        m_contrast->setValue(value);
}

int CAlgorithmGlobalContrast::getValue() const
{
    return m_contrast ? m_contrast->getValue() : 0;
}

} // namespace Vesk

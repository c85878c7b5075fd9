/*
 * Turns the light and dark values into one tone curve and hands it to the adjustment context. Both
 * change handlers lead to the same run, which builds the curve from the two current values.
 */
#include "algorithms/CAlgorithmLightDark.h"

#include "algorithms/AdjustmentContext.h"
#include "algorithms/ToneCurves.h"

namespace Vesk {

CAlgorithmLightDark::CAlgorithmLightDark(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmLightDark::~CAlgorithmLightDark() = default;

void CAlgorithmLightDark::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_light = createProperty<int>(
        "light_value", 0, bindPropertySetter<CAlgorithmLightDark, int, &CAlgorithmLightDark::_setLightValue>(this));
    m_dark = createProperty<int>(
        "dark_value", 0, bindPropertySetter<CAlgorithmLightDark, int, &CAlgorithmLightDark::_setDarkValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmLightDark::process(const SEntities&)
{
    // Holds no defined values until buildLightDarkCurve fills it, so it is used only when that
    // call returns true.
    int curve[SAlgColorMap::CurveSize];
    if (buildLightDarkCurve(getLightValue(), getDarkValue(), curve))
        composeIntoContext(this, curve);
    // When no curve was built the context is left as it is, and the run still returns true.
    return true;
}

bool CAlgorithmLightDark::_setLightValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_light, value);
}

bool CAlgorithmLightDark::_setDarkValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_dark, value);
}

void CAlgorithmLightDark::setLightValue(int value)
{
    if (m_light)
        m_light->setValue(value);
}

int CAlgorithmLightDark::getLightValue() const
{
    return m_light ? m_light->getValue() : 0;
}

// Does nothing before createProperties: without the property there is nowhere to keep the value.
void CAlgorithmLightDark::setDarkValue(int value)
{
    if (m_dark)
        m_dark->setValue(value);
}

int CAlgorithmLightDark::getDarkValue() const
{
    return m_dark ? m_dark->getValue() : 0;
}

} // namespace Vesk

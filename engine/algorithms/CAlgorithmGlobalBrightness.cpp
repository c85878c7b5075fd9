/*
 * Turns the brightness value into a tone curve for the run's shared adjustment context. A changed
 * property reaches the setter, which runs the node; process then builds the curve from the stored
 * value and composes it into the context, which the end node applies to the pixels.
 */
#include "algorithms/CAlgorithmGlobalBrightness.h"

#include "algorithms/AdjustmentContext.h"
#include "algorithms/ToneCurves.h"

namespace Vesk {

CAlgorithmGlobalBrightness::CAlgorithmGlobalBrightness(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmGlobalBrightness::~CAlgorithmGlobalBrightness() = default;

void CAlgorithmGlobalBrightness::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_brightness = createProperty<int>(
        "brightness_value", 0,
        bindPropertySetter<CAlgorithmGlobalBrightness, int, &CAlgorithmGlobalBrightness::_setBrightnessValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmGlobalBrightness::process(const SEntities&)
{
    // Not initialized here, so it may be composed only after the builder has returned true.
    int curve[SAlgColorMap::CurveSize];
    if (buildBrightnessCurve(getValue(), curve))
        composeIntoContext(this, curve);
    return true;
}

bool CAlgorithmGlobalBrightness::_setBrightnessValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

void CAlgorithmGlobalBrightness::setValue(int value)
{
    if (m_brightness)
        m_brightness->setValue(value);
}

int CAlgorithmGlobalBrightness::getValue() const
{
    return m_brightness ? m_brightness->getValue() : 0;
}

} // namespace Vesk

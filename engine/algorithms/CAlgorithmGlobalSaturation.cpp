/*
 * Records a saturation gain in the shared adjustment context instead of composing a curve as the
 * brightness and contrast nodes do. A property change runs the node, and process converts the
 * value to a gain for the end node's pass.
 */
#include "algorithms/CAlgorithmGlobalSaturation.h"

#include "algorithms/AdjustmentContext.h"
#include "algorithms/ToneCurves.h"

#include <algorithm>

namespace Vesk {

CAlgorithmGlobalSaturation::CAlgorithmGlobalSaturation(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmGlobalSaturation::~CAlgorithmGlobalSaturation() = default;

void CAlgorithmGlobalSaturation::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_saturation = createProperty<int>(
        "saturation_value", 0,
        bindPropertySetter<CAlgorithmGlobalSaturation, int, &CAlgorithmGlobalSaturation::_setSaturationValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmGlobalSaturation::process(const SEntities&)
{
    // Zero leaves the context untouched, including a gain set by an earlier saturation node.
    // Clamping never turns another value into zero: 250 is tested as 100, but the conversion below
    // receives 250.
    const int value = getValue();
    SAlgColorMap* context = adjustmentContext(this);
    // The colour stage with the curve carries the gain; a later saturation
    // node of the same run replaces it.
    if (std::clamp(value, -100, 100) != 0 && context) {
        // The OR keeps stages that other nodes have already switched on.
        context->stageFlags |= SAlgColorMap::CurveStage;
        context->saturationGain = saturationGainFromValue(value);
    }
    return true;
}

bool CAlgorithmGlobalSaturation::_setSaturationValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_saturation, value);
}

void CAlgorithmGlobalSaturation::setValue(int value)
{
    if (m_saturation)
        m_saturation->setValue(value);
}

int CAlgorithmGlobalSaturation::getValue() const
{
    return m_saturation ? m_saturation->getValue() : 0;
}

} // namespace Vesk

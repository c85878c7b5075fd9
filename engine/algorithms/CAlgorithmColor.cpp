/*
 * Turns a temperature and a tint into white-balance gains and records them in the adjustment
 * context. Both settings are properties whose change handlers run the node; process then reads the
 * two current values together, so changing one recomputes the gains from the pair.
 */
#include "algorithms/CAlgorithmColor.h"

#include "algorithms/AdjustmentContext.h"
#include "algorithms/WhiteBalance.h"

namespace Vesk {

CAlgorithmColor::CAlgorithmColor(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmColor::~CAlgorithmColor() = default;

void CAlgorithmColor::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    // The defaults 4500 and 550 are the neutral pair, so a new node leaves the picture's colours
    // alone until a setting changes.
    m_temp = createProperty<int>("temp_value", 4500,
                                 bindPropertySetter<CAlgorithmColor, int, &CAlgorithmColor::_setTempValue>(this));
    m_tint = createProperty<int>("tint_value", 550,
                                 bindPropertySetter<CAlgorithmColor, int, &CAlgorithmColor::_setTintValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmColor::process(const SEntities&)
{
    // Held to the panel's ranges; the neutral pair (4500, 550) records
    // nothing.
    recordWhiteBalanceGains(adjustmentContext(this), controlScaleGains(getTempValue(), getTintValue()));
    return true;
}

bool CAlgorithmColor::_setTempValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_temp, value);
}

bool CAlgorithmColor::_setTintValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_tint, value);
}

void CAlgorithmColor::setTempValue(int value)
{
    if (m_temp)
        m_temp->setValue(value);
}

int CAlgorithmColor::getTempValue() const
{
    // Before createProperties this gives 0, the lower end of the range and not the neutral 4500.
    return m_temp ? m_temp->getValue() : 0;
}

void CAlgorithmColor::setTintValue(int value)
{
    if (m_tint)
        m_tint->setValue(value);
}

int CAlgorithmColor::getTintValue() const
{
    return m_tint ? m_tint->getValue() : 0;
}

} // namespace Vesk

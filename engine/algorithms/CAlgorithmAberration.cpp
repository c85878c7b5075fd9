/*
 * Hands two integer shifts to the adjustment context and leaves the pixel work to the later apply
 * pass. A setter goes through its property's setValue; the property's bound handler passes the
 * value to forceAndRun, and the node's run ends in process, which copies both numbers.
 */
#include "algorithms/CAlgorithmAberration.h"

#include "algorithms/AdjustmentContext.h"

namespace Vesk {

CAlgorithmAberration::CAlgorithmAberration(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmAberration::~CAlgorithmAberration() = default;

void CAlgorithmAberration::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_red
        = createProperty<int>("aberration_red_value", 0,
                              bindPropertySetter<CAlgorithmAberration, int, &CAlgorithmAberration::_setRedValue>(this));
    m_blue = createProperty<int>(
        "aberration_blue_value", 0,
        bindPropertySetter<CAlgorithmAberration, int, &CAlgorithmAberration::_setBlueValue>(this));
    CAlgorithmNode::createProperties(values);
}

bool CAlgorithmAberration::process(const SEntities&)
{
    // Recorded as they are, 0 too; the pass bounds the scaling it makes of
    // them.
    if (SAlgColorMap* context = adjustmentContext(this)) {
        // Assigned, not added up: if two such nodes write to one context, the later pair replaces
        // the earlier one.
        context->aberrationRed = getRedValue();
        context->aberrationBlue = getBlueValue();
    }
    // Without a context the pair is dropped and the run still counts as successful.
    return true;
}

bool CAlgorithmAberration::_setRedValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_red, value);
}

bool CAlgorithmAberration::_setBlueValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_blue, value);
}

void CAlgorithmAberration::setRedValue(int value)
{
    if (m_red)
        m_red->setValue(value);
}

int CAlgorithmAberration::getRedValue() const
{
    // The pointer is null until createProperties has run; the 0 given then equals the property's
    // default.
    return m_red ? m_red->getValue() : 0;
}

void CAlgorithmAberration::setBlueValue(int value)
{
    if (m_blue)
        m_blue->setValue(value);
}

int CAlgorithmAberration::getBlueValue() const
{
    return m_blue ? m_blue->getValue() : 0;
}

} // namespace Vesk

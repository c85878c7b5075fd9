/*
 * Stores the parent link and offers three ways to write it. setValue skips an equal value, then
 * tells the setter and announces; forceValue announces even an equal value and bypasses the
 * setter; setRawValue only stores.
 */
#include "core/CParentObjectProperty.h"

namespace Vesk {

// The setter is copied, so the caller keeps its own and the destructor deletes the copy.
CParentObjectProperty::CParentObjectProperty(CPropertyDef* definition,
                                             const TPropertySetter<unsigned long>* setter)
    : IPropertyBase(definition, 0)
    , m_setter(setter ? new TPropertySetter<unsigned long>(*setter) : nullptr)
{
}

CParentObjectProperty::~CParentObjectProperty()
{
    delete m_setter;
}

CAny CParentObjectProperty::getAnyValue() const
{
    return CAny(getValue());
}

void CParentObjectProperty::setAnyValue(CAny value)
{
    setValue(any_cast<unsigned long>(value));
}

CAny CParentObjectProperty::getPreviousAnyValue() const
{
    return CAny(m_previous);
}

void CParentObjectProperty::setValue(unsigned long value)
{
    if (value == m_value)
        return;
    m_previous = m_value;
    m_value = value;
    // The new link is already stored, so the setter can read both it and the previous one from
    // this property.
    if (m_setter)
        m_setter->call(this, &value); // told, not asked
    announce(CAny(m_value));
}

void CParentObjectProperty::setRawValue(unsigned long value)
{
    m_value = value;
}

void CParentObjectProperty::forceValue(unsigned long value)
{
    m_previous = m_value;
    m_value = value;
    announce(CAny(m_value));
}

unsigned long CParentObjectProperty::getValue() const
{
    return m_value;
}

unsigned long CParentObjectProperty::getPreviousValue() const
{
    return m_previous;
}

} // namespace Vesk

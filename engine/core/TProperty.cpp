/*
 * Stores a property's typed value, decides when two values count as equal, and converts to and
 * from CAny and option texts. setAnyValue and setOptionText both end in setValue, so they share
 * its comparison, the setter's veto and the end of a link. Followed values take another path:
 * linkTo registers linkedValueReceiver with the source and adopts the source's value at once, and
 * later values reach onLinkedValue, which keeps the link.
 */
#include "core/TProperty.h"

#include <QtGlobal>

namespace Vesk {

bool propertyValuesEqual(bool a, bool b) { return a == b; }
bool propertyValuesEqual(int a, int b) { return a == b; }
bool propertyValuesEqual(unsigned int a, unsigned int b) { return a == b; }
bool propertyValuesEqual(unsigned long a, unsigned long b) { return a == b; }
// Since a NaN is unequal even to itself, setting a NaN over a NaN passes for a change and is
// announced again.
bool propertyValuesEqual(float a, float b) { return a == b; }
// Qt compares a null and an empty string as equal, so replacing one with the other through
// setValue does nothing.
bool propertyValuesEqual(const QString& a, const QString& b) { return a == b; }

bool propertyValuesEqual(const QPointF& a, const QPointF& b)
{
    // An absolute tolerance, as stored pipeline positions expect; Qt 5's own
    // operator== is relative for values away from zero.
    return qFuzzyIsNull(a.x() - b.x()) && qFuzzyIsNull(a.y() - b.y());
}

bool propertyValuesEqual(const QVector2D& a, const QVector2D& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

bool propertyValuesEqual(const QVector3D& a, const QVector3D& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

bool propertyValuesEqual(const QVector4D& a, const QVector4D& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z() && a.w() == b.w();
}

bool propertyValuesEqual(const QColor& a, const QColor& b) { return a == b; }

// q and -q are the same rotation but compare unequal here, so a mere change of sign counts as a
// change.
bool propertyValuesEqual(const QQuaternion& a, const QQuaternion& b)
{
    return a.scalar() == b.scalar() && a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

template <typename T>
TProperty<T>::TProperty(CPropertyDef* definition, const T& initial, const TPropertySetter<T>* setter)
    : IPropertyBase(definition, 0)
    , m_value(initial)
    , m_previous(initial)
    , m_setter(setter ? new TPropertySetter<T>(*setter) : nullptr)
{
}

template <typename T>
TProperty<T>::~TProperty()
{
    delete m_setter;
    // The link ends and the signal disconnects everything with the base.
}

template <typename T>
CAny TProperty<T>::getAnyValue() const
{
    // Goes through the virtual getValue, so an override in a subclass shows here as well;
    // getPreviousAnyValue reads its member directly.
    return CAny(getValue());
}

template <typename T>
void TProperty<T>::setAnyValue(CAny value)
{
    setValue(any_cast<T>(value));
}

template <typename T>
CAny TProperty<T>::getPreviousAnyValue() const
{
    return CAny(m_previous);
}

// The first option whose value equals the current one wins; with no definition, no options or no
// match the result is a null string.
template <typename T>
QString TProperty<T>::getOptionText() const
{
    const QVector<SPropertyOption>* options = m_definition ? m_definition->getOptions() : nullptr;
    if (!options)
        return QString();
    for (const SPropertyOption& option : *options) {
        if (propertyValuesEqual(any_cast<T>(option.value), m_value))
            return option.text;
    }
    return QString();
}

// Takes the first option with exactly this text. An unknown text changes nothing, and the setter
// can still refuse a known one.
template <typename T>
void TProperty<T>::setOptionText(const QString& text)
{
    const QVector<SPropertyOption>* options = m_definition ? m_definition->getOptions() : nullptr;
    if (!options)
        return;
    for (const SPropertyOption& option : *options) {
        if (option.text == text) {
            setValue(any_cast<T>(option.value));
            return;
        }
    }
}

template <typename T>
void TProperty<T>::linkTo(IPropertyBase* source)
{
    if (!source) {
        endLink();
        return;
    }
    // The value types must match exactly: an int property cannot follow an unsigned int one. A
    // mismatch returns before beginLink, so this call changes neither the value nor a link.
    auto* typed = dynamic_cast<TProperty<T>*>(source);
    if (!typed) {
        qWarning("Vesk: property '%s' not linked to '%s': the value types differ",
                 qPrintable(getName()), qPrintable(source->getName()));
        return;
    }
    if (!beginLink(source, &TProperty<T>::linkedValueReceiver))
        return;
    // setValue would not do here: on a differing value it calls endLink, which would undo the link
    // just begun.
    forceValue(typed->getValue());
}

template <typename T>
void TProperty<T>::setValue(T value)
{
    // An equal value returns before endLink, so writing the value that a following property
    // already holds keeps its link.
    if (propertyValuesEqual(value, m_value))
        return;
    // Going from 3 to 8, m_previous becomes 3 and m_value 8 before the setter is asked; a refusal
    // takes the 3 back from m_previous.
    m_previous = m_value;
    m_value = value;
    if (m_setter && !m_setter->call(this, &value)) {
        m_value = m_previous;
        return;
    }
    // A value set directly wins over the followed one.
    endLink();
    // Reads the member again, so if the setter itself wrote this property while being asked, the
    // value it left is announced.
    announce(CAny(m_value));
}

template <typename T>
void TProperty<T>::setRawValue(T value)
{
    // m_previous and a link stay as they are.
    m_value = value;
}

template <typename T>
void TProperty<T>::forceValue(T value)
{
    m_previous = m_value;
    m_value = value;
    announce(CAny(m_value));
}

template <typename T>
T TProperty<T>::getValue() const
{
    return m_value;
}

template <typename T>
T TProperty<T>::getPreviousValue() const
{
    return m_previous;
}

template <typename T>
void TProperty<T>::onLinkedValue(const CAny& value)
{
    const T v = any_cast<T>(value);
    // The owner is asked before anything is stored: it still reads the old value.
    if (m_setter && !m_setter->call(this, &v))
        return;
    m_previous = m_value;
    m_value = v;
    announce(value);
}

template <typename T>
void TProperty<T>::linkedValueReceiver(void* object, const IPropertyBase*, CAny value)
{
    // The receiver is a static function and gets its object untyped; the cast relies on that
    // object being a property of this same T.
    static_cast<TProperty<T>*>(object)->onLinkedValue(value);
}

// A further value type needs a line here, an extern line in the header and a propertyValuesEqual
// overload.
template class TProperty<bool>;
template class TProperty<int>;
template class TProperty<unsigned int>;
template class TProperty<float>;
template class TProperty<QString>;
template class TProperty<QPointF>;
template class TProperty<QVector2D>;
template class TProperty<QVector3D>;
template class TProperty<QVector4D>;
template class TProperty<QColor>;
template class TProperty<QQuaternion>;

} // namespace Vesk

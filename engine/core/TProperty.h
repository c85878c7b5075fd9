#pragma once

// A typed property: the current and the previous value, stored unboxed, and
// the owner's optional veto. The engine instantiates it for eleven value types
// (bool, int, unsigned int, float, QString, QPointF, QVector2D, QVector3D,
// QVector4D, QColor, QQuaternion); the instances live in the library.
//
// Writing operations:
//   setValue / setAnyValue  compare; store; ask the setter (the property
//                           already holds the new value); a refusal restores
//                           the old one and announces nothing; an accepted
//                           change ends a link and is announced.
//   forceValue              store and announce; no comparison, no setter.
//   setRawValue             store only.
//   a followed property's change: ask the setter first, then store and
//                           announce, without comparing.
// Not thread-safe; calls may nest (a setter or receiver may set properties).

#include "core/IPropertyBase.h"
#include "core/TPropertySetter.h"
#include "core/VeskExport.h"

namespace Vesk {

// Equality rules of the typed properties: exact for numbers, vectors,
// quaternions and texts (a NaN never equals anything), colour model
// and components for colours, and at most 1e-12 apart on each coordinate for
// points.
VESK_EXPORT bool propertyValuesEqual(bool a, bool b);
VESK_EXPORT bool propertyValuesEqual(int a, int b);
VESK_EXPORT bool propertyValuesEqual(unsigned int a, unsigned int b);
VESK_EXPORT bool propertyValuesEqual(unsigned long a, unsigned long b);
VESK_EXPORT bool propertyValuesEqual(float a, float b);
VESK_EXPORT bool propertyValuesEqual(const QString& a, const QString& b);
VESK_EXPORT bool propertyValuesEqual(const QPointF& a, const QPointF& b);
VESK_EXPORT bool propertyValuesEqual(const QVector2D& a, const QVector2D& b);
VESK_EXPORT bool propertyValuesEqual(const QVector3D& a, const QVector3D& b);
VESK_EXPORT bool propertyValuesEqual(const QVector4D& a, const QVector4D& b);
VESK_EXPORT bool propertyValuesEqual(const QColor& a, const QColor& b);
VESK_EXPORT bool propertyValuesEqual(const QQuaternion& a, const QQuaternion& b);

template <typename T>
class VESK_EXPORT TProperty : public IPropertyBase {
public:
    // The setter is copied; the property owns the copy.
    TProperty(CPropertyDef* definition, const T& initial, const TPropertySetter<T>* setter = nullptr);
    ~TProperty() override;

    CAny getAnyValue() const override;
    void setAnyValue(CAny value) override;
    CAny getPreviousAnyValue() const override;
    QString getOptionText() const override;
    void setOptionText(const QString& text) override;
    void linkTo(IPropertyBase* source) override;

    virtual void setValue(T value);
    virtual void setRawValue(T value);
    virtual void forceValue(T value);
    virtual T getValue() const;
    virtual T getPreviousValue() const;

protected:
    void onLinkedValue(const CAny& value);

    T m_value;
    T m_previous;
    TPropertySetter<T>* m_setter = nullptr;

private:
    static void linkedValueReceiver(void* object, const IPropertyBase* sender, CAny value);
};

extern template class TProperty<bool>;
extern template class TProperty<int>;
extern template class TProperty<unsigned int>;
extern template class TProperty<float>;
extern template class TProperty<QString>;
extern template class TProperty<QPointF>;
extern template class TProperty<QVector2D>;
extern template class TProperty<QVector3D>;
extern template class TProperty<QVector4D>;
extern template class TProperty<QColor>;
extern template class TProperty<QQuaternion>;

} // namespace Vesk

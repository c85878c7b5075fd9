#pragma once

// The parent link of a scene object: the parent's address held as an unsigned
// long (type 5; pointer-sized on this platform). Unlike the typed properties,
// its owner's setter is told of every change but cannot refuse it, and it
// neither follows another property nor has option texts.
// Not thread-safe.

#include "core/IPropertyBase.h"
#include "core/TPropertySetter.h"
#include "core/VeskExport.h"

namespace Vesk {

static_assert(sizeof(unsigned long) >= sizeof(void*), "the parent link holds object addresses");

class VESK_EXPORT CParentObjectProperty : public IPropertyBase {
public:
    CParentObjectProperty(CPropertyDef* definition, const TPropertySetter<unsigned long>* setter);
    ~CParentObjectProperty() override;

    CAny getAnyValue() const override;
    void setAnyValue(CAny value) override;
    CAny getPreviousAnyValue() const override;
    QString getOptionText() const override { return QString(); }
    void setOptionText(const QString&) override {}
    void linkTo(IPropertyBase*) override {}

    virtual void setValue(unsigned long value);
    virtual void setRawValue(unsigned long value);
    virtual void forceValue(unsigned long value);
    virtual unsigned long getValue() const;
    virtual unsigned long getPreviousValue() const;

protected:
    unsigned long m_value = 0;
    unsigned long m_previous = 0;
    TPropertySetter<unsigned long>* m_setter = nullptr;
};

} // namespace Vesk

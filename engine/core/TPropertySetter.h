#pragma once

// The owner's veto bound to a property: a plain function and the owner it is
// handed back. Owners bind their protected `_setXxx` members through one small
// static adapter per member (see VESK_PROPERTY_SETTER in CBaseObject.h).

namespace Vesk {

class IPropertyBase;

template <typename T>
struct TPropertySetter {
    // Returns false to refuse the change.
    using Function = bool (*)(void* object, IPropertyBase* property, const T* value);

    void* object = nullptr;
    Function function = nullptr;

    TPropertySetter() = default;
    TPropertySetter(void* o, Function f) : object(o), function(f) {}

    bool call(IPropertyBase* property, const T* value) const
    {
        return function ? function(object, property, value) : true;
    }
};

} // namespace Vesk

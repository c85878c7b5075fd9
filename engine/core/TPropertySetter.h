#pragma once

// The owner's veto bound to a property: a plain function and the owner it is
// handed back. Owners bind their protected `_setXxx` members through a static
// adapter per member; bindPropertySetter makes both in one step:
//     auto setter = bindPropertySetter<CMyNode, int, &CMyNode::_setRadius>(this);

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

// The static adapter of one owner member: turns the untyped object back into
// the owner and calls the member with the property and the new value.
template <typename Owner, typename T, bool (Owner::*Member)(IPropertyBase*, const T&)>
bool propertySetterAdapter(void* object, IPropertyBase* property, const T* value)
{
    return (static_cast<Owner*>(object)->*Member)(property, *value);
}

template <typename Owner, typename T, bool (Owner::*Member)(IPropertyBase*, const T&)>
TPropertySetter<T> bindPropertySetter(Owner* owner)
{
    return TPropertySetter<T>(owner, &propertySetterAdapter<Owner, T, Member>);
}

} // namespace Vesk

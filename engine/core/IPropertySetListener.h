#pragma once

// Receives the structural and value changes of a property set. Listeners are
// not owned by the sets they listen to and must remove themselves before they
// are destroyed.

#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

class CPropertySet;
class IPropertyBase;

class VESK_EXPORT IPropertySetListener {
public:
    virtual ~IPropertySetListener();

    // The property is about to be deleted; it is still readable during the call.
    virtual void onPropertyRemoved(CPropertySet* set, IPropertyBase* property) = 0;
    virtual void onPropertyAdded(CPropertySet* set, IPropertyBase* property) = 0;
    virtual void onPropertyRenamed(CPropertySet* set, const QString& oldName, IPropertyBase* property) = 0;
    // A property was replaced by one of another type under the same name.
    virtual void onPropertyTypeChanged(CPropertySet* set, IPropertyBase* property) = 0;
    // The value of a property whose definition tracks changes changed.
    virtual void onPropertyChanged(CPropertySet* set, const IPropertyBase* property) = 0;
    // The whole set was filled from another set.
    virtual void onPropertySetChanged(CPropertySet* set) = 0;
};

} // namespace Vesk

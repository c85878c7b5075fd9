#pragma once

// The properties of one object, owned by the set, indexed by name and kept in
// the order in which they were added, with listeners told of every structural
// change and of every value change of a tracked property. Also converts
// between the properties and value maps, the form in which values travel
// between factories, project files, cloning and a host's property view.
//
// A name occurs once: adding a property under a held name replaces (and
// deletes) the one that held it. Not thread-safe: a set belongs to one object
// of one engine instance.

#include "core/CAny.h"
#include "core/CSignalConnection.h"
#include "core/IPropertyBase.h"
#include "core/IPropertySetListener.h"
#include "core/VeskExport.h"

#include <QMap>
#include <QString>
#include <QVector>

namespace Vesk {

class CBaseObject;

using PropertyValueMap = QMap<QString, SPropertyValue>;

enum EPropertySetType {
    PST_PLAIN = 0,
    PST_CUSTOM = 1
};

// Who a set belongs to; the base object sets kind 1 and itself on both of
// its sets. The set itself never reads it.
struct VESK_EXPORT SPropertySetOwnerData {
    int kind = 0;
    CBaseObject* object = nullptr;
};

class VESK_EXPORT CPropertySet {
public:
    explicit CPropertySet(CBaseObject* owner);
    virtual ~CPropertySet();

    // Sets own their properties: copying one would delete them twice.
    CPropertySet(const CPropertySet&) = delete;
    CPropertySet& operator=(const CPropertySet&) = delete;

    // Takes ownership. Connects change tracking when the definition asks for
    // it and tells the listeners. A property already held under that name is
    // removed first (listeners see it removed) and deleted.
    void addProperty(IPropertyBase* property);
    // Removes the property if this set holds it (by its definition's name).
    void removeProperty(IPropertyBase* property);
    // Tells the listeners, then deletes the property.
    virtual void removeProperty(const QString& name);

    bool hasProperty(const QString& name) const { return m_index.contains(name); }
    IPropertyBase* getProperty(const QString& name) const { return m_index.value(name, nullptr); }
    // In the order of addition.
    QVector<IPropertyBase*> getPropertyVector() const { return m_list; }
    // Replaces the order list only; the caller keeps it equal to the index.
    void _setPropertyVector(QVector<IPropertyBase*>& properties) { m_list = properties; }
    bool isEmpty() const { return m_list.isEmpty(); }

    // Every property in name order, readable or not.
    PropertyValueMap getValueMap() const;
    // Through setValue (veto and signal). An entry whose type differs from the
    // property's is reported and skipped; the others are still applied.
    void setValueMap(const PropertyValueMap& values);
    // Stores raw values: no comparison, veto or signal. Entries that match no
    // property, or whose type differs, are skipped silently.
    void initValueMap(const PropertyValueMap& values);
    // Sets a QString property through setValue; nothing for other names or types.
    void setValue(const QString& name, const char* text);

    void addListener(IPropertySetListener* listener);
    void removeListener(IPropertySetListener* listener);
    const QVector<IPropertySetListener*>& getListeners() const { return m_listeners; }

    EPropertySetType getType() const { return m_type; }
    CBaseObject* getOwner() const { return m_owner; }
    const SPropertySetOwnerData& getOwnerData() const { return m_ownerData; }
    void setOwnerData(const SPropertySetOwnerData& data) { m_ownerData = data; }

    // Counted, never acted upon.
    void _addRef() { ++m_refCount; }
    void _release() { --m_refCount; }

protected:
    CPropertySet(CBaseObject* owner, EPropertySetType type);

    // The receiver of every tracking connection.
    void propertyChangeTracker(const IPropertyBase* sender, CAny value);

    // Takes a property out of the index, the list and the tracking list and
    // deletes it; `tell` notifies the listeners first.
    void dropProperty(const QString& name, bool tell);
    // Deletes every property and tracking connection without telling anyone.
    void deleteAllProperties();
    void connectTracking(IPropertyBase* property);
    void disconnectTracking(IPropertyBase* property);
    // Where mismatches are reported: the owner's engine log, else Qt's warnings.
    void reportWarning(const QString& text) const;

    // Listener notifications; each walks a copy of the list, so a listener may
    // remove itself while it is told.
    void tellAdded(IPropertyBase* property);
    void tellRemoved(IPropertyBase* property);
    void tellRenamed(const QString& oldName, IPropertyBase* property);
    void tellTypeChanged(IPropertyBase* property);
    void tellSetChanged();

    struct STracking {
        IPropertyBase* property;
        CSignalScopedConnection* connection; // owned
    };

    EPropertySetType m_type;
    QMap<QString, IPropertyBase*> m_index;
    QVector<IPropertyBase*> m_list;
    SPropertySetOwnerData m_ownerData;
    QVector<STracking> m_tracking;
    int m_refCount = 1;
    CBaseObject* m_owner;
    QVector<IPropertySetListener*> m_listeners; // not owned

private:
    static void trackerReceiver(void* object, const IPropertyBase* sender, CAny value);
};

// Helpers shared by the sets and the objects.

// A new property of `type` over `definition` with the type's start value (0,
// false, empty text, zero vectors and point, opaque black, identity
// quaternion) and no owner setter; null for the types that have no property
// class a set can make (short, unsigned short, unsigned int, long,
// unsigned long and both matrices).
VESK_EXPORT IPropertyBase* createDefaultProperty(CPropertyDef* definition, EPropertyType type);
// Whether a custom set can make properties of `type`.
VESK_EXPORT bool isCustomPropertyType(EPropertyType type);
// Stores `value` (read as `type`) into the property as a raw value. False when
// the property is not of that type.
VESK_EXPORT bool setPropertyRawValue(IPropertyBase* property, EPropertyType type, const CAny& value);

} // namespace Vesk

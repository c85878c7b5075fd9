/*
 * Owns a set of properties, found by name through m_index and listed in the order of adding in
 * m_list. A property whose definition tracks changes also gets a connection in m_tracking, which
 * carries its signal through trackerReceiver to the listeners. Adding and dropping must keep these
 * three records in step. Whole maps of values are read and written by name, either through
 * setAnyValue or, for starting values, through raw writes.
 */
#include "core/CPropertySet.h"

#include "core/CBaseObject.h"
#include "core/CParentObjectProperty.h"
#include "core/IObjectHost.h"
#include "core/TProperty.h"

#include <QtGlobal>

namespace Vesk {

namespace {

// Returns false when the property is not a TProperty of exactly T. Only the property is checked
// here, so the caller must pass a value that holds a T.
template <typename T>
bool storeRaw(IPropertyBase* property, const CAny& value)
{
    auto* typed = dynamic_cast<TProperty<T>*>(property);
    if (!typed)
        return false;
    typed->setRawValue(any_cast<T>(value));
    return true;
}

} // namespace

// Accepts the same types that createDefaultProperty can build. The two switches must change
// together, or a type accepted here would get a null property there.
bool isCustomPropertyType(EPropertyType type)
{
    switch (type) {
    case PT_INT:
    case PT_REAL:
    case PT_STRING:
    case PT_VECTOR2:
    case PT_VECTOR3:
    case PT_VECTOR4:
    case PT_COLOR:
    case PT_BOOL:
    case PT_QUATERNION:
    case PT_POINTF:
        return true;
    default:
        return false;
    }
}

// The caller owns the new property. Types without a case give null.
IPropertyBase* createDefaultProperty(CPropertyDef* definition, EPropertyType type)
{
    switch (type) {
    case PT_INT: return new TProperty<int>(definition, 0);
    case PT_REAL: return new TProperty<float>(definition, 0.f);
    case PT_STRING: return new TProperty<QString>(definition, QString(""));
    case PT_VECTOR2: return new TProperty<QVector2D>(definition, QVector2D(0, 0));
    case PT_VECTOR3: return new TProperty<QVector3D>(definition, QVector3D(0, 0, 0));
    case PT_VECTOR4: return new TProperty<QVector4D>(definition, QVector4D(0, 0, 0, 0));
    case PT_COLOR: return new TProperty<QColor>(definition, QColor(0, 0, 0, 255));
    case PT_BOOL: return new TProperty<bool>(definition, false);
    // The scalar part comes first, so this is the identity rotation and not a zero quaternion.
    case PT_QUATERNION: return new TProperty<QQuaternion>(definition, QQuaternion(1, 0, 0, 0));
    case PT_POINTF: return new TProperty<QPointF>(definition, QPointF(0, 0));
    default: return nullptr;
    }
}

// The type selects the property class to cast to. Types without a case, such as PT_SHORT and the
// matrices, return false and leave the property unchanged.
bool setPropertyRawValue(IPropertyBase* property, EPropertyType type, const CAny& value)
{
    switch (type) {
    case PT_BOOL: return storeRaw<bool>(property, value);
    case PT_INT: return storeRaw<int>(property, value);
    case PT_UNSIGNED_INT: return storeRaw<unsigned int>(property, value);
    case PT_REAL: return storeRaw<float>(property, value);
    case PT_STRING: return storeRaw<QString>(property, value);
    case PT_POINTF: return storeRaw<QPointF>(property, value);
    case PT_VECTOR2: return storeRaw<QVector2D>(property, value);
    case PT_VECTOR3: return storeRaw<QVector3D>(property, value);
    case PT_VECTOR4: return storeRaw<QVector4D>(property, value);
    case PT_COLOR: return storeRaw<QColor>(property, value);
    case PT_QUATERNION: return storeRaw<QQuaternion>(property, value);
    case PT_UNSIGNED_LONG:
        // The parent link has a class of its own rather than TProperty, so storeRaw cannot serve
        // it.
        if (auto* parent = dynamic_cast<CParentObjectProperty*>(property)) {
            parent->setRawValue(any_cast<unsigned long>(value));
            return true;
        }
        return false;
    default:
        return false;
    }
}

CPropertySet::CPropertySet(CBaseObject* owner)
    : CPropertySet(owner, PST_PLAIN)
{
}

CPropertySet::CPropertySet(CBaseObject* owner, EPropertySetType type)
    : m_type(type)
    , m_owner(owner)
{
}

CPropertySet::~CPropertySet()
{
    deleteAllProperties();
    m_listeners.clear();
}

// Unlike dropProperty, this does not call tellRemoved, so listeners get no removal notice for
// these properties.
void CPropertySet::deleteAllProperties()
{
    // The connections go first: each refers to a record of its property's signal.
    for (const STracking& tracking : qAsConst(m_tracking))
        delete tracking.connection;
    m_tracking.clear();
    // The walk uses a copy while the members are already empty, so a lookup made during a delete
    // cannot find a property that is being destroyed.
    const QMap<QString, IPropertyBase*> index = m_index;
    m_index.clear();
    m_list.clear();
    for (IPropertyBase* property : index)
        delete property;
}

// The set takes ownership of what it adds. A property without a definition is ignored and stays
// with the caller.
void CPropertySet::addProperty(IPropertyBase* property)
{
    if (!property || !property->getDefinition())
        return;
    const QString name = property->getName();
    IPropertyBase* held = m_index.value(name, nullptr);
    // Adding the same object twice must end here, since the replacement below would delete the
    // property being added.
    if (held == property)
        return;
    // A different property of that name is deleted first, so listeners hear of a removal and then
    // of an addition.
    if (held)
        dropProperty(name, true);

    m_index.insert(name, property);
    m_list.append(property);
    if (property->getDefinition()->getTrackChanges())
        connectTracking(property);
    // Comes last, so a listener can already find the property by name and its changes are already
    // tracked.
    tellAdded(property);
}

void CPropertySet::removeProperty(IPropertyBase* property)
{
    // Compares the object as well as the name, so a property of another set cannot remove its
    // namesake here.
    if (property && m_index.value(property->getName(), nullptr) == property)
        removeProperty(property->getName());
}

void CPropertySet::removeProperty(const QString& name)
{
    dropProperty(name, true);
}

void CPropertySet::dropProperty(const QString& name, bool tell)
{
    IPropertyBase* property = m_index.value(name, nullptr);
    if (!property)
        return;
    // Out of the index before anyone is told, so that a listener that removes
    // the same name again finds nothing to delete twice.
    m_index.remove(name);
    m_list.removeOne(property);
    // The property is still alive at this point and can be read, but it is deleted below, so a
    // listener must not keep the pointer.
    if (tell)
        tellRemoved(property);
    disconnectTracking(property);
    delete property;
}

void CPropertySet::connectTracking(IPropertyBase* property)
{
    auto* connection = new CSignalScopedConnection;
    // Registers this set's address with the signal, so the set must stay in place while the
    // connection exists.
    property->connect(CSignalFunction(this, &CPropertySet::trackerReceiver), *connection);
    m_tracking.append(STracking{property, connection});
}

void CPropertySet::disconnectTracking(IPropertyBase* property)
{
    // A property has at most one record, so the search ends at the first match. An untracked
    // property passes through without effect.
    for (int i = 0; i < m_tracking.size(); ++i) {
        if (m_tracking[i].property == property) {
            delete m_tracking[i].connection;
            m_tracking.remove(i);
            return;
        }
    }
}

PropertyValueMap CPropertySet::getValueMap() const
{
    PropertyValueMap values;
    // Each value travels with its type, which setValueMap and initValueMap compare before they
    // write.
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
        values.insert(it.key(), SPropertyValue(it.value()->getType(), it.value()->getAnyValue()));
    return values;
}

void CPropertySet::setValueMap(const PropertyValueMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Looked up anew for each entry, because setting an earlier value can lead a listener to
        // add or remove properties.
        IPropertyBase* property = m_index.value(it.key(), nullptr);
        if (!property)
            continue;
        const EPropertyType type = property->getType();
        // Nothing is converted: an int sent to a Real property is reported and skipped, and the
        // remaining entries are still applied.
        if (it.value().type != type) {
            reportWarning(QStringLiteral("PropertySet::setValueMap: Property ") + it.key()
                          + QStringLiteral(" mismatched type; incoming type: '")
                          + CPropertyDef::getTypeName(it.value().type) + QStringLiteral("', property type: '")
                          + CPropertyDef::getTypeName(type) + QStringLiteral("'"));
            continue;
        }
        property->setAnyValue(it.value().value);
    }
}

// Meant for starting values: it stores through setRawValue, so a parent link changes without its
// setter being called or an announcement made. Unknown names and mismatched types are skipped
// without a warning.
void CPropertySet::initValueMap(const PropertyValueMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        IPropertyBase* property = m_index.value(it.key(), nullptr);
        if (property && property->getType() == it.value().type)
            setPropertyRawValue(property, it.value().type, it.value().value);
    }
}

void CPropertySet::setValue(const QString& name, const char* text)
{
    // The cast also covers an unknown name, as a null pointer casts to null; such a call does
    // nothing.
    if (auto* property = dynamic_cast<TProperty<QString>*>(m_index.value(name, nullptr)))
        property->setValue(QString::fromUtf8(text));
}

void CPropertySet::addListener(IPropertySetListener* listener)
{
    // A listener is held once, so it gets one call for each event and a single removeListener ends
    // them.
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void CPropertySet::removeListener(IPropertySetListener* listener)
{
    m_listeners.removeOne(listener);
}

void CPropertySet::propertyChangeTracker(const IPropertyBase* sender, CAny)
{
    // Walks a copy, so listeners may add or remove listeners during the calls. One removed midway
    // is still called in this round and must stay alive until it ends. The tell methods below work
    // the same way.
    const QVector<IPropertySetListener*> listeners = m_listeners;
    for (IPropertySetListener* listener : listeners)
        listener->onPropertyChanged(this, sender);
}

void CPropertySet::trackerReceiver(void* object, const IPropertyBase* sender, CAny value)
{
    // The object is the address given in connectTracking, so the cast back to CPropertySet holds.
    static_cast<CPropertySet*>(object)->propertyChangeTracker(sender, value);
}

void CPropertySet::tellAdded(IPropertyBase* property)
{
    const QVector<IPropertySetListener*> listeners = m_listeners;
    for (IPropertySetListener* listener : listeners)
        listener->onPropertyAdded(this, property);
}

void CPropertySet::tellRemoved(IPropertyBase* property)
{
    const QVector<IPropertySetListener*> listeners = m_listeners;
    for (IPropertySetListener* listener : listeners)
        listener->onPropertyRemoved(this, property);
}

void CPropertySet::tellRenamed(const QString& oldName, IPropertyBase* property)
{
    const QVector<IPropertySetListener*> listeners = m_listeners;
    for (IPropertySetListener* listener : listeners)
        listener->onPropertyRenamed(this, oldName, property);
}

void CPropertySet::tellTypeChanged(IPropertyBase* property)
{
    const QVector<IPropertySetListener*> listeners = m_listeners;
    for (IPropertySetListener* listener : listeners)
        listener->onPropertyTypeChanged(this, property);
}

void CPropertySet::tellSetChanged()
{
    const QVector<IPropertySetListener*> listeners = m_listeners;
    for (IPropertySetListener* listener : listeners)
        listener->onPropertySetChanged(this);
}

void CPropertySet::reportWarning(const QString& text) const
{
    // m_owner takes precedence over m_ownerData.object. Without an object or a host, the text goes
    // to Qt's own log, passed as an argument so that a percent sign in a property name is not read
    // as a format.
    const CBaseObject* object = m_owner ? m_owner : m_ownerData.object;
    if (const IObjectHost* host = object ? getObjectHost(object->getBase()) : nullptr)
        host->logWarning(text);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace Vesk

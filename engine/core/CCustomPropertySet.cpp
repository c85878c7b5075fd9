/*
 * Holds properties created at run time together with the definitions they point at. Each change
 * must keep three things in step: the inherited list, which gives the order, the inherited name
 * index, and the definition map here. A property is therefore removed or pointed elsewhere before
 * its definition is erased. Option lists are heap vectors owned by one definition each, so they
 * are copied or moved between definitions but not shared. Copying between sets goes through
 * addProperty, which refuses names already held.
 */
#include "core/CCustomPropertySet.h"

#include <QtGlobal>

namespace Vesk {

namespace {

// The caller owns the returned vector and must hand it to exactly one definition; null means the
// definition offers no choices.
QVector<SPropertyOption>* copyOptions(const CPropertyDef& def)
{
    return def.getOptions() ? new QVector<SPropertyOption>(*def.getOptions()) : nullptr;
}

// Must run before a definition is dropped from the map, as the list is freed only here. Clearing
// the pointer makes a second call harmless.
void deleteOptions(CPropertyDef& def)
{
    delete def.getOptions();
    def.setOptions(nullptr);
}

} // namespace

CCustomPropertySet::CCustomPropertySet(CBaseObject* owner)
    : CPropertySet(owner, PST_CUSTOM)
{
}

CCustomPropertySet::~CCustomPropertySet()
{
    // Properties go before the definitions they point at.
    deleteAllProperties();
    for (auto& entry : m_definitions)
        deleteOptions(entry.second);
    m_definitions.clear();
}

CPropertyDef* CCustomPropertySet::getCustomDefinition(const QString& name)
{
    auto it = m_definitions.find(name);
    return it == m_definitions.end() ? nullptr : &it->second;
}

// Erases a leftover definition of that name first, because emplace would keep the old one with its
// old type. No live property may still point at that definition when this is called. The name also
// serves as display name and description.
CPropertyDef* CCustomPropertySet::storeDefinition(const QString& name, EPropertyType type)
{
    eraseDefinition(name);
    auto it = m_definitions.emplace(name, CPropertyDef(name, name, name, type, true, true, true)).first;
    return &it->second;
}

void CCustomPropertySet::eraseDefinition(const QString& name)
{
    auto it = m_definitions.find(name);
    if (it == m_definitions.end())
        return;
    deleteOptions(it->second);
    m_definitions.erase(it);
}

CPropertyDef* CCustomPropertySet::addProperty(const QString& name, EPropertyType type)
{
    if (hasProperty(name))
        return nullptr;
    // A definition of an unsupported type stays stored without a property;
    // nothing reads it.
    CPropertyDef* def = storeDefinition(name, type);
    IPropertyBase* property = createDefaultProperty(def, type);
    if (!property)
        return nullptr;
    CPropertySet::addProperty(property);
    return def;
}

// Adding "speed" twice returns null the second time and leaves the first value as it was.
CPropertyDef* CCustomPropertySet::addProperty(const QString& name, SPropertyValue value)
{
    if (hasProperty(name))
        return nullptr;
    CPropertyDef* def = storeDefinition(name, value.type);
    IPropertyBase* property = createDefaultProperty(def, value.type);
    if (!property)
        return nullptr;
    setPropertyRawValue(property, value.type, value.value);
    CPropertySet::addProperty(property);
    return def;
}

void CCustomPropertySet::removeProperty(const QString& name)
{
    if (!hasProperty(name))
        return;
    CPropertySet::removeProperty(name);
    eraseDefinition(name);
}

// `oldName` is taken by value so that it outlives the old definition, which is erased before the
// listeners are told.
void CCustomPropertySet::changePropertyName(QString oldName, const QString& newName)
{
    IPropertyBase* property = getProperty(oldName);
    if (!property || oldName == newName)
        return;
    if (hasProperty(newName)) {
        // Taking the name would orphan the property that holds it.
        qWarning("Vesk: custom property '%s' not renamed: '%s' is taken",
                 qPrintable(oldName), qPrintable(newName));
        return;
    }

    CPropertyDef* oldDef = getCustomDefinition(oldName);
    const EPropertyType type = property->getType();
    CPropertyDef* newDef = storeDefinition(newName, type);
    if (oldDef) {
        // The option list moves to the new definition. Clearing it in the old one keeps
        // eraseDefinition(oldName) below from deleting the list now in use.
        newDef->setOptions(const_cast<QVector<SPropertyOption>*>(oldDef->getOptions()));
        oldDef->setOptions(nullptr);
        newDef->setFieldNames(oldDef->getFieldName(0), oldDef->getFieldName(1), oldDef->getFieldName(2),
                              oldDef->getFieldName(3));
    }
    // Only the index is re-keyed; the list holds the same pointer, which is why the place is kept.
    // The property gets its new definition before the old one is erased, so it does not point at
    // freed memory.
    m_index.remove(oldName);
    m_index.insert(newName, property);
    property->setDefinition(newDef);
    eraseDefinition(oldName);
    tellRenamed(oldName, property);
}

// The type is checked before anything is deleted, so a refused type leaves the property untouched.
// The old value, option list and field names are not carried over, even when the new type equals
// the old one.
void CCustomPropertySet::changePropertyType(QString name, EPropertyType type)
{
    IPropertyBase* old = getProperty(name);
    if (!old || !isCustomPropertyType(type))
        return;
    // The place is read while the old pointer is still in the list; afterwards the same slot takes
    // the replacement.
    const int place = m_list.indexOf(old);

    disconnectTracking(old);
    m_index.remove(name);
    delete old;
    eraseDefinition(name);

    CPropertyDef* def = storeDefinition(name, type);
    IPropertyBase* property = createDefaultProperty(def, type);
    m_index.insert(name, property);
    if (place >= 0)
        m_list[place] = property;
    else
        m_list.append(property);
    // The replacement is not tracked: its later changes reach no listener.
    tellTypeChanged(property);
}

// Properties that `target` already holds take the value only if the types match: with "size" an
// int here and a float there, the target's stays as it is. Options and field names are copied only
// for newly added properties that have options.
void CCustomPropertySet::cloneSet(CCustomPropertySet& target)
{
    if (&target == this)
        return;
    const QVector<IPropertyBase*> properties = m_list;
    for (IPropertyBase* property : properties) {
        const QString name = property->getName();
        CPropertyDef* added = target.addProperty(name, property->getType());
        IPropertyBase* copy = target.getProperty(name);
        if (copy && copy->getType() == property->getType())
            copy->setAnyValue(property->getAnyValue());
        if (added && property->getDefinition()->getOptions()) {
            const CPropertyDef* def = property->getDefinition();
            added->setOptions(copyOptions(*def));
            added->setFieldNames(def->getFieldName(0), def->getFieldName(1), def->getFieldName(2),
                                 def->getFieldName(3));
        }
    }
}

// Names already held keep their property with either flag, as addProperty returns null for them.
// Listeners are told once at the end, even if nothing was added.
void CCustomPropertySet::copyFrom(CCustomPropertySet& source, bool onlyMissing)
{
    const QVector<IPropertyBase*> properties = source.m_list;
    for (IPropertyBase* property : properties) {
        const QString name = property->getName();
        if (onlyMissing && hasProperty(name))
            continue;
        CPropertyDef* def = addProperty(name, property->getType());
        if (!def)
            continue;
        if (IPropertyBase* copy = getProperty(name))
            copy->setAnyValue(property->getAnyValue());
        *def = *property->getDefinition();
        // The assignment above also copied the source's option pointer. Giving this definition its
        // own copy keeps the two sets from deleting the same vector.
        def->setOptions(copyOptions(*property->getDefinition()));
    }
    tellSetChanged();
}

void CCustomPropertySet::initFromSet(CCustomPropertySet& source)
{
    // Without this exit a set initialised from itself would delete its contents before reading
    // them.
    if (&source == this) {
        tellSetChanged();
        return;
    }
    // Emptied without telling the listeners, who stay attached.
    deleteAllProperties();
    for (auto& entry : m_definitions)
        deleteOptions(entry.second);
    m_definitions.clear();
    copyFrom(source, false);
}

void CCustomPropertySet::addFromSet(CCustomPropertySet& source)
{
    if (&source == this) {
        tellSetChanged();
        return;
    }
    copyFrom(source, true);
}

} // namespace Vesk

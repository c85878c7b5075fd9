/*
 * Keeps the set of selected objects as an object of its own and tells the scene tree shell what to
 * show. Changes go to the selection table first and set each object's selected flag;
 * _createModifyList then derives the top-most objects and updates the shell. Batch operations call
 * it once at the end, so the shell is refreshed once per batch. While the busy flag is set, the
 * calls that set, add or remove members return without effect. Both tables hold plain pointers
 * under object names, and forget drops an object from them.
 */
#include "core/CMultiSel.h"

#include "core/CBaseObjectFactory.h"
#include "core/IObjectRegistry.h"
#include "core/ISceneTree.h"

namespace Vesk {

namespace {

// Sets busy for a scope; every changing operation checks it first.
class BusyScope {
public:
    // The destructor sets the flag to false rather than to its former value, so scopes must not be
    // nested: the inner one would end the busy state early.
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

// storeName runs first, because the object is registered under the name it settled on, which may
// differ from `name`.
CMultiSel::CMultiSel(CBase* base, CBaseObjectFactory* factory, const QString& name)
    : CBaseObject(base, factory)
{
    storeName(name);
    if (m_registry)
        m_registry->registerObjectName(getName(), this);
}

CMultiSel::~CMultiSel()
{
    if (m_registry)
        m_registry->unregisterObjectName(getName(), this);
    m_selection.clear();
    m_modifyList.clear();
}

// A non-empty name that no object holds is used as given. Otherwise the name is "MultiSelection"
// plus the registry's suffix, or "MultiSelection#0" without a registry.
void CMultiSel::storeName(const QString& name)
{
    if (!m_nameProperty)
        return;
    if (!name.isEmpty() && !(m_registry && m_registry->findObject(name, 0))) {
        m_nameProperty->setRawValue(name);
        return;
    }
    const QString prefix = QStringLiteral("MultiSelection");
    const QString suffix =
        m_registry ? m_registry->createUniqueID(prefix, QString(), -1) : QStringLiteral("#0");
    m_nameProperty->setRawValue(prefix + suffix);
}

bool CMultiSel::isSerializable() { return false; }
bool CMultiSel::canBeAddedToTreeItem() { return false; }

void CMultiSel::setSelection(CBaseObject* object)
{
    if (m_busy)
        return;
    _clearSelection();
    if (object)
        add(object);
    else
        _createModifyList(); // an empty selection: the host shows the scene root
}

// The keys must be the objects' names, since remove and contains look members up by getName().
void CMultiSel::setSelection(Selection& objects)
{
    if (m_busy)
        return;
    _clearSelection();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // Nulls and the selection itself cannot be members.
        if (it.value() && it.value() != this)
            m_selection.insert(it.key(), it.value());
    }
    // The flags are set only after the table is complete, so code reacting to setSelected finds
    // the whole new selection.
    for (CBaseObject* object : qAsConst(m_selection))
        object->setSelected(true);
    _createModifyList();
}

void CMultiSel::add(CBaseObject* object)
{
    if (m_busy || !object || object == this || m_selection.contains(object->getName()))
        return;
    m_selection.insert(object->getName(), object);
    object->setSelected(true);
    _createModifyList();
}

void CMultiSel::add(const Selection& objects)
{
    if (m_busy)
        return;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        CBaseObject* object = it.value();
        if (!object || object == this || m_selection.contains(it.key()))
            continue;
        m_selection.insert(it.key(), object);
        object->setSelected(true);
    }
    _createModifyList();
}

void CMultiSel::add(const QVector<QString>& names)
{
    if (m_busy || !m_registry)
        return;
    for (const QString& name : names) {
        CBaseObject* object = m_registry->findObject(name, 0);
        if (!object || object == this || m_selection.contains(object->getName()))
            continue;
        m_selection.insert(object->getName(), object);
        object->setSelected(true);
    }
    _createModifyList();
}

// The stored pointer is compared as well as the name, so another object with the same name does
// not remove the member. An absent name yields null, which also differs from `object`.
void CMultiSel::remove(CBaseObject* object)
{
    if (m_busy || !object || m_selection.value(object->getName()) != object)
        return;
    m_selection.remove(object->getName());
    object->setSelected(false);
    _createModifyList();
}

void CMultiSel::remove(const Selection& objects)
{
    if (m_busy)
        return;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!it.value() || !m_selection.contains(it.key()))
            continue;
        m_selection.remove(it.key());
        it.value()->setSelected(false);
    }
    _createModifyList();
}

void CMultiSel::remove(const QVector<QString>& names)
{
    if (m_busy || !m_registry)
        return;
    for (const QString& name : names) {
        CBaseObject* object = m_registry->findObject(name, 0);
        if (!object || !m_selection.contains(object->getName()))
            continue;
        m_selection.remove(object->getName());
        object->setSelected(false);
    }
    _createModifyList();
}

bool CMultiSel::contains(CBaseObject* object) const
{
    return object && m_selection.contains(object->getName());
}

bool CMultiSel::containsOrEqual(CBaseObject* object) const
{
    return object == this || contains(object);
}

CBaseObject* CMultiSel::getFirstObject()
{
    return m_selection.isEmpty() ? nullptr : m_selection.begin().value();
}

// Lets callers treat one selected object as itself; an empty selection and one of several objects
// both give this object.
CBaseObject* CMultiSel::getAsSingle()
{
    return m_selection.size() == 1 ? m_selection.begin().value() : this;
}

void CMultiSel::deleteObjects()
{
    {
        // Keeps code that runs during the deletions from setting, adding or removing members.
        // forget does not test the flag and may still change the tables, which is fine because the
        // loop below walks a separate list of names.
        BusyScope busy(m_busy);
        // The top-most objects go first, so a selected child goes with its
        // selected parent rather than on its own. Each name is looked up
        // again: an earlier deletion may already have destroyed the object.
        QList<QString> names = m_modifyList.keys();
        // With parent P, its child C and an unrelated X selected, the modify list holds P and X,
        // so the order is P, X, C. If C went with P, its lookup returns null and it is skipped.
        for (auto it = m_selection.cbegin(); it != m_selection.cend(); ++it) {
            if (!m_modifyList.contains(it.key()))
                names.append(it.key());
        }
        for (const QString& name : names) {
            CBaseObject* object = m_registry ? m_registry->findObject(name, 0) : nullptr;
            if (object && object != this && object->supports(CBaseObjectFactory::CapabilityDeletable))
                m_registry->destroyObject(object, true, false);
        }
        m_selection.clear();
        m_modifyList.clear();
    }
}

// Compares the pointer and does not dereference it, so an object's name need not match its key,
// nor must the object still be usable. It neither changes the selected flag nor refreshes the
// shell.
void CMultiSel::forget(CBaseObject* object)
{
    if (!object)
        return;
    for (Selection* table : {&m_selection, &m_modifyList}) {
        for (auto it = table->begin(); it != table->end();) {
            if (it.value() == object)
                it = table->erase(it);
            else
                ++it;
        }
    }
}

void CMultiSel::_clearSelection()
{
    if (m_busy)
        return;
    // Busy while the flags are reset, so code reacting to setSelected cannot change the table
    // being walked. The shell is not told here; callers follow up with _createModifyList.
    BusyScope busy(m_busy);
    for (CBaseObject* object : qAsConst(m_selection))
        object->setSelected(false);
    m_selection.clear();
    m_modifyList.clear();
}

// Leaves in the modify list the members whose direct parent is not selected. For a chain A, B, C
// with all three selected, only A remains; with just A and C selected, both remain.
void CMultiSel::_createModifyList()
{
    m_modifyList.clear();
    for (CBaseObject* object : qAsConst(m_selection)) {
        if (object && !m_modifyList.contains(object->getName()))
            m_modifyList.insert(object->getName(), object);
    }
    // Only direct parents count: an object whose grandparent alone is
    // selected stays.
    QVector<QString> covered;
    for (auto it = m_modifyList.cbegin(); it != m_modifyList.cend(); ++it) {
        CBaseObject* parent = it.value()->getParent();
        if (parent && m_modifyList.value(parent->getName()) == parent)
            covered.append(it.key());
    }
    // Removal waits until all parents have been checked. If B were taken out during the loop
    // above, C would no longer find its parent and would wrongly stay.
    for (const QString& name : qAsConst(covered))
        m_modifyList.remove(name);

    ISceneTree* shell = m_registry ? m_registry->getSceneTree() : m_sceneTree;
    if (!shell)
        return;
    CBaseObject* shown = nullptr;
    CBaseObject* treeItem = nullptr;
    // With nothing selected the tree moves to the root object while both views get null. One
    // member is shown itself, and several are shown through this object.
    if (m_selection.isEmpty()) {
        treeItem = m_registry ? m_registry->getRootObject() : nullptr;
    } else {
        shown = m_selection.size() == 1 ? m_selection.begin().value() : this;
        treeItem = shown;
    }
    shell->selectTreeItem(treeItem);
    shell->presentPropertiesView(shown);
    shell->presentContextObjectView(shown);
}

} // namespace Vesk

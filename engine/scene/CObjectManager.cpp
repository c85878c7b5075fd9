/*
 * Keeps the tables of factories and objects in step while objects are made, cloned and destroyed.
 * Creation and cloning take the same path: a factory makes the object, it gets a free id and a
 * free name, enters the name tables, joins its parent and the host's tree, is loaded if asked, and
 * is then announced to the factories. On destruction the object leaves through removeObjectID,
 * which also clears the other pointers the manager holds to it. Factories have to exist before the
 * root object and outlive all objects, which fixes the order of construction and teardown.
 */
#include "scene/CObjectManager.h"

#include "core/CBaseObject.h"
#include "core/CBaseObjectFactory.h"
#include "core/CMultiSel.h"
#include "scene/CBase.h"
#include "scene/CBuiltinFactories.h"
#include "scene/CLog.h"
#include "scene/CShellSystem.h"
#include "scene/CViewport.h"
#include "scene/IPlugin.h"

#include <QRandomGenerator>

// The registry: factories, ids, names and types; object creation, cloning and
// destruction. The update lists, the selection, the host's tree and drag and
// drop are in CObjectManagerHooks.cpp; the scene's life (new, load, save,
// terminate) is in CObjectManagerScene.cpp.

namespace Vesk {

namespace {

// The random part of a drawn id takes 32768 values.
constexpr unsigned int IdDrawRange = 32768;
// Random draws tried before the remaining free ids are searched in order.
constexpr int IdRandomDraws = 1024;

// Each thread draws from its own sequence, started from the same seed, so a
// worker's ids do not depend on what other threads drew.
QRandomGenerator& idGenerator()
{
    thread_local QRandomGenerator generator(1u);
    return generator;
}

// r = 0 gives 1, and r = 5 gives 5000000001 - 4294967296 = 705032705. No two values of r in the
// range share an id. Since 1000000000 is even, each result is odd, so it is never 0 and never
// meets the even RootObjectId or DefaultViewportId.
unsigned int idCandidate(unsigned int r)
{
    // (1 + r * 1e9) mod 2^32; exact in 64-bit integers for r < 32768.
    return static_cast<unsigned int>((1ull + static_cast<unsigned long long>(r) * 1000000000ull) & 0xFFFFFFFFull);
}

// Null when the object has no "name" property or holds it with another value type; callers have to
// test for that.
TProperty<QString>* nameProperty(CBaseObject* object)
{
    return dynamic_cast<TProperty<QString>*>(object->getProperty(QStringLiteral("name")));
}

} // namespace

void CRootPropertySetListener::markModified()
{
    // Without an engine root or a registered manager the event is dropped.
    if (CBase* base = getBase()) {
        if (CObjectManager* manager = base->getObjectManager())
            manager->setSceneModified(true);
    }
}

// Construction and destruction.

CObjectManager::CObjectManager(CBase* base)
    : CVeskElement(base)
    , m_properties(nullptr)
    , m_globalListener(base)
{
    // Registered before any factory or object exists, so that those made
    // below reach the manager through the engine root.
    if (base) {
        base->setObjectManager(this);
        // The host may be null, so the calls on it below are guarded by a test.
        m_shell = base->getShellSystem();
    }

    // The values are ints, the type of every object's "layer" property, so
    // that option texts and values match it.
    for (int i = 0; i < SProjectOptions::LayerCount; ++i)
        m_layerOptions.append(SPropertyOption(QStringLiteral("Layer %1").arg(i), CAny(i)));

    clearObjects();
    // Virtual, but called from a constructor, so this class's version runs and an override in a
    // derived class is not reached.
    registerAllFactories();

    if (CBuiltinFactories::AlgColorMapMaker make = CBuiltinFactories::algColorMapMaker())
        m_algColorMap = make();

    // The root does not go through createObject: it has no parent, takes a fixed id and is
    // recorded by id directly. Without a "Base" factory in the build, m_root stays null.
    if (CBaseObjectFactory* factory = getObjectFactory(QStringLiteral("Base"))) {
        PropertyValueMap values;
        values.insert(QStringLiteral("object_id"), SPropertyValue(PT_UNSIGNED_INT, CAny(RootObjectId)));
        m_root = factory->createObject(nullptr, values);
        if (m_root)
            m_objectsById.insert(RootObjectId, m_root);
    }

    // Made after the built-in factories, so that only factories made later
    // (those of plug-ins) hear of load-state changes.
    auto loadDef = m_definitions.emplace(QStringLiteral("loadstate"),
                                         CPropertyDef(QStringLiteral("loadstate"), QString(), QString(), PT_INT,
                                                      false, false, false)).first;
    m_loadState = new TProperty<int>(&loadDef->second, LS_NONE);
    m_properties.addProperty(m_loadState);

    auto updateDef = m_definitions.emplace(QStringLiteral("update"),
                                           CPropertyDef(QStringLiteral("update"), QString(), QString(), PT_REAL,
                                                        false, false, false)).first;
    m_updateTime = new TProperty<float>(&updateDef->second, -1.0f);
    m_properties.addProperty(m_updateTime);
}

CObjectManager::~CObjectManager()
{
    terminateScene();
    // Has to run while the factories are alive: it hands the root back to its factory and resets
    // the instance count of each one.
    clearObjects();
    releaseAlgColorMap();
    // Objects are gone, so no object points at a factory's definitions now.
    for (CBaseObjectFactory* factory : qAsConst(m_factories))
        delete factory;
    m_factories.clear();
    // Another manager may have taken the place since; its registration is left alone.
    if (getBase() && getBase()->getObjectManager() == this)
        getBase()->setObjectManager(nullptr);
}

void CObjectManager::clearObjects()
{
    m_viewport = nullptr;
    if (m_selection) {
        // The member is cleared before the object is destroyed, so that forgetObject, if reached
        // on the way, does not call into a dying selection. The root below is handled the same
        // way.
        CMultiSel* selection = m_selection;
        m_selection = nullptr;
        selection->destroy(true);
    }
    m_dragWidget = nullptr;
    if (m_root) {
        CBaseObject* root = m_root;
        m_root = nullptr;
        if (CBaseObjectFactory* factory = root->getFactoryDynamic())
            factory->destroyObject(root);
    }
    m_sceneModified = false;

    // Cleared only after the root is gone, because dying objects still look themselves up in these
    // tables. This also drops ids that were reserved without an object.
    m_objectsByName.clear();
    m_objectsById.clear();
    m_updateList.clear();
    m_postSceneList.clear();
    for (CBaseObjectFactory* factory : qAsConst(m_factories))
        factory->setInstanceCount(0);
    for (int i = 0; i < TypeTableCount; ++i) {
        m_objectsByType[i].clear();
        m_objectsByTypeId[i].clear();
    }
}

QVariant CObjectManager::onCommand(const QString&, int, const SCommandParam* const, bool*, QVariant)
{
    // Answers true to every command without looking at it and leaves the dispatch flag as it was.
    return QVariant(true);
}

// Factories.

void CObjectManager::registerAllFactories()
{
    // Slots are walked in order and type ids are handed out at registration, so the slot order
    // decides the built-in type ids. A skipped slot uses up no id: if slot 1 is absent, the
    // factory of slot 2 gets the id after that of slot 0.
    for (int slot = 0; slot < BFS_COUNT; ++slot) {
        CBuiltinFactories::Maker make = CBuiltinFactories::maker(slot);
        if (!make)
            continue; // the type is not part of this build
        CBaseObjectFactory* factory = make(getBase());
        if (!factory)
            continue;
        // The manager owns a factory only once it is registered, so a refused one is deleted here.
        if (!registerObjectFactory(factory))
            delete factory;
    }
}

void CObjectManager::initObjectFactories()
{
    // The hash has no defined order, so one factory's init cannot count on another's having run.
    for (CBaseObjectFactory* factory : qAsConst(m_factories))
        factory->init();
}

bool CObjectManager::registerObjectFactory(CBaseObjectFactory* factory)
{
    // The first factory of a name stays; a later one is refused and gets no type id.
    if (!factory || m_factories.contains(factory->getTypeName()))
        return false;
    m_factories.insert(factory->getTypeName(), factory);
    // The counter only goes up, so the id of an unregistered factory is not given out again.
    // Objects whose type id is 128 or more are not listed by type id.
    factory->setTypeID(m_nextTypeId++);
    return true;
}

bool CObjectManager::unRegisterObjectFactory(CBaseObjectFactory* factory)
{
    // Only the factory that holds the name: a refused duplicate must not
    // take the registered one out of the table.
    if (!factory || m_factories.value(factory->getTypeName()) != factory)
        return false;
    // The factory is taken out of the table but not deleted. From here on the destructor no longer
    // reaches it, so the caller has to dispose of it.
    m_factories.remove(factory->getTypeName());
    return true;
}

bool CObjectManager::registerObjectFactory(IPlugin* plugin, CBaseObjectFactory* factory)
{
    // Only a plug-in installed in this engine instance may change the table; the plain overload
    // then applies the rules on names.
    if (!plugin || !getBase() || !getBase()->getInstalledPlugins().contains(plugin))
        return false;
    return registerObjectFactory(factory);
}

bool CObjectManager::unRegisterObjectFactory(IPlugin* plugin, CBaseObjectFactory* factory)
{
    if (!plugin || !getBase() || !getBase()->getInstalledPlugins().contains(plugin))
        return false;
    return unRegisterObjectFactory(factory);
}

void CObjectManager::setShellSystem(CShellSystem* shellSystem) { m_shell = shellSystem; }
CShellSystem* CObjectManager::getShellSystem() const { return m_shell; }
ISceneTree* CObjectManager::getSceneTree() const { return getShellSystem(); }

CBaseObjectFactory* CObjectManager::getObjectFactory(const QString& typeName)
{
    return m_factories.value(typeName, nullptr);
}

unsigned int CObjectManager::getTypeID(const QString& typeName)
{
    CBaseObjectFactory* factory = getObjectFactory(typeName);
    return factory ? factory->getTypeID() : 0;
}

bool CObjectManager::canInstantiateObject(const QString& typeName)
{
    CBaseObjectFactory* factory = getObjectFactory(typeName);
    return factory && factory->canInstantiate();
}

// Ids.

unsigned int CObjectManager::getUniqueObjectID(CBaseObject* object)
{
    unsigned int id = 0;
    for (int draw = 0; draw < IdRandomDraws && id == 0; ++draw) {
        // Ids that findObject reserved without an object count as taken too, so a draw passes over
        // them.
        const unsigned int candidate = idCandidate(idGenerator().bounded(IdDrawRange));
        if (!m_objectsById.contains(candidate))
            id = candidate;
    }
    // Many collisions in a row mean the table is nearly full: search the
    // remaining values in order, so that the draw ends either way.
    for (unsigned int r = 0; r < IdDrawRange && id == 0; ++r) {
        if (!m_objectsById.contains(idCandidate(r)))
            id = idCandidate(r);
    }
    if (id == 0) {
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            log->logMessage(QStringLiteral("No free object id left for %1").arg(object ? object->getName() : QString()),
                            LML_ERROR, 0);
        return 0;
    }
    // Only the table is filled here; the caller has to store the id in the object, as createObject
    // and cloneObject do.
    m_objectsById.insert(id, object);
    return id;
}

void CObjectManager::addObjectID(unsigned int id, CBaseObject* object)
{
    // 0 stands for "no id" and is never recorded.
    while (id == 0 || m_objectsById.contains(id)) {
        if (id != 0) {
            if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
                log->logMessage(QStringLiteral("Warnning! object id collided in addObjectID(): %1").arg(id),
                                LML_ROUTINE, 0);
        }
        // If 7 is taken and 8 is free, one warning is logged and the object gets 8. After
        // 4294967295 the unsigned value wraps to 0, which is skipped without a warning, and the
        // search goes on at 1.
        ++id;
    }
    if (object && object->getObjectID() != id)
        object->setObjectID(id);
    m_objectsById.insert(id, object);
}

void CObjectManager::removeObjectID(unsigned int id)
{
    if (id == 0)
        return;
    const auto it = m_objectsById.find(id);
    if (it == m_objectsById.end())
        return;
    // The pointer is read before the erase, which invalidates the iterator. It is null for an id
    // that was only reserved; then freeing the id is all there is to do.
    CBaseObject* object = it.value();
    m_objectsById.erase(it);
    if (object)
        forgetObject(object);
}

CBaseObject* CObjectManager::findObject(unsigned int id)
{
    // An id asked for counts as taken from then on, even without an object.
    auto it = m_objectsById.find(id);
    if (it == m_objectsById.end())
        it = m_objectsById.insert(id, nullptr);
    return it.value();
}

void CObjectManager::forgetObject(CBaseObject* object)
{
    // Searched by pointer and not by key, so the entry is found even if the object's name has
    // changed since it was added.
    for (auto it = m_updateList.begin(); it != m_updateList.end();) {
        if (it.value() == object)
            it = m_updateList.erase(it);
        else
            ++it;
    }
    m_postSceneList.removeAll(object);
    // Either the selection object itself is dying, or the dying object may be one of its members.
    if (object == m_selection)
        m_selection = nullptr;
    else if (m_selection)
        m_selection->forget(object);
    if (object == m_viewport)
        m_viewport = nullptr;
}

// Names.

void CObjectManager::registerObjectName(QString name, CBaseObject* object)
{
    if (!object)
        return;
    // Inserting replaces whatever stood under the name, which is why creation calls
    // ensureUniqueName first. Objects whose object type is 128 or more are found by plain name but
    // not by object type.
    m_objectsByName.insert(name, object);
    if (object->getObjectType() < static_cast<unsigned int>(TypeTableCount))
        m_objectsByType[object->getObjectType()].insert(name, object);
    if (object->getTypeID() < static_cast<unsigned int>(TypeTableCount))
        m_objectsByTypeId[object->getTypeID()].insert(name, object);
    // Called once all the tables hold the new name, so a factory that reads them from here sees
    // the finished state.
    for (CBaseObjectFactory* factory : qAsConst(m_factories))
        factory->onUpdateObjectNames();
}

void CObjectManager::unregisterObjectName(QString name, CBaseObject* object)
{
    // Only the object's own entries: a caller holding a stale name must not
    // take another object's registration away.
    auto drop = [&](ObjectTable& table) {
        const auto it = table.find(name);
        if (it != table.end() && (!object || it.value() == object))
            table.erase(it);
    };
    // With no object given, whoever holds the name is dropped from the main table; the type tables
    // stay as they are, since no type is known.
    drop(m_objectsByName);
    if (!object)
        return;
    if (object->getObjectType() < static_cast<unsigned int>(TypeTableCount))
        drop(m_objectsByType[object->getObjectType()]);
    if (object->getTypeID() < static_cast<unsigned int>(TypeTableCount))
        drop(m_objectsByTypeId[object->getTypeID()]);
}

QString CObjectManager::createUniqueID(QString base, QString alternative, int start)
{
    // If "Lamp#0" and "Lamp#1" exist, base "Lamp" gives "#2". With an alternative, a number counts
    // as free only when both names are unused. Nothing is reserved: the same call gives the same
    // suffix until an object is registered under the name.
    int n = start < 0 ? 0 : start;
    auto suffix = [&n] { return QStringLiteral("#%1").arg(n); };
    if (!alternative.isEmpty()) {
        while (findObject(base + suffix(), 0) || findObject(alternative + suffix(), 0))
            ++n;
    } else {
        while (findObject(base + suffix(), 0))
            ++n;
    }
    return suffix();
}

void CObjectManager::ensureUniqueName(CBaseObject* object)
{
    const QString name = object->getName();
    if (!name.isEmpty()) {
        // An object that already holds its own name keeps it.
        CBaseObject* holder = findObject(name, 0);
        if (!holder || holder == object)
            return;
    }
    TProperty<QString>* property = nameProperty(object);
    if (!property)
        return;
    // The whole name serves as the base: a second "Lamp" becomes "Lamp#0", and a second "Lamp#0"
    // becomes "Lamp#0#0".
    const QString base = name.isEmpty() ? object->getTypeName() : name;
    const QString unique = base + createUniqueID(base, QString(), 0);
    if (!name.isEmpty()) {
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            log->logMessage(QStringLiteral("The name %1 is taken; the new object is named %2").arg(name, unique),
                            LML_WARNING, 0);
    }
    property->setRawValue(unique);
}

// Lookups.

CBaseObject* CObjectManager::findObject(QString name, unsigned int objectType)
{
    if (objectType == 0)
        return m_objectsByName.value(name, nullptr);
    if (objectType < static_cast<unsigned int>(TypeTableCount))
        return m_objectsByType[objectType].value(name, nullptr);
    return nullptr;
}

const CObjectManager::ObjectTable& CObjectManager::getObjectsByType(unsigned int objectType)
{
    // An index out of range falls back to table 0, because a reference has to be returned;
    // getObjectList gives an empty list for the same input.
    return m_objectsByType[objectType < static_cast<unsigned int>(TypeTableCount) ? objectType : 0];
}

const CObjectManager::ObjectTable& CObjectManager::getAllObjects() { return m_objectsByName; }

const CObjectManager::ObjectTable& CObjectManager::getObjectsByTypeName(const QString& typeName)
{
    const unsigned int typeId = getTypeID(typeName);
    return m_objectsByTypeId[typeId < static_cast<unsigned int>(TypeTableCount) ? typeId : 0];
}

void CObjectManager::getObjectList(const QString& typeName, QVector<CBaseObject*>& list)
{
    list.clear();
    const ObjectTable& table = getObjectsByTypeName(typeName);
    for (CBaseObject* object : table)
        list.append(object);
}

void CObjectManager::getObjectList(unsigned int objectType, QVector<CBaseObject*>& list)
{
    list.clear();
    // The selection object is never listed.
    if (objectType == 1 || objectType >= static_cast<unsigned int>(TypeTableCount))
        return;
    // The caller gets its own copy of the pointers, so creating objects while walking the list
    // does not disturb the walk.
    for (CBaseObject* object : qAsConst(m_objectsByType[objectType]))
        list.append(object);
}

// Objects.

CBaseObject* CObjectManager::createObject(CBaseObject* parent, QString typeName, PropertyValueMap& values,
                                          bool addToTree, bool loadAndSelect)
{
    if (!parent) {
        // A parent given by the caller wins over "parentnode". The value is used only if it is a
        // string naming a registered object; otherwise the root becomes the parent.
        const auto it = values.constFind(QStringLiteral("parentnode"));
        if (it != values.constEnd()) {
            if (const QString* parentName = any_cast<QString>(&it->value))
                parent = findObject(*parentName, 0);
        }
        if (!parent)
            parent = m_root;
    }

    CBaseObjectFactory* factory = getObjectFactory(typeName);
    if (!factory)
        return nullptr;
    // The factory receives the address of the parent pointer and can change it; the steps below
    // use the parent as the factory left it.
    CBaseObject* object = factory->createObject(&parent, values);
    if (!object)
        return nullptr;

    // An id already set, for example from "object_id" in the values, is kept if free and otherwise
    // moved on to the next free one by addObjectID. Only an object without an id gets a drawn one.
    if (object->getObjectID() == 0) {
        const unsigned int id = getUniqueObjectID(object);
        if (id == 0) {
            // Nothing refers to the object yet but what its factory set up.
            forgetObject(object);
            object->destroy(false);
            return nullptr;
        }
        object->setObjectID(id);
    } else {
        addObjectID(object->getObjectID(), object);
    }

    // The name has to be settled before the object is registered and joins its parent, because
    // later steps find it by that name.
    ensureUniqueName(object);
    registerObjectName(object->getName(), object);
    if (parent)
        parent->addChild(object);

    if (addToTree && m_shell && object->canBeAddedToTreeItem())
        m_shell->insertTreeItem(parent, object, factory->getTypeID(), object->getTextColourInt());
    // A new child of a locked parent starts out locked.
    if (parent && parent->getLocked())
        object->setLocked(true);
    if (loadAndSelect)
        object->load(true);

    // Attached after loading, so property changes made by load do not pass through this listener;
    // the scene is marked modified directly below.
    object->getCustomProperties()->addListener(&m_globalListener);
    object->getProperties()->addListener(&m_globalListener);

    if (loadAndSelect) {
        if (CMultiSel* selection = getSelection())
            selection->setSelection(object);
    }

    // Factories hear of the object last, when it has its id, name and parent and, if asked for, is
    // loaded and selected.
    for (CBaseObjectFactory* each : qAsConst(m_factories))
        each->onObjectCreated(object);
    m_sceneModified = true;
    return object;
}

CBaseObject* CObjectManager::cloneObject(CBaseObject* source, bool addToTree, bool loadAndSelect)
{
    if (!source)
        return nullptr;
    CBaseObject* parent = source->getParent();
    CBaseObjectFactory* factory = source->getFactoryDynamic();
    // An object without a parent, such as the root, cannot be cloned.
    if (!parent || !factory)
        return nullptr;
    CBaseObject* clone = factory->cloneObject(&parent, source);
    if (!clone)
        return nullptr;

    // A clone is always given a newly drawn id, so source and clone never share one. If none is
    // left, the half-made clone is destroyed and the call returns null.
    const unsigned int id = getUniqueObjectID(clone);
    if (id == 0) {
        forgetObject(clone);
        clone->destroy(false);
        return nullptr;
    }
    clone->setObjectID(id);

    ensureUniqueName(clone);
    registerObjectName(clone->getName(), clone);
    if (parent)
        parent->addChild(clone);

    CCustomPropertySet custom(nullptr);
    // The custom properties travel through a temporary set and are in place before load runs on
    // the clone.
    source->getCustomProperties()->cloneSet(custom);
    clone->getCustomProperties()->initFromSet(custom);

    if (addToTree && m_shell && clone->canBeAddedToTreeItem())
        m_shell->insertTreeItem(parent, clone, clone->getTypeID(), source->getTextColourInt());
    if (loadAndSelect) {
        clone->load(true);
        // Children are loaded after the clone itself.
        clone->loadAllChildren(false);
    }

    clone->getCustomProperties()->addListener(&m_globalListener);
    clone->getProperties()->addListener(&m_globalListener);

    if (loadAndSelect) {
        if (CMultiSel* selection = getSelection())
            selection->setSelection(clone);
    }

    for (CBaseObjectFactory* each : qAsConst(m_factories))
        each->onObjectCreated(clone);
    m_sceneModified = true;
    return clone;
}

CBaseObject* CObjectManager::instanceCloneObject(CBaseObject* source, bool addToTree, bool loadAndSelect)
{
    // An instance is a full clone here; the two calls give the same result.
    return cloneObject(source, addToTree, loadAndSelect);
}

void CObjectManager::destroyObject(CBaseObject* object, bool removeTreeItem, bool)
{
    if (!object)
        return;
    if (object == m_root) {
        // The scene always has a root; it goes only with the whole scene.
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            log->logMessage(QStringLiteral("The scene root cannot be destroyed on its own"), LML_WARNING, 0);
        return;
    }

    // The current viewport goes only if another object of type 12 can take over; otherwise the
    // host shows a notice and nothing is destroyed. The cast below relies on objects registered
    // under type 12 being CViewport.
    if (object->getObjectType() == 12 && object == m_viewport) {
        CViewport* next = nullptr;
        const ObjectTable& viewports = getObjectsByType(12);
        for (CBaseObject* other : viewports) {
            if (other != object) {
                next = static_cast<CViewport*>(other);
                break;
            }
        }
        if (!next) {
            if (m_shell)
                m_shell->displayMessageDialog(QStringLiteral("不能删除主视图！！"), DT_NOTICE);
            return;
        }
        // Switched before the destruction: forgetObject sets m_viewport to null only if it still
        // points at the dying object.
        m_viewport = next;
    }

    // Deselected while it is still whole, before it is unloaded.
    if (m_selection && m_selection->contains(object))
        object->setSelected(false);
    if (removeTreeItem && m_shell)
        m_shell->deleteTreeItem(object);
    object->unload();
    if (m_shell) {
        // The host's selection moves to the root and both views are emptied while the object still
        // exists, so that they are not left showing a destroyed object.
        m_shell->selectTreeItem(m_root);
        m_shell->presentPropertiesView(nullptr);
        m_shell->presentContextObjectView(nullptr);
    }
    // Detaches and hands the object (and its subtree) to its factory; every
    // destroyed object leaves the lists through removeObjectID.
    object->destroy(true);
    // Set directly, without relying on a property event from the dying object.
    m_sceneModified = true;
}

// Counters, the adjustment context and the load state.

int CObjectManager::getObjectCount() const { return m_objectCountCell ? *m_objectCountCell : 0; }

void CObjectManager::setObjectCount(int count)
{
    if (m_objectCountCell)
        *m_objectCountCell = count;
}

void CObjectManager::releaseAlgColorMap()
{
    // The pointer is null after a release, so the destructor and prepareAlgColorMap can both call
    // this without releasing twice.
    if (!m_algColorMap)
        return;
    if (CBuiltinFactories::AlgColorMapReleaser release = CBuiltinFactories::algColorMapReleaser())
        release(m_algColorMap);
    m_algColorMap = nullptr;
}

void CObjectManager::prepareAlgColorMap()
{
    // The old context goes before the new one is made; if the build has no maker, the manager is
    // left without one.
    releaseAlgColorMap();
    if (CBuiltinFactories::AlgColorMapMaker make = CBuiltinFactories::algColorMapMaker())
        m_algColorMap = make();
}

// The property is made at the end of the constructor, so anything that asks earlier, such as a
// factory being created, gets LS_NONE.
int CObjectManager::getLoadState() const { return m_loadState ? m_loadState->getValue() : LS_NONE; }

void CObjectManager::setLoadState(int state)
{
    // A state set before the property exists is ignored.
    if (m_loadState)
        m_loadState->setValue(state);
}

} // namespace Vesk

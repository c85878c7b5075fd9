/*
 * Builds the base properties of a scene object and carries out what follows when one changes. A
 * public setter such as setName only calls setValue on its property; the property stores the value
 * and calls the bound owner setter, which updates the registry, the scene tree and the parent's
 * child table, or returns false to refuse. The previous value kept by the property is how an owner
 * setter learns what it is replacing. Work runs through children, script and linked object under
 * one running flag, then failures are gathered. The property pointers and scene services may be
 * null, so accessors test them first.
 */
#include "core/CBaseObject.h"

#include "core/CBaseObjectFactory.h"
#include "core/IObjectHost.h"
#include "core/IObjectRegistry.h"
#include "core/ISceneTree.h"

#include <QtGlobal>

namespace Vesk {

namespace {

// The text that work() reads as "no linked object". It compares the property with exactly this
// string, so an object registered under this name is not reached from there.
const QString NoPostWorkObject = QStringLiteral("NONE");

// Keeps a walk alive when an object in the chain goes away: the flag is
// cleared on every exit path.
class WorkGuard {
public:
    // Sets the flag without looking at it, so the caller must test it first. A second guard on a
    // flag already set would clear it on leaving, while the outer run is still going on.
    explicit WorkGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~WorkGuard() { m_flag = false; }

private:
    // Held by reference, so the object that owns the flag must outlive the guard.
    bool& m_flag;
};

} // namespace

// The factory is stored in the initialiser list because createProperty in the body asks it for
// definitions. With no factory, or with a definition missing, the property is not made and its
// member pointer stays null.
CBaseObject::CBaseObject(CBase* base, CBaseObjectFactory* factory)
    : CVeskElement(base)
    , m_factory(factory)
    , m_customProperties(nullptr)
    , m_properties(this)
{
    // Without a host the manager and registry stay null, and without a registry the shell and
    // scene tree do too. The object still works then, but nothing outside it is told of its
    // changes.
    if (IObjectHost* host = getObjectHost(base)) {
        m_objectManager = host->getObjectManager();
        m_registry = host->getObjectRegistry();
    }
    if (m_registry) {
        m_shellSystem = m_registry->getShellSystem();
        m_sceneTree = m_registry->getSceneTree();
    }

    SPropertySetOwnerData owner;
    owner.kind = 1;
    owner.object = this;
    m_customProperties.setOwnerData(owner);
    m_properties.setOwnerData(owner);

    // The order of the property list: parent, object_id, name, layer,
    // typename, destroyed, pipelinepos, loaded, selected, highlighted,
    // locked, modified, enable_work, pre_script, post_script,
    // post_work_object, last_error_code, last_error_msg.
    if (CPropertyDef* def = factory ? factory->findPropertyDefinition(QStringLiteral("parent")) : nullptr) {
        // Made by hand because createProperty can only build a plain TProperty. The parent travels
        // through the property as an unsigned long holding its address, which _setParent casts
        // back, so that type must be wide enough for a pointer.
        const auto setter = bindPropertySetter<CBaseObject, unsigned long, &CBaseObject::_setParent>(this);
        m_parentProperty = new CParentObjectProperty(def, &setter);
        m_properties.addProperty(m_parentProperty);
    }
    m_objectIdProperty = createProperty<unsigned int>("object_id", 0u);
    {
        const auto setter = bindPropertySetter<CBaseObject, QString, &CBaseObject::_setName>(this);
        m_nameProperty = createProperty<QString>("name", QString(""), &setter);
    }
    {
        const auto setter = bindPropertySetter<CBaseObject, int, &CBaseObject::_setLayer>(this);
        m_layerProperty = createProperty<int>("layer", 0, &setter);
    }
    createProperty<QString>("typename", factory ? factory->getTypeName() : QString());
    // No member keeps this pointer; the destructor finds the property by its name, so the two
    // strings must stay the same.
    createProperty<bool>("destroyed", false);
    m_pipelinePosProperty = createProperty<QPointF>("pipelinepos", QPointF(0, 0));
    {
        const auto setter = bindPropertySetter<CBaseObject, bool, &CBaseObject::_setLoaded>(this);
        m_loadedProperty = createProperty<bool>("loaded", false, &setter);
    }
    {
        const auto setter = bindPropertySetter<CBaseObject, bool, &CBaseObject::_setSelected>(this);
        m_selectedProperty = createProperty<bool>("selected", false, &setter);
    }
    {
        const auto setter = bindPropertySetter<CBaseObject, bool, &CBaseObject::_setHighlighted>(this);
        m_highlightedProperty = createProperty<bool>("highlighted", false, &setter);
    }
    {
        const auto setter = bindPropertySetter<CBaseObject, bool, &CBaseObject::_setLocked>(this);
        m_lockedProperty = createProperty<bool>("locked", false, &setter);
    }
    {
        const auto setter = bindPropertySetter<CBaseObject, bool, &CBaseObject::_setModified>(this);
        m_modifiedProperty = createProperty<bool>("modified", false, &setter);
    }
    {
        const auto setter = bindPropertySetter<CBaseObject, bool, &CBaseObject::_setEnableWork>(this);
        m_enableWorkProperty = createProperty<bool>("enable_work", true, &setter);
    }
    m_preScriptProperty = createProperty<QString>("pre_script", QString(""));
    m_postScriptProperty = createProperty<QString>("post_script", QString(""));
    {
        const auto setter = bindPropertySetter<CBaseObject, QString, &CBaseObject::_setPostWorkObjectName>(this);
        m_postWorkObjectProperty =
            createProperty<QString>("post_work_object", NoPostWorkObject, &setter);
    }
    m_lastErrorCodeProperty = createProperty<int>("last_error_code", 0);
    m_lastErrorMsgProperty = createProperty<QString>("last_error_msg", QString(""));
}

CBaseObject::~CBaseObject()
{
    // Announced like any tracked change, so the scene counts as modified.
    if (auto* destroyed = dynamic_cast<TProperty<bool>*>(m_properties.getProperty(QStringLiteral("destroyed"))))
        destroyed->setValue(true);
    // The id is read from its property, so this has to happen in the body, while the property sets
    // still exist. Derived parts are already gone here, and virtual calls reach the versions of
    // this class.
    if (m_registry)
        m_registry->removeObjectID(getObjectID());
    // The sets then delete the properties; the children are not touched.
}

// Virtual operations with their base behaviour.

void* CBaseObject::getHandle() { return nullptr; }

CPropertyDef* CBaseObject::ownPropertyDefinition(const char* name) const
{
    // Names are taken as Latin-1, and a null result is what makes createProperty skip a property.
    return m_factory ? m_factory->findPropertyDefinition(QString::fromLatin1(name)) : nullptr;
}

void CBaseObject::getPropertyMap(PropertyValueMap& values)
{
    // Replaces whatever the caller's map held before.
    values = m_properties.getValueMap();
    static const char* const runtimeOnly[] = {"parent", "selected", "modified", "loaded", "destroyed", "highlighted"};
    for (const char* key : runtimeOnly)
        values.remove(QString::fromLatin1(key));
    // The iterator steps forward only past kept entries, since erase already returns the one after
    // the removed entry.
    for (auto it = values.begin(); it != values.end();) {
        if (it.key().startsWith(QLatin1String("__flag_")))
            it = values.erase(it);
        else
            ++it;
    }
}

void CBaseObject::createProperties(PropertyValueMap& values)
{
    m_properties.initValueMap(values);
}

bool CBaseObject::update(float) { return false; }
bool CBaseObject::onPostSceneUpdate() { return false; }

// The order is fixed: children, post script, linked object, then the failures. The flag argument
// reaches the children only.
void CBaseObject::work(bool flag)
{
    // Tested before the guard is made, so that returning here leaves the running flag set for the
    // outer call. If A links to B and B back to A, A runs, B runs, and B's call to A ends here; B
    // still lists A among the objects that ran and reads its error code as it stands at that
    // moment.
    if (m_workRunning) {
        logWarning(QStringLiteral("Work chain came back to %1 while its work was running; stopped there")
                       .arg(getName()));
        return;
    }
    WorkGuard guard(m_workRunning);

    // The objects that ran, in the order they ran: their failures are the
    // chain's (below).
    QVector<CBaseObject*> ran;
    // Switching work off skips only the children; the post script and the linked object below
    // still run.
    if (canWork()) {
        for (CBaseObject* child : m_children.values()) {
            child->work(flag);
            ran.append(child);
        }
    }

    // Trimmed, so a script of nothing but white space counts as none.
    const QString script = m_postScriptProperty ? m_postScriptProperty->getValue().trimmed() : QString();
    IObjectHost* host = getObjectHost(getBase());
    if (!script.isEmpty() && host)
        host->runScript(script);

    // The link is a name looked up afresh in each run. A name the registry does not find ends the
    // chain without a warning.
    const QString next = m_postWorkObjectProperty ? m_postWorkObjectProperty->getValue() : NoPostWorkObject;
    if (next != NoPostWorkObject && m_registry) {
        if (CBaseObject* object = m_registry->findObject(next, 0)) {
            // The linked object gets true whatever flag this call was given.
            object->work(true);
            ran.append(object);
        }
    }

    takeChainFailure(ran);
}

// Looking one level down is enough, because the base work() of each object in the list has already
// taken over the failures below it. With own code 0 and codes 0, -3 and -5 in the order run, this
// object ends with -3 and its message. Positive codes are passed over in the list, but any own
// code other than 0, positive or negative, is kept. Nothing here sets a code back to 0.
void CBaseObject::takeChainFailure(const QVector<CBaseObject*>& ran)
{
    // The workers read only the first object of a chain, so a failure further
    // down must reach it; an object's own failure stays its own.
    if (!m_lastErrorCodeProperty || m_lastErrorCodeProperty->getValue() != 0)
        return;
    for (CBaseObject* object : ran) {
        if (!object->canWork())
            continue;
        QString message;
        const int code = object->getLastError(&message);
        if (code < 0) {
            setLastError(code, message);
            return;
        }
    }
}

void CBaseObject::enableWork(bool enable)
{
    if (m_enableWorkProperty)
        m_enableWorkProperty->setValue(enable);
}

bool CBaseObject::canWork() const
{
    // An object without the property counts as switched off.
    return m_enableWorkProperty && m_enableWorkProperty->getValue();
}

// Only marks this object as loaded; its children are loaded by loadAllChildren. Setting the flag
// also recolours the tree item through _setLoaded.
bool CBaseObject::load(bool)
{
    setLoaded(true);
    return true;
}

// Children go first, and each base unload does the same for its own, so the tree is unloaded from
// the leaves up. An override that does not call this leaves its children as they are.
bool CBaseObject::unload()
{
    unloadAllChildren();
    setLoaded(false);
    return true;
}

void CBaseObject::onSave(bool) {}
void CBaseObject::prepareBeforePresentProperties() {}

bool CBaseObject::getPropertyContextMenu(QString, QVector<QString>& entries)
{
    entries.clear();
    return false;
}

void CBaseObject::onPropertyContextMenu(QString, int) {}

bool CBaseObject::getObjectContextMenu(QVector<QString>& entries)
{
    entries.clear();
    return false;
}

bool CBaseObject::isIgnoreDefaultObjectContextMenu() const { return false; }
void CBaseObject::onObjectContextMenu(int) {}

bool CBaseObject::getContextObjectList(QVector<SContextObject>& list)
{
    // The list is emptied for the caller. _setLocked reads it whatever the result, so an override
    // must leave only valid or null object pointers in it.
    list.clear();
    return false;
}

void CBaseObject::onContextObjectList(const QVector<CBaseObject*>&) {}
bool CBaseObject::isSerializable() { return true; }
bool CBaseObject::canBeAddedToTreeItem() { return true; }
void CBaseObject::onPropertySelected(QString) {}
void CBaseObject::setParentImpl(CBaseObject*, CBaseObject*) {}

// Called by _setName with a trimmed, unused name, while the registry and the parent's table still
// hold the old one. An override must leave the final name in the property, because _setName reads
// it back with getName.
bool CBaseObject::setNameImpl(QString name)
{
    if (m_sceneTree)
        m_sceneTree->setTreeItemText(this, name);
    if (isLoaded()) {
        // Unloaded under the old name and loaded again under the new one.
        m_nameProperty->setRawValue(m_nameProperty->getPreviousValue());
        // The base unload covers the children as well; this call reaches them even when an
        // override of unload does not.
        unloadAllChildren();
        unload();
        // Written raw here and above: setValue would enter _setName again in the middle of the
        // rename.
        m_nameProperty->setRawValue(name);
        load(true);
        // Loads every descendant, including those that were not loaded before the rename. The
        // results of loading are not looked at, so the new name stands either way.
        loadAllChildren(false);
    } else {
        // The trimmed form is what the registry knows the object by.
        m_nameProperty->setRawValue(name);
    }
    return true;
}

// No class changes layers through setValue: layers come from creation values
// and project files only.
bool CBaseObject::setLayerImpl(unsigned int) { return false; }
bool CBaseObject::setHighlightedImpl(bool) { return true; }
void CBaseObject::setSelectedImpl(bool) {}

// Owner setters. Each runs after the property has stored the new value; a
// refusal makes the property restore the old one.

bool CBaseObject::_setParent(IPropertyBase*, const unsigned long& value)
{
    // The property already holds the new parent, so the old one can only come from its previous
    // value.
    auto* oldParent = reinterpret_cast<CBaseObject*>(m_parentProperty->getPreviousValue());
    auto* newParent = reinterpret_cast<CBaseObject*>(value);
    // Begins at the new parent itself, so an object is also refused as its own parent. If B is a
    // child of A and A is to go under B, the walk visits B, then A, and stops. Testing p before
    // stepping on matters, since this object already reports the new parent.
    for (CBaseObject* p = newParent; p; p = p->getParent()) {
        if (p == this) {
            // A cycle in the tree would make every walk over it endless.
            logWarning(QStringLiteral("%1 cannot become a child of its own descendant %2")
                           .arg(getName(), newParent->getName()));
            m_parentProperty->setRawValue(reinterpret_cast<unsigned long>(oldParent));
            return false;
        }
    }
    // The old parent may hold another object under the same name; its entry is removed only if it
    // is this one.
    if (oldParent && oldParent->m_children.value(getName()) == this)
        oldParent->removeChild(getName());
    // The hook runs between leaving the old table and entering the new one, while getParent
    // already returns the new parent.
    setParentImpl(oldParent, newParent);
    if (newParent) {
        newParent->addChild(this);
        if (m_sceneTree)
            m_sceneTree->moveTreeItem(newParent->getSceneTreeItemHandle(), getSceneTreeItemHandle());
    } else if (m_sceneTree) {
        // A null parent puts the tree item under a null handle.
        m_sceneTree->moveTreeItem(nullptr, getSceneTreeItemHandle());
    }
    return true;
}

bool CBaseObject::_setName(IPropertyBase*, const QString& value)
{
    // Surrounding blanks never count as a change: with the name "Cam", setting " Cam " is refused
    // and the old value comes back.
    const QString candidate = value.trimmed();
    // Copied before setNameImpl runs, because that writes the property again, and the old name is
    // still needed for the registry and the parent's table.
    const QString previous = m_nameProperty->getPreviousValue();
    if (candidate.isEmpty() || candidate == previous)
        return false;
    // Any object already found under the name blocks the rename, wherever it sits in the tree.
    if (m_registry && m_registry->findObject(candidate, 0))
        return false;
    if (!setNameImpl(candidate))
        return false;
    if (m_registry) {
        // The old entry is dropped by the saved name, and the new one uses getName, which is what
        // setNameImpl actually stored.
        m_registry->unregisterObjectName(previous, this);
        m_registry->registerObjectName(getName(), this);
    }
    if (CBaseObject* parent = getParent()) {
        // Re-keyed in its place: renaming does not reorder the siblings.
        if (parent->m_children.value(previous) == this)
            parent->m_children.rename(previous, getName());
        else
            parent->addChild(this);
    }
    return true;
}

bool CBaseObject::_setLayer(IPropertyBase*, const int& value)
{
    // The base setLayerImpl refuses, so the tree is moved only for a class that overrides it.
    if (!setLayerImpl(static_cast<unsigned int>(value)))
        return false;
    if (m_sceneTree)
        m_sceneTree->moveLayerTreeItem(value, this);
    return true;
}

bool CBaseObject::_setLoaded(IPropertyBase*, const bool&)
{
    // The colour is worked out from the property, which holds the new state by now; the parameter
    // is not needed.
    if (m_sceneTree)
        m_sceneTree->setTreeItemColour(this, getTextColourInt());
    return true;
}

bool CBaseObject::_setSelected(IPropertyBase*, const bool& value)
{
    setSelectedImpl(value);
    return true;
}

bool CBaseObject::_setHighlighted(IPropertyBase*, const bool& value)
{
    // An object that is not loaded refuses the change in both directions, so highlighting has to
    // be cleared before unloading.
    if (!isLoaded())
        return false;
    return setHighlightedImpl(value);
}

bool CBaseObject::_setLocked(IPropertyBase*, const bool& value)
{
    if (m_sceneTree)
        m_sceneTree->setTreeItemColour(this, getTextColourInt());
    // Through setValue, so the lock descends the whole tree; an object that
    // already holds the value stops the descent.
    for (CBaseObject* child : m_children.values())
        child->setLocked(value);
    // Objects related to this one follow its lock as well, and pass it on to their own children
    // and relations. Two objects that list each other do not loop: the first already holds the
    // value when the second sets it.
    QVector<SContextObject> related;
    getContextObjectList(related);
    for (const SContextObject& entry : qAsConst(related)) {
        if (entry.object)
            entry.object->setLocked(value);
    }
    return true;
}

bool CBaseObject::_setModified(IPropertyBase*, const bool& value)
{
    // Marking an object unmodified never clears the scene's flag.
    if (m_registry)
        m_registry->changeSceneModified(value);
    return true;
}

bool CBaseObject::_setEnableWork(IPropertyBase*, const bool&)
{
    return true;
}

// Assigning the name runs the named object at once, outside this object's work(), so its failure
// is not taken over here. An unknown name is accepted, and renaming the target later does not
// update the name stored here.
bool CBaseObject::_setPostWorkObjectName(IPropertyBase*, const QString& value)
{
    if (m_registry) {
        if (CBaseObject* object = m_registry->findObject(value, 0))
            object->work(true);
    }
    return true;
}

// Plain accessors.

QString CBaseObject::getName() const
{
    return m_nameProperty ? m_nameProperty->getValue() : QString();
}

void CBaseObject::setName(const QString& name)
{
    // The owner setter may refuse the name and the caller is not told; comparing getName
    // afterwards shows whether it was taken.
    if (m_nameProperty)
        m_nameProperty->setValue(name);
}

CBaseObject* CBaseObject::getParent() const
{
    return m_parentProperty ? reinterpret_cast<CBaseObject*>(m_parentProperty->getValue()) : nullptr;
}

void CBaseObject::setParent(CBaseObject* parent)
{
    if (!m_parentProperty)
        return;
    // Checked before anything is stored, so a refused parent never reaches the property.
    // _setParent repeats the walk for values written straight to the property.
    for (CBaseObject* p = parent; p; p = p->getParent()) {
        if (p == this) {
            logWarning(QStringLiteral("%1 cannot become a child of its own descendant %2")
                           .arg(getName(), parent->getName()));
            return;
        }
    }
    m_parentProperty->setValue(reinterpret_cast<unsigned long>(parent));
}

int CBaseObject::getLayer() const { return m_layerProperty ? m_layerProperty->getValue() : 0; }

void CBaseObject::setLayer(int layer)
{
    if (m_layerProperty)
        m_layerProperty->setValue(layer);
}

bool CBaseObject::getLocked() const { return m_lockedProperty && m_lockedProperty->getValue(); }

void CBaseObject::setLocked(bool locked)
{
    if (m_lockedProperty)
        m_lockedProperty->setValue(locked);
}

bool CBaseObject::isLoaded() const { return m_loadedProperty && m_loadedProperty->getValue(); }

void CBaseObject::setLoaded(bool loaded)
{
    if (m_loadedProperty)
        m_loadedProperty->setValue(loaded);
}

bool CBaseObject::getSelected() const { return m_selectedProperty && m_selectedProperty->getValue(); }

void CBaseObject::setSelected(bool selected)
{
    if (m_selectedProperty)
        m_selectedProperty->setValue(selected);
}

bool CBaseObject::isHighlighted() const { return m_highlightedProperty && m_highlightedProperty->getValue(); }

void CBaseObject::setHighlighted(bool highlighted)
{
    if (m_highlightedProperty)
        m_highlightedProperty->setValue(highlighted);
}

bool CBaseObject::isModified() const { return m_modifiedProperty && m_modifiedProperty->getValue(); }

void CBaseObject::setModified(bool modified)
{
    if (m_modifiedProperty)
        m_modifiedProperty->setValue(modified);
}

QPointF CBaseObject::getPipelinePos() const
{
    return m_pipelinePosProperty ? m_pipelinePosProperty->getValue() : QPointF();
}

void CBaseObject::setPipelinePos(const QPointF& position)
{
    if (m_pipelinePosProperty)
        m_pipelinePosProperty->setValue(position);
}

unsigned int CBaseObject::getObjectID() const
{
    return m_objectIdProperty ? m_objectIdProperty->getValue() : 0;
}

void CBaseObject::setObjectID(unsigned int id)
{
    if (m_objectIdProperty)
        m_objectIdProperty->setRawValue(id);
}

int CBaseObject::getLastError(QString* message) const
{
    if (message)
        *message = m_lastErrorMsgProperty ? m_lastErrorMsgProperty->getValue() : QString();
    return m_lastErrorCodeProperty ? m_lastErrorCodeProperty->getValue() : 0;
}

void CBaseObject::setLastErrorMessage(const QString& message)
{
    if (m_lastErrorMsgProperty)
        m_lastErrorMsgProperty->setValue(message);
}

void CBaseObject::setLastError(int code, const QString& message)
{
    // The code is set before the message, so whoever reads both between the two calls gets the new
    // code with the old message.
    if (m_lastErrorCodeProperty)
        m_lastErrorCodeProperty->setValue(code);
    setLastErrorMessage(message);
}

// Locked and not loaded gives 0x8080FF, which in BBGGRR order is blue 0x80, green 0x80 and red
// 0xFF, a pale red; loaded and locked gives 0xFF, a full red.
unsigned int CBaseObject::getTextColourInt() const
{
    const bool loaded = isLoaded();
    const bool locked = getLocked();
    if (loaded)
        return locked ? ColourLoadedLocked : ColourLoaded;
    return locked ? ColourLocked : ColourUnloaded;
}

bool CBaseObject::addCustomProperty(QString name, QString)
{
    // The name is the first argument here but the second in the overload with three.
    return !m_customProperties.hasProperty(name);
}

bool CBaseObject::addCustomProperty(QString, QString name, QString)
{
    return !m_customProperties.hasProperty(name);
}

bool CBaseObject::deleteCustomProperty(QString name)
{
    if (!m_customProperties.hasProperty(name))
        return false;
    m_customProperties.removeProperty(name);
    return true;
}

// Children.

void CBaseObject::addChild(CBaseObject* child)
{
    // Files the child under its present name and leaves its parent property alone; setParent is
    // what changes both sides.
    if (child)
        m_children.insert(child->getName(), child);
}

void CBaseObject::removeChild(QString name)
{
    m_children.remove(name);
}

// Direct children win over deeper ones, but below that the search goes depth first. If A holds X,
// X holds "n", and B after A also holds "n", the one under X is found although B's is nearer.
CBaseObject* CBaseObject::findChild(QString name, bool recursive)
{
    if (CBaseObject* child = m_children.value(name))
        return child;
    if (recursive) {
        for (const CObjectChildren::Entry& entry : m_children.entries()) {
            if (CBaseObject* found = entry.object->findChild(name, true))
                return found;
        }
    }
    return nullptr;
}

void CBaseObject::getNameList(QVector<QString>& names, unsigned int objectType)
{
    if (objectType == 0 || objectType == getObjectType())
        names.append(getName());
    for (const CObjectChildren::Entry& entry : m_children.entries())
        entry.object->getNameList(names, objectType);
}

// Without detach the parent's table keeps its pointer, so the caller must drop that entry itself.
// An object without a factory is at most detached, not deleted.
void CBaseObject::destroy(bool detach)
{
    if (detach) {
        CBaseObject* parent = getParent();
        if (parent && parent->m_children.value(getName()) == this)
            parent->removeChild(getName());
    }
    if (m_factory)
        m_factory->destroyObject(this);
}

void CBaseObject::destroyAllChildren()
{
    // Each child leaves the table before it is deleted, so nothing walking
    // the children meanwhile meets a dead one.
    while (!m_children.isEmpty()) {
        // Copied rather than referenced, because the entry is needed after remove has taken it out
        // of the table. Reading the first entry anew each round lets the table change while a
        // child is being destroyed.
        const CObjectChildren::Entry entry = m_children.entries().constFirst();
        m_children.remove(entry.name);
        if (CBaseObjectFactory* factory = entry.object->getFactoryDynamic())
            factory->destroyObject(entry.object);
    }
}

// A parent is loaded before its own children. The flag is only handed down; load itself gets true
// each time.
void CBaseObject::loadAllChildren(bool flag)
{
    for (CBaseObject* child : m_children.values()) {
        child->load(true);
        child->loadAllChildren(flag);
    }
}

void CBaseObject::unloadAllChildren()
{
    for (CBaseObject* child : m_children.values())
        child->unload();
}

// Type information from the factory.

unsigned int CBaseObject::getObjectType() const { return m_factory ? m_factory->getObjectType() : 0; }
unsigned int CBaseObject::getTypeID() const { return m_factory ? m_factory->getTypeID() : 0; }
QString CBaseObject::getTypeName() const { return m_factory ? m_factory->getTypeName() : QString(); }
QString CBaseObject::getTypeDisplayName() const { return m_factory ? m_factory->getTypeDisplayName() : QString(); }

EObjectType CBaseObject::getBasicObjectType() const
{
    // An object without a factory has type 0 and so counts as OT_SYSTEM.
    const unsigned int type = getObjectType();
    if (type < 10)
        return OT_SYSTEM;
    if (type < 100)
        return OT_SCENE;
    if (type < 128)
        return OT_EXTENSION;
    return OT_OUT_OF_RANGE;
}

// One shared bit is enough: asking for 6 succeeds when the factory offers 2. Asking for 0 always
// gives false.
bool CBaseObject::supports(unsigned int capabilities) const
{
    return m_factory && (m_factory->getCapabilities() & capabilities) != 0;
}

// Forwarders to the object manager.

void CBaseObject::registerObjectName()
{
    if (m_registry)
        m_registry->registerObjectName(getName(), this);
}

// Uses the present name, so it must be called before a rename; _setName goes to the registry
// directly because it needs the old one.
void CBaseObject::unregisterObjectName()
{
    if (m_registry)
        m_registry->unregisterObjectName(getName(), this);
}

void CBaseObject::registerForUpdates()
{
    if (m_registry)
        m_registry->registerForUpdates(this);
}

void CBaseObject::unregisterForUpdates()
{
    if (m_registry)
        m_registry->unregisterForUpdates(this);
}

void CBaseObject::registerForPostSceneUpdates()
{
    if (m_registry)
        m_registry->registerForPostSceneUpdates(this);
}

// The text is passed as an argument to "%s" because it can contain object names, and a percent
// sign in one would otherwise be read as a format.
void CBaseObject::logWarning(const QString& text) const
{
    if (const IObjectHost* host = getObjectHost(getBase()))
        host->logWarning(text);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace Vesk

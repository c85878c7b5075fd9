/*
 * Gives an object type its property definitions and makes, clones and destroys the objects that
 * use them. The constructor takes the registry from the engine root's host and fills the
 * definition table. Objects then go through createObject, which cloneObject also uses, and leave
 * through destroyObject, the two keeping the live count in step. The registry may be null, so the
 * methods that need it test it first and fall back to an empty or unchanged result. The name
 * option lists are filled only by onUpdateObjectNames and are empty until it first runs.
 */
#include "core/CBaseObjectFactory.h"

#include "core/CBaseObject.h"
#include "core/IObjectHost.h"
#include "core/IObjectRegistry.h"
#include "core/SProjectOptions.h"

#include <algorithm>

namespace Vesk {

namespace {

const QString NoObjectName = QStringLiteral("NONE");

// Refills the vector in place, since definitions hold its address and must go on seeing the
// current names. "NONE" is sorted like any other text: objects "Nail" and "Car" give "Car",
// "NONE", "Nail", because 'O' comes before 'a' in code-unit order.
void fillNameOptions(QVector<SPropertyOption>& options, const IObjectRegistry::ObjectTable& objects)
{
    options.clear();
    options.append(SPropertyOption(NoObjectName, CAny(NoObjectName)));
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        options.append(SPropertyOption(it.key(), CAny(it.key())));
    // Code-unit order, case-sensitive; equal texts cannot occur.
    std::sort(options.begin(), options.end(),
              [](const SPropertyOption& a, const SPropertyOption& b) { return a.text < b.text; });
}

} // namespace

// Without a host both manager pointers stay null and the factory still works, only without layer
// choices, name lists or load-state signals.
CBaseObjectFactory::CBaseObjectFactory(CBase* base, void*)
    : CVeskElement(base)
    , m_typeName(QStringLiteral("Base"))
{
    if (IObjectHost* host = getObjectHost(base)) {
        m_objectManager = host->getObjectManager();
        m_registry = host->getObjectRegistry();
    }

    // The three flags are canRead, canWrite and trackChanges, in that order. "typename" with true,
    // false, true can thus be read and tracked but not written.
    addPropertyDefinition("object_id", "", "The Unique ID of Object.", PT_UNSIGNED_INT, false, false, false);
    addPropertyDefinition("name", "Name", "Object name", PT_STRING, true, true, true);
    CPropertyDef* layer = addPropertyDefinition("layer", "Layer", "Layer object belong to", PT_INT, true, true, true);
    addPropertyDefinition("typename", "Type", "Object type name", PT_STRING, true, false, true);
    addPropertyDefinition("parent", "", "The pointer to parent object.", PT_UNSIGNED_LONG, false, false, true);
    addPropertyDefinition("selected", "", "Is the object selected?.", PT_BOOL, false, false, false);
    addPropertyDefinition("highlighted", "", "Is the object higlighted?.", PT_BOOL, false, false, false);
    addPropertyDefinition("loaded", "", "Is the object loaded?.", PT_BOOL, false, false, false);
    addPropertyDefinition("locked", "", "Is the object locked?.", PT_BOOL, false, false, true);
    addPropertyDefinition("modified", "", "Is the object modified?.", PT_BOOL, false, false, true);
    addPropertyDefinition("destroyed", "", "Is the object destroyed?.", PT_BOOL, false, false, true);
    addPropertyDefinition("pipelinepos", "", "pipeline view position", PT_POINTF, false, false, true);
    addPropertyDefinition("enable_work", "Enable Work", "Is the object can work?", PT_BOOL, true, true, true);
    addPropertyDefinition("post_script", "PostScript", "Post script to run", PT_STRING, true, true, true);
    addPropertyDefinition("pre_script", "PreScript", "Pre script to run", PT_STRING, true, true, true);
    CPropertyDef* postWork = addPropertyDefinition("post_work_object", "PostWorkObject", "Post work object name",
                                                   PT_STRING, true, true, true);
    addPropertyDefinition("last_error_code", "Last Error Code", "last error code", PT_INT, true, false, true);
    addPropertyDefinition("last_error_msg", "Last Error Msg", "last error msg", PT_STRING, true, false, true);

    // Neither list is owned by the definitions.
    layer->setOptions(m_registry ? m_registry->getLayerNames() : nullptr);
    // The definition keeps the address of this member, so a later rebuild of the list reaches it
    // without another setOptions call.
    postWork->setOptions(&m_objectNameOptions);

    // Only factories made after the manager's "loadstate" property exists
    // (those of plug-ins) hear of load-state changes.
    if (m_registry) {
        if (IPropertyBase* loadState = m_registry->getProperties()->getProperty(QStringLiteral("loadstate")))
            loadState->connect(CSignalFunction(this, &CBaseObjectFactory::loadStateReceiver), m_loadStateConnection);
    }
}

CBaseObjectFactory::~CBaseObjectFactory() = default;

void CBaseObjectFactory::init() {}

// Creates exactly this class, so a derived factory has to override it to get its own kind. Only
// the type id is carried over: the constructor builds the standard definitions anew, while
// definitions added later, the instance count and the option lists are not copied.
CBaseObjectFactory* CBaseObjectFactory::duplicate(void* param)
{
    auto* copy = new CBaseObjectFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

// The parent argument is ignored here. storeParent runs after createProperties so that a parent
// link taken from the values is reset to null.
CBaseObject* CBaseObjectFactory::createObject(CBaseObject**, PropertyValueMap& values)
{
    ++m_instanceCount;
    auto* object = new CBaseObject(getBase(), this);
    object->createProperties(values);
    storeParent(object, nullptr);
    return object;
}

// Goes through the virtual createObject, so a derived factory's own creation steps and parent
// handling apply to clones too. A null source gives null and leaves the count alone.
CBaseObject* CBaseObjectFactory::cloneObject(CBaseObject** parent, CBaseObject* source)
{
    if (!source)
        return nullptr;
    PropertyValueMap values;
    source->getPropertyMap(values);
    values.insert(QStringLiteral("init"), EmptyStringValue);
    return createObject(parent, values);
}

void CBaseObjectFactory::destroyObject(CBaseObject* object)
{
    if (!object)
        return;
    // Unloading and destroying the children come first, while the object is still whole and
    // registered. The name is copied before the delete because unregistering needs both the name
    // and the object; an object with an empty name is not unregistered.
    object->unload();
    object->destroyAllChildren();
    const QString name = object->getName();
    if (!name.isEmpty() && m_registry)
        m_registry->unregisterObjectName(name, object);
    delete object;
    // Balances the increment in createObject, so objects made there must be destroyed here for the
    // count to stay right.
    --m_instanceCount;
}

bool CBaseObjectFactory::canInstantiate() { return true; }
QString CBaseObjectFactory::getPlaceHolderName() { return QString(); }
void CBaseObjectFactory::prepareProjectResources() {}
void CBaseObjectFactory::onObjectCreated(CBaseObject*) {}

// Has to run again after objects are added, removed or renamed, as the lists are snapshots of the
// registry's tables.
void CBaseObjectFactory::onUpdateObjectNames()
{
    if (!m_registry)
        return;
    fillNameOptions(m_objectNameOptions, m_registry->getAllObjects());
    fillNameOptions(m_entityNameOptions, m_registry->getObjectsByType(ImageEntityObjectType));
}

void CBaseObjectFactory::onSceneLoadStateChange(const IPropertyBase*, CAny value)
{
    (void)any_cast<int>(value);
}

// Static bridge for the signal: the constructor passes `this` as `object`, and the virtual call
// from here reaches a derived class's override.
void CBaseObjectFactory::loadStateReceiver(void* object, const IPropertyBase* sender, CAny value)
{
    static_cast<CBaseObjectFactory*>(object)->onSceneLoadStateChange(sender, value);
}

// A second call for "layer" with canWrite false returns the constructor's definition, still
// writable. To change an existing definition, work on the returned pointer.
CPropertyDef* CBaseObjectFactory::addPropertyDefinition(const QString& name, const QString& displayName,
                                                        const QString& description, EPropertyType type,
                                                        bool canRead, bool canWrite, bool trackChanges)
{
    auto it = m_definitions.find(name);
    if (it == m_definitions.end())
        it = m_definitions
                 .emplace(name, CPropertyDef(name, displayName, description, type, canRead, canWrite, trackChanges))
                 .first;
    return &it->second;
}

CPropertyDef* CBaseObjectFactory::findPropertyDefinition(const QString& name)
{
    auto it = m_definitions.find(name);
    return it == m_definitions.end() ? nullptr : &it->second;
}

// With "Lamp#0" and "Lamp#1" taken, prefix "Lamp" and first 0 give "Lamp#2". Without a registry
// the first candidate is returned unchecked. Nothing is reserved, so two calls with no
// registration between them return the same name.
QString CBaseObjectFactory::createUniqueID(const QString& prefix, int first)
{
    for (int n = first;; ++n) {
        const QString candidate = prefix + QStringLiteral("#") + QString::number(n);
        if (!m_registry || !m_registry->findObject(candidate, 0))
            return candidate;
    }
}

// Directories are stored in the project options under the type name, so factories with the same
// type name share one entry. An unset entry reads as an empty string.
QString CBaseObjectFactory::getObjectDirectory() const
{
    return m_registry ? m_registry->getProjectOptions()->objectDirectories.value(m_typeName) : QString();
}

void CBaseObjectFactory::setObjectDirectory(const QString& directory)
{
    if (m_registry)
        m_registry->getProjectOptions()->objectDirectories.insert(m_typeName, directory);
}

void CBaseObjectFactory::storeParent(CBaseObject* object, CBaseObject* parent)
{
    if (object && object->m_parentProperty)
        object->m_parentProperty->setRawValue(reinterpret_cast<unsigned long>(parent));
}

} // namespace Vesk

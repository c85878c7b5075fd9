#include "scene/CObjectManager.h"

#include "scene/CBase.h"

#include <QDomElement>
#include <QTextStream>

// The manager's registry, scene life, selection and host hooks are not built
// yet: these bodies keep the library whole and answer "nothing there" until
// they are. What objects and factories need from the manager already works:
// the engine-root link, the host pointer, the scene-modified flag, the load
// state and update properties, and the layer options.

namespace Vesk {

void CRootPropertySetListener::markModified()
{
    if (CBase* base = getBase()) {
        if (CObjectManager* manager = base->getObjectManager())
            manager->setSceneModified(true);
    }
}

CObjectManager::CObjectManager(CBase* base)
    : CVeskElement(base)
    , m_properties(nullptr)
    , m_globalListener(base)
{
    // Registered before any factory or object exists, so that those made
    // later reach the manager through the engine root.
    if (base) {
        base->setObjectManager(this);
        m_shell = base->getShellSystem();
    }

    // The values are ints, the type of every object's "layer" property, so
    // that option texts and values match it.
    for (int i = 0; i < SProjectOptions::LayerCount; ++i)
        m_layerOptions.append(SPropertyOption(QStringLiteral("Layer %1").arg(i), CAny(i)));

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
    // No adjustment context, factories or objects are made yet.
    if (getBase() && getBase()->getObjectManager() == this)
        getBase()->setObjectManager(nullptr);
}

QVariant CObjectManager::onCommand(const QString&, int, const SCommandParam* const, bool*, QVariant)
{
    return QVariant(true);
}

void CObjectManager::initObjectFactories() {}
bool CObjectManager::registerObjectFactory(IPlugin*, CBaseObjectFactory*) { return false; }
bool CObjectManager::unRegisterObjectFactory(IPlugin*, CBaseObjectFactory*) { return false; }
bool CObjectManager::registerObjectFactory(CBaseObjectFactory*) { return false; }
bool CObjectManager::unRegisterObjectFactory(CBaseObjectFactory*) { return false; }
void CObjectManager::setShellSystem(CShellSystem* shellSystem) { m_shell = shellSystem; }
CShellSystem* CObjectManager::getShellSystem() const { return m_shell; }
void CObjectManager::prepareProjectResources() {}
CBaseObjectFactory* CObjectManager::getObjectFactory(const QString& typeName) { return m_factories.value(typeName, nullptr); }
unsigned int CObjectManager::getTypeID(const QString&) { return 0; }

void CObjectManager::registerObjectName(QString, CBaseObject*) {}
void CObjectManager::unregisterObjectName(QString, CBaseObject*) {}
void CObjectManager::registerForUpdates(CBaseObject*) {}
void CObjectManager::unregisterForUpdates(CBaseObject*) {}
bool CObjectManager::updateObject(float) { return false; }
void CObjectManager::registerForPostSceneUpdates(CBaseObject*) {}
CBaseObject* CObjectManager::findObject(QString, unsigned int) { return nullptr; }

const CObjectManager::ObjectTable& CObjectManager::getObjectsByType(unsigned int objectType)
{
    return m_objectsByType[objectType < TypeTableCount ? objectType : 0];
}

const CObjectManager::ObjectTable& CObjectManager::getAllObjects() { return m_objectsByName; }
const CObjectManager::ObjectTable& CObjectManager::getObjectsByTypeName(const QString&) { return m_objectsByTypeId[0]; }
void CObjectManager::getObjectList(const QString&, QVector<CBaseObject*>& list) { list.clear(); }
void CObjectManager::getObjectList(unsigned int, QVector<CBaseObject*>& list) { list.clear(); }

void CObjectManager::clearProjectOptions() {}
void CObjectManager::newScene(SProjectOptions*, bool) {}
int CObjectManager::loadScene(QString, bool) { return -1; }
bool CObjectManager::saveScene(bool) { return false; }
bool CObjectManager::terminateScene() { return true; }
bool CObjectManager::afterLoadScene() { return true; }
bool CObjectManager::loadProjectOptions(QDomElement) { return false; }
bool CObjectManager::optionsReadDirectories(QDomElement) { return false; }
bool CObjectManager::optionsReadObjectDirectories(QDomElement) { return false; }
bool CObjectManager::optionsReadLayers(QDomElement) { return false; }
void CObjectManager::adjustUserResourceDirectories(QString) {}

CBaseObject* CObjectManager::createObject(CBaseObject*, QString, PropertyValueMap&, bool, bool) { return nullptr; }
CBaseObject* CObjectManager::cloneObject(CBaseObject*, bool, bool) { return nullptr; }
CBaseObject* CObjectManager::instanceCloneObject(CBaseObject*, bool, bool) { return nullptr; }
void CObjectManager::destroyObject(CBaseObject*, bool, bool) {}
bool CObjectManager::canInstantiateObject(const QString&) { return false; }

void CObjectManager::writeProjectOptions(QTextStream&, bool) {}
void CObjectManager::recurseFillTreeView(CBaseObject*) {}
void CObjectManager::initRecentFiles(QVector<QString>& files) { m_recentFiles = files; }
void CObjectManager::addToRecentFiles(const QString&) {}
void CObjectManager::getRecentFiles(QVector<QString>& files) { files = m_recentFiles; }
void CObjectManager::toggleLayerVisibility(int) {}

CBaseObject* CObjectManager::getSelected() { return nullptr; }
void CObjectManager::setSelected(CBaseObject*) {}
CMultiSel* CObjectManager::getSelection() { return m_selection; }

bool CObjectManager::onDragEnter(void*) { return false; }
bool CObjectManager::onDragMove(void*, unsigned int, QPoint) { return false; }
void CObjectManager::onDragLeave() {}
void CObjectManager::onDragDropped(void*, QPoint) {}

void CObjectManager::registerSerializer(IPlugin*, CBaseSerializer*) {}
void CObjectManager::getSerializerList(QStringList& list) { list.clear(); }
void CObjectManager::getExportSerializerList(QStringList& list) { list.clear(); }
void CObjectManager::getImportSerializerList(QStringList& list) { list.clear(); }
bool CObjectManager::triggerImportSerializer(QString) { return false; }
bool CObjectManager::triggerExportSerializer(QString) { return false; }

void CObjectManager::bindParametersFromOptions() {}
void CObjectManager::clearObjects() {}
void CObjectManager::fillTreeView() {}
void CObjectManager::registerAllFactories() {}

unsigned int CObjectManager::getUniqueObjectID(CBaseObject*) { return 0; }
void CObjectManager::addObjectID(unsigned int, CBaseObject*) {}

void CObjectManager::removeObjectID(unsigned int id)
{
    if (id != 0)
        m_objectsById.remove(id);
}

CBaseObject* CObjectManager::findObject(unsigned int id)
{
    // An id asked for counts as taken from then on, even without an object.
    auto it = m_objectsById.find(id);
    if (it == m_objectsById.end())
        it = m_objectsById.insert(id, nullptr);
    return it.value();
}

QString CObjectManager::createUniqueID(QString, QString, int start)
{
    return QStringLiteral("#%1").arg(start < 0 ? 0 : start);
}

int CObjectManager::getObjectCount() const { return m_objectCountCell ? *m_objectCountCell : 0; }

void CObjectManager::setObjectCount(int count)
{
    if (m_objectCountCell)
        *m_objectCountCell = count;
}

void CObjectManager::prepareAlgColorMap() {}

CImageEntity* CObjectManager::updateEntity(int, int, int, const QString&, const char*) { return nullptr; }
CImageEntity* CObjectManager::updateEntity(int, int, const QString&, CImageEntity*) { return nullptr; }

void CObjectManager::registerDragDropHandler(void*, IDragDropHandler*) {}
void CObjectManager::unregisterDragDropHandler(void*, IDragDropHandler*) {}

int CObjectManager::getLoadState() const { return m_loadState ? m_loadState->getValue() : LS_NONE; }

void CObjectManager::setLoadState(int state)
{
    if (m_loadState)
        m_loadState->setValue(state);
}

} // namespace Vesk

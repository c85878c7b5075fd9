#include "scene/CObjectManager.h"

#include <QDomElement>
#include <QTextStream>

// The scene's life: new, load, save and terminate, the project options,
// layers, recent files and the serializers of plug-ins.

namespace Vesk {

SProjectOptions& SProjectOptions::operator=(const SProjectOptions& other)
{
    if (this == &other)
        return *this;
    newProject = other.newProject;
    hostText = other.hostText;
    projectDirectory = other.projectDirectory;
    projectName = other.projectName;
    objectDirectories = other.objectDirectories;
    parameters = other.parameters;
    parameters.detach();
    resourceDirectories = other.resourceDirectories;
    for (int i = 0; i < LayerCount; ++i) {
        layerNames[i] = other.layerNames[i];
        layerVisible[i] = other.layerVisible[i];
    }
    layerCount = other.layerCount;
    return *this;
}

void CObjectManager::prepareProjectResources() {}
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
void CObjectManager::writeProjectOptions(QTextStream&, bool) {}
void CObjectManager::initRecentFiles(QVector<QString>& files) { m_recentFiles = files; }
void CObjectManager::addToRecentFiles(const QString&) {}
void CObjectManager::getRecentFiles(QVector<QString>& files) { files = m_recentFiles; }
void CObjectManager::toggleLayerVisibility(int) {}
void CObjectManager::registerSerializer(IPlugin*, CBaseSerializer*) {}
void CObjectManager::getSerializerList(QStringList& list) { list.clear(); }
void CObjectManager::getExportSerializerList(QStringList& list) { list.clear(); }
void CObjectManager::getImportSerializerList(QStringList& list) { list.clear(); }
bool CObjectManager::triggerImportSerializer(QString) { return false; }
bool CObjectManager::triggerExportSerializer(QString) { return false; }
void CObjectManager::bindParametersFromOptions() {}

} // namespace Vesk

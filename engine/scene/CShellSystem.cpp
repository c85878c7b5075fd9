/*
 * Supplies the fallback body of each host operation, so an engine instance can run without a real
 * host behind it. The bodies ignore their arguments, keep no state and return constants, so the
 * order of calls does not matter. Most answers are false, null or empty; the projects directory
 * and the new-scene dialog answer with something else.
 */
#include "scene/CShellSystem.h"

namespace Vesk {

CShellSystem::CShellSystem(CBase* base)
    : CVeskElement(base)
{
}

CShellSystem::~CShellSystem() = default;

// An invalid QVariant is the reply, and the continueDispatch flag is left as the caller set it.
QVariant CShellSystem::onCommand(const QString&, int, const SCommandParam* const, bool*, QVariant)
{
    return QVariant();
}

bool CShellSystem::isDummySystem() { return false; }
void CShellSystem::updateWidget(QString, int) {}
bool CShellSystem::fileExists(const QString&) { return false; }
bool CShellSystem::copyFileV1(QString, QString) { return false; }
bool CShellSystem::copyFilesEx(QString, QString) { return false; }
bool CShellSystem::makeDirectory(QString) { return false; }
// The path is relative to the working directory of the process; its trailing slash lets a name be
// appended directly.
QString CShellSystem::getProjectsDirectory() { return QStringLiteral("./"); }
void CShellSystem::delFile(const QString&) {}
void CShellSystem::renameFile(const QString&, const QString&) {}
// The list is not cleared, so a vector that is reused keeps its earlier entries.
void CShellSystem::getFileList(QString, QVector<QString>&) {}
QString CShellSystem::displayDirectorySelector(QString) { return QString(); }
QString CShellSystem::displayOpenDialog(QString, QVector<QString>) { return QString(); }
// Answers yes with the options untouched, so the caller goes on with the values it passed in.
EDialogResult CShellSystem::displayNewSceneDialog(QString, SProjectOptions&) { return DR_YES; }
QString CShellSystem::displaySaveDialog(QString, QVector<QString>) { return QString(); }
// With this answer, CViewport::deleteSelectedObject deletes nothing unless it is called silently.
EDialogResult CShellSystem::displayMessageDialog(QString, EDialogType) { return DR_NO; }
bool CShellSystem::displayCustomDialog(QMap<QString, QString>&) { return false; }
void CShellSystem::updateLoadProgress(float, QString) {}
bool CShellSystem::hasTreeView() { return false; }
bool CShellSystem::hasPropertiesView() { return false; }
void CShellSystem::presentPropertiesView(CBaseObject*) {}
void CShellSystem::presentContextObjectView(CBaseObject*) {}
CBaseObject* CShellSystem::getContextParentObject() { return nullptr; }
void CShellSystem::setContextObjectItem(CBaseObject*) {}
void CShellSystem::selectTreeItem(CBaseObject*) {}
void CShellSystem::insertTreeItem(CBaseObject*, CBaseObject*, int, unsigned int) {}
void* CShellSystem::moveTreeItem(void*, void*) { return nullptr; }
void CShellSystem::moveLayerTreeItem(int, CBaseObject*) {}
void CShellSystem::setTreeItemText(CBaseObject*, QString) {}
void CShellSystem::deleteTreeItem(CBaseObject*) {}
void* CShellSystem::createTreeRoot(QString) { return nullptr; }
void CShellSystem::setTreeItemColour(CBaseObject*, unsigned int) {}
void CShellSystem::clearTreeItems() {}
void CShellSystem::setMouseCursor(unsigned int) {}
void CShellSystem::setMousePosition(QVector2D) {}
void CShellSystem::showMouseCursor(bool) {}
bool CShellSystem::displayProgressDialog(const QString&, const QString&, int, int) { return false; }
// False here means not cancelled, so a long job that polls it runs to its end.
bool CShellSystem::isProgressDialogCanceled() { return false; }
bool CShellSystem::setProgressDialogValue(int) { return false; }
bool CShellSystem::closeProgressDialog() { return false; }
QString CShellSystem::displaySelectResDialog(QString) { return QString(); }

} // namespace Vesk

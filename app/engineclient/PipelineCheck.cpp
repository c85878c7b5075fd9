/*
 * Test-builds the engine of each catalogued settings file and collects what is wrong as lines of
 * text. For each file an instance is created, initialised, asked for its scene path, made to load
 * that scene and then released. A fault that stops one step ends the work on that file alone, and
 * the remaining files are still checked.
 */
#include "PipelineCheck.h"

#include "CDummyShellSystem.h"
#include "PipelineCatalog.h"

#include "core/CBaseObject.h"
#include "scene/CBase.h"
#include "scene/CBaseSerializer.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include "RegularFile.h"

#include <QFileInfo>
#include <QMap>

namespace Vesk {

namespace {

// Must match the type string in the catalogue rows; it only selects the wording for a missing
// object.
const QString kImageEntity = QStringLiteral("ImageEntity");

// Builds the instance of `settingsFile`, loads its scene and appends what is
// missing or of the wrong class.
void checkOne(const QString& settingsFile, QStringList& problems)
{
    // A pipe, a device or a folder there is read by no engine.
    const QString settingsRefused = Platform::notRegularFileReason(settingsFile);
    if (!settingsRefused.isEmpty()) {
        problems << settingsFile + QStringLiteral(": ") + settingsRefused;
        return;
    }
    // Both early returns come before the instance is created, so they have nothing to release.
    if (!QFileInfo(settingsFile).isFile()) {
        problems << settingsFile + QStringLiteral(": missing");
        return;
    }
    // Every path from here on reaches Vesk_ReleaseBase at the end; an early return added in
    // between would leak the instance. The shell is a local, so it still exists while the base is
    // released.
    CBase* base = Vesk_CreateBase(settingsFile, QMap<QString, QString>(), QStringLiteral("Vesk.dmp"));
    CDummyShellSystem shell(base);
    base->initialise(&shell);
    // The check reports through its own lines; the log stays quiet.
    if (CLog* log = base->getLog())
        log->enableDefaultOutput(false);

    const QString scene =
        base->getConfigValue(QStringLiteral("Project"), QStringLiteral("PipelineFile"), QString()).toString();
    CObjectManager* objects = base->getObjectManager();
    if (scene.isEmpty()) {
        problems << settingsFile + QStringLiteral(": no Project/PipelineFile");
    } else if (!objects) {
        problems << settingsFile + QStringLiteral(": no object manager");
    } else {
        const QString prefix = settingsFile + QStringLiteral(": ") + scene + QStringLiteral(": ");
        // Checked before loading: the loader would ask the host for a file.
        const QString sceneRefused = Platform::notRegularFileReason(scene);
        // A scene that is not a regular file is not handed to the loader but given the loader's
        // own file error code, so both kinds of failure share the report below.
        const int loaded = QFileInfo(scene).isFile() ? objects->loadScene(scene, false) : int(SCF_FILE_ERROR);
        if (loaded != SCF_SUCCESS) {
            problems << prefix + CBaseSerializer::getErrorString(loaded)
                            + (sceneRefused.isEmpty() ? QString() : QStringLiteral(": ") + sceneRefused);
        } else {
            // The loop goes on after a problem, so one run lists all missing or mistyped objects
            // of the scene.
            for (const PipelineCatalogEntry& row : PipelineCatalog::entriesOf(settingsFile)) {
                CBaseObject* object = objects->findObject(row.objectName, 0);
                if (!object)
                    problems << prefix
                                    + (row.typeName == kImageEntity ? QStringLiteral("no image entity ")
                                                                    : QStringLiteral("no object "))
                                    + row.objectName;
                else if (object->getTypeName() != row.typeName)
                    problems << prefix
                                    + QStringLiteral("%1 is %2, not %3")
                                          .arg(row.objectName, object->getTypeName(), row.typeName);
            }
        }
        // Also reached after a failed load, and done while the instance that owns the object
        // manager is still alive.
        objects->terminateScene();
    }
    Vesk_ReleaseBase(base);
}

} // namespace

QStringList checkPipelines()
{
    QStringList problems;
    // One engine at a time: each is released before the next is created.
    for (const QString& file : PipelineCatalog::settingsFiles())
        checkOne(file, problems);
    return problems;
}

} // namespace Vesk

/*
 * Builds a private engine instance from a settings file, loads its scene and takes both down
 * again. create() fills the base, shell, object manager and scene file name that the other methods
 * read. Lookups by name go through object(), so share() and unshare() meet a null entity both for
 * a missing name and when no instance exists. release() resets all four members, which lets
 * create() and the destructor call it with or without an instance.
 */
#include "WorkerEngine.h"

#include "CDummyShellSystem.h"

#include "core/CBaseObject.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <QMap>

namespace Vesk {

WorkerEngine::~WorkerEngine()
{
    // The owner releases with its listener; this only keeps a forgotten
    // release from leaking the instance.
    release(nullptr);
}

void WorkerEngine::create(const QString& settingsFile, ILogListener* listener)
{
    release(listener);
    m_base = Vesk_CreateBase(settingsFile, QMap<QString, QString>(), QStringLiteral("Vesk.dmp"));
    m_shell = new CDummyShellSystem(m_base);
    m_base->initialise(m_shell);
    m_objectManager = m_base->getObjectManager();
    CLog* log = m_base->getLog();
    if (log) {
        if (listener)
            log->addListener(listener);
        log->enableDefaultOutput(false);
    }

    m_sceneFile = m_base->getConfigValue(QStringLiteral("Project"), QStringLiteral("PipelineFile"), QString()).toString();
    // An empty name would make the scene reader ask the host for a file.
    const int loaded = m_objectManager && !m_sceneFile.isEmpty() ? m_objectManager->loadScene(m_sceneFile, false) : 0;
    // Only a return value of 1 counts as loaded; a missing object manager or an empty file name
    // gives 0 and ends in the same error message.
    if (loaded != 1 && log)
        log->logMessage(QCoreApplication::translate("WorkerEngine", "Error in loading project file!"), LML_ERROR, 0,
                        QString());
}

CBaseObject* WorkerEngine::object(const QString& name) const
{
    return m_objectManager ? m_objectManager->findObject(name, 0) : nullptr;
}

CImageEntity* WorkerEngine::entity(const QString& name) const
{
    return node<CImageEntity>(name);
}

CImageEntity* WorkerEngine::share(const QString& name, CImageEntity* clientEntity)
{
    CImageEntity* own = entity(name);
    if (own)
        own->setShareImageEntity(clientEntity);
    return own;
}

void WorkerEngine::unshare(const QString& name, bool clearOwn)
{
    CImageEntity* own = entity(name);
    if (!own)
        return;
    own->setShareImageEntity(static_cast<CImageEntity*>(nullptr));
    if (clearOwn)
        own->clearImages();
}

void WorkerEngine::release(ILogListener* listener)
{
    // The scene ends while its base still exists. The object manager came from the base, so its
    // pointer is only cleared, not deleted.
    if (m_objectManager) {
        m_objectManager->terminateScene();
        m_objectManager = nullptr;
    }
    if (m_base) {
        if (listener && m_base->getLog())
            m_base->getLog()->removeListener(listener);
        Vesk_ReleaseBase(m_base);
        m_base = nullptr;
    }
    // The base was initialised with this shell, so the shell goes only after the base has been
    // released.
    delete m_shell;
    m_shell = nullptr;
    m_sceneFile.clear();
}

QString WorkerEngine::missingText(const QString& name) const
{
    return QStringLiteral("%1 not found in %2").arg(name, m_sceneFile);
}

} // namespace Vesk

/*
 * Imports source pictures through an engine scene and answers with a code and a text. The engine
 * is built in one of two places: initEngine() called before start() builds it in the caller's
 * thread and run() only imports, whereas prepareEngine() just stores the request, and run() then
 * waits at the gate, builds, imports and releases. A cancel acts through a flag that run() tests
 * around the build, and through the importer itself once the engine is marked ready.
 */
#include "CImportThread.h"

#include "EntityClearing.h"

#include "scene/CImageImporter.h"
#include "WorkerSceneNames.h"

#include <utility>

namespace Vesk {

namespace {
const QString kImportSettingsFile = QStringLiteral("import.cfg");
const QString kIconImporter = QStringLiteral("ImageImporterIcon");
} // namespace

CImportThread::CImportThread(QObject* parent)
    : CEngineWorkerThread(parent)
{
}

CImportThread::~CImportThread()
{
    wait();
    releaseEngine();
}

bool CImportThread::initEngine(const QString& sourcePaths, CImageEntity* input, CImageEntity* output, bool iconMode,
                               bool alignment, int colorSpace, int intent, int skip, int width, int height, int cmdId)
{
    releaseEngine();
    m_iconMode = iconMode;
    m_cmdId = cmdId;
    m_sourcePaths = sourcePaths;

    m_engine.create(kImportSettingsFile, this);
    if (input)
        m_engine.share(kInputEntity, input);
    m_engine.share(kOutputEntity, output);

    // Width and height are the target size of the icon in icon mode, but the screen size in a full
    // import.
    if (iconMode) {
        m_engine.configure<CImageImporter>(kIconImporter, [&](CImageImporter* importer) {
            importer->setTargetWidth(width);
            importer->setTargetHeight(height);
            importer->setAdjustTargetSize(true);
            importer->setReadPreview(true);
            importer->setSourceImagePath(sourcePaths);
        });
    } else {
        m_engine.configure<CImageImporter>(kImporter, [&](CImageImporter* importer) {
            importer->setAdjustTargetSize(true);
            importer->setReadPreview(false);
            importer->setSourceImagePath(sourcePaths);
            importer->setAlignment(alignment);
            importer->setColorSpace(colorSpace);
            importer->setIntent(intent);
            importer->setSkip(skip);
            importer->setScreenWidth(width);
            importer->setScreenHeight(height);
            importer->setLoadFullTag(true);
        });
    }
    // Raised last and under the lock, so that cancel() looks for the importer only in a fully
    // configured scene.
    QMutexLocker locker(&m_engineMutex);
    m_engineReady = true;
    return true;
}

void CImportThread::prepareEngine(const QString& sourcePaths, CImageEntity* input, CImageEntity* output,
                                  bool iconMode, bool alignment, int colorSpace, int intent, int skip, int width,
                                  int height, int cmdId)
{
    releaseEngine();
    m_buildInThread = true;
    m_request = Request{sourcePaths, input, output, iconMode, alignment, colorSpace, intent, skip, width, height,
                        cmdId};
    // Known before the engine exists: the log lines of the build follow them.
    m_iconMode = iconMode;
    m_cmdId = cmdId;
}

void CImportThread::setStartGate(std::shared_ptr<EntityClearing> gate)
{
    m_gate = std::move(gate);
}

void CImportThread::releaseEngine()
{
    {
        // Lowered before the teardown. A cancel() already inside the importer holds this lock, so
        // the engine is not released under it; a later one sees false and leaves the engine alone.
        QMutexLocker locker(&m_engineMutex);
        m_engineReady = false;
    }
    m_cmdId = -1;
    if (m_engine.objectManager()) {
        m_engine.unshare(kInputEntity, false);
        m_engine.unshare(kOutputEntity, false);
    }
    m_engine.release(this);
}

void CImportThread::cancel()
{
    // Set before the wake below, since run() tests this flag at the gate and would otherwise go on
    // waiting.
    m_cancelled.store(true);
    {
        // This is not m_mutex, which run() holds for the whole import: waiting for that one would
        // delay the cancel until the import had ended.
        QMutexLocker locker(&m_engineMutex);
        if (m_engineReady)
            if (auto* importer = m_engine.node<CImageImporter>(kImporter))
                importer->cancelImporter();
    }
    if (m_gate)
        m_gate->wake();
}

void CImportThread::run()
{
    if (!m_buildInThread) {
        int code = WorkerEngine::MissingNodeCode;
        QString message;
        m_mutex.lock();
        import(&code, &message);
        const int cmdId = m_cmdId;
        m_mutex.unlock();
        emit finished(code, message, cmdId);
        return;
    }
    // Taken from the request, because releaseEngine() sets m_cmdId to -1 before the last answer is
    // sent.
    const int cmdId = m_request.cmdId;
    const bool opened = !m_gate || m_gate->waitUnless([this] { return m_cancelled.load(); });
    if (!opened || m_cancelled.load()) {
        emit finished(WorkerEngine::MissingNodeCode, QStringLiteral("Import cancelled"), cmdId);
        return;
    }
    m_mutex.lock();
    const Request& r = m_request;
    initEngine(r.sourcePaths, r.input, r.output, r.iconMode, r.alignment, r.colorSpace, r.intent, r.skip, r.width,
               r.height, r.cmdId);
    // These values are the answer when a cancel during the build keeps import() from running.
    int code = WorkerEngine::MissingNodeCode;
    QString message = QStringLiteral("Import cancelled");
    // A cancel made while the engine was built calls the import off; one
    // made from now on reaches the importer.
    if (!m_cancelled.load())
        import(&code, &message);
    // Built here, released here: the thread that deletes the worker on its
    // answer does not wait for the scene to end.
    releaseEngine();
    m_mutex.unlock();
    emit finished(code, message, cmdId);
}

void CImportThread::import(int* code, QString* message)
{
    const QString name = m_iconMode ? kIconImporter : kImporter;
    if (auto* importer = m_engine.node<CImageImporter>(name)) {
        importer->work(true);
        if (!m_iconMode) {
            m_sourceWidth = importer->getSourceWidth();
            m_sourceHeight = importer->getSourceHeight();
        }
        *code = importer->getLastError(message);
        // A code of zero or more replaces the importer's message with the source size, such as
        // "6000,4000" for 6000 by 4000 pixels; a negative code keeps the error text.
        if (*code >= 0)
            *message = QStringLiteral("%1,%2").arg(importer->getSourceWidth()).arg(importer->getSourceHeight());
    } else {
        *code = WorkerEngine::MissingNodeCode;
        *message = m_engine.missingText(name);
    }
}


} // namespace Vesk

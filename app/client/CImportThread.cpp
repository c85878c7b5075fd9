/*
 * Runs one import in a private engine and reports the outcome through finished. initEngine builds
 * the engine, shares the client's entities and configures one of two importers; run() then picks
 * the same importer by m_iconMode, makes it work and emits the result. initEngine has to come
 * before start(), since run() takes its settings from the importer node.
 */
#include "CImportThread.h"

#include "scene/CImageImporter.h"

namespace Vesk {

namespace {
const QString kSettingsFile = QStringLiteral("import.cfg");
const QString kInputEntity = QStringLiteral("InputImageEntity");
const QString kOutputEntity = QStringLiteral("OutputImageEntity");
const QString kImporter = QStringLiteral("ImageImporter");
const QString kIconImporter = QStringLiteral("ImageImporterIcon");
} // namespace

CImportThread::CImportThread(QObject* parent)
    : CEngineWorkerThread(parent)
{
}

CImportThread::~CImportThread()
{
    // The wait belongs in this destructor: run() uses members of this class, which would be gone
    // by the time a base class destructor could wait.
    wait();
    releaseEngine();
}

bool CImportThread::initEngine(const QString& sourcePaths, CImageEntity* input, CImageEntity* output, bool iconMode,
                               bool alignment, int colorSpace, int intent, int skip, int width, int height, int cmdId)
{
    // Must come before the assignments below, because releaseEngine resets m_cmdId to -1.
    releaseEngine();
    m_iconMode = iconMode;
    m_cmdId = cmdId;
    m_sourcePaths = sourcePaths;

    m_engine.create(kSettingsFile, this);
    if (input)
        m_engine.share(kInputEntity, input);
    m_engine.share(kOutputEntity, output);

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
    return true;
}

void CImportThread::releaseEngine()
{
    m_cmdId = -1;
    // There is no object manager before the first initEngine, and so nothing to unshare. The
    // entities are detached while the engine still exists.
    if (m_engine.objectManager()) {
        m_engine.unshare(kInputEntity, false);
        m_engine.unshare(kOutputEntity, false);
    }
    m_engine.release(this);
}

void CImportThread::cancel()
{
    // Takes no lock: run() holds m_mutex for the whole import, so waiting for it would delay the
    // cancel until the import was over.
    if (auto* importer = m_engine.node<CImageImporter>(kImporter))
        importer->cancelImporter();
}

void CImportThread::run()
{
    // Stays the answer when the scene has no importer of the wanted name.
    int code = WorkerEngine::MissingNodeCode;
    QString message;
    m_mutex.lock();
    const QString name = m_iconMode ? kIconImporter : kImporter;
    if (auto* importer = m_engine.node<CImageImporter>(name)) {
        importer->work(true);
        // A thumbnail leaves the stored size alone, so it still describes the last source import.
        if (!m_iconMode) {
            m_sourceWidth = importer->getSourceWidth();
            m_sourceHeight = importer->getSourceHeight();
        }
        code = importer->getLastError(&message);
        // A 6000 by 4000 source answers "6000,4000"; on a negative code the message from
        // getLastError is kept.
        if (code >= 0)
            message = QStringLiteral("%1,%2").arg(importer->getSourceWidth()).arg(importer->getSourceHeight());
    } else {
        message = m_engine.missingText(name);
    }
    // Copied under the lock and emitted after it, so that a directly connected slot does not run
    // with the mutex held.
    const int cmdId = m_cmdId;
    m_mutex.unlock();
    emit finished(code, message, cmdId);
}


} // namespace Vesk

/*
 * Runs one enhancement of a client picture in a worker thread. initEngine() builds the engine,
 * shares the client's two entities with it and sets the strength; run() then works the node under
 * the entity locks and answers with its code and message.
 */
#include "CIEThread.h"

#include "AdjustmentParameters.h"

#include "algorithms/CAlgorithmImageEnhance.h"
#include "algorithms/EntityLock.h"
#include "scene/CImageEntity.h"
#include "WorkerSceneNames.h"

namespace Vesk {

namespace {
const QString kEnhanceSettingsFile = QStringLiteral("ie.cfg");
const QString kEnhance =
    QString::fromLatin1(AdjustmentParameters::of(AlgorithmParameterId::EnhanceStrength).liveNode);
} // namespace

CIEThread::CIEThread(QObject* parent)
    : CEngineWorkerThread(parent)
{
}

CIEThread::~CIEThread()
{
    // run() uses the engine and the client's entities, so it must have ended before they are let
    // go.
    wait();
    releaseEngine();
}

bool CIEThread::initEngine(CImageEntity* input, CImageEntity* output, int strength, int cmdId)
{
    // Comes before the assignments below, because it resets the command id and both entity
    // pointers.
    releaseEngine();
    m_cmdId = cmdId;
    m_clientInput = input;
    m_clientOutput = output;

    m_engine.create(kEnhanceSettingsFile, this);
    m_engine.share(kInputEntity, input);
    m_engine.share(kOutputEntity, output);
    m_engine.configure<CAlgorithmImageEnhance>(kEnhance,
                                               [&](CAlgorithmImageEnhance* enhance) { enhance->setValue(strength); });
    return true;
}

void CIEThread::releaseEngine()
{
    m_cmdId = -1;
    if (m_engine.objectManager()) {
        m_engine.unshare(kInputEntity, false);
        m_engine.unshare(kOutputEntity, false);
    }
    m_engine.release(this);
    m_clientInput = nullptr;
    m_clientOutput = nullptr;
}

void CIEThread::run()
{
    int code = WorkerEngine::MissingNodeCode;
    QString message;
    m_mutex.lock();
    if (auto* enhance = m_engine.node<CAlgorithmImageEnhance>(kEnhance)) {
        {
            // The inner block frees both entities before the answer is sent, so a receiver can
            // lock them at once.
            EntityLock locks(m_clientInput, m_clientOutput);
            enhance->work(true);
        }
        code = enhance->getLastError(&message);
    } else {
        message = m_engine.missingText(kEnhance);
    }
    const int cmdId = m_cmdId;
    m_mutex.unlock();
    emit finished(code, message, cmdId);
}


} // namespace Vesk

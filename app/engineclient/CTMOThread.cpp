/*
 * Runs one merge and tone-mapping request on a worker thread, over picture entities that stay the
 * client's. initEngine must come before the thread starts: it builds the scene, links the three
 * entities into it and sets the merge and tone-mapping nodes. run() then works the merge node
 * under the entity locks and emits its code and message with the command id. releaseEngine undoes
 * the links and can be followed by another initEngine.
 */
#include "CTMOThread.h"

#include "AdjustmentParameters.h"

#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/EntityLock.h"
#include "scene/CImageEntity.h"
#include "WorkerSceneNames.h"

#include <QDebug>

namespace Vesk {

namespace {
const QString kToneMappingSettingsFile = QStringLiteral("tmo.cfg");
const QString kToneMapping =
    QString::fromLatin1(AdjustmentParameters::of(AlgorithmParameterId::ToneMappingType).liveNode);
} // namespace

CTMOThread::CTMOThread(QObject* parent)
    : CEngineWorkerThread(parent)
{
}

CTMOThread::~CTMOThread()
{
    // run() uses the engine and the client entities, so the thread must have ended before they are
    // released.
    wait();
    releaseEngine();
}

bool CTMOThread::initEngine(CImageEntity* source, CImageEntity* mergeResult, CImageEntity* output,
                            const ParameterValues& values, const QString& sourcePaths, bool alignment, bool antiGhost,
                            int cmdId)
{
    // Must precede the assignments below, because it resets the command id and the client
    // pointers.
    releaseEngine();
    m_cmdId = cmdId;
    m_values = values;
    m_sourcePaths = sourcePaths;
    m_alignment = alignment;
    m_antiGhost = antiGhost;
    m_clientSource = source;
    m_clientMergeResult = mergeResult;
    m_clientOutput = output;

    m_engine.create(kToneMappingSettingsFile, this);
    qDebug().noquote() << ":" << m_engine.sceneFile();

    m_engine.share(kMergeResultEntity, mergeResult);
    m_engine.share(kSourceEntity, source);
    m_engine.share(kOutputEntity, output);

    m_engine.configure<CAlgorithmMerge>(kMerge, [&](CAlgorithmMerge* merge) {
        merge->setAlignment(alignment);
        merge->setAntiGhost(antiGhost);
    });
    const bool emptyMergeResult = !mergeResult || mergeResult->getImageCount() == 0;
    m_engine.configure<CAlgorithmToneMapping>(kToneMapping, [&](CAlgorithmToneMapping* toneMapping) {
        // A null merge result counts as empty, like one that holds no picture.
        if (emptyMergeResult)
            toneMapping->setResizeMerge(true);
        toneMapping->setResizeNone(true);
        // The type and the strengths: the catalogue's tone-mapping rows.
        for (const AdjustmentParameter& p : AdjustmentParameters::all())
            if (p.stage == ParameterStage::ToneMapping)
                p.set(toneMapping, p.valueIn(values.data(), QPolygon()));
        toneMapping->setSourceFileName(sourcePaths);
    });
    return true;
}

void CTMOThread::releaseEngine()
{
    m_cmdId = -1;
    // Without a scene, as on the first initEngine, there are no links to end.
    if (m_engine.objectManager()) {
        m_engine.unshare(kMergeResultEntity, true);
        m_engine.unshare(kSourceEntity, true);
        m_engine.unshare(kOutputEntity, true);
    }
    m_engine.release(this);
    m_clientSource = nullptr;
    m_clientMergeResult = nullptr;
    m_clientOutput = nullptr;
}

void CTMOThread::run()
{
    // Stays the answer when the scene has no merge node.
    int code = WorkerEngine::MissingNodeCode;
    QString message;
    m_mutex.lock();
    if (auto* merge = m_engine.node<CAlgorithmMerge>(kMerge)) {
        {
            EntityLock locks(m_clientSource, m_clientMergeResult, m_clientOutput);
            merge->work(true);
        }
        code = merge->getLastError(&message);
    } else {
        message = m_engine.missingText(kMerge);
    }
    // Copied first, since releaseEngine sets the member to -1.
    const int cmdId = m_cmdId;
    if (m_releaseInRun)
        releaseEngine();
    m_mutex.unlock();
    // Runs in the worker thread, after the mutex is unlocked and before finished is emitted.
    if (m_answerStep)
        m_answerStep(code);
    emit finished(code, message, cmdId);
}


} // namespace Vesk

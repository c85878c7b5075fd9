#include "CSaveThread.h"

#include "AdjustmentParameters.h"

#include "algorithms/CAlgorithmGlobalEnd.h"
#include "algorithms/CAlgorithmImageBlend.h"
#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmSave.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "algorithms/CROIMaker.h"
#include "algorithms/CRotate.h"
#include "algorithms/EntityLock.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CImageImporter.h"
#include "scene/CLog.h"
#include "WorkerSceneNames.h"

#include <QDebug>
#include <QVector4D>

#include <utility>
#include <vector>

namespace Vesk {

namespace {
const QString kSaveSettingsFile = QStringLiteral("save.cfg");
const QString kCutEntity = QStringLiteral("CutImageEntity");
const QString kToneMappedEntity = QStringLiteral("ToneMappedImageEntity");
const QString kEnhanceResultEntity = QStringLiteral("EnhanceResultImageEntity");
const QString kCut = QStringLiteral("CutROIMaker");
const QString kRotate = QStringLiteral("Rotate");
const QString kSave = QStringLiteral("Algorithm_Save");

// A parameter's node in the save scene.
QString saveNode(AlgorithmParameterId id)
{
    return QString::fromLatin1(AdjustmentParameters::of(id).saveNode);
}
} // namespace

CSaveThread::CSaveThread(QObject* parent)
    : CEngineWorkerThread(parent)
{
}

CSaveThread::~CSaveThread()
{
    wait();
    releaseEngine();
}

bool CSaveThread::initEngine(const QString& savePath, const QString& sourcePaths, CImageEntity* source,
                             CImageEntity* mergeResult, const ParameterValues& values, const QVector<double>& crop,
                             int colourSpace, int quality, bool tif16, int cmdId, bool importerMode, bool alignment,
                             bool antiGhost, const QPolygon& curve)
{
    releaseEngine();
    m_cmdId = cmdId;
    m_importerMode = importerMode;

    m_engine.create(kSaveSettingsFile, this);
    qDebug().noquote() << ":" << m_engine.sceneFile();

    if (!importerMode) {
        m_engine.share(kSourceEntity, source);
        m_clientSource = source;
        // An empty merge result would hide the merge the scene does itself.
        if (mergeResult && mergeResult->getImageCount() > 0) {
            m_engine.share(kMergeResultEntity, mergeResult);
            m_clientMergeResult = mergeResult;
        }
    } else {
        m_engine.configure<CImageImporter>(kImporter, [&](CImageImporter* importer) {
            importer->setAdjustTargetSize(true);
            importer->setReadPreview(false);
            importer->setSourceImagePath(sourcePaths);
            importer->setAlignment(alignment);
            importer->setSkip(1);
            importer->setScreenWidth(1024);
            importer->setScreenHeight(768);
            importer->setLoadFullTag(true);
        });
        m_engine.configure<CAlgorithmMerge>(kMerge, [&](CAlgorithmMerge* merge) {
            merge->setAlignment(alignment);
            merge->setAntiGhost(antiGhost);
        });
    }

    m_engine.configure<CAlgorithmSave>(kSave, [&](CAlgorithmSave* save) {
        save->setSaveImagePath(savePath);
        save->setLoadFileName(sourcePaths);
        save->setQualityType(quality);
        save->setIsTif16(tif16);
    });
    if (CImageEntity* output = m_engine.entity(kOutputEntity))
        output->setColorSpace(colourSpace);

    applySaveParameters(values, crop, sourcePaths, curve);
    return true;
}

void CSaveThread::applySaveParameters(const ParameterValues& values, const QVector<double>& crop,
                                      const QString& sourcePaths, const QPolygon& curve)
{
    m_engine.configure<CAlgorithmToneMapping>(saveNode(AlgorithmParameterId::ToneMappingType),
                                              [&](CAlgorithmToneMapping* toneMapping) {
                                                  toneMapping->setSourceFileName(sourcePaths);
                                              });
    // Every adjustment the screen shows, each on its node of the save scene.
    // No curve keeps the node's own straight diagonal.
    for (const AdjustmentParameter& p : AdjustmentParameters::all()) {
        if (!p.saveNode || (p.id == AlgorithmParameterId::ToneCurve && curve.isEmpty()))
            continue;
        AdjustmentParameters::store(p, m_engine.object(QString::fromLatin1(p.saveNode)),
                                    p.valueIn(values.data(), curve));
    }

    // A short crop list is no crop: reading past its end would be.
    const bool validCrop = crop.size() >= 5;
    const bool hasCrop = validCrop && crop[4] != 0.0;
    if (validCrop) {
        if (CImageEntity* cut = m_engine.entity(kCutEntity)) {
            const int width = static_cast<int>(crop[2]);
            const int height = static_cast<int>(crop[3]);
            if (cut->getWidth() != width)
                cut->setWidth(width);
            if (cut->getHeight() != height)
                cut->setHeight(height);
        }
        m_engine.configure<CROIMaker>(kCut, [&](CROIMaker* cutter) {
            cutter->setROI(QVector4D(static_cast<float>(crop[0]), static_cast<float>(crop[1]),
                                     static_cast<float>(crop[2]), static_cast<float>(crop[3])));
        });
    }
    m_engine.configure<CROIMaker>(kCut, [&](CROIMaker* cutter) { cutter->needSetRoI(hasCrop); });
    const int rotation = values[size_t(toInt(AlgorithmParameterId::Rotation))];
    m_engine.configure<CRotate>(kRotate, [&](CRotate* node) { node->setValue(rotation); });

    m_engine.configure<CAlgorithmSmoothAndSharp>(
        saveNode(AlgorithmParameterId::DetailRadius), [&](CAlgorithmSmoothAndSharp* node) {
            // The node sees the full-size picture, so the radius stays as
            // given: its reference size is the picture it will work on.
            int width = 0;
            int height = 0;
            if (hasCrop) {
                width = static_cast<int>(crop[2]);
                height = static_cast<int>(crop[3]);
            } else if (!m_importerMode && m_clientSource && m_clientSource->getImageCount() > 0) {
                const cv::Mat* first = m_clientSource->getImage(0);
                width = CImageEntity::imageWidth(*first);
                height = CImageEntity::imageHeight(*first);
            }
            if (rotation == 90 || rotation == 270)
                std::swap(width, height);
            node->setOrgSize(width, height);
        });

    m_engine.configure<CAlgorithmGlobalEnd>(kGlobalEnd, [](CAlgorithmGlobalEnd* node) { node->setIsSavethread(true); });
}

void CSaveThread::enhanceForTheBlend()
{
    auto* blend = m_engine.node<CAlgorithmImageBlend>(saveNode(AlgorithmParameterId::EnhanceAmount));
    CBaseObject* enhance = m_engine.object(saveNode(AlgorithmParameterId::EnhanceStrength));
    CImageEntity* toneMapped = m_engine.entity(kToneMappedEntity);
    CImageEntity* result = m_engine.entity(kEnhanceResultEntity);
    CImageEntity* source = m_engine.entity(kSourceEntity);
    if (!blend || blend->getValue() <= 0)
        return;
    // The enhancement takes one 8-bit picture, as on the screen (a bracket
    // has none); the enhanced source is brought to the tone-mapped picture's
    // size, as the screen's enhancement picture is brought to the cache's.
    if (enhance && toneMapped && result && source && source->getImageCount() == 1
        && toneMapped->getImageCount() > 0) {
        const cv::Mat* picture = toneMapped->getImage(0);
        result->clearImages();
        result->setWidth(CImageEntity::imageWidth(*picture));
        result->setHeight(CImageEntity::imageHeight(*picture));
        enhance->work(true);
    }
    if (result && result->getImageCount() > 0)
        return;
    // No enhancement picture (a source the enhancement does not take, such
    // as a merged bracket): the file keeps the picture without it rather
    // than fail.
    blend->enableWork(false);
    blend->setValue(0);
    blend->enableWork(true);
    if (CLog* log = m_engine.base() ? m_engine.base()->getLog() : nullptr)
        log->logMessage(QStringLiteral("No enhancement picture: saved without the enhancement"), LML_ROUTINE, 0,
                        QString());
}

void CSaveThread::releaseEngine()
{
    m_cmdId = -1;
    if (m_engine.objectManager()) {
        m_engine.unshare(kSourceEntity, false);
        m_engine.unshare(kMergeResultEntity, false);
    }
    m_engine.release(this);
    m_clientSource = nullptr;
    m_clientMergeResult = nullptr;
}

void CSaveThread::takeOwnCopyOfABracket()
{
    // Only a bracket is consumed: a single picture (an exposure or an HDR
    // file) stays where it is, and with the client's merge result shared the
    // merge passes straight through.
    if (m_importerMode || !m_clientSource || m_clientMergeResult || m_clientSource->getImageCount() < 2)
        return;
    CImageEntity* own = m_engine.entity(kSourceEntity);
    if (!own || own->getShareImageEntityPointer() != m_clientSource)
        return;
    // The merge reads the pictures and replaces its source's list, not their
    // pixels, so shallow copies suffice; only an aligning merge warps the
    // pixels in place, and then it gets pictures of its own.
    auto* merge = m_engine.node<CAlgorithmMerge>(kMerge);
    const bool writesPixels = merge && merge->isAlignment();
    std::vector<cv::Mat> pictures;
    const int count = m_clientSource->getImageCount();
    pictures.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const cv::Mat* picture = m_clientSource->getImage(i);
        if (picture)
            pictures.push_back(writesPixels ? picture->clone() : *picture);
    }
    const SExifInfo exif = *m_clientSource->getExifInfo();
    // Nobody else uses the worker's own entity: it may leave the link now.
    own->setShareImageEntity(static_cast<CImageEntity*>(nullptr));
    own->clearImages();
    for (const cv::Mat& picture : pictures)
        own->addImage(picture);
    own->setExifInfo(exif.texts[0], exif.texts[1], exif.texts[2], exif.texts[3], exif.texts[4], exif.texts[5]);
}

void CSaveThread::run()
{
    int code = WorkerEngine::MissingNodeCode;
    QString message;
    m_mutex.lock();
    {
        EntityLock locks(m_clientSource, m_clientMergeResult);
        takeOwnCopyOfABracket();
        const QString& firstName = m_importerMode ? kImporter : kMerge;
        if (CBaseObject* first = m_engine.object(firstName)) {
            first->work(true);
            code = first->getLastError(&message);
        } else {
            message = m_engine.missingText(firstName);
        }
        if (code >= 0)
            enhanceForTheBlend();
        if (code >= 0) {
            const QString noiseName = saveNode(AlgorithmParameterId::NoiseStrength);
            if (CBaseObject* noise = m_engine.object(noiseName)) {
                noise->work(true);
                code = noise->getLastError(&message);
            } else {
                code = WorkerEngine::MissingNodeCode;
                message = m_engine.missingText(noiseName);
            }
        }
    }
    const int cmdId = m_cmdId;
    if (m_releaseInRun)
        releaseEngine();
    m_mutex.unlock();
    emit finished(code, message, cmdId);
}


} // namespace Vesk

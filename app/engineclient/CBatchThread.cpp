#include "CBatchThread.h"

#include "BatchOutputWriter.h"

#include "algorithms/CAlgorithmMerge.h"
#include "algorithms/CAlgorithmSave.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CImageImporter.h"
#include "scene/CLog.h"
#include "picturefiles/ImageLibraryFile.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

#include <opencv2/core.hpp>

namespace Vesk {

namespace {

const QString kImporterName = QStringLiteral("ImageImporter#0");
const QString kOutputEntityName = QStringLiteral("OutputImageEntity");
const QString kWorkingEntityName = QStringLiteral("WorkingImageEntity");
const QString kMergeName = QStringLiteral("AlgorithmMerge");
const QString kSaveName = QStringLiteral("Algorithm_Save#0");

// A TIFF of 16 bits a channel (48 or 64 bits a pixel), which a single-file
// job leaves out. Only the header is read. The folder's listing leaves out
// named pipes and devices but not a link to one, which FreeImage would wait
// on or read for ever: anything but a regular file is left to the loader,
// which refuses it with the reason.
bool isDeepTiff(const QString& path)
{
    // Through the loader's way in, which opens only a regular file, once,
    // and keeps FreeImage's TIFF reader from reading past the file's IPTC
    // block (ImageLibraryFile.h).
    FIBITMAP* bitmap = Vesk::ImageLibraryFile::load(FIF_TIFF, path, FIF_LOAD_NOPIXELS);
    if (!bitmap)
        return false;
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    FreeImage_Unload(bitmap);
    return bpp == 48 || bpp == 64;
}

QString translated(const char* text)
{
    return QCoreApplication::translate("CBatchThread", text);
}

} // namespace

CBatchThread::CBatchThread(QObject* parent)
    : CEngineWorkerThread(parent)
{
}

CBatchThread::~CBatchThread()
{
    // A worker deleted while its job runs (the client ending) stops the job
    // at its next checkpoint and waits for it before the engine goes.
    stop();
    wait();
    m_reader.clearNodes();
    m_workingEntity = nullptr;
    m_importer = nullptr;
    m_outputEntity = nullptr;
    m_engine.release(this);
}

bool CBatchThread::initEngine(const QString& jobText, int cmdId)
{
    m_reader.clearNodes();
    m_workingEntity = nullptr;
    // Set first: the engine's set-up lines already carry it.
    m_cmdId = cmdId;
    m_engine.create(QStringLiteral("batch.cfg"), this);
    m_reader = CBatchJobReader(m_engine.base() ? m_engine.base()->getLog() : nullptr);
    m_workingEntity = m_engine.entity(kWorkingEntityName);
    m_jobText = jobText;
    prepareJob();
    return true;
}

void CBatchThread::pause()
{
    QMutexLocker lock(&m_pauseLock);
    m_paused = !m_paused;
    if (!m_paused)
        m_pauseCondition.wakeAll();
}

void CBatchThread::stop()
{
    QMutexLocker lock(&m_pauseLock);
    m_stopped = true;
    m_paused = false;
    m_pauseCondition.wakeAll();
}

void CBatchThread::prepareJob(bool flagsLocked)
{
    m_job.reset();
    if (flagsLocked) {
        m_paused = false;
        m_stopped = false;
    } else {
        QMutexLocker lock(&m_pauseLock);
        m_paused = false;
        m_stopped = false;
    }
    m_reader.lookUpNodes(m_engine.objectManager());
    m_importer = m_engine.object(kImporterName);
    m_outputEntity = m_engine.object(kOutputEntityName);
}

void CBatchThread::run()
{
    {
        QMutexLocker jobLock(&m_mutex);
        m_reports = 0;
        const QString text = m_jobText;
        // An unreadable text is logged by the reader and leaves the job empty.
        if (m_reader.parseJob(text, m_job) && !m_job.inputFolder.isEmpty()) {
            if (isSameBatchFolder(m_job.inputFolder, m_job.outputFolder)) {
                // The outputs could replace the inputs they are made from.
                logLine(translated("The output folder is the input folder: %1").arg(m_job.outputFolder), 3);
            } else if (m_job.mode == BatchModeCompose) {
                runGroups();
            } else {
                runSingles();
            }
        }
        // A job that sent nothing still ends the window's run: a stop report
        // over nothing.
        if (m_reports == 0)
            emit finishBathMsg(QStringLiteral("0,0,0,1,0"), m_cmdId);
        prepareJob();
    }
    emit finished(0, QStringLiteral("exitBatch"), m_cmdId);
}

void CBatchThread::sendReport(int index, int count, int processed, bool paused, bool stopped)
{
    QString text = QStringLiteral("%1,%2,%3,%4").arg(index).arg(count).arg(paused ? 1 : 0).arg(stopped ? 1 : 0);
    if (processed >= 0)
        text += QStringLiteral(",%1").arg(processed);
    ++m_reports;
    emit finishBathMsg(text, m_cmdId);
}

void CBatchThread::report(int index, int count, int processed, bool stopped)
{
    QMutexLocker lock(&m_pauseLock);
    sendReport(index, count, processed, m_paused, stopped || m_stopped);
}

bool CBatchThread::checkpoint(int index, int count, int processed)
{
    QMutexLocker lock(&m_pauseLock);
    // The loop also covers wake-ups nobody asked for.
    while (m_paused && !m_stopped)
        m_pauseCondition.wait(&m_pauseLock);
    if (!m_stopped)
        return true;
    sendReport(index, count, processed, m_paused, true);
    prepareJob(true);
    return false;
}

void CBatchThread::clearEntities(bool withOutput)
{
    QStringList names{QStringLiteral("MergeResultImageEntity"), QStringLiteral("InputImageEntity"),
                      QStringLiteral("LDRCacheImageEntity"), kWorkingEntityName};
    if (withOutput)
        names << kOutputEntityName;
    for (const QString& name : names) {
        CImageEntity* entity = m_engine.entity(name);
        if (!entity) {
            logLine(QStringLiteral("Can not find image entity:%1").arg(name), 1);
            continue;
        }
        entity->clearImages();
    }
}

bool CBatchThread::loadSources(const QString& paths, QString* reason)
{
    auto* importer = dynamic_cast<CImageImporter*>(m_importer);
    if (!importer) {
        const QString text = QStringLiteral("Can not find importer:%1").arg(kImporterName);
        logLine(text, 1);
        if (reason)
            *reason = text;
        return false;
    }
    if (auto* merge = m_engine.node<CAlgorithmMerge>(kMergeName)) {
        merge->enableWork(false);
        merge->setAlignment(m_job.alignment);
        merge->setAntiGhost(m_job.antiGhost);
        merge->enableWork(true);
    }
    importer->enableWork(false);
    importer->setAdjustTargetSize(true);
    importer->setReadPreview(false);
    importer->setLoadFullTag(true);
    importer->setSourceImagePath(paths);
    importer->setColorSpace(m_job.colourSpace);
    importer->setIntent(m_job.intent);
    importer->setSkip(1);
    importer->setScreenWidth(1);
    importer->setScreenHeight(1);
    importer->enableWork(true);
    // Runs the scene's chain from the importer on; a failure anywhere in it
    // comes back as the importer's error.
    importer->work(true);
    QString message;
    if (importer->getLastError(&message) == 0)
        return true;
    if (reason)
        *reason = message;
    return false;
}

void CBatchThread::logLoadFailure(const QString& set, const QString& reason) const
{
    // The engine's own lines about the failure are routine (level 1) and do
    // not say which of the job's sets they belong to; this one does, at the
    // level the batch log shows.
    const QString why = reason.isEmpty() ? translated("no reason given") : reason;
    logLine(translated("Can not load %1: %2").arg(set, why), 3);
}

bool CBatchThread::saveHdrOutput(const QString& name)
{
    auto* save = m_engine.node<CAlgorithmSave>(kSaveName);
    if (!save) {
        logLine(QStringLiteral("Can not find saveAlgoritm:%1").arg(kSaveName), 1);
        return false;
    }
    save->enableWork(false);
    save->setSaveImagePath(outputPath(name));
    save->setQualityType(m_job.quality);
    save->enableWork(true);
    save->work(true);
    return save->getLastError(nullptr) == 0;
}

bool CBatchThread::hasOutputPicture() const
{
    auto* entity = dynamic_cast<CImageEntity*>(m_outputEntity);
    if (!entity)
        return true; // the writer logs the missing entity and fails
    const cv::Mat* picture = entity->getImage(0);
    return picture && !picture->empty();
}

bool CBatchThread::writeOutput(const QString& name, const QString& sources)
{
    return writeOutputImage(m_outputEntity, m_job, name, sources, m_engine.base() ? m_engine.base()->getLog() : nullptr);
}

QString CBatchThread::outputPath(const QString& name) const
{
    return m_job.outputFolder + QLatin1Char('/') + name;
}

void CBatchThread::runSingles()
{
    const QStringList entries = listBatchFolder(m_job.inputFolder, batchNameFilters(m_job.mode));
    const int n = entries.size();
    BatchOutputNames names;
    for (int i = 0; i < n; ++i) {
        const QString& name = entries.at(i);
        const QString path = m_job.inputFolder + QLatin1Char('/') + name;
        const QString out = names.claim(singleOutputName(name));
        // Exact case, as the job format has it.
        if ((name.endsWith(QLatin1String(".tif")) || name.endsWith(QLatin1String(".tiff"))) && isDeepTiff(path)) {
            report(i, n, -1);
            continue;
        }
        if (!m_job.overwrite && m_job.jpegOutput && QFileInfo::exists(outputPath(out + QStringLiteral(".jpg")))) {
            report(i, n, -1);
            continue;
        }
        if (!checkpoint(i, n, -1))
            return;
        clearEntities(true);
        QString reason;
        if (!loadSources(path, &reason)) {
            logLoadFailure(name, reason);
            report(i, n, -1);
            continue;
        }
        if (!checkpoint(i, n, -1))
            return;
        if (m_job.jpegOutput) {
            if (!hasOutputPicture()) {
                logLine(translated("No picture was made from %1").arg(path), 3);
                report(i, n, -1);
                continue;
            }
            if (!writeOutput(out + QStringLiteral(".jpg"), path)) {
                logLine(translated("Can not write %1").arg(outputPath(out + QStringLiteral(".jpg"))), 3);
                report(i, n, -1, true);
                prepareJob();
                return;
            }
        }
        report(i, n, -1);
    }
}

void CBatchThread::runGroups()
{
    const QStringList entries = listBatchFolder(m_job.inputFolder, batchNameFilters(BatchModeCompose));
    const QVector<BatchGroup> groups = formBatchGroups(entries, m_job.groupSize);
    const int count = groups.size();
    BatchOutputNames names;
    int processed = 0;
    for (int i = 0; i < count; ++i) {
        const BatchGroup& group = groups.at(i);
        QStringList paths;
        for (const QString& file : group.files)
            paths << m_job.inputFolder + QLatin1Char('/') + file;
        const QString sources = paths.join(QLatin1Char(';'));
        const QString name = names.claim(group.name);
        const QString jpegName = name + QStringLiteral(".jpg");
        const QString hdrName = name + QStringLiteral(".hdr");
        const bool jpegExists = QFileInfo::exists(outputPath(jpegName));
        const bool hdrExists = QFileInfo::exists(outputPath(hdrName));

        // Skipped only when every chosen output is there already.
        if (!m_job.overwrite && (!m_job.jpegOutput || jpegExists) && (!m_job.hdrOutput || hdrExists)) {
            report(i, count, processed);
            continue;
        }
        if (!checkpoint(i, count, processed))
            return;
        clearEntities(true);
        QString reason;
        if (!loadSources(sources, &reason)) {
            // The group's output name, as the batch window foresees it, and
            // its files.
            logLoadFailure(QStringLiteral("%1 (%2)").arg(name, group.files.join(QStringLiteral(", "))), reason);
            report(i, count, processed);
            continue;
        }
        if (!checkpoint(i, count, processed))
            return;
        // A group counts as processed when every output it was to get was
        // written.
        bool counted = true;
        if (m_job.jpegOutput && (m_job.overwrite || !jpegExists)) {
            if (!hasOutputPicture()) {
                // The HDR file needs only the merge result: it is still
                // written below.
                logLine(translated("No picture was made from %1").arg(sources), 3);
                counted = false;
            } else if (!writeOutput(jpegName, sources)) {
                logLine(translated("Can not write %1").arg(outputPath(jpegName)), 3);
                report(i, count, processed, true);
                prepareJob();
                return;
            }
        }
        if (!checkpoint(i, count, processed))
            return;
        if (m_job.hdrOutput && (m_job.overwrite || !hdrExists)) {
            if (!saveHdrOutput(hdrName)) {
                logLine(translated("Can not write %1").arg(outputPath(hdrName)), 3);
                counted = false;
            }
        }
        if (counted)
            ++processed;
        report(i, count, processed);
    }
}

void CBatchThread::logLine(const QString& text, int level) const
{
    if (CBase* base = m_engine.base())
        if (CLog* log = base->getLog())
            log->logMessage(text, static_cast<ELogMessageLevel>(level), 0);
}

} // namespace Vesk

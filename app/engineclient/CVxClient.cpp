#include "CVxClient.h"

#include "CBatchThread.h"
#include "CDummyShellSystem.h"
#include "CIEThread.h"
#include "CImportThread.h"
#include "CPostProcessThread.h"
#include "CSaveThread.h"
#include "CTMOThread.h"
#include "EntityClearing.h"

#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QPolygon>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

Vesk::CVxClient* gVxClient = nullptr;

namespace Vesk {

namespace {

const QString kSource = QStringLiteral("SourceImageEntity");
const QString kSourceSmall = QStringLiteral("SourceImageEntitySmall");
const QString kMergeResult = QStringLiteral("MergeResultImageEntity");
const QString kMergeResultSmall = QStringLiteral("MergeResultImageEntitySmall");
const QString kCache = QStringLiteral("LDRCacheImageEntity");
const QString kCacheSmall = QStringLiteral("LDRCacheImageEntitySmall");
const QString kResult = QStringLiteral("ResultImageEntity");
const QString kResultSmall = QStringLiteral("ResultImageEntitySmall");
const QString kEnhanceResult = QStringLiteral("IEResultImageEntity");
const QString kEnhanceResultSmall = QStringLiteral("IEResultImageEntitySmall");
const QString kIcon = QStringLiteral("IconImageEntity");
const QString kHdrIcon = QStringLiteral("HDRIconImageEntity");

// The small entities' size (the adjustment panel's preview) and the bound of
// the reduced merge result that interactive tone mapping works on.
constexpr int kSmallWidth = 512;
constexpr int kSmallHeight = 340;
constexpr int kReducedMergeSide = 1800;

// The kept values of parameter ids 0 to 7 after a reset: tone-mapping type,
// Balancer strength and local lighting, Enhancer strength and fill light,
// Compressor strength, (unused), enhancement strength (-1: never sent).
constexpr std::array<int, 8> kDefaultValues{0, 58, 45, 42, 0, 58, 0, -1};

// The parameter ids the client routes by name.
using Pid = AlgorithmParameterId;
constexpr int kEnhanceId = toInt(Pid::EnhanceStrength);
constexpr int kCurveId = toInt(Pid::ToneCurve);
constexpr int kBlendId = toInt(Pid::EnhanceAmount);
constexpr int kNoiseId = toInt(Pid::NoiseStrength);
constexpr int kCutRotateId = toInt(Pid::CutAndRotate);
constexpr int kRecomputeId = toInt(Pid::Recompute);
constexpr int kCropRegionId = toInt(Pid::CropRegion);

// Which worker a value starts: tone mapping or the enhancement (the client
// keeps those values), else the post-process workers.
bool isToneMappingId(int pid)
{
    const AdjustmentParameter* p = AdjustmentParameters::find(pid);
    return p && p->stage == ParameterStage::ToneMapping;
}
bool isEnhancementId(int pid)
{
    const AdjustmentParameter* p = AdjustmentParameters::find(pid);
    return p && p->stage == ParameterStage::Enhancement;
}
bool isKeptId(int pid) { return AdjustmentParameters::keptByClient(pid); }

// An answer's number back as the command id it was asked with.
CommandId commandOf(int cmdId) { return static_cast<CommandId>(cmdId); }

// Both entities locked, the first first (the client's entity order), for a
// derivation that reads one and writes the other. Null entities are skipped.
class PairLock {
public:
    PairLock(CImageEntity* first, CImageEntity* second)
        : m_first(first)
        , m_second(second)
    {
        if (m_first)
            m_first->lock();
        if (m_second)
            m_second->lock();
    }
    ~PairLock()
    {
        if (m_second)
            m_second->unlock();
        if (m_first)
            m_first->unlock();
    }
    PairLock(const PairLock&) = delete;
    PairLock& operator=(const PairLock&) = delete;

private:
    CImageEntity* m_first;
    CImageEntity* m_second;
};

template <typename W> struct WorkerSlot {
    W* worker = nullptr;
    quint64 serial = 0;

    bool holds(quint64 answering) const { return worker && answering != 0 && serial == answering; }
};

// What the tone-mapping worker's answer step made in its thread for the
// answer: the first picture of the cache (when the answer is the first of a
// load) and the small entities derived from the new pictures.
struct ToneMapAnswerWork {
    bool tookFirstPicture = false;
    QImage firstPicture;
    bool derived = false;
};

// A tone-mapping or enhancement request made while its worker runs.
struct PendingRequest {
    bool waiting = false;
    int cmdId = 0;
};

} // namespace

struct CVxClient::Private {
    explicit Private(CVxClient* client)
        : q(client)
    {
        // One at a time, in the order of the clearings.
        clearingPool.setMaxThreadCount(1);
    }

    CVxClient* q;

    // The client's own state: the current load, and the parameter values the
    // client keeps itself so that each new worker starts from them.
    QString sourcePaths;
    std::array<int, 8> localValues = kDefaultValues;
    std::array<bool, 8> localEnabled{true, true, true, true, true, true, true, true};
    CBase* base = nullptr;
    CDummyShellSystem* shell = nullptr;
    CObjectManager* objectManager = nullptr;
    QImage sourcePicture;
    int orgWidth = 0;
    int orgHeight = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    bool alignment = false;
    bool antiGhost = false;
    QString exifIso;
    QString exifShutter;
    QString exifAperture;
    // The tone curve last sent to the post-process workers: the save worker
    // renders with it, so that the file looks like the screen.
    QPolygon curve;

    // The worker slots: members of this client, not process-wide.
    WorkerSlot<CImportThread> sourceImport;
    WorkerSlot<CImportThread> iconImport;
    WorkerSlot<CImportThread> hdrIconImport;
    WorkerSlot<CTMOThread> toneMap;
    WorkerSlot<CIEThread> enhance;
    WorkerSlot<CBatchThread> batch;
    WorkerSlot<CSaveThread> save;
    WorkerSlot<CPostProcessThread> fullPost;
    WorkerSlot<CPostProcessThread> smallPost;
    // The answer work of the worker in `toneMap`, filled by its thread before
    // it answers.
    std::shared_ptr<ToneMapAnswerWork> toneMapWork;
    PendingRequest pendingToneMap;
    PendingRequest pendingEnhance;
    // The strength the worker in `enhance` was started with, and the one the
    // picture in the enhancement entity was made at (-1: none made). A whole
    // set that does not blend keeps its strength without making a picture,
    // so the kept strength and the picture's may differ until a blend needs
    // the picture.
    int enhancingStrength = -1;
    int pictureStrength = -1;
    // A whole parameter set that waits for its enhancement picture before it
    // runs (its tone mapping, or the post-processing alone).
    struct SetAfterEnhancement {
        bool waiting = false;
        bool toneMapping = false;
        int cmdId = 0;
    } setAfterEnhancement;
    // Workers pushed out of their slot by a newer request of their kind: they
    // run to their end, their answer is dropped and they are deleted then.
    QHash<quint64, QThread*> retired;
    // Replaced post-process workers ending in the background: asked to stop,
    // they release their engines in their own threads and are deleted when
    // their threads have ended (or by the destructor, which waits for them).
    QSet<QThread*> ending;

    // Coalescible posts of the current GUI turn, newest per parameter and
    // kind, sent together when the event loop comes back: a burst of slider
    // moves costs each worker one command however the threads are scheduled
    // (a worker that has not woken up yet would otherwise queue every move).
    QVector<int> deferredOrder;
    QHash<int, std::function<void()>> deferred;
    bool flushScheduled = false;

    // The clearings of the client's entities run here, away from the GUI
    // thread; `clearing` is the newest, whose gate the workers started after
    // it wait at.
    QThreadPool clearingPool;
    std::shared_ptr<EntityClearing> clearing;
    // The newest clearing until it is submitted; loadImages holds it back
    // until its import has started.
    std::shared_ptr<EntityClearing> unsubmitted;
    bool holdClearing = false;

    quint64 nextSerial = 0;
    // The serial of the worker whose answer the routing slots handle now;
    // 0 outside an answer.
    quint64 answering = 0;

    // The gate of a clearing still running, else null.
    std::shared_ptr<EntityClearing> pendingClearing() const
    {
        return clearing && !clearing->isOpen() ? clearing : nullptr;
    }

    // Waits for a clearing still running. Every request that reads or
    // changes the client's pictures in the GUI thread settles first; in the
    // program's flows none comes between a clearing and the answer of the
    // load that follows it, so this does not wait there.
    void settle()
    {
        submitClearing();
        if (clearing && !clearing->isOpen())
            clearing->wait();
    }

    // Makes the clearing of the client's entities the newest one, whose gate
    // the workers made from now on wait at; submitClearing hands it to the
    // clearing thread. In between, threads are started: a thread's start
    // waits for the memory map, which the frees of the clearing keep busy.
    void startClearing();
    void submitClearing()
    {
        // Queued behind an earlier clearing still running.
        if (unsubmitted)
            clearingPool.start([gate = std::move(unsubmitted)] { gate->run(); });
        unsubmitted.reset();
    }

    CImageEntity* entity(const QString& name) const
    {
        return objectManager ? dynamic_cast<CImageEntity*>(objectManager->findObject(name, 0)) : nullptr;
    }

    // --- Workers -------------------------------------------------------------

    // Connects a one-shot worker's answers to the routing through its serial.
    template <typename W> quint64 connectWorker(W* worker)
    {
        const quint64 serial = ++nextSerial;
        QObject::connect(
            worker, qOverload<int, QString, int>(&W::finished), q,
            [this, serial](int code, const QString& message, int cmdId) { routeFinished(serial, code, message, cmdId); },
            Qt::QueuedConnection);
        QObject::connect(
            worker, &W::log, q,
            [this, serial](const QString& message, int level, int channel, int cmdId) {
                routeLog(serial, message, level, channel, cmdId);
            },
            Qt::QueuedConnection);
        return serial;
    }

    // Puts `worker` into `slot`; a worker already there keeps running and is
    // deleted when it answers.
    template <typename W> void place(WorkerSlot<W>& slot, W* worker, quint64 serial)
    {
        if (slot.worker)
            retired.insert(slot.serial, slot.worker);
        slot.worker = worker;
        slot.serial = serial;
    }

    // Deletes the slot's worker (the destructor waits for its thread).
    template <typename W> void drop(WorkerSlot<W>& slot)
    {
        W* worker = slot.worker;
        slot = WorkerSlot<W>();
        delete worker;
    }

    // Empties the post-process slot and lets its worker end without waiting
    // for it: its answers are no longer known, and it is deleted once its
    // thread has ended.
    void endInBackground(WorkerSlot<CPostProcessThread>& slot)
    {
        CPostProcessThread* worker = slot.worker;
        slot = WorkerSlot<CPostProcessThread>();
        if (!worker)
            return;
        // No longer one of the client's workers, not even as a child.
        worker->setParent(nullptr);
        ending.insert(worker);
        if (!worker->requestStop())
            stopLater(worker);
        QThread* thread = worker;
        const auto reap = [this, thread] {
            if (ending.remove(thread))
                delete thread;
        };
        QObject::connect(thread, &QThread::finished, q, reap, Qt::QueuedConnection);
        // A thread that ended before the connection was made has already
        // sent its signal.
        if (thread->isFinished())
            QMetaObject::invokeMethod(q, reap, Qt::QueuedConnection);
    }

    // Asks again, every few milliseconds, until the worker has surely seen
    // its stop request; a worker deleted meanwhile is forgotten.
    void stopLater(CPostProcessThread* worker)
    {
        QTimer::singleShot(5, q, [this, worker] {
            if (!ending.contains(worker))
                return;
            if (!worker->requestStop())
                stopLater(worker);
        });
    }

    bool known(quint64 serial) const
    {
        return serial == sourceImport.serial || serial == iconImport.serial || serial == hdrIconImport.serial
            || serial == toneMap.serial || serial == enhance.serial || serial == batch.serial
            || serial == save.serial || serial == fullPost.serial || serial == smallPost.serial
            || retired.contains(serial);
    }

    void routeFinished(quint64 serial, int code, const QString& message, int cmdId)
    {
        answering = serial;
        q->onThreadFinished(code, message, cmdId);
        answering = 0;
    }

    void routeLog(quint64 serial, const QString& message, int level, int channel, int cmdId)
    {
        // Lines of a worker that a clearing stopped belong to a picture that
        // is gone.
        if (serial != 0 && known(serial))
            q->onThreadLog(message, level, channel, cmdId);
    }

    // Stops the workers that work on the client's entities and waits for
    // them: an import is cancelled, tone mapping and enhancement are awaited
    // and forgotten with their pending requests, a save is awaited and still
    // answers.
    void stopEntityWorkers()
    {
        if (sourceImport.worker)
            sourceImport.worker->cancel();
        drop(sourceImport);
        drop(toneMap);
        drop(enhance);
        pendingToneMap = PendingRequest();
        pendingEnhance = PendingRequest();
        setAfterEnhancement = SetAfterEnhancement();
        // A picture a dropped worker left half made stands for no strength.
        pictureStrength = -1;
        if (save.worker)
            save.worker->wait();
        for (auto it = retired.begin(); it != retired.end(); ++it)
            if (qobject_cast<CSaveThread*>(it.value()))
                it.value()->wait();
    }

    void restoreKeptValues()
    {
        localValues = kDefaultValues;
        localEnabled.fill(true);
    }

    // Entities that are missing from the client scene make the request fail.
    void answerLater(const std::function<void()>& emitter)
    {
        QMetaObject::invokeMethod(q, emitter, Qt::QueuedConnection);
    }

    void failLoad(int cmdId)
    {
        answerLater([this, cmdId] {
            emit q->updateWorkingImg(cmdId, 0, 0, 0, 0, -1, QString(), false, QString(), QString(), QString(), false);
            emit q->updateSmallPreview(cmdId, QImage());
        });
    }

    // --- Pictures -------------------------------------------------------------

    // A deep copy of the entity's first picture, taken under its lock; empty
    // when the entity is missing or has none to give.
    QImage firstPicture(const QString& name) const
    {
        CImageEntity* source = entity(name);
        if (!source)
            return QImage();
        source->lock();
        QImage copy;
        if (source->getImageCount() > 0)
            if (QImage* picture = source->getQImage(0))
                copy = picture->copy();
        source->unlock();
        return copy;
    }

    // The picture a post-process worker's answer hands out: the copy the
    // worker kept with the answer (the worker may already hold the entity's
    // lock for its next command), else a copy of the entity's picture.
    QImage postAnswerPicture(const CPostProcessThread* worker, const QString& name) const
    {
        if (worker && worker->keepsAnswerPictures())
            return worker->answerPicture();
        return firstPicture(name);
    }

    QSize entitySize(const QString& name) const
    {
        CImageEntity* found = entity(name);
        if (!found)
            return QSize(0, 0);
        found->lock();
        const QSize size(found->getWidth(), found->getHeight());
        found->unlock();
        return size;
    }

    // Lets the client scene derive `small` from `full` (the resize node that
    // `full`'s work chain runs), both locked, `small` first set to the size
    // the derivation fits into.
    void derive(const QString& full, const QString& small, int width, int height)
    {
        CImageEntity* fullEntity = entity(full);
        CImageEntity* smallEntity = entity(small);
        PairLock locks(fullEntity, smallEntity);
        if (smallEntity && width > 0) {
            smallEntity->setHeight(height);
            smallEntity->setWidth(width);
        }
        if (fullEntity)
            fullEntity->work(true);
    }

    // The small entities' sizes set and derived from their full entities
    // (resizeSmallEntities). Also run by a tone-mapping worker's thread: it
    // touches the entities only under their locks and runs only their own
    // derivation chains.
    void deriveSmallEntities();
    // restartPipeline after the small entities are derived: the kept posts,
    // the unreduced size and the restart commands.
    void restartWorkers(bool restartAtBlend, int iCmdId);

    // --- Post-process workers -------------------------------------------------

    CPostProcessThread* makePostWorker(bool isSmall)
    {
        CImageEntity* cache = entity(isSmall ? kCacheSmall : kCache);
        CImageEntity* result = entity(isSmall ? kResultSmall : kResult);
        CImageEntity* enhanceResult = entity(isSmall ? kEnhanceResultSmall : kEnhanceResult);
        if (!cache || !result)
            return nullptr;
        auto* worker = new CPostProcessThread(isSmall, q);
        const quint64 serial = ++nextSerial;
        QObject::connect(
            worker, qOverload<int, QString, int>(&CPostProcessThread::finished), q,
            [this, serial](int code, const QString& message, int cmdId) { routeFinished(serial, code, message, cmdId); },
            Qt::QueuedConnection);
        QObject::connect(
            worker, &CPostProcessThread::log, q,
            [this, serial](const QString& message, int level, int channel, int cmdId) {
                routeLog(serial, message, level, channel, cmdId);
            },
            Qt::QueuedConnection);
        if (!isSmall)
            QObject::connect(
                worker, &CPostProcessThread::saveFinished, q,
                [this, serial](bool ok, int cmdId) {
                    answering = serial;
                    q->onSaveFinished(ok, cmdId);
                    answering = 0;
                },
                Qt::QueuedConnection);
        // The engine is built at the start of the worker's own thread: a
        // scene load is file and set-up work the GUI thread does not wait for.
        worker->prepareEngine(cache, result, enhanceResult);
        worker->setStartGate(pendingClearing());
        worker->start(QThread::InheritPriority);
        WorkerSlot<CPostProcessThread>& slot = isSmall ? smallPost : fullPost;
        slot.worker = worker;
        slot.serial = serial;
        return worker;
    }

    // Sends `send` now, or, for a coalescible post, keeps it as the newest of
    // its `key` until the event loop comes back. A post that is sent now
    // first sends what is kept, so that the workers see the calls' order.
    void post(bool coalesce, int key, std::function<void()> send)
    {
        if (!coalesce) {
            flushDeferred();
            send();
            return;
        }
        if (!deferred.contains(key))
            deferredOrder << key;
        deferred.insert(key, std::move(send));
        if (!flushScheduled) {
            flushScheduled = true;
            QTimer::singleShot(0, q, [this] { flushDeferred(); });
        }
    }

    void flushDeferred()
    {
        const QVector<int> order = deferredOrder;
        QHash<int, std::function<void()>> sends;
        sends.swap(deferred);
        deferredOrder.clear();
        flushScheduled = false;
        for (int key : order)
            sends.value(key)();
    }

    void dropDeferred()
    {
        deferred.clear();
        deferredOrder.clear();
    }

    void createPostProcessThreads()
    {
        // Kept moves were meant for the workers that go now.
        dropDeferred();
        endInBackground(fullPost);
        makePostWorker(false);
        endInBackground(smallPost);
        makePostWorker(true);
    }

    // Posts to the full-size worker, then (unless fullOnly) to the small one.
    template <typename F> void postBoth(F post, bool fullOnly = false)
    {
        if (fullPost.worker)
            post(fullPost.worker, false);
        if (!fullOnly && smallPost.worker)
            post(smallPost.worker, true);
    }

    static CPostProcessThread::ParameterValues parameterArray(const int* values)
    {
        CPostProcessThread::ParameterValues array{};
        if (values)
            std::copy(values, values + array.size(), array.begin());
        return array;
    }

    // --- One-shot workers -----------------------------------------------------

    void startToneMapping(int cmdId)
    {
        settle();
        CImageEntity* source = entity(kSource);
        CImageEntity* mergeResult = entity(kMergeResult);
        CImageEntity* mergeSmall = entity(kMergeResultSmall);
        CImageEntity* cache = entity(kCache);
        if (!source || !mergeResult || !cache) {
            failLoad(cmdId);
            return;
        }
        // The reduced merge result once there is one: interactive tone
        // mapping then works on at most kReducedMergeSide pixels.
        CImageEntity* merged = mergeResult;
        if (mergeResult->getImageCount() > 0 && mergeSmall && mergeSmall->getDepth() == CImageEntity::DepthF32
            && mergeSmall->getImageCount() >= 1)
            merged = mergeSmall;
        auto* worker = new CTMOThread(q);
        const quint64 serial = connectWorker(worker);
        CTMOThread::ParameterValues values{};
        std::copy(localValues.begin(), localValues.end(), values.begin());
        worker->initEngine(source, merged, cache, values, sourcePaths, alignment, antiGhost, cmdId);
        // The answer's copies and derivations are pixel work: the worker's
        // thread makes them before it answers (an answer that turns out stale
        // only wasted them). firstToneMapPending is set before a load starts,
        // so its value now is the one the answer reads.
        auto work = std::make_shared<ToneMapAnswerWork>();
        const bool takeFirst = q->firstToneMapPending;
        worker->setAnswerStep([this, work, takeFirst](int code) {
            if (code < 0)
                return;
            if (takeFirst) {
                work->firstPicture = firstPicture(kCache);
                work->tookFirstPicture = true;
            }
            deriveSmallEntities();
            work->derived = true;
        });
        worker->setReleaseEngineInRun(true);
        place(toneMap, worker, serial);
        toneMapWork = work;
        worker->start(QThread::InheritPriority);
    }

    void startEnhancement(int cmdId)
    {
        settle();
        CImageEntity* source = entity(kSource);
        CImageEntity* output = entity(kEnhanceResult);
        if (!source || !output)
            return;
        // The enhancement picture feeds the blend over the cache: it takes
        // the cache's size (the enhancement scene resizes into it).
        const QSize cacheSize = entitySize(kCache);
        if (cacheSize.width() > 0 && cacheSize.height() > 0) {
            // A size change runs the entity's chain, which rewrites the small
            // copy that the small worker blends: both locked.
            PairLock locks(output, entity(kEnhanceResultSmall));
            output->setWidth(cacheSize.width());
            output->setHeight(cacheSize.height());
        }
        auto* worker = new CIEThread(q);
        const quint64 serial = connectWorker(worker);
        enhancingStrength = localValues[kEnhanceId];
        worker->initEngine(source, output, enhancingStrength, cmdId);
        place(enhance, worker, serial);
        worker->start(QThread::InheritPriority);
    }

    void startIconImport(WorkerSlot<CImportThread>& slot, const QString& entityName, const QString& path, int width,
                         int height, int cmdId, bool hdr)
    {
        CImageEntity* output = entity(entityName);
        if (!output) {
            answerLater([this, cmdId, hdr] {
                if (hdr)
                    emit q->updateHDRIcon(cmdId, QImage(), -1, 0, 0);
                else
                    emit q->updateIcon(cmdId, QImage(), -1, 0, 0);
            });
            return;
        }
        auto* worker = new CImportThread(q);
        const quint64 serial = connectWorker(worker);
        // The engine is built in the worker's thread.
        worker->prepareEngine(path, nullptr, output, true, false, 0, 0, 1, width, height, cmdId);
        place(slot, worker, serial);
        worker->start(QThread::InheritPriority);
    }

    // --- Answers --------------------------------------------------------------

    void answerIcon(const QString& entityName, int code, const QString& message, int cmdId, bool hdr)
    {
        const QSize size = CVxClient::thumbnailSize(code, message);
        const QImage picture = firstPicture(entityName);
        if (hdr)
            emit q->updateHDRIcon(cmdId, picture, code, size.width(), size.height());
        else
            emit q->updateIcon(cmdId, picture, code, size.width(), size.height());
    }

    void answerSourceImport(int code, int cmdId)
    {
        CImportThread* worker = sourceImport.worker;
        if (code < 0) {
            drop(sourceImport);
            emit q->updateWorkingImg(cmdId, 0, 0, 0, 0, -1, QString(), false, QString(), QString(), QString(), false);
            emit q->updateSmallPreview(cmdId, QImage());
            return;
        }
        settle();
        orgWidth = worker->sourceWidth();
        orgHeight = worker->sourceHeight();
        if (CImageEntity* source = entity(kSource)) {
            source->lock();
            const SExifInfo* exif = source->getExifInfo();
            exifIso = exif ? exif->texts[0] : QString();
            exifShutter = exif ? exif->texts[1] : QString();
            exifAperture = exif ? exif->texts[2] : QString();
            source->unlock();
        }
        q->resizeSmallEntities();
        drop(sourceImport);
        q->runToneMapping(commandOf(cmdId));
    }

    void answerToneMapping(int code, const QString& message, int cmdId)
    {
        settle();
        drop(toneMap);
        // The worker has ended: its answer work is complete and read here only.
        const std::shared_ptr<ToneMapAnswerWork> work = std::move(toneMapWork);
        if (pendingToneMap.waiting) {
            // A newer request came while this one ran: its answer is stale.
            const int pendingId = pendingToneMap.cmdId;
            pendingToneMap = PendingRequest();
            startToneMapping(pendingId);
            return;
        }
        CImageEntity* source = entity(kSource);
        CImageEntity* cache = entity(kCache);
        if (code < 0) {
            // A tone mapping that failed is not a loaded picture.
            emit q->updateWorkingImg(cmdId, 0, 0, orgWidth, orgHeight, code, message, false, exifIso, exifShutter,
                                     exifAperture, false);
            return;
        }
        // Read before the restart: the post-process workers hold the cache's
        // lock while they run the commands that the restart posts.
        const QSize cacheSize = cache ? entitySize(kCache) : QSize(0, 0);
        bool isTIF16 = false;
        if (q->firstToneMapPending) {
            sourcePicture = work && work->tookFirstPicture ? work->firstPicture : firstPicture(kCache);
            q->firstToneMapPending = false;
            if (source) {
                source->lock();
                isTIF16 = source->getDepth() == CImageEntity::DepthU16 && source->getImageCount() == 1;
                source->unlock();
            }
        }
        if (work && work->derived) {
            // The worker derived every small entity, the reduced merge result
            // among them, as the restart below would have done here.
            restartWorkers(false, cmdId);
        } else {
            CImageEntity* mergeSmall = entity(kMergeResultSmall);
            bool reduced = false;
            if (mergeSmall) {
                mergeSmall->lock();
                reduced = mergeSmall->getImageCount() > 0 && mergeSmall->getDepth() == CImageEntity::DepthF32;
                mergeSmall->unlock();
            }
            if (!reduced)
                derive(kMergeResult, kMergeResultSmall, 0, 0);
            q->restartPipeline(false, commandOf(cmdId));
        }
        emit q->updateWorkingImg(cmdId, cacheSize.width(), cacheSize.height(), orgWidth, orgHeight, 0, QString(),
                                 isTIF16, exifIso, exifShutter, exifAperture, true);
    }

    void answerEnhancement(int code, int cmdId)
    {
        settle();
        drop(enhance);
        if (pendingEnhance.waiting) {
            const int pendingId = pendingEnhance.cmdId;
            pendingEnhance = PendingRequest();
            startEnhancement(pendingId);
            return;
        }
        pictureStrength = code < 0 ? -1 : enhancingStrength;
        // The small worker's blend reads the small copy.
        derive(kEnhanceResult, kEnhanceResultSmall, kSmallWidth, kSmallHeight);
        if (setAfterEnhancement.waiting) {
            const SetAfterEnhancement set = setAfterEnhancement;
            setAfterEnhancement = SetAfterEnhancement();
            if (set.toneMapping)
                q->runToneMapping(commandOf(set.cmdId));
            else
                q->restartPipeline(false, commandOf(set.cmdId));
        } else {
            // The screen waits for an answer to the strength it sent, and a
            // blend shows the new picture only when it runs again.
            q->restartPipeline(false, commandOf(cmdId));
        }
    }

    // Whether a picture at the kept strength is being made: a waiting
    // request starts with the kept strength, a running one has its own.
    bool pictureOnItsWay() const
    {
        return pendingEnhance.waiting || (enhance.worker && enhancingStrength == localValues[kEnhanceId]);
    }

    // Whether the enhancement entity holds a picture made at the kept
    // strength (one may be being made meanwhile).
    bool pictureAtKeptStrength()
    {
        if (localValues[kEnhanceId] < 0 || pictureStrength != localValues[kEnhanceId])
            return false;
        CImageEntity* enhanced = entity(kEnhanceResult);
        if (!enhanced)
            return false;
        enhanced->lock();
        const bool there = enhanced->getImageCount() > 0;
        enhanced->unlock();
        return there;
    }

    // Whether the enhancement picture of the kept strength is there and no
    // other is being made.
    bool enhancementReady() { return !enhance.worker && !pendingEnhance.waiting && pictureAtKeptStrength(); }
};

// --- Construction and destruction ----------------------------------------------

CVxClient::CVxClient(QObject* parent)
    : QObject(parent)
    , d(new Private(this))
{
    d->base = Vesk_CreateBase(QStringLiteral("client.cfg"), QMap<QString, QString>(), QStringLiteral("Vesk.dmp"));
    d->shell = new CDummyShellSystem(d->base);
    d->base->initialise(d->shell);
    const QString sceneFile =
        d->base->getConfigValue(QStringLiteral("Project"), QStringLiteral("PipelineFile"), QString()).toString();
    CLog* log = d->base->getLog();
    if (log)
        log->logMessage(sceneFile, LML_ROUTINE, 0, QString());
    d->objectManager = d->base->getObjectManager();
    // An empty name would make the scene reader ask the host for a file.
    const int loaded = d->objectManager && !sceneFile.isEmpty() ? d->objectManager->loadScene(sceneFile, false) : 0;
    if (loaded != 1 && log)
        log->logMessage(tr("Error in loading project file!"), LML_ERROR, 0, QString());
    d->createPostProcessThreads();
}

CVxClient::CVxClient(NoEngine, QObject* parent)
    : QObject(parent)
    , d(new Private(this))
{
}

CVxClient::~CVxClient()
{
    d->dropDeferred();
    // Every worker goes before the engine whose entities it shares.
    if (d->sourceImport.worker)
        d->sourceImport.worker->cancel();
    d->drop(d->sourceImport);
    d->drop(d->toneMap);
    d->drop(d->enhance);
    if (d->batch.worker)
        d->batch.worker->stop();
    d->drop(d->batch);
    d->drop(d->save);
    d->drop(d->smallPost);
    d->drop(d->fullPost);
    d->drop(d->iconImport);
    d->drop(d->hdrIconImport);
    const QList<QThread*> retired = d->retired.values();
    d->retired.clear();
    for (QThread* worker : retired) {
        if (auto* batch = qobject_cast<CBatchThread*>(worker))
            batch->stop();
        delete worker;
    }
    // Replaced post-process workers still ending share the client's entities
    // until their threads are over.
    const QList<QThread*> ending = d->ending.values();
    d->ending.clear();
    for (QThread* worker : ending)
        delete worker;
    // A clearing still running works on the entities that go now.
    d->submitClearing();
    d->clearingPool.waitForDone();
    d->clearing.reset();
    if (d->objectManager)
        d->objectManager->terminateScene();
    d->objectManager = nullptr;
    if (d->base)
        Vesk_ReleaseBase(d->base);
    d->base = nullptr;
    delete d->shell;
    d->shell = nullptr;
}

CBase* CVxClient::getBase() const { return d->base; }
CObjectManager* CVxClient::getObjectManager() const { return d->objectManager; }

// --- Sources and thumbnails -----------------------------------------------------

void CVxClient::loadImages(const QString& paths, bool alignment, bool antiGhost, CommandId command, int colorSpace,
                           int intent, int viewWidth, int viewHeight, int)
{
    const int iCmdId = toInt(command);
    d->sourcePaths = paths;
    d->alignment = alignment;
    d->antiGhost = antiGhost;
    d->viewWidth = viewWidth;
    d->viewHeight = viewHeight;
    // The clearing starts its frees once the import's thread has started.
    d->holdClearing = true;
    clearImages();
    d->holdClearing = false;
    CImageEntity* source = d->entity(kSource);
    CImageEntity* mergeResult = d->entity(kMergeResult);
    if (!source || !mergeResult) {
        d->submitClearing();
        d->failLoad(iCmdId);
        return;
    }
    auto* worker = new CImportThread(this);
    const quint64 serial = d->connectWorker(worker);
    // The engine is built in the worker's thread, which first waits for the
    // clearing above to be over: the import fills the entities it empties.
    worker->prepareEngine(paths, source, mergeResult, false, alignment, colorSpace, intent, 1, viewWidth, viewHeight,
                          iCmdId);
    worker->setStartGate(d->pendingClearing());
    d->place(d->sourceImport, worker, serial);
    worker->start(QThread::InheritPriority);
    d->submitClearing();
}

void CVxClient::loadIcon(const QString& path, int width, int height, int iCmdId, int)
{
    d->startIconImport(d->iconImport, kIcon, path, width, height, iCmdId, false);
}

void CVxClient::loadHDRIcon(const QString& path, int width, int height, int iCmdId, int)
{
    d->startIconImport(d->hdrIconImport, kHdrIcon, path, width, height, iCmdId, true);
}

bool CVxClient::isImporting() const { return d->sourceImport.worker != nullptr; }
bool CVxClient::isIconImporting() const { return d->iconImport.worker != nullptr; }
bool CVxClient::isHDRIconImporting() const { return d->hdrIconImport.worker != nullptr; }

void CVxClient::cancelImport()
{
    if (d->sourceImport.worker)
        d->sourceImport.worker->cancel();
}

// --- Resets ----------------------------------------------------------------------

void CVxClient::reset(CommandId command, const QString& which, int)
{
    const int iCmdId = toInt(command);
    if (!d->base)
        return;
    d->stopEntityWorkers();
    d->restoreKeptValues();
    d->curve.clear();
    d->createPostProcessThreads();
    if (which.isEmpty()) {
        emit resetOK(iCmdId);
        return;
    }
    if (which != QLatin1String("all"))
        return;
    d->settle();
    CImageEntity* source = d->entity(kSource);
    if (!source)
        return;
    source->lock();
    const bool ldr = source->isLDR();
    const int width = source->getWidth();
    const int height = source->getHeight();
    source->unlock();
    if (ldr) {
        restartPipeline(true, command);
        emit updateWorkingImg(iCmdId, width, height, width, height, 0, QString(), false, QString(), QString(),
                              QString(), false);
    } else {
        runToneMapping(command);
    }
}

void CVxClient::clearImages()
{
    if (!d->base)
        return;
    d->stopEntityWorkers();
    // The post-process workers go first, ending in the background: they
    // hold the entities' locks while they run a command, and new ones come
    // at the end anyway.
    d->endInBackground(d->fullPost);
    d->endInBackground(d->smallPost);
    // The pictures go in the clearing thread, which waits there for the
    // replaced workers' last commands; the new workers wait for it.
    d->startClearing();
    d->sourcePicture = QImage();
    d->restoreKeptValues();
    d->curve.clear();
    d->createPostProcessThreads();
    if (!d->holdClearing)
        d->submitClearing();
}

void CVxClient::Private::startClearing()
{
    // Looked up here: the scene's object table belongs to the GUI thread.
    auto lookUp = [this](std::initializer_list<QString> names) {
        std::vector<CImageEntity*> found;
        for (const QString& name : names)
            if (CImageEntity* e = entity(name))
                found.push_back(e);
        return found;
    };
    const std::vector<CImageEntity*> full = lookUp({kSource, kMergeResult, kCache, kResult, kEnhanceResult});
    const std::vector<CImageEntity*> small = lookUp({kSourceSmall, kCacheSmall, kResultSmall, kEnhanceResultSmall});
    // A size change may run the entity's chain: in the order the chains
    // have always been given their sizes.
    const std::vector<CImageEntity*> smallSize = lookUp({kCacheSmall, kResultSmall, kSourceSmall, kEnhanceResultSmall});
    auto gate = std::make_shared<EntityClearing>([full, small, smallSize] {
        for (CImageEntity* e : full)
            e->setShareImageEntity(static_cast<CImageEntity*>(nullptr));
        // Each entity's lock is free once the worker that ran a command on
        // it has finished that command.
        std::vector<cv::Mat> released;
        for (CImageEntity* e : full) {
            e->lock();
            for (int i = 0; i < e->getImageCount(); ++i)
                if (const cv::Mat* picture = e->getImage(i))
                    released.push_back(*picture);
            e->clearImages();
            e->unlock();
        }
        // Some hundred megabytes given back here, outside every lock; a
        // worker still holding a picture keeps its own reference.
        released.clear();
        for (CImageEntity* e : small)
            e->setShareImageEntity(static_cast<CImageEntity*>(nullptr));
        for (CImageEntity* e : small)
            e->clearImages();
        for (CImageEntity* e : smallSize) {
            e->setHeight(kSmallHeight);
            e->setWidth(kSmallWidth);
        }
    });
    clearing = gate;
    unsubmitted = gate;
}

// --- Tone mapping and enhancement -----------------------------------------------

void CVxClient::runToneMapping(CommandId command)
{
    const int iCmdId = toInt(command);
    if (!d->base)
        return;
    if (d->toneMap.worker) {
        // One at a time: the newest request waits and reads the values when
        // it starts.
        d->pendingToneMap = {true, iCmdId};
        return;
    }
    d->startToneMapping(iCmdId);
}

void CVxClient::runImageEnhance(CommandId command)
{
    const int iCmdId = toInt(command);
    if (!d->base)
        return;
    if (d->enhance.worker) {
        d->pendingEnhance = {true, iCmdId};
        return;
    }
    d->startEnhancement(iCmdId);
}

// --- Adjustments ---------------------------------------------------------------

void CVxClient::setAlgorithmValue(AlgorithmParameterId parameter, int value, CommandId command, Coalescing coalescing,
                                  ValueEffect effect)
{
    const int pid = toInt(parameter);
    const int iCmdId = toInt(command);
    const bool coalesce = coalescing == Coalescing::KeepNewest;
    bool flag = effect == ValueEffect::StoreOnly;
    if (isToneMappingId(pid)) {
        // Channel 3: the tone-mapping stage, for the view's caption.
        emit pipelineInfo(iCmdId, 3, QString());
        d->localValues[size_t(pid)] = value;
        if (d->localEnabled[size_t(pid)])
            runToneMapping(command);
        return;
    }
    if (isEnhancementId(pid)) {
        // An unchanged strength still has its picture made when there is
        // none (a whole set keeps its strength without making one), so that
        // the blend waiting for it runs and the screen answers. No strength
        // (-1) has no picture to wait for: unchanged, it asks for nothing,
        // whether the loaded source's enhancement is still running or not.
        const int kept = d->localValues[kEnhanceId];
        if (value == kept && (kept < 0 || d->pictureOnItsWay() || d->pictureAtKeptStrength()))
            return;
        d->localValues[kEnhanceId] = value;
        if (d->localEnabled[kEnhanceId])
            runImageEnhance(command);
        return;
    }
    // A blend that finds no picture of the kept strength, and none on its
    // way, has it made first (a whole set may have changed the strength
    // without making one).
    bool enhanceFirst = false;
    if (pid == kBlendId) {
        // Stored only while its enhancement picture is still to be made (the
        // enhancement's answer then runs the blend); with the picture there,
        // the amount runs at once, so the screen answers.
        if (flag && d->enhancementReady())
            flag = false;
        enhanceFirst = value != 0 && d->localValues[kEnhanceId] >= 0 && d->localEnabled[kEnhanceId]
            && !d->pictureOnItsWay() && !d->pictureAtKeptStrength();
        if (enhanceFirst)
            flag = true;
    }
    d->post(coalesce, pid * 4, [this, pid, value, iCmdId, coalesce, flag] {
        d->postBoth([&](CPostProcessThread* worker, bool) { worker->postCommand(pid, value, iCmdId, coalesce, flag); },
                    pid == kCutRotateId);
    });
    if (enhanceFirst)
        runImageEnhance(command);
}

void CVxClient::setAlgorithmValues(AlgorithmParameterId parameter, const QVector<int>& values, CommandId command,
                                   Coalescing coalescing)
{
    const int pid = toInt(parameter);
    const int iCmdId = toInt(command);
    const bool coalesce = coalescing == Coalescing::KeepNewest;
    // Lists mean nothing to the tone-mapping strengths and the enhancement
    // (the type, 0, has a post-process step that can be switched).
    if (isKeptId(pid) && pid != toInt(Pid::ToneMappingType))
        return;
    d->post(coalesce, pid * 4 + 1, [this, pid, values, iCmdId, coalesce] {
        d->postBoth([&](CPostProcessThread* worker, bool) { worker->postIntList(pid, values, iCmdId, coalesce); });
    });
}

void CVxClient::setAlgorithmPoints(AlgorithmParameterId parameter, const QVector<QPoint>& points, CommandId command,
                                   Coalescing coalescing)
{
    const int pid = toInt(parameter);
    const int iCmdId = toInt(command);
    const bool coalesce = coalescing == Coalescing::KeepNewest;
    if (isKeptId(pid) && pid != toInt(Pid::ToneMappingType))
        return;
    const QPolygon polygon(points);
    if (pid == kCurveId)
        d->curve = polygon;
    d->post(coalesce, pid * 4 + 2, [this, pid, polygon, iCmdId, coalesce] {
        d->postBoth([&](CPostProcessThread* worker, bool) { worker->postPoints(pid, polygon, iCmdId, coalesce); });
    });
}

void CVxClient::setAlgorithmDoubles(AlgorithmParameterId parameter, const QVector<double>& values, CommandId command,
                                    Coalescing coalescing)
{
    const int pid = toInt(parameter);
    const int iCmdId = toInt(command);
    const bool coalesce = coalescing == Coalescing::KeepNewest;
    if (pid != kCropRegionId) {
        d->post(coalesce, pid * 4 + 3, [this, pid, values, iCmdId, coalesce] {
            d->postBoth(
                [&](CPostProcessThread* worker, bool) { worker->postDoubleList(pid, values, iCmdId, coalesce); });
        });
        return;
    }
    // The small worker's crop region is in its own cache's pixels. The
    // factors are single precision over the full size plus one half.
    d->settle();
    const QSize small = d->entitySize(kCacheSmall);
    const QSize full = d->entitySize(kCache);
    const float fx = static_cast<float>(small.width()) / (static_cast<float>(full.width()) + 0.5f);
    const float fy = static_cast<float>(small.height()) / (static_cast<float>(full.height()) + 0.5f);
    QVector<double> copy = values;
    for (int i = 0; i < copy.size() && i < 6; ++i)
        copy[i] *= (i % 2 == 0) ? fx : fy;
    if ((copy.size() > 2 && copy[2] < 1.0) || (copy.size() > 3 && copy[3] < 1.0))
        for (int i = 2; i < copy.size() && i < 6; ++i)
            copy[i] = 1.0;
    d->post(coalesce, kCropRegionId * 4 + 3, [this, values, copy, iCmdId, coalesce] {
        if (d->fullPost.worker)
            d->fullPost.worker->postDoubleList(kCropRegionId, values, iCmdId, coalesce);
        if (d->smallPost.worker)
            d->smallPost.worker->postDoubleList(kCropRegionId, copy, iCmdId, coalesce);
    });
}

void CVxClient::enableAlgorithm(AlgorithmParameterId parameter, bool enable)
{
    const int pid = toInt(parameter);
    d->flushDeferred();
    if (isKeptId(pid) && pid != toInt(Pid::ToneMappingType)) {
        d->localEnabled[size_t(pid)] = enable;
        return;
    }
    d->postBoth([&](CPostProcessThread* worker, bool) { worker->postEnable(pid, enable); });
}

void CVxClient::refreshAlgorithm(AlgorithmParameterId parameter, CommandId command)
{
    const int pid = toInt(parameter);
    const int iCmdId = toInt(command);
    d->flushDeferred();
    if (isToneMappingId(pid))
        runToneMapping(command);
    else if (isEnhancementId(pid))
        runImageEnhance(command);
    else if (pid == kRecomputeId)
        d->postBoth(
            [&](CPostProcessThread* worker, bool) { worker->postCommand(kRecomputeId, 0, iCmdId, false, false); });
}

void CVxClient::applyParameterSet(const int* values, const QVector<QPoint>& curve)
{
    if (!values || !d->base)
        return;
    d->flushDeferred();
    bool changed = false;
    for (int id = 0; id < int(d->localValues.size()); ++id)
        changed = changed || (isToneMappingId(id) && values[id] != d->localValues[size_t(id)]);
    // The set's strength is kept whether or not the set blends: a later
    // blend and the save use it. Only a set that blends needs its picture
    // now, made first when there is none at that strength; otherwise the
    // first blend has it made.
    d->localValues[kEnhanceId] = values[kEnhanceId];
    bool enhanceFirst = false;
    if (values[kBlendId] != 0) {
        d->settle();
        enhanceFirst = !d->pictureOnItsWay() && !d->pictureAtKeptStrength();
    }
    if (changed)
        for (int id = 0; id < int(d->localValues.size()); ++id)
            if (isToneMappingId(id))
                d->localValues[size_t(id)] = values[id];
    d->localEnabled.fill(true);
    const CPostProcessThread::ParameterValues array = Private::parameterArray(values);
    const QPolygon polygon(curve);
    if (!polygon.isEmpty())
        d->curve = polygon;
    // Every post-process parameter of the set, the curve among them, goes
    // into the workers' nodes; the run below computes them at once.
    d->postBoth([&](CPostProcessThread* worker, bool) { worker->applyParameterSet(array, polygon); });
    const CommandId command = CommandId::Release;
    if (enhanceFirst) {
        d->setAfterEnhancement = {true, changed, toInt(command)};
        runImageEnhance(command);
    } else if (changed) {
        runToneMapping(command);
    } else {
        restartPipeline(false, command);
    }
}

void CVxClient::restartPipeline(bool restartAtBlend, CommandId command)
{
    const int iCmdId = toInt(command);
    if (!d->base)
        return;
    d->flushDeferred();
    resizeSmallEntities();
    d->restartWorkers(restartAtBlend, iCmdId);
}

void CVxClient::Private::restartWorkers(bool restartAtBlend, int iCmdId)
{
    settle();
    flushDeferred();
    if (fullPost.worker) {
        CImageEntity* source = entity(kSource);
        int sources = 0;
        if (source) {
            source->lock();
            sources = source->getImageCount();
            source->unlock();
        }
        const QSize merged = entitySize(kMergeResult);
        if (sources >= 2)
            fullPost.worker->setOrgSize(merged.width(), merged.height());
        else
            fullPost.worker->setOrgSize(orgWidth, orgHeight);
    }
    if (restartAtBlend) {
        if (fullPost.worker)
            fullPost.worker->postCommand(kBlendId, -1, iCmdId, true, false);
        if (smallPost.worker)
            smallPost.worker->postCommand(kBlendId, -1, iCmdId, false, false);
    } else {
        postBoth([&](CPostProcessThread* worker, bool) { worker->postCommand(kNoiseId, -1, iCmdId, false, false); });
    }
}

void CVxClient::resizeSmallEntities()
{
    if (!d->base)
        return;
    d->settle();
    d->deriveSmallEntities();
}

void CVxClient::Private::deriveSmallEntities()
{
    if (CImageEntity* mergeSmall = entity(kMergeResultSmall)) {
        mergeSmall->lock();
        mergeSmall->clearImages();
        mergeSmall->setWidth(kReducedMergeSide);
        mergeSmall->setHeight(kReducedMergeSide);
        mergeSmall->unlock();
    }
    derive(kSource, kSourceSmall, kSmallWidth, kSmallHeight);
    derive(kCache, kCacheSmall, kSmallWidth, kSmallHeight);
    // The small result is the small worker's to write: only its size is set.
    derive(kResult, kResultSmall, kSmallWidth, kSmallHeight);
    derive(kMergeResult, kMergeResultSmall, 0, 0);
    // The enhancement picture follows the cache, so that the small worker's
    // blend finds both at one size.
    derive(kEnhanceResult, kEnhanceResultSmall, kSmallWidth, kSmallHeight);
}

// --- Previews -------------------------------------------------------------------

bool CVxClient::getPreview(double workWidth, double workHeight, double regionX, double regionY, double regionWidth,
                           double regionHeight, int rotation, CommandId command, Coalescing coalescing, double zoom,
                           double previewScale)
{
    const int iCmdId = toInt(command);
    const bool coalesce = coalescing == Coalescing::KeepNewest;
    d->flushDeferred();
    if (!d->fullPost.worker)
        return false;
    return d->fullPost.worker->postGetPreview(workWidth, workHeight, regionX, regionY, regionWidth, regionHeight,
                                              static_cast<double>(d->orgWidth), static_cast<double>(d->orgHeight),
                                              zoom, previewScale, rotation, iCmdId, coalesce);
}

void CVxClient::applyCutRotate(CommandId command)
{
    const int iCmdId = toInt(command);
    d->flushDeferred();
    if (d->fullPost.worker)
        d->fullPost.worker->postCommand(kCutRotateId, -1, iCmdId, false, false);
}

// --- Saving ---------------------------------------------------------------------

void CVxClient::scaleCropEdges(QVector<double>& crop, const QSize& from, const QSize& to)
{
    if (crop.size() < 4 || from.isEmpty() || to.isEmpty())
        return;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(crop[i]))
            return;
    // The rectangle's edges are scaled, each to a whole pixel, not its origin
    // and size apart: an edge on the reduced picture's border lands on the
    // full picture's (a ratio taken against the size plus a half shaved two
    // columns off a 6000-pixel frame).
    const double fx = double(to.width()) / from.width();
    const double fy = double(to.height()) / from.height();
    const double left = std::clamp(std::round(crop[0] * fx), 0.0, double(to.width()));
    const double top = std::clamp(std::round(crop[1] * fy), 0.0, double(to.height()));
    const double right = std::clamp(std::round((crop[0] + crop[2]) * fx), left, double(to.width()));
    const double bottom = std::clamp(std::round((crop[1] + crop[3]) * fy), top, double(to.height()));
    crop[0] = left;
    crop[1] = top;
    crop[2] = right - left;
    crop[3] = bottom - top;
}

void CVxClient::saveImage(const QString& path, const int* values, QVector<double>& crop, int colorSpace,
                          int qualityType, bool isTif16, CommandId command, int, int, int)
{
    const int iCmdId = toInt(command);
    if (!d->base)
        return;
    CImageEntity* source = d->entity(kSource);
    CImageEntity* mergeResult = d->entity(kMergeResult);
    if (!source || !mergeResult) {
        d->answerLater([this, iCmdId] { emit saveOK(iCmdId, false); });
        return;
    }
    d->settle();
    mergeResult->lock();
    const bool merged = mergeResult->getImageCount() > 0;
    const int mergedWidth = mergeResult->getWidth();
    const int mergedHeight = mergeResult->getHeight();
    mergeResult->unlock();
    const QSize reduced = merged ? d->entitySize(kMergeResultSmall) : QSize();
    if (crop.size() >= 4 && !reduced.isEmpty())
        scaleCropEdges(crop, reduced, QSize(mergedWidth, mergedHeight));
    CSaveThread::ParameterValues array{};
    if (values)
        std::copy(values, values + array.size(), array.begin());
    // The file blends in the enhancement picture the screen blends: the one
    // made at the kept strength, or none when none was made.
    if (d->localValues[kEnhanceId] < 0)
        array[kBlendId] = 0;
    else
        array[kEnhanceId] = d->localValues[kEnhanceId];
    auto* worker = new CSaveThread(this);
    const quint64 serial = d->connectWorker(worker);
    worker->initEngine(path, d->sourcePaths, source, mergeResult, array, crop, colorSpace, qualityType, isTif16,
                       iCmdId, false, d->alignment, d->antiGhost, d->curve);
    // Its scene holds full-size pictures: they go in the worker's thread.
    worker->setReleaseEngineInRun(true);
    d->place(d->save, worker, serial);
    worker->start(QThread::InheritPriority);
}

// --- Batch ----------------------------------------------------------------------

void CVxClient::startBatch(const QString& job, CommandId command)
{
    const int iCmdId = toInt(command);
    auto* worker = new CBatchThread(this);
    const quint64 serial = d->connectWorker(worker);
    QObject::connect(
        worker, &CBatchThread::finishBathMsg, this,
        [this, serial](const QString& message, int cmdId) {
            if (d->known(serial))
                onUpdateBathMsg(message, cmdId);
        },
        Qt::QueuedConnection);
    worker->initEngine(job, iCmdId);
    d->place(d->batch, worker, serial);
    worker->start(QThread::InheritPriority);
}

void CVxClient::pauseBatch()
{
    if (d->batch.worker)
        d->batch.worker->pause();
}

void CVxClient::stopBatch()
{
    if (d->batch.worker)
        d->batch.worker->stop();
}

// --- Pictures and sizes ---------------------------------------------------------

int CVxClient::keptValue(AlgorithmParameterId id) const
{
    const int index = toInt(id);
    return d && index >= 0 && index < int(d->localValues.size()) ? d->localValues[size_t(index)] : 0;
}

QImage CVxClient::getSourceImage()
{
    d->settle();
    CImageEntity* source = d->entity(kSource);
    if (!source)
        return d->sourcePicture.copy();
    source->lock();
    const bool ldr = source->isLDR();
    source->unlock();
    if (ldr)
        return d->firstPicture(kSource);
    return d->sourcePicture.copy();
}

void CVxClient::getLDRCacheSize(int* width, int* height)
{
    d->settle();
    const QSize size = d->entitySize(kCache);
    if (width)
        *width = size.width();
    if (height)
        *height = size.height();
}

void CVxClient::getCacheSize(int* width, int* height) { getLDRCacheSize(width, height); }

QSize CVxClient::thumbnailSize(int iCode, const QString& sMsg)
{
    if (iCode < 0)
        return QSize(0, 0);
    const QStringList parts = sMsg.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // toInt gives 0 for an unreadable part.
    const int width = parts.size() > 0 ? parts.at(0).toInt() : 0;
    const int height = parts.size() > 1 ? parts.at(1).toInt() : 0;
    return QSize(width, height);
}

// --- Answers --------------------------------------------------------------------

void CVxClient::onThreadFinished(int iCode, const QString& sMsg, int iCmdId)
{
    const quint64 serial = d->answering;
    if (serial == 0)
        return;
    if (d->sourceImport.holds(serial)) {
        d->answerSourceImport(iCode, iCmdId);
    } else if (d->toneMap.holds(serial)) {
        d->answerToneMapping(iCode, sMsg, iCmdId);
    } else if (d->fullPost.holds(serial)) {
        const QImage picture = d->postAnswerPicture(d->fullPost.worker, kResult);
        if (iCmdId == toInt(CommandId::FullImage))
            emit updateFullImg(iCmdId, picture);
        else
            emit updatePreview(iCmdId, picture);
        if (iCode < 0)
            emit pipelineError(iCmdId, iCode, sMsg);
    } else if (d->smallPost.holds(serial)) {
        emit updateSmallPreview(iCmdId, d->postAnswerPicture(d->smallPost.worker, kResultSmall));
        if (iCode < 0)
            emit pipelineError(iCmdId, iCode, sMsg);
    } else if (d->iconImport.holds(serial)) {
        d->drop(d->iconImport);
        d->answerIcon(kIcon, iCode, sMsg, iCmdId, false);
    } else if (d->batch.holds(serial)) {
        d->drop(d->batch);
    } else if (d->save.holds(serial)) {
        d->drop(d->save);
        emit saveOK(iCmdId, iCode >= 0);
    } else if (d->hdrIconImport.holds(serial)) {
        d->drop(d->hdrIconImport);
        d->answerIcon(kHdrIcon, iCode, sMsg, iCmdId, true);
    } else if (d->enhance.holds(serial)) {
        // Not routed to the windows (they follow the enhancement through
        // pipelineInfo); the small copy is derived for the blend.
        d->answerEnhancement(iCode, iCmdId);
    } else if (QThread* worker = d->retired.take(serial)) {
        delete worker;
    }
}

void CVxClient::onThreadLog(const QString& sMsg, int lml, int channel, int iCmdId)
{
    if (d->base && d->base->getLog()) {
        const ELogMessageLevel level = static_cast<ELogMessageLevel>(std::clamp(lml, 1, 3));
        d->base->getLog()->logMessage(sMsg, level, 0, QString());
    }
    emit pipelineInfo(iCmdId, channel, sMsg);
}

void CVxClient::onSaveFinished(bool bOK, int iCmdId)
{
    if (d->fullPost.holds(d->answering))
        emit saveOK(iCmdId, bOK);
}

void CVxClient::onUpdateBathMsg(const QString& sMsg, int iCmdId) { emit updateBatchMsg(sMsg, iCmdId); }

} // namespace Vesk

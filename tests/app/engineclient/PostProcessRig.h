#pragma once

// A post-process worker over the real post-process scene, with the client's
// three entities it shares, a recorder of every answer, and a gate that keeps
// the worker busy in the middle of a command for as long as a test needs.
//
// The recorder is connected directly (it runs in the worker's thread) and
// guards what it keeps with its own mutex; waits are bounded so that a
// missing answer fails a test instead of hanging it.

#include "ClientScene.h"

#include "CPostProcessThread.h"

#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <future>
#include <memory>
#include <thread>

namespace ClientTest {

struct Finish {
    int code = 0;
    QString message;
    int cmdId = 0;
};

struct SaveAnswer {
    bool ok = false;
    int cmdId = 0;
};

class Recorder {
public:
    explicit Recorder(CPostProcessThread& worker)
    {
        QObject::connect(
            &worker, qOverload<int, QString, int>(&CPostProcessThread::finished), &worker,
            [this](int code, QString message, int cmdId) {
                QMutexLocker locker(&m_mutex);
                m_finished.append({code, message, cmdId});
                m_changed.wakeAll();
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &CPostProcessThread::log, &worker,
            [this](QString text, int level, int channel, int cmdId) {
                QMutexLocker locker(&m_mutex);
                m_log.append({text, level, channel, cmdId});
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &CPostProcessThread::saveFinished, &worker,
            [this](bool ok, int cmdId) {
                QMutexLocker locker(&m_mutex);
                m_saves.append({ok, cmdId});
                m_changed.wakeAll();
            },
            Qt::DirectConnection);
    }

    // Waits for a finished or saveFinished answer carrying cmdId.
    bool waitFor(int cmdId)
    {
        QMutexLocker locker(&m_mutex);
        for (int round = 0; round < 600; ++round) {
            for (const Finish& f : m_finished)
                if (f.cmdId == cmdId)
                    return true;
            for (const SaveAnswer& s : m_saves)
                if (s.cmdId == cmdId)
                    return true;
            m_changed.wait(&m_mutex, 100);
        }
        return false;
    }

    QVector<Finish> finished() const
    {
        QMutexLocker locker(&m_mutex);
        return m_finished;
    }
    QVector<Finish> answersFor(int cmdId) const
    {
        QVector<Finish> found;
        for (const Finish& f : finished())
            if (f.cmdId == cmdId)
                found.append(f);
        return found;
    }
    QVector<LogLine> log() const
    {
        QMutexLocker locker(&m_mutex);
        return m_log;
    }
    QVector<SaveAnswer> saves() const
    {
        QMutexLocker locker(&m_mutex);
        return m_saves;
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    QVector<Finish> m_finished; // guarded by m_mutex
    QVector<LogLine> m_log;     // guarded by m_mutex
    QVector<SaveAnswer> m_saves; // guarded by m_mutex
};

// Keeps the texts of an engine log (the busy lines land there, channel 0).
class LogTap : public ILogListener {
public:
    void onLogMessage(const QString& text, ELogMessageLevel, int, const QString&) override
    {
        QMutexLocker locker(&m_mutex);
        m_texts << text;
    }
    QStringList texts() const
    {
        QMutexLocker locker(&m_mutex);
        return m_texts;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_texts; // guarded by m_mutex
};

// Holds an entity's lock from a thread of its own until open(): a worker
// that reaches the entity in a command waits there, holding its queue.
class EntityGate {
public:
    explicit EntityGate(CImageEntity* entity)
    {
        std::promise<void> locked;
        std::future<void> lockedFuture = locked.get_future();
        std::shared_future<void> opened = m_open.get_future().share();
        m_thread = std::thread([entity, opened, locked = std::move(locked)]() mutable {
            entity->lock();
            locked.set_value();
            opened.wait();
            entity->unlock();
        });
        lockedFuture.wait();
    }
    ~EntityGate() { open(); }
    EntityGate(const EntityGate&) = delete;
    EntityGate& operator=(const EntityGate&) = delete;

    void open()
    {
        if (!m_thread.joinable())
            return;
        m_open.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_open;
    std::thread m_thread;
};

// The client's side of one worker: its entities (full-size or small names),
// the worker itself, and the recorder. A built worker has its engine and is
// started; a prepared one (as the client makes them) builds its engine in
// its own thread once start() runs it.
class PostRig {
public:
    enum class Engine { Built, Prepared };

    PostRig(bool small, const cv::Mat& cache, const cv::Mat& enhance = cv::Mat(), Engine engine = Engine::Built)
    {
        const QString suffix = small ? QStringLiteral("Small") : QString();
        this->cache = client.entity(QStringLiteral("LDRCacheImageEntity") + suffix);
        result = client.entity(QStringLiteral("ResultImageEntity") + suffix);
        enhanceResult = client.entity(QStringLiteral("IEResultImageEntity") + suffix);
        if (!cache.empty())
            this->cache->addImage(cache.clone());
        if (!enhance.empty())
            enhanceResult->addImage(enhance.clone());
        worker = std::make_unique<CPostProcessThread>(small);
        if (engine == Engine::Prepared)
            worker->prepareEngine(this->cache, result, enhanceResult);
        else
            worker->initEngine(this->cache, result, enhanceResult);
        recorder = std::make_unique<Recorder>(*worker);
        if (engine == Engine::Built)
            start();
    }
    ~PostRig()
    {
        worker.reset();
        recorder.reset();
    }
    PostRig(const PostRig&) = delete;
    PostRig& operator=(const PostRig&) = delete;

    // A scene object of the worker's engine.
    template <typename T = CBaseObject> T* node(const char* name) const
    {
        return dynamic_cast<T*>(worker->base()->getObjectManager()->findObject(QString::fromLatin1(name), 0));
    }

    void start() { worker->start(); }

    // Waits until every command posted before it has run: an unsupported id
    // answers at once and runs nothing. False when it never answered.
    bool drained()
    {
        const int id = m_nextBarrier--;
        worker->postCommand(38, -1, id, false, false);
        return recorder->waitFor(id);
    }
    void drain() { ASSERT_TRUE(drained()); }

    // Posts a command and waits for its answer; the answer (empty when the
    // command gave none: the barrier behind it came first).
    QVector<Finish> command(int pid, int value, int cmdId, bool flag = false)
    {
        worker->postCommand(pid, value, cmdId, false, flag);
        drain();
        return recorder->answersFor(cmdId);
    }

    // Runs the whole chain from the noise node (a new picture).
    void render()
    {
        const QVector<Finish> answers = command(32, -1, 990);
        ASSERT_EQ(answers.size(), 1);
        ASSERT_EQ(answers.first().code, 0) << answers.first().message.toStdString();
    }

    // The view shows the whole cache at its own size (full-size worker).
    void viewWholeCache()
    {
        const double w = cache->getImage(0)->cols;
        const double h = cache->getImage(0)->rows;
        worker->postGetPreview(w, h, 0, 0, w, h, w, h, 1, 1, 0, 991, false);
        ASSERT_TRUE(recorder->waitFor(991));
    }

    // Until the worker's thread holds the cache's lock, i.e. runs a command.
    bool waitUntilBusy()
    {
        for (int round = 0; round < 30000; ++round) {
            if (lockedElsewhere(cache))
                return true;
            QThread::msleep(1);
        }
        return false;
    }

    cv::Mat output() const
    {
        const cv::Mat* picture = result->getImage(0);
        return picture ? picture->clone() : cv::Mat();
    }

    ClientScene client;
    CImageEntity* cache = nullptr;
    CImageEntity* result = nullptr;
    CImageEntity* enhanceResult = nullptr;
    std::unique_ptr<CPostProcessThread> worker;
    std::unique_ptr<Recorder> recorder;

private:
    int m_nextBarrier = -1000;
};

} // namespace ClientTest

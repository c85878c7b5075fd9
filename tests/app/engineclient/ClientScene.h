#pragma once

// Stands in for the engine client in the worker tests: a real engine instance
// in the current (working) folder holding the client's image entities by
// name, and a runner that starts a worker, waits for it and keeps what it
// said.

#include "CDummyShellSystem.h"

#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

#include <atomic>
#include <future>

namespace ClientTest {

using namespace Vesk;

class ClientScene {
public:
    ClientScene()
    {
        m_base = Vesk_CreateBase(QStringLiteral("client-under-test.cfg"), {}, QStringLiteral("Vesk.dmp"));
        m_shell = new CDummyShellSystem(m_base);
        m_base->initialise(m_shell);
        m_base->getLog()->enableDefaultOutput(false);
    }
    ~ClientScene()
    {
        m_base->getObjectManager()->terminateScene();
        Vesk_ReleaseBase(m_base);
        delete m_shell;
    }
    ClientScene(const ClientScene&) = delete;
    ClientScene& operator=(const ClientScene&) = delete;

    // The entity `name`, made on first use.
    CImageEntity* entity(const QString& name)
    {
        CObjectManager* manager = m_base->getObjectManager();
        if (auto* found = dynamic_cast<CImageEntity*>(manager->findObject(name, 0)))
            return found;
        PropertyValueMap values;
        values.insert(QStringLiteral("name"), SPropertyValue(PT_STRING, CAny(name)));
        return dynamic_cast<CImageEntity*>(manager->createObject(nullptr, QStringLiteral("ImageEntity"), values,
                                                                 false, false));
    }

    CBase* base() const { return m_base; }

private:
    CBase* m_base = nullptr;
    CDummyShellSystem* m_shell = nullptr;
};

struct LogLine {
    QString text;
    int level = 0;
    int channel = 0;
    int cmdId = 0;
};

// What a worker said in one run.
struct Answer {
    int answers = 0; // number of finished signals
    int code = 0;
    QString message;
    int cmdId = 0;
    QVector<LogLine> log;

    int countOnChannel(int channel) const
    {
        int n = 0;
        for (const LogLine& line : log)
            n += line.channel == channel ? 1 : 0;
        return n;
    }
};

// Starts the worker, waits for run() to return and collects its signals.
template <typename Worker> Answer runWorker(Worker& worker)
{
    QSignalSpy finished(&worker, qOverload<int, QString, int>(&Worker::finished));
    QSignalSpy log(&worker, &Worker::log);
    worker.start();
    worker.wait();
    Answer answer;
    answer.answers = finished.count();
    if (!finished.isEmpty()) {
        answer.code = finished.first().at(0).toInt();
        answer.message = finished.first().at(1).toString();
        answer.cmdId = finished.first().at(2).toInt();
    }
    for (const QList<QVariant>& line : log)
        answer.log.append({line.at(0).toString(), line.at(1).toInt(), line.at(2).toInt(), line.at(3).toInt()});
    return answer;
}

// Whether another thread than the caller's finds `entity` locked: asked from a
// thread of its own, since the entity's lock is recursive.
inline bool lockedElsewhere(CImageEntity* entity)
{
    return std::async(std::launch::async, [entity] {
        if (!entity->tryLock())
            return true;
        entity->unlock();
        return false;
    }).get();
}

// Counts, while a worker runs, the progress messages of one channel and how
// many of them came while `entity` was locked by the worker's thread. The
// messages arrive on the worker's thread, in the middle of a node's run.
template <typename Worker> struct LockProbe {
    std::atomic<int> messages{0};
    std::atomic<int> locked{0};

    LockProbe(Worker& worker, int channel, CImageEntity* entity)
    {
        QObject::connect(
            &worker, &Worker::log, &worker,
            [this, channel, entity](QString, int, int lineChannel, int) {
                if (lineChannel != channel)
                    return;
                ++messages;
                if (lockedElsewhere(entity))
                    ++locked;
            },
            Qt::DirectConnection);
    }
};

// A picture of smooth gradients (so that resizing and merging have structure).
inline cv::Mat gradientPicture(int width, int height, int type)
{
    cv::Mat picture(height, width, type);
    const double top = CV_MAT_DEPTH(type) == CV_16U ? 65535.0 : 255.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            const cv::Scalar value(top * (0.1 + 0.8 * u), top * (0.2 + 0.6 * v), top * (0.5 + 0.4 * u * v));
            if (CV_MAT_DEPTH(type) == CV_16U)
                picture.at<cv::Vec3w>(y, x) = cv::Vec3w(cv::saturate_cast<ushort>(value[0]),
                                                       cv::saturate_cast<ushort>(value[1]),
                                                       cv::saturate_cast<ushort>(value[2]));
            else
                picture.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(value[0]),
                                                       cv::saturate_cast<uchar>(value[1]),
                                                       cv::saturate_cast<uchar>(value[2]));
        }
    return picture;
}

} // namespace ClientTest

#pragma once

// The frame every one-shot worker of the engine client shares: a QThread
// with its own engine instance (`WorkerEngine`), the two answers it sends
// back, and the forwarding of its engine's log lines tagged with the
// request's command id.
//
// Threads: the constructor, initEngine and the destructor run in the GUI
// thread, run() in the worker thread. The engine and the request's values
// are written in the GUI thread before start() and after wait(), and used by
// run() under m_mutex in between.
//
// finished(int, QString, int) overloads QThread::finished(): connect it with
// qOverload<int, QString, int>.

#include "WorkerEngine.h"

#include "scene/ILogListener.h"

#include <QMutex>
#include <QString>
#include <QThread>

namespace Vesk {

class CBase;

class CEngineWorkerThread : public QThread, public ILogListener {
    Q_OBJECT

public:
    // The worker's engine root (null before initEngine).
    CBase* base() const { return m_engine.base(); }

    void onLogMessage(const QString& message, ELogMessageLevel level, int channel, const QString& logName) override;

    // With true, a worker that supports it (tone mapping, save) releases its
    // engine at the end of run(), before it answers, so that the thread
    // that deletes it on the answer does not wait for the scene to end. Set
    // before start(); the engine is then gone once finished is sent.
    void setReleaseEngineInRun(bool release) { m_releaseInRun = release; }

signals:
    void finished(int iCode, QString sMsg, int iCmdId);
    void log(QString sMsg, int lml, int channel, int iCmdId);

protected:
    explicit CEngineWorkerThread(QObject* parent);

    // Whether a log line of `channel` goes to the client. Channel 0 (the
    // engine's routine lines) stays in the worker unless a worker says
    // otherwise.
    virtual bool forwardsChannel(int channel) const { return channel != 0; }

    WorkerEngine m_engine;
    int m_cmdId = -1;
    QMutex m_mutex;
    bool m_releaseInRun = false;
};

} // namespace Vesk

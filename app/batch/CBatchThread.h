#pragma once

// Runs one batch job in a thread of its own with an engine instance of its
// own (settings file "batch.cfg"): reads the job text, lists the input
// folder, loads every file (RAW, LDR, HDR modes) or every group of files
// (COMPOSE) into the batch scene, lets the scene's work chain process it and
// writes the results into the output folder. After each file or group it
// sends a progress text ("index,count,paused,stopped[,processed]").
//
// Threads: constructor, initEngine, pause, stop and the destructor run in the
// GUI thread; run() and everything it calls in the worker thread. The
// paused/stopped flags are guarded by their own lock and read by the worker
// only at its checkpoints. Signals reach the client through queued
// connections; the worker never touches a widget.
//
// finished(int, QString, int) overloads QThread::finished(): connect it with
// qOverload<int, QString, int>.

#include "CEngineWorkerThread.h"

#include <QString>

namespace Vesk {

class CBatchThread : public CEngineWorkerThread {
    Q_OBJECT

public:
    explicit CBatchThread(QObject* parent = nullptr);
    // Stops a running job and waits for it before the engine is released.
    ~CBatchThread() override;

    // Builds the worker's engine and scene and keeps the job; always true.
    // Call before start(), in the GUI thread.
    bool initEngine(const QString& jobText, int cmdId);

    // Pauses a running job at its next checkpoint; a second call resumes it.
    void pause();
    // Ends the job at its next checkpoint (also wakes a paused job). Asking
    // again keeps stopping.
    void stop();

signals:
    // One progress text per processed or skipped file or group.
    void finishBathMsg(QString sMsg, int iCmdId);

    // Inherited from CEngineWorkerThread:
    //   finished(int iCode, QString sMsg, int iCmdId): once, 0 and "exitBatch";
    //   log(QString sMsg, int lml, int channel, int iCmdId): each engine message.

protected:
    void run() override;
    // The batch window shows every engine message, channel 0 included.
    bool forwardsChannel(int) const override { return true; }

private:
    QString m_jobText;
};

} // namespace Vesk

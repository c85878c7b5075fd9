#pragma once

// Runs one batch job in a thread of its own with an engine instance of its
// own (settings file "batch.cfg"): reads the job text, lists the input
// folder, loads every file (RAW, LDR, HDR modes) or every group of files
// (COMPOSE) into the batch scene, lets the scene's work chain process it and
// writes the results into the output folder. After each file or group it
// sends a progress text ("index,count,paused,stopped[,processed]").
//
// Errors: reports and engine log lines (channel 0 for the worker's own), no
// exceptions. A file or group that fails to load or makes no picture is
// reported and not counted (a group's HDR file, made from the merge result,
// is still written when the pipeline made no 8-bit picture); a picture that
// cannot be written ends the job with a report whose stopped field is 1. A
// job that would send no report at all (unreadable text, no input folder,
// nothing to group, an output folder that is the input folder) sends
// "0,0,0,1,0", so the window leaves its running state.
//
// Threads: constructor, initEngine, pause, stop and the destructor run in the
// GUI thread; run() and everything it calls in the worker thread. The
// paused/stopped flags are guarded by their own lock and read by the worker
// only at its checkpoints. Signals reach the client through queued
// connections; the worker never touches a widget.
//
// finished(int, QString, int) overloads QThread::finished(): connect it with
// qOverload<int, QString, int>.

#include "BatchFiles.h"
#include "BatchJobState.h"
#include "CBatchJobReader.h"
#include "CEngineWorkerThread.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

namespace Vesk {

class CBaseObject;
class CImageEntity;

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
    // The job's defaults, the flags back to running, the scene's nodes looked
    // up again. `flagsLocked`: the caller holds the pause/stop lock.
    void prepareJob(bool flagsLocked = false);
    void runSingles();
    void runGroups();
    // Blocks while paused; false (after the stop report) when stopped.
    // `processed` < 0: a single-file job's report.
    bool checkpoint(int index, int count, int processed);
    // Composes and sends one report; `stopped` forces the stopped field.
    void report(int index, int count, int processed, bool stopped = false);
    // Caller holds the pause/stop lock.
    void sendReport(int index, int count, int processed, bool paused, bool stopped);
    void clearEntities(bool withOutput);
    // False when the sources did not load; `reason` then says why (the
    // importer's or the failing node's message).
    bool loadSources(const QString& paths, QString* reason = nullptr);
    // The level-3 line that names a set whose load failed and why.
    void logLoadFailure(const QString& set, const QString& reason) const;
    // False when the file could not be written (the node's error).
    bool saveHdrOutput(const QString& name);
    // Whether the output entity holds a picture the writer can write.
    bool hasOutputPicture() const;
    bool writeOutput(const QString& name, const QString& sources);
    QString outputPath(const QString& name) const;
    void logLine(const QString& text, int level) const;

    QString m_jobText;
    BatchJobState m_job;
    CBatchJobReader m_reader;
    CImageEntity* m_workingEntity = nullptr;
    CBaseObject* m_importer = nullptr;
    CBaseObject* m_outputEntity = nullptr;
    int m_reports = 0; // sent in the current job

    QMutex m_pauseLock;
    QWaitCondition m_pauseCondition;
    bool m_paused = false;  // guarded by m_pauseLock
    bool m_stopped = false; // guarded by m_pauseLock
};

} // namespace Vesk

#pragma once

// One enhancement request of the engine client: the automatic enhancement of
// the client's single LDR source into its enhancement result, through the
// scene "ie.cfg" names (Algorithm_ImageEnhance, then AlgorithmResize#0 by the
// work chain, which brings the result to the size the client gave its output
// entity).
//
// Threads: the constructor, initEngine and the destructor run in the GUI
// thread, run() in the worker thread. For the whole run the worker holds the
// locks of the two client entities it shares, input first (the order of the
// client's entity table).
//
// finished(int, QString, int) overloads QThread::finished(): connect it with
// qOverload<int, QString, int>.

#include "WorkerEngine.h"

#include "scene/ILogListener.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

namespace Vesk {

class CBase;
class CImageEntity;

class CIEThread : public QThread, public ILogListener {
    Q_OBJECT

public:
    explicit CIEThread(QObject* parent = nullptr);
    ~CIEThread() override;

    // Builds the engine, shares the two client entities and sets the
    // enhancement strength. Always true.
    bool initEngine(CImageEntity* input, CImageEntity* output, int strength, int cmdId);
    void releaseEngine();

    // The worker's engine root (null before initEngine).
    CBase* base() const { return m_engine.base(); }

    void onLogMessage(const QString& message, ELogMessageLevel level, int channel, const QString& logName) override;

signals:
    void finished(int iCode, QString sMsg, int iCmdId);
    void log(QString sMsg, int lml, int channel, int iCmdId);

protected:
    void run() override;

private:
    // The engine and the request's values: written in the GUI thread before
    // start() and after wait(), used by run() under m_mutex in between.
    WorkerEngine m_engine;
    int m_cmdId = -1;
    // The client's entities, locked for the length of a run.
    CImageEntity* m_clientInput = nullptr;
    CImageEntity* m_clientOutput = nullptr;
    QWaitCondition m_wait;
    QMutex m_mutex;
};

} // namespace Vesk

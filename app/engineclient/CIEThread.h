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
// The answers and the log forwarding are those of CEngineWorkerThread.

#include "CEngineWorkerThread.h"

#include <QString>

namespace Vesk {

class CImageEntity;

class CIEThread : public CEngineWorkerThread {
    Q_OBJECT

public:
    explicit CIEThread(QObject* parent = nullptr);
    ~CIEThread() override;

    // Builds the engine, shares the two client entities and sets the
    // enhancement strength. Always true.
    bool initEngine(CImageEntity* input, CImageEntity* output, int strength, int cmdId);
    void releaseEngine();

protected:
    void run() override;

private:
    // The client's entities, locked for the length of a run.
    CImageEntity* m_clientInput = nullptr;
    CImageEntity* m_clientOutput = nullptr;
};

} // namespace Vesk

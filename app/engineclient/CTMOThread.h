#pragma once

// One tone-mapping request of the engine client: merges the client's source
// exposures into its merge result when that is still empty, and tone-maps the
// merge result into the client's 8-bit cache, through the scene "tmo.cfg"
// names (AlgorithmMerge, then AlgorithmToneMapping by the work chain).
//
// Threads: the constructor, initEngine, setAnswerStep and the destructor run
// in the GUI thread, run() and the answer step in the worker thread. For the
// whole run of the nodes the worker holds the locks of the three client
// entities it shares, taken source, merge result, output (the order of the
// client's entity table) and released after the nodes have run, so that no
// other thread sees a half-written picture.
//
// The answers and the log forwarding are those of CEngineWorkerThread.

#include "CEngineWorkerThread.h"

#include <QString>

#include <array>
#include <functional>

namespace Vesk {

class CImageEntity;

class CTMOThread : public CEngineWorkerThread {
    Q_OBJECT

public:
    // The client's values of parameter ids 0 to 7: 0 tone-mapping type,
    // 1 and 2 Balancer strength and local lighting, 3 and 4 Enhancer
    // strength and fill light, 5 Compressor strength; 6 and 7 are not used.
    using ParameterValues = std::array<int, 8>;

    explicit CTMOThread(QObject* parent = nullptr);
    ~CTMOThread() override;

    // Builds the engine, shares the three client entities and sets the merge
    // and tone-mapping nodes. The merge result is shrunk before tone mapping
    // only when `mergeResult` holds no picture yet (a fresh, full-size
    // merge). Always true.
    bool initEngine(CImageEntity* source, CImageEntity* mergeResult, CImageEntity* output,
                    const ParameterValues& values, const QString& sourcePaths, bool alignment, bool antiGhost,
                    int cmdId);
    // Ends the sharing, drops the worker-side entities' own pictures and
    // releases the engine.
    void releaseEngine();
    // A step of the client's own that run() runs in the worker thread after
    // the nodes, with the client entities' locks released, and before
    // finished, with the code that finished will carry: the pictures the
    // client derives from the new one are then made off the GUI thread. Set
    // before start().
    void setAnswerStep(std::function<void(int code)> step) { m_answerStep = std::move(step); }

protected:
    void run() override;

private:
    std::function<void(int code)> m_answerStep;
    ParameterValues m_values{};
    QString m_sourcePaths;
    bool m_alignment = false;
    bool m_antiGhost = false;
    // The client's entities, locked for the length of a run.
    CImageEntity* m_clientSource = nullptr;
    CImageEntity* m_clientMergeResult = nullptr;
    CImageEntity* m_clientOutput = nullptr;
};

} // namespace Vesk

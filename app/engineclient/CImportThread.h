#pragma once

// One import request of the engine client: a source import (the files into
// the client's source entity), a thumbnail, or a merge-set thumbnail. Runs
// the scene "import.cfg" names in a private engine instance, reading into
// the client's entities through entity sharing.
//
// Threads: the constructor, initEngine or prepareEngine, setStartGate,
// cancel and the destructor run in the GUI thread, run() in the worker
// thread. The destructor waits for run() to end before the engine goes. A
// worker prepared with prepareEngine builds its engine at the start of run()
// and releases it before it answers, so that the GUI thread never waits for a
// scene to load or to end; a cancel made before the engine exists is kept
// and the import then does not start. The importer serialises its own runs
// across the process (import lock), so the worker takes no entity lock of its
// own: the client leaves the import's entities alone until the answer comes.
//
// finished: iCode >= 0 is success, and then sMsg is "width,height" of the
// source. In icon mode no log line is forwarded.

#include "CEngineWorkerThread.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

namespace Vesk {

class CImageEntity;
class EntityClearing;

class CImportThread : public CEngineWorkerThread {
    Q_OBJECT

public:
    explicit CImportThread(QObject* parent = nullptr);
    ~CImportThread() override;

    // Builds the engine and sets up the request: `input` (may be null) backs
    // InputImageEntity, `output` OutputImageEntity. In icon mode the
    // thumbnail importer reads a preview fitted to width x height; otherwise
    // the source importer reads full pictures for a screen of width x height.
    // Always true.
    bool initEngine(const QString& sourcePaths, CImageEntity* input, CImageEntity* output, bool iconMode,
                    bool alignment, int colorSpace, int intent, int skip, int width, int height, int cmdId);
    // Records the request (as initEngine takes it) for run(), which builds
    // the engine first, in the worker thread. Call before start() instead of
    // initEngine.
    void prepareEngine(const QString& sourcePaths, CImageEntity* input, CImageEntity* output, bool iconMode,
                       bool alignment, int colorSpace, int intent, int skip, int width, int height, int cmdId);
    void releaseEngine();
    // run() first waits for `gate` to open (the clearing of the entities it
    // imports into). Call before start().
    void setStartGate(std::shared_ptr<EntityClearing> gate);

    // Cancels the camera-raw development in progress (process-wide). Before
    // the engine of a prepared worker exists, the import is called off: run()
    // then answers a negative code without reading anything.
    void cancel();

    // The size of the source as the last source import loaded it.
    int sourceWidth() const { return m_sourceWidth; }
    int sourceHeight() const { return m_sourceHeight; }

protected:
    void run() override;
    bool forwardsChannel(int channel) const override { return !m_iconMode && channel != 0; }

private:
    // The import itself, once the engine exists.
    void import(int* code, QString* message);

    // prepareEngine's request, kept for run().
    struct Request {
        QString sourcePaths;
        CImageEntity* input = nullptr;
        CImageEntity* output = nullptr;
        bool iconMode = false;
        bool alignment = false;
        int colorSpace = 0;
        int intent = 0;
        int skip = 1;
        int width = 0;
        int height = 0;
        int cmdId = -1;
    };
    bool m_buildInThread = false;
    Request m_request;
    std::shared_ptr<EntityClearing> m_gate;
    std::atomic<bool> m_cancelled{false};
    // Guards m_engineReady against cancel(): the importer node is reached
    // from the GUI thread only while the engine that run() built exists.
    QMutex m_engineMutex;
    bool m_engineReady = false;
    bool m_iconMode = false;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    QString m_sourcePaths;
};

} // namespace Vesk

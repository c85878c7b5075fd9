#pragma once

// One import request of the engine client: a source import (the files into
// the client's source entity), a thumbnail, or a merge-set thumbnail. Runs
// the scene "import.cfg" names in a private engine instance, reading into
// the client's entities through entity sharing.
//
// Threads: the constructor, initEngine, cancel and the destructor run in the
// GUI thread, run() in the worker thread. The destructor waits for run() to
// end before the engine goes. The importer serialises its own runs across the
// process (import lock), so the worker takes no entity lock of its own: the
// client leaves the import's entities alone until the answer comes.
//
// finished: iCode >= 0 is success, and then sMsg is "width,height" of the
// source. In icon mode no log line is forwarded.

#include "CEngineWorkerThread.h"

#include <QString>

namespace Vesk {

class CImageEntity;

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
    void releaseEngine();

    // Cancels the camera-raw development in progress (process-wide).
    void cancel();

    // The size of the source as the last source import loaded it.
    int sourceWidth() const { return m_sourceWidth; }
    int sourceHeight() const { return m_sourceHeight; }

protected:
    void run() override;
    bool forwardsChannel(int channel) const override { return !m_iconMode && channel != 0; }

private:
    bool m_iconMode = false;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    QString m_sourcePaths;
};

} // namespace Vesk

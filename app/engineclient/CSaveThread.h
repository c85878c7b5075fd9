#pragma once

// One save request of the engine client: recomputes the whole chain on the
// full-size sources in the scene "save.cfg" names (merge or import, tone
// mapping, noise, the automatic enhancement's blend, crop, rotation, the
// global adjustments, detail) with the client's current values, and lets the
// save node write the file. Every adjustment parameter reaches the node the
// catalogue (AdjustmentParameters) names for the save scene.
//
// The client's pictures are never consumed: when the client holds a bracket
// but no merge result, the worker merges its own copy of the bracket (the
// merge leaves 1x1 placeholders in its source), so the client keeps its
// exposures for its own tone mapping and for later saves.
//
// Threads: the constructor, initEngine and the destructor run in the GUI
// thread, run() in the worker thread. For the whole run the worker holds the
// locks of the client entities it shares (source, then merge result), so that
// no other thread sees a half-written picture.
//
// The answers and the log forwarding are those of CEngineWorkerThread.

#include "CEngineWorkerThread.h"

#include <QPolygon>
#include <QString>
#include <QVector>

#include <array>

namespace Vesk {

class CImageEntity;

class CSaveThread : public CEngineWorkerThread {
    Q_OBJECT

public:
    // The client's values indexed by parameter id; 33 holds the picture's
    // rotation in degrees (0, 90, 180, 270).
    using ParameterValues = std::array<int, 42>;

    explicit CSaveThread(QObject* parent = nullptr);
    ~CSaveThread() override;

    // Builds the engine, shares the client's source (and its merge result
    // when that holds a picture) or, in importer mode, has the scene load the
    // sources again at full size; sets the save node, the output's colour
    // space (0 sRGB, 1 Adobe RGB, 2 ProPhoto) and every adjustment.
    // `crop` is x, y, width, height in full-size unrotated pixels and a fifth
    // value that is 0 when no crop is in force; fewer than five values mean
    // no crop. `curve` is the tone curve's point list, empty for none.
    // Always true.
    bool initEngine(const QString& savePath, const QString& sourcePaths, CImageEntity* source,
                    CImageEntity* mergeResult, const ParameterValues& values, const QVector<double>& crop,
                    int colourSpace, int quality, bool tif16, int cmdId, bool importerMode, bool alignment,
                    bool antiGhost, const QPolygon& curve = QPolygon());
    // Ends the sharing and releases the engine.
    void releaseEngine();

    bool importerMode() const { return m_importerMode; }

protected:
    void run() override;
    // The save worker forwards its engine's routine lines too.
    bool forwardsChannel(int) const override { return true; }

private:
    void applySaveParameters(const ParameterValues& values, const QVector<double>& crop, const QString& sourcePaths,
                             const QPolygon& curve);
    // After the first stage: when the blend mixes the enhancement in, the
    // enhancement of the source at the tone-mapped picture's size; without
    // a picture from it the blend is switched to pass-through.
    void enhanceForTheBlend();
    // Under the client's source lock, before the first stage: a shared
    // source that the merge would consume is replaced by the worker's own
    // copy of its pictures.
    void takeOwnCopyOfABracket();

    bool m_importerMode = false;
    // The client's entities, locked for the length of a run.
    CImageEntity* m_clientSource = nullptr;
    CImageEntity* m_clientMergeResult = nullptr;
};

} // namespace Vesk

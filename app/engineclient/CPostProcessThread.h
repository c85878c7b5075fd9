#pragma once

// A persistent post-process worker of the engine client: applies the global
// adjustments, the enhancement blend, noise reduction, crop, rotation and the
// view region to the client's current picture, one command per slider move.
// The client keeps two: the full-size worker (isSmall false), which renders
// the image view, and the small worker (isSmall true), which renders the
// adjustment panel's preview.
//
// Threads: the constructor, initEngine or prepareEngine, every post,
// setOrgSize, applyParameterSet, requestStop and the destructor run in the
// creating (GUI) thread; the commands run in the worker thread. A worker
// prepared with prepareEngine builds its engine at the start of run() and
// releases it at the end of run(), so that the creating thread never waits
// for a scene to load or to end; until the engine is built, setOrgSize and
// applyParameterSet are queued behind the commands posted before them. The queue (PostProcessCommandQueue)
// holds its queue lock for a whole pass, so a post finds the worker idle or
// busy: a busy worker takes a coalescible post into its latest-request slot
// (only the newest of a burst runs) and makes any other post wait until it
// has drained. setOrgSize and applyParameterSet take the queue lock too, so
// they never overlap a command. While a command runs the worker holds the
// locks of the client entities it shares (cache, result, then enhancement
// result: the order of the client's entity table); the posting thread holds
// no entity lock.
//
// Answers: finished(code, message, command id) for most commands, log lines
// of every channel but 0 tagged with the running command's id, and
// saveFinished(ok, command id) for a save. finished(int, QString, int)
// overloads QThread::finished(): connect it with qOverload<int, QString, int>.

#include "PipelineCommand.h"
#include "PostProcessCommandQueue.h"
#include "WorkerEngine.h"

#include "scene/ILogListener.h"

#include <QImage>
#include <QMutex>
#include <QPolygon>
#include <QString>
#include <QThread>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace Vesk {

class EntityClearing;
class CBase;
class CBaseObject;
class CImageEntity;
class CROIMaker;

class CPostProcessThread : public QThread, public ILogListener {
    Q_OBJECT

public:
    // The client's values indexed by parameter id (the main window's array).
    using ParameterValues = std::array<int, 42>;
    // Entries of the node table: parameter ids 0 to 40.
    static constexpr int NodeTableSize = 41;

    explicit CPostProcessThread(bool isSmall, QObject* parent = nullptr);
    // Stops the loop after the running command, waits for the thread with no
    // time limit, and only then releases the engine.
    ~CPostProcessThread() override;

    // Builds the worker's engine from "postprocess.cfg", loads its scene and
    // links the scene's LDRCacheImageEntity to `ldrCache`, its
    // OutputImageEntity to `result` and its IEResultImageEntity (the blend
    // node's enhancement picture) to `enhanceResult` (may be null). Call
    // before start(). Always true.
    bool initEngine(CImageEntity* ldrCache, CImageEntity* result, CImageEntity* enhanceResult = nullptr);
    // Records the client's entities (as initEngine takes them) for run(),
    // which then builds the engine first, in the worker thread, and releases
    // it when its loop ends. Call before start() instead of initEngine.
    void prepareEngine(CImageEntity* ldrCache, CImageEntity* result, CImageEntity* enhanceResult = nullptr);
    // After prepareEngine: run() waits for `gate` to open (the clearing of
    // the client's entities) before it builds the engine; the posts made
    // meanwhile wait in the queue. A stop requested meanwhile ends the
    // thread without an engine. Call before start().
    void setStartGate(std::shared_ptr<EntityClearing> gate);
    // Ends the links and releases the engine; safe without one. Only while
    // the thread does not run.
    void releaseEngine();
    // After prepareEngine: the first picture of the client's result entity
    // as the worker's latest `finished` left it, a deep copy made in the
    // worker thread before that answer was sent, so that the answer's
    // receiver never waits for the entity while the worker runs its next
    // command. Empty before the first answer, and without prepareEngine.
    QImage answerPicture() const;
    bool keepsAnswerPictures() const { return m_buildInThread; }
    // Asks the loop to end after its current pass and returns at once; the
    // commands still queued are dropped. False when the request may not have
    // been seen yet (the worker was in a pass): call again later until true.
    // The destructor then waits only for that pass (and, after
    // prepareEngine, the engine's release).
    bool requestStop();

    // The posting operations. Each builds one command and queues it (true)
    // or, when the worker is busy and `coalesce` is set, stores it in the
    // latest-request slot over any earlier one (false), after logging a busy
    // line on the worker's engine log (level 1, channel 0). A
    // non-coalescible post to a busy worker blocks until the worker is idle.
    bool postCommand(int pid, int value, int cmdId, bool coalesce, bool flag);
    bool postIntList(int pid, const QVector<int>& ints, int cmdId, bool coalesce);
    bool postPoints(int pid, const QPolygon& points, int cmdId, bool coalesce);
    bool postDoubleList(int pid, const QVector<double>& doubles, int cmdId, bool coalesce);
    // A view region for the full-size worker: working width and height,
    // region x, y, width, height (already times the preview scale), the
    // unreduced width and height, zoom, preview scale; rotation in degrees.
    bool postGetPreview(double workWidth, double workHeight, double x, double y, double width, double height,
                        double orgWidth, double orgHeight, double zoom, double previewScale, int rotation,
                        int cmdId, bool coalesce);
    // Writes the current result at the cache's full size; answered by
    // saveFinished. colourSpace 0 sRGB, 1 Adobe RGB, 2 ProPhoto; quality 0
    // low, 1 middle, 2 high.
    bool postSave(const QString& path, int colourSpace, int quality, bool sixteenBit, int cmdId, bool coalesce);
    // Switches the step serving parameter id `pid` on or off (command id -1,
    // never coalesced).
    bool postEnable(int pid, bool enable);

    // The unreduced picture size, from which the detail node scales its
    // radius. Runs nothing.
    void setOrgSize(int width, int height);
    // Stores every post-process parameter of `values` (and the tone curve,
    // unless `curve` is empty) in the node the parameter catalogue names,
    // without running anything.
    void applyParameterSet(const ParameterValues& values, const QPolygon& curve = QPolygon());

    // The window a preview's view transform selects, at the scale of the
    // processed picture: the region (x, y, w, h) of a picture W x H turned by
    // `rotation` degrees (0, 90, 180, 270; other values as 0) and scaled by
    // s, each value truncated toward zero. False when a value is not finite
    // or leaves the int range.
    struct ViewWindow {
        int left = 0;
        int top = 0;
        int fullWidth = 0;
        int fullHeight = 0;
    };
    static bool viewWindow(double x, double y, double w, double h, int W, int H, double s, int rotation,
                           ViewWindow* window);

    bool isSmall() const { return m_isSmall; }
    // The worker's engine root (null before initEngine); its log receives the
    // busy lines.
    CBase* base() const { return m_engine.base(); }

    void onLogMessage(const QString& message, ELogMessageLevel level, int channel, const QString& logName) override;

signals:
    void finished(int iCode, QString sMsg, int iCmdId);
    void log(QString sMsg, int lml, int channel, int iCmdId);
    void saveFinished(bool bOK, int iCmdId);

protected:
    void run() override;

private:
    bool post(const PipelineCommand& command, const QString& busyText);
    void execute(const PipelineCommand& command, int cmdId);

    void executeSetter(const PipelineCommand& command, int cmdId);
    void executeBlend(const PipelineCommand& command, int cmdId);
    void executeNoise(int value, int cmdId);
    void executeWhiteBalanceReport(int cmdId);
    void executeCutAndRotate(int cmdId);
    void executeRecompute(int cmdId);
    void executePreview(const PipelineCommand& command, int cmdId);
    void executeCrop(const PipelineCommand& command, int cmdId);
    void executeSave(const PipelineCommand& command, int cmdId);
    void executeEnable(const PipelineCommand& command, int cmdId);
    void answerUnsupported(int pid, int cmdId);

    // Keeps the answer picture (after prepareEngine), then emits finished.
    void answer(int code, const QString& message, int cmdId);

    void fillNodeTable();
    CBaseObject* tableNode(int pid) const;
    // finished(-1, "algorithm <pid> not exist in setPipeline()").
    void answerMissingNode(int pid, int cmdId);

    // prepareEngine's part of run(): the engine built from the recorded
    // entities, then the direct changes are served through the queue no more.
    void buildEngine();
    // Runs `change` on the worker's scene while no command runs: at once in
    // the calling thread once the engine is built, else as a queued command.
    void directChange(std::function<void()> change);

    WorkerEngine m_engine;
    const bool m_isSmall;
    // prepareEngine's entities, kept for run().
    bool m_buildInThread = false;
    std::shared_ptr<EntityClearing> m_gate;
    CImageEntity* m_preparedCache = nullptr;
    CImageEntity* m_preparedResult = nullptr;
    CImageEntity* m_preparedEnhanceResult = nullptr;
    // Set by run() once the engine it builds is ready (and cleared before it
    // releases it); true at once after initEngine.
    std::atomic<bool> m_engineReady{false};
    // Direct changes made before the engine was built, in posting order; each
    // has a queued command that runs it.
    QMutex m_directMutex;
    QVector<std::function<void()>> m_directChanges;
    mutable QMutex m_pictureMutex;
    QImage m_answerPicture; // guarded by m_pictureMutex
    CImageEntity* m_workingEntity = nullptr;
    CROIMaker* m_mainRoi = nullptr;
    PostProcessCommandQueue m_queue;
    std::array<CBaseObject*, NodeTableSize> m_nodeTable{};
    // The client's entities, locked while a command runs.
    CImageEntity* m_clientCache = nullptr;
    CImageEntity* m_clientEnhanceResult = nullptr;
    CImageEntity* m_clientResult = nullptr;
};

} // namespace Vesk

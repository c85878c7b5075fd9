/*
 * Runs the post-process commands of one worker: a post puts a PipelineCommand into the queue,
 * run() takes it out in the worker thread, and execute() picks the handler by parameter id. The
 * handler stores values in scene nodes, starts a node's work where the picture must change, and
 * reports by signal. The nodes belong to a private engine that shares the client's cache, result
 * and enhance entities. That engine is built by initEngine in the caller's thread or, after
 * prepareEngine, inside run(), which then also releases it. Until m_engineReady is set, direct
 * changes wait in a list which marker commands in the queue work off in order.
 */
#include "CPostProcessThread.h"

#include "AdjustmentParameters.h"
#include "EntityClearing.h"
#include "ResultFileWriter.h"

#include "algorithms/CAlgorithmAutoWhiteBalance.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/CAlgorithmGlobalEnd.h"
#include "algorithms/CAlgorithmImageBlend.h"
#include "algorithms/CAlgorithmNoise.h"
#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "algorithms/CROIMaker.h"
#include "algorithms/CRotate.h"
#include "algorithms/EntityLock.h"
#include "algorithms/WhiteBalance.h"
#include "core/CBaseObject.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "WorkerSceneNames.h"

#include <QVector4D>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <utility>

namespace Vesk {

namespace {
const QString kPostProcessSettingsFile = QStringLiteral("postprocess.cfg");
const QString kCacheEntity = QStringLiteral("LDRCacheImageEntity");
const QString kEnhanceEntity = QStringLiteral("IEResultImageEntity");
const QString kCutResultEntity = QStringLiteral("CutResultImageEntity");
const QString kWorkingEntity = QStringLiteral("WorkingImageEntity");
const QString kMainRoi = QStringLiteral("MainROIMaker");
const QString kCutRoi = QStringLiteral("CutROIMaker");
// Taken from the catalogue, so that setOrgSize reaches the same node as the setter of the detail
// radius.
const QString kSmoothSharp =
    QString::fromLatin1(AdjustmentParameters::of(AlgorithmParameterId::DetailRadius).liveNode);

using Pid = AlgorithmParameterId;
// Commands carry plain int ids. As compile-time constants these can serve as case labels in
// execute().
constexpr int PidBlend = toInt(Pid::EnhanceAmount);
constexpr int PidTempTint = toInt(Pid::TemperatureAndTint);
constexpr int PidWhiteBalanceReport = toInt(Pid::WhiteBalanceReport);
constexpr int PidNoise = toInt(Pid::NoiseStrength);
constexpr int PidRotate = toInt(Pid::Rotation);
constexpr int PidCutAndRotate = toInt(Pid::CutAndRotate);
constexpr int PidRecompute = toInt(Pid::Recompute);
constexpr int PidPreview = toInt(Pid::Preview);
constexpr int PidSave = toInt(Pid::Save);
constexpr int PidCrop = toInt(Pid::CropRegion);
constexpr int PidEnable = toInt(Pid::EnableStep);

// Log channels of the answers.
constexpr int WhiteBalanceChannel = 10;
// Rotation and crop lines carry an empty text: the line itself, logged just before the node's work
// starts, is the message.
constexpr int RotationChannel = 11;
constexpr int CropChannel = 12;

// The nodes of the commands that are not adjustment parameters; the
// adjustment parameters' nodes come from their catalogue.
struct TableRow {
    // Used directly as an index into m_nodeTable, without a range check, so it must lie from 0 to
    // NodeTableSize - 1.
    int pid;
    const char* name;
};
const TableRow kCommandNodes[] = {
    {PidTempTint, "AlgorithmColor#0"},
    {PidWhiteBalanceReport, "AlgorithmAuto_WhiteBalance#0"},
    {PidRotate, "Rotate#0"},
    {PidRecompute, "AlgorithmGlobalBegin#0"},
};

// The parameter of a setter command: every post-process parameter but the
// blend and the noise, which have commands of their own.
const AdjustmentParameter* setterParameter(int pid)
{
    // An unknown id, one of another stage or one without a live node is no setter; execute() then
    // looks for a case of its own and otherwise answers that the id is not supported.
    const AdjustmentParameter* p = AdjustmentParameters::find(pid);
    if (!p || p->stage != ParameterStage::PostProcess || !p->liveNode || pid == PidBlend || pid == PidNoise)
        return nullptr;
    return p;
}

bool isSetter(int pid)
{
    return setterParameter(pid) != nullptr || pid == PidTempTint;
}

// A double that truncates to an int without leaving the int range.
bool fitsInt(double value)
{
    // The cast drops the fraction, so the open bounds lie one past the int range: 2147483647.9
    // passes and becomes 2147483647, while 2147483648.0 is refused. NaN and the infinities fail
    // the first test.
    return std::isfinite(value) && value > double(INT_MIN) - 1.0 && value < double(INT_MAX) + 1.0;
}

// The comparison and the store of one setter command.
struct SetterStep {
    // Both functions stay empty when the node is of the wrong type or values are missing;
    // executeSetter tests `store` for that. They hold the bare node pointer, so a step must not
    // outlive the engine.
    std::function<bool()> same;
    std::function<void()> store;
};

SetterStep setterFor(int pid, CBaseObject* node, const PipelineParams& params)
{
    if (pid == PidTempTint) {
        auto* color = dynamic_cast<CAlgorithmColor*>(node);
        // Without both values there is nothing to set.
        if (!color || params.ints.size() < 2)
            return {};
        const int temp = params.ints.at(0);
        const int tint = params.ints.at(1);
        return {[color, temp, tint] { return color->getTintValue() == tint && color->getTempValue() == temp; },
                [color, temp, tint] {
                    // executeSetter has the node's work off while this runs, so no run can see the
                    // new tint together with the old temperature.
                    color->setTintValue(tint);
                    color->setTempValue(temp);
                }};
    }
    const AdjustmentParameter* p = setterParameter(pid);
    // This read is only a test: if the parameter cannot be read from this node, the step stays
    // empty and the command is answered as a missing node.
    ParameterValue probe;
    if (!p || !p->get(node, &probe))
        return {};
    ParameterValue value;
    value.value = params.value;
    value.points = params.points;
    // The tone curve is its list of points, every other parameter a single int. Comparing the
    // wrong field would find two different curves equal whenever their unused ints match.
    const bool curve = p->id == AlgorithmParameterId::ToneCurve;
    return {[p, node, value, curve] {
                ParameterValue now;
                p->get(node, &now);
                return curve ? now.points == value.points : now.value == value.value;
            },
            [p, node, value] { p->set(node, value); }};
}

// Switches a node's work off around `change`, so that storing runs nothing.
template <typename F> void withWorkOff(CBaseObject* node, F change)
{
    // The node's work is on afterwards whatever it was before. Code that must leave a switched-off
    // node off, such as executeSetter, asks canWork() itself instead of using this.
    node->enableWork(false);
    change();
    node->enableWork(true);
}

// The picture size of an entity: its first picture's, else its properties'.
QSize entitySize(CImageEntity* entity)
{
    // A cv::Mat of more than two dimensions has -1 as its cols and rows, so only a two-dimensional
    // picture may give the size.
    if (const cv::Mat* picture = entity->getImage(0); picture && picture->dims == 2)
        return QSize(picture->cols, picture->rows);
    return QSize(entity->getWidth(), entity->getHeight());
}

void resizeEntity(CImageEntity* entity, int width, int height)
{
    // Width and height change as one step: with the work on, setting the width could start a run
    // at the new width and the old height.
    withWorkOff(entity, [&] {
        if (entity->getWidth() != width)
            entity->setWidth(width);
        if (entity->getHeight() != height)
            entity->setHeight(height);
    });
}
} // namespace

// A small worker shows the whole cropped picture: its main region stays off, it refuses previews
// and sends no white balance report. It also answers a blend re-run with the kept value, which the
// large worker leaves unanswered.
CPostProcessThread::CPostProcessThread(bool isSmall, QObject* parent)
    : QThread(parent)
    , m_isSmall(isSmall)
{
}

CPostProcessThread::~CPostProcessThread()
{
    // The engine goes only once the thread can no longer run a command.
    m_queue.requestStop();
    // The stop request has to come first: a worker blocked at the gate looks at stopRequested()
    // when woken. Without the wake, wait() below could hang on a gate that does not open.
    if (m_gate)
        m_gate->wake();
    wait();
    // This is for an engine that initEngine built; a worker that built its own has released it at
    // the end of run().
    releaseEngine();
}

bool CPostProcessThread::requestStop()
{
    const bool seen = m_queue.tryRequestStop();
    // A worker still waiting at its gate leaves without its engine.
    if (m_gate)
        m_gate->wake();
    return seen;
}

void CPostProcessThread::setStartGate(std::shared_ptr<EntityClearing> gate)
{
    // run() reads the gate without a lock, so it must be set before start(). Only a prepared
    // worker waits at it; one set up with initEngine goes straight to its queue.
    m_gate = std::move(gate);
}

void CPostProcessThread::prepareEngine(CImageEntity* ldrCache, CImageEntity* result, CImageEntity* enhanceResult)
{
    // Drops any engine of an earlier set-up, then only notes the pointers. The three entities must
    // therefore stay alive until the worker has finished with its engine.
    releaseEngine();
    m_buildInThread = true;
    m_preparedCache = ldrCache;
    m_preparedResult = result;
    m_preparedEnhanceResult = enhanceResult;
}

void CPostProcessThread::buildEngine()
{
    initEngine(m_preparedCache, m_preparedResult, m_preparedEnhanceResult);
}

bool CPostProcessThread::initEngine(CImageEntity* ldrCache, CImageEntity* result, CImageEntity* enhanceResult)
{
    releaseEngine();
    m_engine.create(kPostProcessSettingsFile, this);
    m_engine.share(kCacheEntity, ldrCache);
    m_engine.share(kOutputEntity, result);
    m_engine.share(kEnhanceEntity, enhanceResult);
    // Kept beside the engine's shares because execute() locks these entities for each command and
    // answer() copies the result picture from them.
    m_clientCache = ldrCache;
    m_clientResult = result;
    m_clientEnhanceResult = enhanceResult;

    m_workingEntity = m_engine.entity(kWorkingEntity);
    m_mainRoi = m_engine.node<CROIMaker>(kMainRoi);
    // There is no crop at first, so the cut stage starts with its region off; executeCrop switches
    // it on.
    if (auto* cut = m_engine.node<CROIMaker>(kCutRoi))
        cut->needSetRoI(false);
    // The small preview always shows the whole (cropped) picture.
    if (m_isSmall && m_mainRoi)
        m_mainRoi->needSetRoI(false);
    fillNodeTable();
    // Set last: from here on another thread may use the log through post() or run a direct change
    // at once, so the nodes and the table must already be in place.
    m_engineReady.store(true);
    return true;
}

void CPostProcessThread::releaseEngine()
{
    // Cleared first, so that post() stops reaching for the log and directChange() queues its
    // change instead of touching nodes that are about to go.
    m_engineReady.store(false);
    m_nodeTable.fill(nullptr);
    m_workingEntity = nullptr;
    m_mainRoi = nullptr;
    // Without an object manager there is no scene, and so nothing to take the client's entities
    // back from.
    if (m_engine.objectManager()) {
        m_engine.unshare(kCacheEntity, true);
        m_engine.unshare(kOutputEntity, true);
        m_engine.unshare(kEnhanceEntity, true);
        m_engine.unshare(kCutResultEntity, true);
    }
    m_engine.release(this);
    m_clientCache = nullptr;
    m_clientResult = nullptr;
    m_clientEnhanceResult = nullptr;
}

// Turns ids into nodes once per engine, so that a command needs no search by name. The command
// nodes are written after the catalogue's and would win on a shared id. Ids with no row stay null,
// which the handlers turn into an error answer.
void CPostProcessThread::fillNodeTable()
{
    m_nodeTable.fill(nullptr);
    for (const AdjustmentParameter& p : AdjustmentParameters::all())
        if (p.stage == ParameterStage::PostProcess && p.liveNode)
            m_nodeTable[static_cast<std::size_t>(toInt(p.id))] = m_engine.object(QString::fromLatin1(p.liveNode));
    for (const TableRow& row : kCommandNodes)
        m_nodeTable[static_cast<std::size_t>(row.pid)] = m_engine.object(QString::fromLatin1(row.name));
}

CBaseObject* CPostProcessThread::tableNode(int pid) const
{
    // The id may come straight from a caller, as the target of an enable command does. One outside
    // the table gives null, the same as a missing node.
    return pid >= 0 && pid < NodeTableSize ? m_nodeTable[static_cast<std::size_t>(pid)] : nullptr;
}

// Posting.

bool CPostProcessThread::post(const PipelineCommand& command, const QString& busyText)
{
    // The callback holds busyText by reference, so it may run only while this call lasts and must
    // not be kept by the queue.
    return m_queue.post(command, [this, &busyText] {
        // A worker still building its engine has no log yet.
        if (!m_engineReady.load())
            return;
        // On channel 0 the text stays in the engine's log, since onLogMessage emits only the other
        // channels.
        if (CBase* engine = m_engine.base())
            if (CLog* log = engine->getLog())
                log->logMessage(busyText, LML_ROUTINE, 0, QString());
    });
}

namespace {
QString pipelineBusyText(int pid)
{
    return QStringLiteral("thread is working, ignore Pipeline command: %1").arg(pid);
}

// Every posting operation puts its command together here: the parameter id
// (or command kind), its values, the caller's command id and whether a busy
// worker may replace it by a newer request.
PipelineCommand makeCommand(int pid, PipelineParams params, int cmdId, bool coalesce)
{
    PipelineCommand command;
    command.pid = pid;
    command.params = std::move(params);
    command.cmdId = cmdId;
    command.coalesce = coalesce;
    return command;
}

// Values with one field set, the rest left at their defaults.
template <typename T>
PipelineParams paramsWith(T PipelineParams::*field, const T& value)
{
    // T is deduced from both arguments, so the value must have exactly the field's type, for
    // example QVector<int> for `ints`.
    PipelineParams params;
    params.*field = value;
    return params;
}
} // namespace

bool CPostProcessThread::postCommand(int pid, int value, int cmdId, bool coalesce, bool flag)
{
    PipelineParams params;
    params.value = value;
    params.flag = flag;
    return post(makeCommand(pid, std::move(params), cmdId, coalesce), pipelineBusyText(pid));
}

bool CPostProcessThread::postIntList(int pid, const QVector<int>& ints, int cmdId, bool coalesce)
{
    return post(makeCommand(pid, paramsWith(&PipelineParams::ints, ints), cmdId, coalesce), pipelineBusyText(pid));
}

bool CPostProcessThread::postPoints(int pid, const QPolygon& points, int cmdId, bool coalesce)
{
    return post(makeCommand(pid, paramsWith(&PipelineParams::points, points), cmdId, coalesce),
                pipelineBusyText(pid));
}

bool CPostProcessThread::postDoubleList(int pid, const QVector<double>& doubles, int cmdId, bool coalesce)
{
    return post(makeCommand(pid, paramsWith(&PipelineParams::doubles, doubles), cmdId, coalesce),
                pipelineBusyText(pid));
}

bool CPostProcessThread::postGetPreview(double workWidth, double workHeight, double x, double y, double width,
                                        double height, double orgWidth, double orgHeight, double zoom,
                                        double previewScale, int rotation, int cmdId, bool coalesce)
{
    PipelineParams params;
    params.ints = {PidPreview, rotation};
    // executePreview reads these by position: 0 and 1 the working size, 2 to 5 the region, 6 and 7
    // the original size, 8 the zoom, 9 the preview scale. The rotation is the second int. A change
    // of order has to be made in both places.
    params.doubles = {workWidth, workHeight, x, y, width, height, orgWidth, orgHeight, zoom, previewScale};
    return post(makeCommand(PidPreview, std::move(params), cmdId, coalesce),
                QStringLiteral("thread is working, ignore GetPreview command: %1").arg(cmdId));
}

bool CPostProcessThread::postSave(const QString& path, int colourSpace, int quality, bool sixteenBit, int cmdId,
                                  bool coalesce)
{
    PipelineParams params;
    params.text = path;
    // executeSave reads the colour space at index 0 and the quality at index 1, and falls back to
    // 0 and -1 if they are absent.
    params.ints = {colourSpace, quality};
    params.flag = sixteenBit;
    return post(makeCommand(PidSave, std::move(params), cmdId, coalesce),
                QStringLiteral("thread is working, ignore Save command: %1").arg(cmdId));
}

bool CPostProcessThread::postEnable(int pid, bool enable)
{
    PipelineParams params;
    params.value = pid;
    params.flag = enable;
    // All enable commands share one pid and carry their target in `value`. They are not
    // replaceable, because a newer switch of one step must not swallow the pending switch of
    // another. The command id is -1 as a successful switch sends no answer.
    return post(makeCommand(PidEnable, std::move(params), -1, false), QString());
}

// Direct changes from the GUI thread, never during a command.

namespace {
// The queued command that stands for a direct change made before the engine
// was built; the change itself waits in m_directChanges.
constexpr int DirectChangePid = -2;
// The pid alone would not do: postCommand takes any id, and a caller's -2 with no text must end as
// an unsupported command, not use up a waiting change.
const QString kDirectChangeMark = QStringLiteral("direct change");

bool isDirectChange(const PipelineCommand& command)
{
    return command.pid == DirectChangePid && command.params.text == kDirectChangeMark;
}
} // namespace

// Runs the change now if the engine is ready and nothing waits; otherwise stores it and posts a
// marker. Each marker makes run() take the oldest stored change. Two changes made before the
// engine exists, A then B, give two entries and two markers and run as A, B, in turn with the
// other queued commands.
void CPostProcessThread::directChange(std::function<void()> change)
{
    {
        QMutexLocker locker(&m_directMutex);
        // Changes queued earlier run first: a later one waits behind them too.
        if (!m_engineReady.load() || !m_directChanges.isEmpty()) {
            // The change is stored before its marker is posted, so a worker that takes the marker
            // at once finds it. The mutex is let go before the queue is entered, because the
            // worker takes it while running a queued command; holding both here could lock the two
            // threads against each other.
            m_directChanges.append(std::move(change));
            locker.unlock();
            PipelineParams params;
            params.text = kDirectChangeMark;
            // Not replaceable: every marker stands for one stored change, and a lost marker would
            // leave a change behind in the list.
            m_queue.post(makeCommand(DirectChangePid, std::move(params), -1, false));
            return;
        }
    }
    m_queue.whileIdle(change);
}

void CPostProcessThread::setOrgSize(int width, int height)
{
    // The size is captured by value, since the change may run later in the worker thread, when the
    // caller's arguments are gone.
    directChange([this, width, height] {
        m_engine.configure<CAlgorithmSmoothAndSharp>(
            kSmoothSharp, [&](CAlgorithmSmoothAndSharp* node) { node->setOrgSize(width, height); });
    });
}

void CPostProcessThread::applyParameterSet(const ParameterValues& values, const QPolygon& curve)
{
    directChange([this, values, curve] {
        // Every parameter the set holds, each on its node; an empty curve
        // leaves the node's curve as it is.
        for (const AdjustmentParameter& p : AdjustmentParameters::all()) {
            // The value set spans the whole catalogue; parameters of other stages are skipped
            // here.
            if (p.stage != ParameterStage::PostProcess || !p.liveNode)
                continue;
            if (p.id == AlgorithmParameterId::ToneCurve && curve.isEmpty())
                continue;
            AdjustmentParameters::store(p, m_engine.object(QString::fromLatin1(p.liveNode)),
                                        p.valueIn(values.data(), curve));
        }
    });
}

// Maps the region x, y, w, h of a W x H picture to its top left corner in the picture turned by
// `rotation`, together with the turned picture's full size, all scaled by s. Angles other than 90,
// 180 and 270 count as no rotation. A null `window` only asks whether the values fit.
bool CPostProcessThread::viewWindow(double x, double y, double w, double h, int W, int H, double s, int rotation,
                                    ViewWindow* window)
{
    double X = x;
    double Y = y;
    double EW = W;
    double EH = H;
    // Example for 90: W 400, H 300 and a region at 10, 20 of 100 x 50 give X = 20, Y = 400 - 10 -
    // 100 = 290 and a full size of 300 x 400. With s = 0.5 the window is 10, 145, 150, 200.
    switch (rotation) {
    case 90:
        X = y;
        Y = W - x - w;
        EW = H;
        EH = W;
        break;
    case 180:
        X = W - x - w;
        Y = H - y - h;
        break;
    case 270:
        X = H - y - h;
        Y = x;
        EW = H;
        EH = W;
        break;
    default: break;
    }
    // Scaled and checked as doubles before any cast, since valid inputs can still leave the int
    // range when multiplied. On failure `window` is left as it was.
    const double scaled[4] = {X * s, Y * s, EW * s, EH * s};
    for (double value : scaled)
        if (!fitsInt(value))
            return false;
    if (window)
        *window = {static_cast<int>(scaled[0]), static_cast<int>(scaled[1]), static_cast<int>(scaled[2]),
                   static_cast<int>(scaled[3])};
    return true;
}

void CPostProcessThread::onLogMessage(const QString& message, ELogMessageLevel level, int channel, const QString&)
{
    // The current command's id goes along, so that a receiver can match a report to its request.
    if (channel != 0)
        emit log(message, level, channel, m_queue.currentCmdId());
}

void CPostProcessThread::run()
{
    if (m_buildInThread) {
        // The client's entities are touched only once their clearing is over.
        if (m_gate && !m_gate->waitUnless([this] { return m_queue.stopRequested(); }))
            return;
        // A stop may also arrive after the gate has opened, or without any gate; leaving here
        // saves loading a scene nobody will use. Nothing has been built yet, so there is nothing
        // to release.
        if (m_queue.stopRequested())
            return;
        buildEngine();
    }
    const auto executeOrChange = [this](const PipelineCommand& command, int cmdId) {
        // A direct change bypasses execute(): it takes no entity lock and sends no answer.
        if (!isDirectChange(command)) {
            execute(command, cmdId);
            return;
        }
        std::function<void()> change;
        {
            // The mutex covers only the removal from the list. The change itself runs without it,
            // so a GUI thread adding another change does not wait for this one.
            QMutexLocker locker(&m_directMutex);
            if (!m_directChanges.isEmpty())
                change = m_directChanges.takeFirst();
        }
        if (change)
            change();
    };
    while (m_queue.runPass(executeOrChange)) {
    }
    // Built here, released here: the thread that deletes the worker does not
    // wait for the scene to end.
    if (m_buildInThread)
        releaseEngine();
}

// Execution, in the worker thread with the queue lock held.

void CPostProcessThread::execute(const PipelineCommand& command, int cmdId)
{
    // The client's pictures stay whole for the length of the command.
    EntityLock locks(m_clientCache, m_clientResult, m_clientEnhanceResult);
    const int pid = command.pid;
    // Setters are recognised through the catalogue, so a new plain post-process parameter there
    // needs no case below.
    if (isSetter(pid)) {
        executeSetter(command, cmdId);
        return;
    }
    switch (pid) {
    case PidBlend: executeBlend(command, cmdId); break;
    case PidWhiteBalanceReport: executeWhiteBalanceReport(cmdId); break;
    case PidNoise: executeNoise(command.params.value, cmdId); break;
    case PidCutAndRotate: executeCutAndRotate(cmdId); break;
    case PidRecompute: executeRecompute(cmdId); break;
    case PidPreview: executePreview(command, cmdId); break;
    case PidSave: executeSave(command, cmdId); break;
    case PidCrop: executeCrop(command, cmdId); break;
    case PidEnable: executeEnable(command, cmdId); break;
    default: answerUnsupported(pid, cmdId); break;
    }
}

void CPostProcessThread::answer(int code, const QString& message, int cmdId)
{
    // Only a worker that builds its own engine keeps a copy of the result. The copy is stored
    // before the signal goes out, so a receiver never finds an older picture than its answer; one
    // that reads late may find a newer one. Without a result picture the stored copy becomes a
    // null image.
    if (m_buildInThread && m_clientResult) {
        // The command still holds the entity's lock (recursive): the copy is
        // the picture this answer stands for.
        QImage copy;
        m_clientResult->lock();
        if (m_clientResult->getImageCount() > 0)
            if (QImage* picture = m_clientResult->getQImage(0))
                copy = picture->copy();
        m_clientResult->unlock();
        QMutexLocker locker(&m_pictureMutex);
        m_answerPicture = copy;
    }
    emit finished(code, message, cmdId);
}

QImage CPostProcessThread::answerPicture() const
{
    // The returned QImage shares its data by reference count, so it stays intact when the next
    // answer replaces the member.
    QMutexLocker locker(&m_pictureMutex);
    return m_answerPicture;
}

void CPostProcessThread::answerMissingNode(int pid, int cmdId)
{
    answer(-1, QStringLiteral("algorithm %1 not exist in setPipeline()").arg(pid), cmdId);
}

void CPostProcessThread::answerUnsupported(int pid, int cmdId)
{
    answer(-1, QStringLiteral("pid is invalid or not be supported by setPipeline: %1!").arg(pid), cmdId);
}

// Stores one value and re-runs the adjustments if it differs. An unchanged value on an enabled
// node runs nothing and sends no answer, so a caller must not wait for one. On a switched-off node
// the value is stored without a run and answered with code 0.
void CPostProcessThread::executeSetter(const PipelineCommand& command, int cmdId)
{
    const int pid = command.pid;
    CBaseObject* node = tableNode(pid);
    const SetterStep step = node ? setterFor(pid, node, command.params) : SetterStep();
    if (!step.store) {
        answerMissingNode(pid, cmdId);
        return;
    }
    int code = 0;
    QString message;
    bool unchanged = false;
    const bool enabled = node->canWork();
    if (enabled) {
        // Has to be asked before the store, which would make both sides equal.
        unchanged = step.same();
        node->enableWork(false);
    }
    step.store();
    if (enabled) {
        node->enableWork(true);
        if (!unchanged) {
            // The adjustments re-run from the begin node: the steps before it
            // (noise, blend, crop, rotation) keep their pictures.
            CBaseObject* begin = tableNode(PidRecompute);
            if (!begin) {
                answerMissingNode(PidRecompute, cmdId);
                return;
            }
            begin->work(true);
        }
        code = node->getLastError(&message);
    }
    if (!unchanged)
        answer(code, message, cmdId);
}

void CPostProcessThread::executeBlend(const PipelineCommand& command, int cmdId)
{
    auto* blend = dynamic_cast<CAlgorithmImageBlend*>(tableNode(PidBlend));
    if (!blend) {
        answerMissingNode(PidBlend, cmdId);
        return;
    }
    // A value of -1 means keep the stored amount and blend again, as after a change of the
    // pictures. On an enabled node any other value equal to the stored one runs nothing and gets
    // no answer.
    const int value = command.params.value;
    int code = 0;
    QString message;
    // A flagged blend only stores its value.
    bool unchanged = command.params.flag;
    const bool enabled = blend->canWork();
    if (enabled) {
        unchanged = unchanged || blend->getValue() == value;
        blend->enableWork(false);
    }
    if (value != -1)
        blend->setValue(value);
    if (enabled) {
        blend->enableWork(true);
        if (!unchanged) {
            blend->work(true);
            // A re-run of the kept value is answered by the small worker only.
            if (value == -1 && !m_isSmall)
                unchanged = true;
        }
        code = blend->getLastError(&message);
    }
    if (!unchanged)
        answer(code, message, cmdId);
}

// Unlike the setters, this makes no comparison: an enabled node runs even with the same strength,
// and every command is answered. A value of -1 keeps the strength and stands for a new picture.
void CPostProcessThread::executeNoise(int value, int cmdId)
{
    auto* noise = dynamic_cast<CAlgorithmNoise*>(tableNode(PidNoise));
    if (!noise) {
        answerMissingNode(PidNoise, cmdId);
        return;
    }
    int code = 0;
    QString message;
    const bool enabled = noise->canWork();
    if (enabled)
        noise->enableWork(false);
    if (value != -1) {
        noise->setValue(value);
    } else if (CBaseObject* whiteBalance = tableNode(PidWhiteBalanceReport)) {
        // A new picture: measure its light for the report of id 24.
        whiteBalance->work(true);
    }
    if (enabled) {
        noise->enableWork(true);
        noise->work(true);
        code = noise->getLastError(&message);
    }
    answer(code, message, cmdId);
}

void CPostProcessThread::executeWhiteBalanceReport(int cmdId)
{
    auto* whiteBalance = dynamic_cast<CAlgorithmAutoWhiteBalance*>(tableNode(PidWhiteBalanceReport));
    if (!whiteBalance) {
        answerMissingNode(PidWhiteBalanceReport, cmdId);
        return;
    }
    // The estimate is kept on the control scales but not within their ends:
    // a light redder than 3000 K, or a strong green or magenta cast, lies
    // past them. The panel takes the report over as its temperature and
    // tint, whose ranges end there.
    const int temp = std::clamp(whiteBalance->getTempValue(), TemperatureScaleMin, TemperatureScaleMax);
    const int tint = std::clamp(whiteBalance->getTintValue(), TintScaleMin, TintScaleMax);
    // A small worker ends here with neither a report nor an answer. The large one reports only
    // through the log channel, as "temperature,tint"; finished is emitted just for a missing node.
    if (m_isSmall)
        return;
    if (CLog* log = m_engine.base() ? m_engine.base()->getLog() : nullptr)
        log->logMessage(QStringLiteral("%1,%2").arg(temp).arg(tint), LML_ROUTINE, WhiteBalanceChannel, QString());
}

void CPostProcessThread::executeCutAndRotate(int cmdId)
{
    auto* rotate = dynamic_cast<CRotate*>(tableNode(PidRotate));
    CImageEntity* cutResult = m_engine.entity(kCutResultEntity);
    if (!rotate || !m_workingEntity || !cutResult) {
        answer(-1, m_engine.missingText(!rotate ? QStringLiteral("Rotate#0")
                                                  : !m_workingEntity ? kWorkingEntity
                                                                     : kCutResultEntity),
                      cmdId);
        return;
    }
    int code = 0;
    QString message;
    // The rotation then sees the whole cropped picture, not the view's region.
    m_workingEntity->setShareImageEntity(cutResult);
    // A switched-off rotation is not run, yet the command is still answered, with code 0.
    if (rotate->canWork()) {
        if (CLog* log = m_engine.base()->getLog())
            log->logMessage(QString(), LML_ROUTINE, RotationChannel, QString());
        rotate->work(true);
        code = rotate->getLastError(&message);
    }
    // The share must end before the next command, or the following steps would go on reading the
    // cropped picture instead of the view's region. The cast gives the null pointer its type for
    // the call.
    m_workingEntity->setShareImageEntity(static_cast<CImageEntity*>(nullptr));
    answer(code, message, cmdId);
}

void CPostProcessThread::executeRecompute(int cmdId)
{
    CBaseObject* begin = tableNode(PidRecompute);
    if (!begin) {
        answerMissingNode(PidRecompute, cmdId);
        return;
    }
    begin->work(true);
    answer(0, QString(), cmdId);
}

void CPostProcessThread::executePreview(const PipelineCommand& command, int cmdId)
{
    if (m_isSmall) {
        answer(-1, QStringLiteral("Can not doing GetPreview in small mode!"), cmdId);
        return;
    }
    const QVector<double>& d = command.params.doubles;
    const int rotation = command.params.ints.size() >= 2 ? command.params.ints.at(1) : 0;
    // Every value the view sends must be a number an int can hold: a
    // conversion of anything else is undefined.
    bool usable = d.size() >= 10;
    // The size test above also guards the indexing: with fewer than ten values the loop does not
    // start.
    for (int i = 0; usable && i < 10; ++i)
        usable = fitsInt(d[i]);
    // Dividing by the preview scale brings the region to the measure of the original size: x 100
    // at scale 0.5 becomes 200. A scale of 0 yields an infinity or NaN, which viewWindow refuses.
    ViewWindow window;
    usable = usable
        && viewWindow(d[2] / d[9], d[3] / d[9], d[4] / d[9], d[5] / d[9], static_cast<int>(d[6]),
                      static_cast<int>(d[7]), d[8], rotation, &window);
    if (!usable) {
        answer(-1, QStringLiteral("Can not doing GetPreview with view values out of range!"), cmdId);
        return;
    }
    auto* rotate = dynamic_cast<CRotate*>(tableNode(PidRotate));
    if (!m_workingEntity || !m_mainRoi || !rotate) {
        answer(-1, m_engine.missingText(!m_workingEntity ? kWorkingEntity : !m_mainRoi ? kMainRoi
                                                                                             : QStringLiteral("Rotate#0")),
                      cmdId);
        return;
    }
    // Set before the run below, which needs the new window. The end node is optional here: without
    // it the preview still runs.
    if (auto* end = m_engine.node<CAlgorithmGlobalEnd>(kGlobalEnd))
        end->createTransformParam(window.left, window.top, window.fullWidth, window.fullHeight);

    // The cast drops the fraction, so 0.6 becomes 0 and is then raised to 2, while 1.5 becomes 1
    // and stays. The working entity thus never gets an empty size.
    int w = static_cast<int>(d[0]);
    int h = static_cast<int>(d[1]);
    if (w < 1)
        w = 2;
    if (h < 1)
        h = 2;
    // Size, region and rotation are all stored with the nodes' work off, so that the single work
    // call below runs the steps once with values that belong together.
    withWorkOff(m_workingEntity, [&] {
        m_workingEntity->setWidth(w);
        m_workingEntity->setHeight(h);
    });
    withWorkOff(m_mainRoi, [&] {
        m_mainRoi->setROI(QVector4D(float(d[2]), float(d[3]), float(d[4]), float(d[5])));
        m_mainRoi->needSetRoI(true);
    });
    withWorkOff(rotate, [&] { rotate->setValue(rotation); });

    QString message;
    m_mainRoi->work(true);
    const int code = m_mainRoi->getLastError(&message);
    answer(code, message, cmdId);
}

void CPostProcessThread::executeCrop(const PipelineCommand& command, int cmdId)
{
    const QVector<double>& d = command.params.doubles;
    bool usable = d.size() >= 6;
    for (int i = 0; usable && i < 6; ++i)
        usable = fitsInt(d[i]);
    if (!usable) {
        answer(-1, QStringLiteral("Can not doing crop with region values out of range!"), cmdId);
        return;
    }
    auto* cut = m_engine.node<CROIMaker>(kCutRoi);
    CImageEntity* cutResult = m_engine.entity(kCutResultEntity);
    if (!m_mainRoi || !m_workingEntity || !cut || !cutResult) {
        answer(-1, m_engine.missingText(!m_mainRoi ? kMainRoi : !m_workingEntity ? kWorkingEntity
                                                              : !cut ? kCutRoi
                                                                     : kCutResultEntity),
                      cmdId);
        return;
    }
    // The order is that of the posted list: the crop's corner and size, then the working size. A
    // width or height of exactly 0 means no crop.
    const double x = d[0], y = d[1], w = d[2], h = d[3], W = d[4], H = d[5];
    const bool hasCrop = w != 0.0 && h != 0.0;

    if (!m_isSmall && hasCrop) {
        withWorkOff(m_mainRoi, [&] {
            // The main region counts from the corner of the cropped picture, not of the source. A
            // crop at 50, 40 of 200 x 100 gives the cut node 50, 40, 200, 100 and the main region
            // 0, 0, 200, 100.
            m_mainRoi->setROI(QVector4D(0.0f, 0.0f, float(w), float(h)));
            m_mainRoi->needSetRoI(true);
        });
        resizeEntity(m_workingEntity, static_cast<int>(W), static_cast<int>(H));
    } else {
        withWorkOff(m_mainRoi, [&] { m_mainRoi->needSetRoI(false); });
    }
    if (hasCrop) {
        // The cut result takes the crop's size before the cut node runs into it.
        resizeEntity(cutResult, static_cast<int>(w), static_cast<int>(h));
        withWorkOff(cut, [&] { cut->setROI(QVector4D(float(x), float(y), float(w), float(h))); });
    }
    // Without a crop the cut node keeps its old region but no longer applies it.
    withWorkOff(cut, [&] { cut->needSetRoI(hasCrop); });

    if (CLog* log = m_engine.base()->getLog())
        log->logMessage(QString(), LML_ROUTINE, CropChannel, QString());
    QString message;
    cut->work(true);
    const int code = cut->getLastError(&message);
    answer(code, message, cmdId);
}

// Brings the scene to full size, writes the output picture, then restores the view. The result is
// reported through saveFinished, not finished, even when a node is missing.
void CPostProcessThread::executeSave(const PipelineCommand& command, int cmdId)
{
    CImageEntity* cache = m_engine.entity(kCacheEntity);
    CImageEntity* output = m_engine.entity(kOutputEntity);
    auto* end = m_engine.node<CAlgorithmGlobalEnd>(kGlobalEnd);
    if (!cache || !output || !m_workingEntity || !m_mainRoi) {
        emit saveFinished(false, cmdId);
        return;
    }
    const QString path = command.params.text;
    const int colourSpace = command.params.ints.value(0, 0);
    const int quality = command.params.ints.value(1, -1);
    const bool sixteenBit = command.params.flag;

    // Render at the cache's full size.
    const QSize full = entitySize(cache);
    // Kept to restore the view after the file is written.
    const int workingWidth = m_workingEntity->getWidth();
    const int workingHeight = m_workingEntity->getHeight();
    // Stays false when the view already covers the full picture; the output is then written as it
    // stands, without a render. With a 6000 x 4000 cache and a 1500 x 1000 working size it is
    // true, and the scene runs once for the file and once more for the view.
    bool changed = workingWidth != full.width() || workingHeight != full.height();
    resizeEntity(m_workingEntity, full.width(), full.height());
    const QVector4D region = m_mainRoi->getROI();
    const QVector4D whole(0.0f, 0.0f, float(full.width()), float(full.height()));
    changed = changed || region != whole;
    withWorkOff(m_mainRoi, [&] { m_mainRoi->setROI(whole); });
    // The view window belongs to the screen: the file shows the whole
    // picture, so a zoomed view must not place the vignette.
    const bool endWasSaving = end && end->isSavethread();
    if (end && changed)
        end->setIsSavethread(true);
    if (changed)
        m_mainRoi->work(true);

    // Stays false if the output entity holds no picture, so the save is then reported as failed.
    bool ok = false;
    if (const cv::Mat* picture = output->getImage(0)) {
        QString error;
        ok = ResultFileWriter::write(*picture, path, colourSpace, quality, sixteenBit, &error);
        if (!ok)
            if (CLog* log = m_engine.base()->getLog())
                log->logMessage(error, LML_ERROR, 0, QString());
    }

    // The view as it was.
    if (end)
        end->setIsSavethread(endWasSaving);
    resizeEntity(m_workingEntity, workingWidth, workingHeight);
    withWorkOff(m_mainRoi, [&] { m_mainRoi->setROI(region); });
    // The output entity is shared with the client and now holds the full-size render, so the view
    // has to be rendered again before the signal. execute() holds the entity lock throughout,
    // which keeps the client from reading the picture in between.
    if (changed)
        m_mainRoi->work(true);
    emit saveFinished(ok, cmdId);
}

void CPostProcessThread::executeEnable(const PipelineCommand& command, int cmdId)
{
    const int target = command.params.value;
    CBaseObject* node = tableNode(target);
    if (!node) {
        answer(-1, QStringLiteral("algorithm %1 not exist in enablePipeline()").arg(target), cmdId);
        return;
    }
    // Only switches the node: nothing is run and no answer is sent, so the picture changes with
    // the next command that runs this step.
    node->enableWork(command.params.flag);
}

} // namespace Vesk

// Every parameter of the adjustment catalogue along every road a value
// takes, in the main window over a real engine client: a slider moved in the
// panel, a whole parameter set (a preset loaded, then undone), the save
// worker and a batch job. After each, the node the catalogue names for that
// road's pipeline must report the value sent.
#include "AdjustmentParameters.h"
#include "CAlgorithmWidget.h"
#include "CBatchJobReader.h"
#include "CCurveWidget.h"
#include "CParameterSettingLog.h"
#include "CPostProcessThread.h"
#include "CSaveThread.h"
#include "CTMOThread.h"
#include "PresetFile.h"
#include "RealClientWindow.h"
#include "WorkerEngine.h"

#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/ILogListener.h"

#include <QMutex>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

using namespace Vesk;

namespace {

const QString kKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

enum Road { LiveRoad = 0, PresetRoad = 1, SaveRoad = 2, BatchRoad = 3 };

// A value of the parameter's range for each road, never its default, so that
// a node that was not reached still shows the value of an earlier road or
// its own default.
int roadValue(const AdjustmentParameter& p, int road)
{
    if (p.id == AlgorithmParameterId::ToneMappingType)
        return 1 + road % 3;
    const int span = p.maximum - p.minimum;
    int v = p.minimum + span * (road + 2) / 7;
    if (v == p.defaultValue)
        ++v;
    return v;
}

// A bent curve for each road: control points in a 100 x 100 editor, then the
// reference size.
QPolygon roadCurve(int road)
{
    return QPolygon({QPoint(0, 100), QPoint(20 + 10 * road, 60 - 5 * road), QPoint(100, 0), QPoint(100, 100)});
}

QString describe(const ParameterValue& v, bool curve)
{
    if (!curve)
        return QString::number(v.value);
    QStringList points;
    for (const QPoint& p : v.points)
        points << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return points.join(QLatin1Char(' '));
}

CBaseObject* nodeIn(CBase* base, const char* name)
{
    if (!base || !name)
        return nullptr;
    return base->getObjectManager()->findObject(QString::fromLatin1(name), 0);
}

// What the node reports, as text for the failure message; "no node" or
// "wrong class" when it cannot.
QString reported(const AdjustmentParameter& p, CBaseObject* node)
{
    if (!node)
        return QStringLiteral("no node");
    ParameterValue v;
    if (!p.get || !p.get(node, &v))
        return QStringLiteral("wrong class");
    return describe(v, p.id == AlgorithmParameterId::ToneCurve);
}

QString expected(const AdjustmentParameter& p, const ParameterValue& v)
{
    return describe(v, p.id == AlgorithmParameterId::ToneCurve);
}

class LogLines : public ILogListener {
public:
    void onLogMessage(const QString& text, ELogMessageLevel, int, const QString&) override
    {
        QMutexLocker locker(&mutex);
        lines << text;
    }
    QStringList all() const
    {
        QMutexLocker locker(&mutex);
        return lines;
    }

private:
    mutable QMutex mutex;
    QStringList lines; // guarded by mutex
};

class AdjustmentRoads : public RealClientWindowTest
{
protected:
    void SetUp() override
    {
        RealClientWindowTest::SetUp();
        ASSERT_TRUE(presetDir.isValid());
        PresetFile::setLocationForTests(presetDir.filePath(QStringLiteral("parameterValues.xml")));
    }
    void TearDown() override
    {
        RealClientWindowTest::TearDown();
        PresetFile::setLocationForTests(QString());
    }

    CAlgorithmWidget* panel() { return window().algorithmWidget(); }

    QVector<CPostProcessThread*> postWorkers()
    {
        QVector<CPostProcessThread*> workers;
        for (CPostProcessThread* worker : client().findChildren<CPostProcessThread*>())
            if (worker->base() && !worker->isFinished())
                workers << worker;
        return workers;
    }

    QSlider* sliderOf(AlgorithmParameterId id)
    {
        for (QSlider* slider : panel()->findChildren<QSlider*>()) {
            const QVariant v = slider->property("algorithm");
            if (v.isValid() && v.toInt() == toInt(id))
                return slider;
        }
        return nullptr;
    }

    // The screen's values of one parameter: the post-process workers' nodes
    // (both must agree), or the value the client keeps for the tone-mapping
    // and enhancement workers, whose scene it hands that value.
    QStringList liveReports(const AdjustmentParameter& p)
    {
        QStringList reports;
        if (AdjustmentParameters::keptByClient(toInt(p.id))) {
            reports << QString::number(client().keptValue(p.id));
            return reports;
        }
        for (CPostProcessThread* worker : postWorkers())
            reports << reported(p, nodeIn(worker->base(), p.liveNode));
        return reports;
    }

    // Waits until every screen node reports `want`; the reports of the last
    // look when they never do.
    QStringList waitForLive(const AdjustmentParameter& p, const QString& want)
    {
        QStringList last;
        waitUntil(
            [&] {
                last = liveReports(p);
                if (last.isEmpty())
                    return false;
                for (const QString& r : last)
                    if (r != want)
                        return false;
                return !window().isBusy();
            },
            30000);
        return last;
    }

    void expectLive(const AdjustmentParameter& p, const ParameterValue& want, const char* road)
    {
        const QString text = expected(p, want);
        const QStringList reports = waitForLive(p, text);
        for (const QString& r : reports)
            EXPECT_EQ(r, text) << road << ": parameter " << toInt(p.id) << " (" << (p.liveNode ? p.liveNode : "-")
                               << ")";
    }

    // The live road: each control moved as the photographer moves it.
    void moveControl(const AdjustmentParameter& p, int v, const QPolygon& curve)
    {
        CAlgorithmWidget* w = panel();
        switch (p.id) {
        case AlgorithmParameterId::ToneMappingType: {
            QRadioButton* buttons[] = {w->NoneRadioButton, w->BalancerRadioButton, w->EnhancerRadioButton,
                                       w->CompressorRadioButton};
            buttons[v]->setChecked(true);
            return;
        }
        case AlgorithmParameterId::ToneCurve:
            w->toneCurve()->setPoints(QPolygonF(curve));
            w->onCurveStateChange(false, true);
            return;
        case AlgorithmParameterId::EnhanceAmount:
            w->horizontalSlider_7->setValue(v);
            w->onFirstCallBlendAlgorithmChanged();
            return;
        default: break;
        }
        QSlider* slider = sliderOf(p.id);
        ASSERT_NE(slider, nullptr) << toInt(p.id);
        slider->setValue(v);
        if (slider->property("wait").toInt() == 1)
            w->onWaitValueChanged(slider);
    }

    QTemporaryDir presetDir;
};

TEST_F(AdjustmentRoads, EveryParameterReachesItsNodeOnEveryRoad)
{
    ASSERT_TRUE(showWindow());
    window().openFile(kKart);
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), -1));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(postWorkers().size(), 2);
    const auto& rows = AdjustmentParameters::all();

    // 1. Live: every control moved once.
    for (const AdjustmentParameter& p : rows) {
        if (p.stage == ParameterStage::PanelOnly) {
            EXPECT_EQ(p.liveNode, nullptr);
            continue;
        }
        ParameterValue want;
        want.value = roadValue(p, LiveRoad);
        moveControl(p, want.value, roadCurve(LiveRoad));
        if (p.id == AlgorithmParameterId::ToneCurve) {
            CAlgorithmWidget::ParameterValues values{};
            QVector<QPoint> curve;
            panel()->currentParameterValues(values, curve);
            want.points = QPolygon(curve);
        }
        ASSERT_TRUE(waitUntilIdle());
        expectLive(p, want, "live");
    }
    CAlgorithmWidget::ParameterValues liveValues{};
    QVector<QPoint> liveCurve;
    panel()->currentParameterValues(liveValues, liveCurve);

    // 2. A preset holding every parameter, then the undo that puts back the
    //    values before it: both are whole sets.
    CAlgorithmWidget::ParameterValues presetValues{};
    for (const AdjustmentParameter& p : rows)
        if (p.presetKey)
            presetValues[size_t(toInt(p.id))] = roadValue(p, PresetRoad);
    PresetFile file;
    ASSERT_EQ(file.save(QStringLiteral("Roads"), presetValues, roadCurve(PresetRoad), false), PresetFile::Status::Ok);
    PresetFile::Preset loaded;
    ASSERT_EQ(file.load(QStringLiteral("Roads"), &loaded), PresetFile::Status::Ok);
    panel()->reloadPresetList();
    emit panel()->parameterSettingLog()->comboBox->textActivated(QStringLiteral("Roads"));
    ASSERT_TRUE(waitUntilIdle());
    for (const AdjustmentParameter& p : rows) {
        if (p.stage == ParameterStage::PanelOnly)
            continue;
        expectLive(p, p.valueIn(loaded.values.data(), QPolygon(loaded.curve)), "preset");
    }

    panel()->undoStep();
    ASSERT_TRUE(waitUntilIdle());
    for (const AdjustmentParameter& p : rows) {
        if (p.stage == ParameterStage::PanelOnly)
            continue;
        expectLive(p, p.valueIn(liveValues.data(), QPolygon(liveCurve)), "undo");
    }

    // 3. The save worker, given the values as the main window hands them.
    {
        CSaveThread::ParameterValues values{};
        for (const AdjustmentParameter& p : rows)
            values[size_t(toInt(p.id))] = roadValue(p, SaveRoad);
        CObjectManager* objects = client().getObjectManager();
        auto* source = dynamic_cast<CImageEntity*>(objects->findObject(QStringLiteral("SourceImageEntity"), 0));
        auto* merge = dynamic_cast<CImageEntity*>(objects->findObject(QStringLiteral("MergeResultImageEntity"), 0));
        CSaveThread worker;
        worker.initEngine(path(QStringLiteral("roads.jpg")), kKart, source, merge, values, {0, 0, 0, 0, 0}, 0, 2,
                          false, toInt(CommandId::Save), false, false, false, roadCurve(SaveRoad));
        for (const AdjustmentParameter& p : rows) {
            if (!p.saveNode) {
                EXPECT_EQ(p.stage, ParameterStage::PanelOnly) << toInt(p.id);
                continue;
            }
            EXPECT_EQ(reported(p, nodeIn(worker.base(), p.saveNode)),
                      expected(p, p.valueIn(values.data(), roadCurve(SaveRoad))))
                << "save: parameter " << toInt(p.id) << " (" << p.saveNode << ")";
        }
    }

    // 4. A batch job naming every parameter, read into the batch scene.
    {
        QString params;
        for (const AdjustmentParameter& p : rows) {
            if (p.id == AlgorithmParameterId::ToneMappingType)
                continue;
            QString text = QString::number(roadValue(p, BatchRoad));
            if (p.id == AlgorithmParameterId::ToneCurve) {
                QStringList items;
                for (const QPoint& q : roadCurve(BatchRoad))
                    items << QString::number(q.x()) << QString::number(q.y());
                text = items.join(QLatin1Char(','));
            }
            params += QStringLiteral("<param algorithm=\"%1\">%2</param>").arg(toInt(p.id)).arg(text);
        }
        const AdjustmentParameter& type = AdjustmentParameters::of(AlgorithmParameterId::ToneMappingType);
        const QString job = QStringLiteral("<batch><mode mode_type=\"2\"><tonemapping type=\"%1\"/></mode>"
                                           "<fineTunning>%2</fineTunning></batch>")
                                .arg(roadValue(type, BatchRoad))
                                .arg(params);
        LogLines log;
        WorkerEngine engine;
        engine.create(QStringLiteral("batch.cfg"), &log);
        CBatchJobReader reader(engine.base()->getLog());
        reader.lookUpNodes(engine.objectManager());
        BatchJobState state;
        ASSERT_TRUE(reader.parseJob(job, state));
        for (const AdjustmentParameter& p : rows) {
            if (!p.batchNode) {
                // Not a batch parameter: the job is told so, nothing is set.
                if (p.stage != ParameterStage::PanelOnly) {
                    EXPECT_TRUE(log.all().contains(
                        QStringLiteral("Can not find algorithm %1!").arg(QLatin1String(p.liveNode))))
                        << "batch: parameter " << toInt(p.id);
                }
                continue;
            }
            ParameterValue want;
            want.value = roadValue(p, BatchRoad);
            want.points = roadCurve(BatchRoad);
            EXPECT_EQ(reported(p, nodeIn(engine.base(), p.batchNode)), expected(p, want))
                << "batch: parameter " << toInt(p.id) << " (" << p.batchNode << ")";
        }
        engine.release(&log);
    }
}

} // namespace

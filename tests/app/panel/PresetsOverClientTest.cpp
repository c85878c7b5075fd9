// Presets end to end: the presets panel in the main window's adjustment
// panel over a real engine client, saving and loading on a real picture.
#include "CAlgorithmWidget.h"
#include "CCurveWidget.h"
#include "CParameterSettingLog.h"
#include "PresetFile.h"
#include "RealClientWindow.h"

#include <QTemporaryDir>

namespace {

const QString kNikon = QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg");

// Fixture that gives each test its own temporary directory for the preset file, so a preset saved
// by one test is not there for the next.
class PresetsOverClient : public RealClientWindowTest
{
protected:
    void SetUp() override
    {
        RealClientWindowTest::SetUp();
        // A failed assertion here returns before the location is set; GoogleTest then skips the
        // test body but still runs TearDown.
        ASSERT_TRUE(presetDir.isValid());
        PresetFile::setLocationForTests(presetDir.filePath(QStringLiteral("parameterValues.xml")));
    }
    void TearDown() override
    {
        // The base teardown runs while the preset location still points into the temporary
        // directory. The directory itself goes later, when the fixture object is destroyed.
        RealClientWindowTest::TearDown();
        PresetFile::setLocationForTests(QString());
    }

    // Cuts a full value set down to the 37 leading values that a history snapshot is compared
    // with. The set must hold at least 37 values, or the copy would read past its end.
    static std::array<int, 37> first37(const CAlgorithmWidget::ParameterValues& values)
    {
        std::array<int, 37> out{};
        std::copy(values.begin(), values.begin() + 37, out.begin());
        return out;
    }

    QTemporaryDir presetDir;
};

TEST_F(PresetsOverClient, ALoadedPresetBringsBackSlidersCurveAndTwoCheckpoints)
{
    ASSERT_TRUE(showWindow());
    CAlgorithmWidget* panel = window().algorithmWidget();
    ASSERT_NE(panel, nullptr);
    CParameterSettingLog* presets = panel->parameterSettingLog();
    ASSERT_NE(presets, nullptr);
    QVector<int> asked;
    // Records each question's id and returns true, so the test can check which questions were
    // asked.
    presets->setAsker([&](int id, const QString&) {
        asked << id;
        return true;
    });

    client().loadImages(kNikon, false, false, Vesk::CommandId::MergeSet, 0, 0, 800, 600);
    ASSERT_TRUE(waitFor(QStringLiteral("updateSmallPreview"), 2));
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), 2));
    QCoreApplication::processEvents();
    panel->setupForLdrImage();
    ASSERT_TRUE(waitUntilIdle());

    // The photographer's look: three sliders and a bent curve.
    panel->horizontalSlider_8->setValue(40);
    panel->horizontalSlider_9->setValue(-30);
    panel->horizontalSlider_10->setValue(25);
    // The size is needed below because the curve comes back in widget pixels: the end point set as
    // (100, 100) must read back as (width, height).
    const QSize curveSize = panel->toneCurve()->size();
    panel->toneCurve()->setPoints(QPolygonF({QPointF(0, 100), QPointF(30, 45), QPointF(100, 0), QPointF(100, 100)}));
    ASSERT_TRUE(waitUntilIdle());
    CAlgorithmWidget::ParameterValues saved{};
    QVector<QPoint> savedCurve;
    panel->currentParameterValues(saved, savedCurve);
    ASSERT_EQ(savedCurve.size(), 4);
    ASSERT_EQ(savedCurve.last(), QPoint(curveSize.width(), curveSize.height()));

    presets->comboBox->setEditText(QStringLiteral("Scene_1"));
    presets->onSaveParameter();
    ASSERT_EQ(asked, QVector<int>{22});

    // Something else on screen before loading it back.
    panel->horizontalSlider_8->setValue(-60);
    panel->horizontalSlider_9->setValue(50);
    panel->toneCurve()->resetPoints();
    ASSERT_TRUE(waitUntilIdle());
    CAlgorithmWidget::ParameterValues before{};
    QVector<QPoint> beforeCurve;
    panel->currentParameterValues(before, beforeCurve);
    // If both sets were equal, the checks after loading would pass even if loading did nothing.
    ASSERT_NE(before, saved);
    const int stepsBefore = panel->historySteps().size();

    // Qt emits textActivated only for a user's choice, not for setEditText, so the test emits it
    // itself.
    emit presets->comboBox->textActivated(QStringLiteral("Scene_1"));
    ASSERT_TRUE(waitUntil([&] { return !window().isBusy() && presets->saveBtn->isEnabled(); }));

    CAlgorithmWidget::ParameterValues now{};
    QVector<QPoint> nowCurve;
    panel->currentParameterValues(now, nowCurve);
    EXPECT_EQ(now, saved);
    EXPECT_EQ(nowCurve, savedCurve);
    EXPECT_EQ(panel->horizontalSlider_8->value(), 40);

    // The history ends in two whole-set checkpoints: what was on screen,
    // then the preset; the preset is in force.
    const auto& steps = panel->historySteps();
    // With 5 steps before, at least 7 are needed now. This also keeps the size - 2 lookup below in
    // range.
    ASSERT_GE(steps.size(), stepsBefore + 2);
    // The index counts from zero, so being on the last step means nothing is undone.
    ASSERT_EQ(panel->historyIndex(), steps.size() - 1);
    const AdjustmentHistoryEntry& beforeSet = steps.at(steps.size() - 2).first();
    const AdjustmentHistoryEntry& afterSet = steps.last().first();
    EXPECT_EQ(beforeSet.entryType, 6);
    EXPECT_EQ(afterSet.entryType, 6);
    EXPECT_EQ(beforeSet.snapshot.values, first37(before));
    EXPECT_EQ(beforeSet.snapshot.setCurve, QPolygon(beforeCurve));
    EXPECT_EQ(afterSet.snapshot.values, first37(saved));
    EXPECT_EQ(afterSet.snapshot.setCurve, QPolygon(savedCurve));
    // Still the single question from saving: loading asked nothing.
    EXPECT_EQ(asked, QVector<int>{22});
}

} // namespace

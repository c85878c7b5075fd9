// The unsaved mark over a real engine client: after every step of a script
// of edits, undos, redos, saves, turns and presets, the window's mark (the
// title's "*" and the flag the unsaved question reads) is off exactly when
// the picture stands where it was last saved, or opened when never saved.
#include "AdjustmentParameters.h"
#include "CAlgorithmWidget.h"
#include "CParameterSettingLog.h"
#include "ModalDialogScript.h"
#include "PresetFile.h"
#include "RealClientWindow.h"
#include "SaveController.h"
#include "ScriptedFileDialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <string>

namespace {

const QString kMarkKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

// One script: its steps, one letter each, and the mark after each step.
//   E  an edit: the next brightness value typed into its box with Return
//   U  Undo      R  Redo      T  a quarter turn
//   S  Save As to a new file, answered by the save worker
//   P  a preset picked from the presets panel's list
struct MarkCase
{
    const char* name;
    const char* steps;
    const char* marks;
};

class SavedMarkOverClient : public RealClientWindowTest, public ::testing::WithParamInterface<MarkCase>
{
protected:
    void SetUp() override
    {
        RealClientWindowTest::SetUp();
        ASSERT_TRUE(presetFolder.isValid());
        PresetFile::setLocationForTests(presetFolder.filePath(QStringLiteral("parameterValues.xml")));
    }
    void TearDown() override
    {
        RealClientWindowTest::TearDown();
        PresetFile::setLocationForTests(QString());
    }

    CAlgorithmWidget* panel() { return window().algorithmWidget(); }

    // One step; false when the window could not take it.
    [[nodiscard]] bool run(char step, int index)
    {
        switch (step) {
        case 'E': {
            QLineEdit* box = panel()->lineEdit_8;
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QString::number(10 * (index + 1)));
            QTest::keyClick(box, Qt::Key_Return);
            return panel()->horizontalSlider_8->value() == 10 * (index + 1);
        }
        case 'U': return trigger(window().actUndo);
        case 'R': return trigger(window().actRedo);
        case 'T': return trigger(window().actRotateRight);
        case 'S': {
            dialogs.saves << path(QStringLiteral("saved%1.jpg").arg(index));
            dialogs.saveFilters << SaveController::saveFileFilter().split(QStringLiteral(";;")).value(0);
            script.clear();
            script.answer({QStringLiteral("ok_btn")});
            return window().onsaveFileAs() && waitUntil([&] { return !script.seen().isEmpty(); })
                   && waitUntilIdle() && script.messageIds() == QVector<int>{1};
        }
        case 'P': {
            // Saturation 25 and exposure 10 over the values in force.
            CAlgorithmWidget::ParameterValues values{};
            QVector<QPoint> curve;
            panel()->currentParameterValues(values, curve);
            values[size_t(Vesk::toInt(Vesk::AlgorithmParameterId::Saturation))] = 25;
            values[size_t(Vesk::toInt(Vesk::AlgorithmParameterId::Exposure))] = 10;
            if (PresetFile().save(QStringLiteral("Warm"), values, curve, true) != PresetFile::Status::Ok)
                return false;
            panel()->reloadPresetList();
            emit panel()->parameterSettingLog()->comboBox->textActivated(QStringLiteral("Warm"));
            return waitUntilIdle() && panel()->horizontalSlider_10->value() == 25;
        }
        default: return false;
        }
    }
    [[nodiscard]] bool trigger(QAction* action)
    {
        if (!action->isEnabled())
            return false;
        action->trigger();
        return waitUntilIdle();
    }

    QTemporaryDir presetFolder;
    ScriptedFileDialogs dialogs;
    ModalDialogScript script;
};

TEST_P(SavedMarkOverClient, TheMarkIsOffExactlyAtTheSavedState)
{
    const MarkCase& c = GetParam();
    ASSERT_TRUE(showWindow());
    window().openFile(kMarkKart);
    ASSERT_TRUE(waitFor(QStringLiteral("updatePreview"), -1));
    ASSERT_TRUE(waitUntil([&] { return window().actSave->isEnabled() && !window().isBusy(); }));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_FALSE(window().isWindowModified());

    std::string marks;
    for (int i = 0; c.steps[i]; ++i) {
        ASSERT_TRUE(run(c.steps[i], i)) << "step " << i << " '" << c.steps[i] << "'";
        // The title's mark and the flag behind the unsaved question agree.
        EXPECT_EQ(window().isWindowModified(), window().isModifiedFlag()) << "step " << i;
        marks += window().isWindowModified() ? '1' : '0';
    }
    EXPECT_EQ(marks, c.marks) << c.steps;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SavedMarkOverClient,
    ::testing::Values(MarkCase{"UndoneToTheOpenedPicture", "EU", "10"},
                      MarkCase{"SavedThenUndone", "ESU", "101"},
                      MarkCase{"RedoneBackToTheSavedState", "ESUR", "1010"},
                      MarkCase{"TwoEditsAroundASave", "EESUURR", "1101110"},
                      MarkCase{"SavedWhereItWasOpened", "EUSRU", "10010"},
                      MarkCase{"BranchedPastTheSavedState", "EESUEUU", "1101111"},
                      MarkCase{"TurnedAfterASave", "ESTU", "1010"},
                      MarkCase{"PresetUndoneToTheOpenedPicture", "PU", "10"},
                      MarkCase{"PresetUndoneToTheSavedState", "ESPU", "1010"},
                      MarkCase{"SavedPresetUndoneAndRedone", "PSUR", "1010"}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

} // namespace

// The unsaved mark over a real engine client: after every step of a script
// of edits, undos, redos, saves, turns, crops and presets, the window's mark
// (the title's "*" and the flag the unsaved question reads) is off exactly
// when the picture stands where it was last saved, or opened when never
// saved. A Radiance or OpenEXR file holds a merged picture as it was
// merged: the edits made to it are in no such file, so the mark stays for
// them and the open and quit questions ask, until undo takes them all back.
#include "AdjustmentParameters.h"
#include "CAlgorithmWidget.h"
#include "CParameterSettingLog.h"
#include "CourtyardBracket.h"
#include "ModalDialogScript.h"
#include "PresetFile.h"
#include "SaveController.h"
#include "ScriptedFileDialogs.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <string>

namespace {

const QString kMarkKart = QStringLiteral(BRIVANE_TEST_DATA_DIR "/kart_green_400x266.jpg");

// One script: its steps, one letter each, and the mark after each step.
//   E  an edit: the next brightness value typed into its box with Return
//   U  Undo      R  Redo      T  a quarter turn      C  a crop
//   S  Save As to a new JPEG file, answered by the save worker
//   H  Save As saved.hdr      X  Save As saved.exr   A  Save (the last path again)
//   P  a preset picked from the presets panel's list
struct MarkCase
{
    const char* name;
    const char* steps;
    const char* marks;
};

class SavedMarkOverClient : public CourtyardMergeTest, public ::testing::WithParamInterface<MarkCase>
{
protected:
    void SetUp() override
    {
        CourtyardMergeTest::SetUp();
        ASSERT_TRUE(presetFolder.isValid());
        PresetFile::setLocationForTests(presetFolder.filePath(QStringLiteral("parameterValues.xml")));
    }
    void TearDown() override
    {
        CourtyardMergeTest::TearDown();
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
        case 'C':
            // A box inside either picture, as the crop dialog confirms it.
            window().onCropConfirmed(QImage(m_size, QImage::Format_RGB32),
                                     {20, 10, 160, 90, 0, double(m_size.width()), double(m_size.height())});
            return view()->isCropApplied() && waitUntilIdle();
        case 'S': return save(path(QStringLiteral("saved%1.jpg").arg(index)), 0);
        case 'H': return save(path(QStringLiteral("saved.hdr")), 5);
        case 'X': return save(path(QStringLiteral("saved.exr")), 5);
        case 'A': {
            const QByteArray before = bytesOf(window().savePath());
            if (!save(QString(), -1))
                return false;
            // A Radiance or OpenEXR file comes out as it was: it holds the
            // merged picture, none of the edits made since.
            if (!window().savePath().endsWith(QLatin1String(".jpg"))) {
                EXPECT_TRUE(!before.isEmpty() && bytesOf(window().savePath()) == before) << index;
            }
            return true;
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
    // "Save As" to `file` with the save filter's entry `entry`, or without
    // a file "Save"; true when message 1 answered it and the window is idle.
    [[nodiscard]] bool save(const QString& file, int entry)
    {
        script.clear();
        script.answer({QStringLiteral("ok_btn")});
        if (file.isEmpty()) {
            if (!window().actSave->isEnabled())
                return false;
            window().actSave->trigger();
        } else {
            dialogs.saves << file;
            dialogs.saveFilters << SaveController::saveFileFilter().split(QStringLiteral(";;")).value(entry);
            if (!window().onsaveFileAs())
                return false;
        }
        return waitUntil([&] { return !script.seen().isEmpty(); }) && waitUntilIdle()
               && script.messageIds() == QVector<int>{1};
    }
    static QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs the case's script; the marks after its steps, or why it stopped.
    std::string runScript(const MarkCase& c)
    {
        std::string marks;
        for (int i = 0; c.steps[i]; ++i) {
            if (!run(c.steps[i], i))
                return "step " + std::to_string(i) + " '" + c.steps[i] + "' failed";
            // The title's mark and the flag behind the unsaved question agree.
            EXPECT_EQ(window().isWindowModified(), window().isModifiedFlag()) << "step " << i;
            marks += window().isWindowModified() ? '1' : '0';
        }
        return marks;
    }

    // The picture's size, for the crop.
    QSize m_size;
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
    m_size = QSize(400, 266);
    EXPECT_EQ(runScript(c), c.marks) << c.steps;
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

// The same steps over a merged bracket.
class MergedMarkOverClient : public SavedMarkOverClient
{
};

TEST_P(MergedMarkOverClient, EditsInNoFileKeepTheMarkAndTheQuestionsAsk)
{
    const MarkCase& c = GetParam();
    ASSERT_TRUE(showMergedCourtyard());
    // A merged picture is in no file yet.
    ASSERT_TRUE(window().isModifiedFlag());
    m_size = QSize(256, 128);

    EXPECT_EQ(runScript(c), c.marks) << c.steps;
    const bool unsaved = window().isModifiedFlag();

    // Opening another file asks first exactly while the mark is on; Cancel
    // keeps the picture.
    script.clear();
    script.answer({QStringLiteral("pushButton_3")});
    const int fileDialogs = dialogs.calls.size();
    window().onOpenFile();
    EXPECT_EQ(script.classes(), unsaved ? QStringList{QStringLiteral("CIsSave")} : QStringList{});
    EXPECT_EQ(dialogs.calls.size() > fileDialogs, !unsaved) << "the open dialog";
    EXPECT_EQ(window().isModifiedFlag(), unsaved);

    // So does quitting: Cancel keeps the window; without the mark it closes.
    script.clear();
    script.answer({QStringLiteral("pushButton_3")});
    EXPECT_EQ(window().close(), !unsaved);
    EXPECT_EQ(script.classes(), unsaved ? QStringList{QStringLiteral("CIsSave")} : QStringList{});
    EXPECT_EQ(window().isVisible(), unsaved);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, MergedMarkOverClient,
    ::testing::Values(MarkCase{"EditAfterAnExrSave", "XEA", "011"},
                      MarkCase{"EditAfterAnHdrSave", "HEA", "011"},
                      MarkCase{"CropAfterAnHdrSave", "HCA", "011"},
                      MarkCase{"TurnAfterAnHdrSave", "HTA", "011"},
                      MarkCase{"EditAfterAnHdrSaveThenSavedAsJpeg", "HES", "010"},
                      MarkCase{"EditUndoneBackToTheSavedMerge", "HEAU", "0110"},
                      MarkCase{"UneditedMergeSavedTwice", "HA", "00"}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

} // namespace

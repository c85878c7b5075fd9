// One camera JPEG as a photographer works on it: opened through "Open
// File", brightened, given contrast and saturation, given a tone curve from
// a preset, two steps undone and one redone, the preview following every
// step; then saved through "Save As" as JPEG, 16-bit TIFF and PNG, each file
// holding what the screen shows, the colour profile and (the JPEG) the
// camera's EXIF.
//
// The tone curve editor is never shown in the panel (the panel keeps it as
// a widget of its own), so a curve reaches a picture only through a preset,
// undo and redo: the journey picks a preset that carries one.
#include "JourneySteps.h"
#include "SaveController.h"

#include "CParameterSettingLog.h"
#include "PresetFile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QVector>

namespace {

using Rows = AlgorithmSliderTable::RowIndex;

const char kPicture[] = "nikon_d100_400x266.jpg";
// Two pictures of one state agree to well under a level; two states apart
// differ by clearly more (measured: each step moves the mean by 5 or more).
constexpr double kSameState = 0.5;
constexpr double kOtherState = 1.5;

class OneJpegJourney : public JourneyTest
{
protected:
    // The picture shown now, as a step's record, with a shot of the window
    // and the picture itself beside it.
    QImage record(const QString& step)
    {
        const QString window = shot(step);
        const QImage picture = view()->image();
        picture.save(QFileInfo(window).path() + QLatin1Char('/') + step + QStringLiteral("-picture.png"));
        return picture;
    }

    // The presets panel's list, opened by its title as a user opens it
    // (folded first when open: opening reads the presets file again).
    QComboBox* openPresetList()
    {
        auto* presets = window().findChild<CParameterSettingLog*>();
        if (!presets)
            return nullptr;
        if (presets->widget_setting->isVisible())
            click(presets->titleButton_settinglog);
        if (!presets->widget_setting->isVisible())
            click(presets->titleButton_settinglog);
        return presets->widget_setting->isVisible() ? presets->comboBox : nullptr;
    }

    // Save As with the filter entry `entry` of the save dialog, the finished
    // message answered; false when the file does not come.
    bool saveAs(const QString& file, int entry)
    {
        const QString target = path(file);
        QFile::remove(target);
        dialogs.saves << target;
        dialogs.saveFilters << SaveController::saveFileFilter().split(QStringLiteral(";;")).value(entry);
        script.clear();
        script.answer({QStringLiteral("ok_btn")});
        if (!trigger("actSaveAs"))
            return false;
        const bool done = waitUntil([&] { return script.left() == 0 && !window().isBusy(); });
        waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 10000);
        return done && QFileInfo::exists(target);
    }
};

TEST_F(OneJpegJourney, AdjustsUndoesRedoesAndSavesInThreeFormats)
{
    ASSERT_TRUE(startProgram());
    dialogs.files << copyTestData(QString::fromLatin1(kPicture));
    ASSERT_TRUE(trigger("actOpenFile"));
    ASSERT_TRUE(waitForPicture());
    ASSERT_TRUE(waitForQuietPreview());
    const QImage opened = record(QStringLiteral("1-opened"));
    EXPECT_FALSE(window().isModifiedFlag());

    // Brightness, contrast and saturation in the basic adjustment group,
    // which is open from the start.
    struct Move
    {
        const char* step;
        Rows row;
        int value;
    };
    const Move moves[] = {{"2-brightness", Rows::Brightness, 30},
                          {"3-contrast", Rows::Contrast, 25},
                          {"4-saturation", Rows::Saturation, 40}};
    QVector<QImage> states{opened};
    for (const Move& move : moves) {
        SCOPED_TRACE(move.step);
        QSlider* slider = panelSlider(move.row);
        ASSERT_TRUE(dragSlider(slider, move.value));
        ASSERT_TRUE(waitForNewPreview(states.last()));
        states << record(QString::fromLatin1(move.step));
        EXPECT_TRUE(window().isModifiedFlag());
    }

    // A tone curve: a preset made earlier with these values and a curve that
    // lifts the middle tones, picked from the presets list.
    CAlgorithmWidget::ParameterValues values{};
    QVector<QPoint> flat;
    window().algorithmWidget()->currentParameterValues(values, flat);
    const QVector<QPoint> lifted{{0, 150}, {75, 45}, {150, 0}, {150, 150}};
    ASSERT_EQ(PresetFile(PresetFile::location()).save(QStringLiteral("LiftedMiddle"), values, lifted, true),
              PresetFile::Status::Ok);
    QComboBox* list = openPresetList();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->findText(QStringLiteral("LiftedMiddle")), 1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentText().toStdString(), "LiftedMiddle");
    ASSERT_TRUE(waitForNewPreview(states.last()));
    const QPolygonF curve = window().algorithmWidget()->toneCurve()->points();
    EXPECT_GE(curve.size(), 3) << "the preset's curve is in the editor";
    states << record(QStringLiteral("5-curve"));
    ASSERT_EQ(states.size(), 5);

    // Every step showed a picture of its own.
    for (int i = 0; i < states.size(); ++i)
        for (int j = i + 1; j < states.size(); ++j)
            EXPECT_GT(meanDifference(states[i], states[j]), kOtherState) << "steps " << i << " and " << j;

    // Undo twice, redo once: each time the picture of the state it returns to.
    struct HistoryStep
    {
        const char* step;
        const char* action;
        int state; // index into states
        int saturation;
    };
    const HistoryStep history[] = {{"6-undo", "actUndo", 3, 40},
                                   {"7-undo", "actUndo", 2, 0},
                                   {"8-redo", "actRedo", 3, 40}};
    for (const HistoryStep& step : history) {
        SCOPED_TRACE(step.step);
        const QImage before = view()->image();
        ASSERT_TRUE(trigger(step.action));
        ASSERT_TRUE(waitForNewPreview(before));
        const QImage now = record(QString::fromLatin1(step.step));
        EXPECT_LT(meanDifference(now, states[step.state]), kSameState);
        EXPECT_EQ(panelSlider(Rows::Saturation)->value(), step.saturation);
        EXPECT_EQ(panelSlider(Rows::Brightness)->value(), 30);
    }
    EXPECT_TRUE(window().isModifiedFlag());
    const QImage shown = view()->image();

    // The saved files hold what the screen shows, not the original.
    QImage original = readSaved(path(QString::fromLatin1(kPicture))).image;
    ASSERT_FALSE(original.isNull());
    original = original.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double originalDistance = meanDifference(original, shown);
    EXPECT_GT(originalDistance, 10.0);

    struct Output
    {
        const char* file;
        int entry; // of the save dialog's filter
        int bitsPerSample;
        bool exif;
    };
    const Output outputs[] = {{"adjusted.jpg", 0, 8, true}, {"adjusted16.tif", 4, 16, false},
                              {"adjusted.png", 2, 8, false}};
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.file);
        ASSERT_TRUE(saveAs(QString::fromLatin1(output.file), output.entry));
        EXPECT_EQ(script.messageIds(), QVector<int>{1}) << "the finished-save message";
        const SavedPicture saved = readSaved(path(QString::fromLatin1(output.file)));
        ASSERT_FALSE(saved.image.isNull());
        EXPECT_EQ(saved.image.size(), QSize(400, 266));
        EXPECT_EQ(saved.bitsPerSample, output.bitsPerSample);
        EXPECT_TRUE(isRgbProfile(saved.icc)) << "an RGB colour profile of " << saved.icc.size() << " bytes";
        if (output.exif) {
            EXPECT_GT(saved.exifEntries, 0u) << "the camera's EXIF";
        }
        const QImage scaled = saved.image.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double distance = meanDifference(scaled, shown);
        EXPECT_LT(distance, 4.0) << "the file holds what the screen shows";
        EXPECT_LT(distance * 3, originalDistance);
    }
    EXPECT_FALSE(window().isModifiedFlag()) << "saved";
    shot(QStringLiteral("9-saved"));
}

} // namespace

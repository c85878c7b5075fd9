// The adjustment panel's undo history over the recording client and main
// window: the step model, undo of first changes to their defaults, resets,
// the curve's "same curve" rule, rotations and crops.
#include "AlgorithmPanelFixture.h"
#include "CCurveWidget.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

// Drives the adjustment panel's undo history through recorded changes, undos and redos, and
// compares the controls, the history index and the calls logged by the client and the window. A
// test sets up a source, records with change(), rotate() or one of the panel's own actions, clears
// the logs with forget() where it wants to see only what a step sends, and then steps back and
// forth. undo() and redo() switch the window's Undo and Redo states around undoStep() and
// redoStep(), so those states depend on the helpers as well as on the panel. The parameterised
// fixtures derive from this class and repeat one round trip for sliders, start modes and first
// crops.
class HistoryTest : public AlgorithmPanelTest
{
protected:
    // A slider change as the value editing records it: the new position, the
    // slider's group, its group's reset button on.
    void change(QSlider* slider, int value, bool resetEnabled = true)
    {
        // Moving the slider alone records nothing here; it only fires the slider's live link. The
        // history entry comes from the recordSnapshot call below, so the value has to be set in
        // both places or undo and redo would work on different numbers.
        slider->setValue(value);
        ParamSnapshot s;
        s.value = value;
        s.paramGroup = slider->property("group").toInt();
        s.resetEnabled = resetEnabled;
        panel->recordSnapshot(0, slider, s, false);
    }
    // Window and view are turned by hand because recording only stores the angle. The entry has
    // kind 3 and no sender, so undo must find earlier turns by their kind rather than by a
    // control.
    void rotate(int degrees)
    {
        window.rotationValue = degrees;
        view->setRotation(degrees);
        ParamSnapshot s;
        s.value = degrees;
        panel->recordSnapshot(3, nullptr, s, false);
    }
    // The main window's Undo and Redo handlers (the panel keeps the mark).
    bool undo()
    {
        // Redo is switched on before the step, even if the history turns out to be empty.
        // undoStep() returns true when no step is left in force, which includes a call that found
        // nothing to undo, and only then does Undo go off.
        if (!window.redoEnabled)
            window.setRedoEnabled(true);
        const bool none = panel->undoStep();
        if (none)
            window.setUndoEnabled(false);
        return none;
    }
    bool redo()
    {
        // Mirror of undo(): Undo goes on first, and a true result means the last step is now in
        // force, or already was, so Redo goes off.
        if (!window.undoEnabled)
            window.setUndoEnabled(true);
        const bool last = panel->redoStep();
        if (last)
            window.setRedoEnabled(false);
        return last;
    }
    std::string state() const
    {
        // Index, size and both button states go into one string, so a failed comparison shows all
        // four at once. Index -1 means that no step is in force, either because the history is
        // empty or because everything is undone.
        return QStringLiteral("index %1 of %2, undo %3, redo %4")
            .arg(panel->historyIndex())
            .arg(panel->historySize())
            .arg(window.undoEnabled)
            .arg(window.redoEnabled)
            .toStdString();
    }
    // Has to keep the same format text as state(), since the two are compared as plain strings.
    static std::string expect(int index, int size, bool undoOn, bool redoOn)
    {
        return QStringLiteral("index %1 of %2, undo %3, redo %4")
            .arg(index)
            .arg(size)
            .arg(undoOn)
            .arg(redoOn)
            .toStdString();
    }
};

// --- The step model -------------------------------------------------------------

TEST_F(HistoryTest, ScriptOfRecordingsUndosAndRedosKeepsIndexAndControlStates)
{
    loadLdr();
    EXPECT_EQ(state(), expect(-1, 0, false, false));
    // On an empty history both steps report the end and send nothing. The helpers still touch the
    // window's button states here; the next recording puts them at Undo on, Redo off.
    EXPECT_TRUE(undo());
    EXPECT_TRUE(redo());
    EXPECT_TRUE(client.calls.isEmpty());

    change(panel->horizontalSlider_8, 10);
    EXPECT_EQ(state(), expect(0, 1, true, false));
    change(panel->horizontalSlider_9, 20);
    change(panel->horizontalSlider_8, 30);
    EXPECT_EQ(state(), expect(2, 3, true, false));

    // Step 2 moved horizontalSlider_8 from 10 to 30. Its earlier value is found in step 0, past
    // step 1, which belongs to another slider. The next undo finds no earlier entry for
    // horizontalSlider_9 and so falls back to its default 0.
    EXPECT_FALSE(undo());
    EXPECT_EQ(state(), expect(1, 3, true, true));
    EXPECT_EQ(panel->horizontalSlider_8->value(), 10);
    EXPECT_FALSE(undo());
    EXPECT_EQ(panel->horizontalSlider_9->value(), 0);
    EXPECT_FALSE(redo());
    EXPECT_EQ(state(), expect(1, 3, true, true));
    EXPECT_EQ(panel->horizontalSlider_9->value(), 20);
    EXPECT_TRUE(redo());
    EXPECT_EQ(state(), expect(2, 3, true, false));
    EXPECT_EQ(panel->horizontalSlider_8->value(), 30);
    EXPECT_TRUE(redo()); // already at the last step
    EXPECT_EQ(state(), expect(2, 3, true, false));

    // Two undone steps go as soon as something new is recorded.
    undo();
    undo();
    // Two undos lead from index 2 to index 0. The new entry becomes step 1, the old steps 1 and 2
    // are dropped, and the size falls from 3 to 2.
    change(panel->horizontalSlider_10, 5);
    EXPECT_EQ(state(), expect(1, 2, true, false));
    EXPECT_EQ(panel->historySteps()[1].first().sender, panel->horizontalSlider_10);

    // Down to nothing: Undo off, Redo on, the panel unmodified.
    undo();
    EXPECT_TRUE(undo());
    EXPECT_EQ(state(), expect(-1, 2, false, true));
    EXPECT_FALSE(panel->isModified());
    EXPECT_EQ(panel->horizontalSlider_8->value(), 0);
    EXPECT_TRUE(undo()); // nothing left: no change
    EXPECT_EQ(state(), expect(-1, 2, false, true));
    // From -1 a redo puts step 0 in force again. Step 1 is still ahead, so Redo stays on.
    redo();
    EXPECT_EQ(state(), expect(0, 2, true, true));
    EXPECT_EQ(panel->horizontalSlider_8->value(), 10);
}

TEST_F(HistoryTest, AResetIsOneStepOfMergedEntriesAndCutsTheRedoTail)
{
    loadLdr();
    change(panel->horizontalSlider_8, 40);
    change(panel->horizontalSlider_9, 20);
    // After this undo step 0 is in force and step 1 is the redo tail. The reset replaces that
    // tail, so the size is 2 again and the reset sits at index 1.
    undo();
    panel->resetBasicAdjustment(false);
    ASSERT_EQ(panel->historySize(), 2);
    const QVector<AdjustmentHistoryEntry>& step = panel->historySteps()[1];
    // One entry of type 1 without a sender marks the reset, followed by one entry for each of the
    // group's three sliders. They share a single step, so one undo takes the whole reset back.
    ASSERT_EQ(step.size(), 4);
    EXPECT_EQ(step[0].entryType, 1);
    EXPECT_EQ(step[0].sender, nullptr);
    EXPECT_EQ(step[1].sender, panel->horizontalSlider_8);
    EXPECT_EQ(step[3].sender, panel->horizontalSlider_10);
    for (const AdjustmentHistoryEntry& e : step)
        EXPECT_EQ(e.snapshot.paramGroup, 2);
    EXPECT_EQ(state(), expect(1, 2, true, false));
}

TEST_F(HistoryTest, EarlierValueComesWithTheResetStateOfTheGroupsLatestChange)
{
    loadLdr();
    change(panel->horizontalSlider_8, 30, true);
    change(panel->horizontalSlider_9, 20, false); // the group's latest change: button off
    change(panel->horizontalSlider_8, 50, true);
    change(panel->horizontalSlider_28, 7, true); // another group, between

    // Undoing moves the index but keeps the steps, so this entry can still be used after the
    // undoStep() below.
    const AdjustmentHistoryEntry& brightness = panel->historySteps()[2].first();
    // From the step in force: brightness's own latest value, button as set.
    ParamSnapshot p = panel->previousSnapshot(brightness, false);
    EXPECT_EQ(p.value, 50);
    EXPECT_TRUE(p.resetEnabled);

    // Before brightness's last change: its value 30, the contrast change's
    // button state.
    panel->undoStep(); // noise off the top
    // With true the search starts before the step in force, here step 2. The value comes from the
    // same slider in step 0 (30), while the button state comes from the group's nearest earlier
    // change, step 1, which recorded it as off. Value and button may thus stem from different
    // steps.
    p = panel->previousSnapshot(brightness, true);
    EXPECT_EQ(p.value, 30);
    EXPECT_FALSE(p.resetEnabled);

    forget();
    panel->undoStep();
    EXPECT_EQ(panel->horizontalSlider_8->value(), 30);
    EXPECT_FALSE(panel->reset3->isEnabled());
    // One call only: putting the slider back fires its live link, and undo adds no second send of
    // its own.
    EXPECT_EQ(log(), (QStringList{"setAlgorithmValue(9,30,1,1,0)"}));
}

TEST_F(HistoryTest, ClearHistoryEmptiesItSwitchesThePickerOffAndClearsTheModifiedMark)
{
    loadLdr();
    change(panel->horizontalSlider_8, 30);
    rotate(90);
    panel->mousePicker->setChecked(true);
    panel->setModified(true);
    forget();

    panel->clearHistory();
    EXPECT_EQ(state(), expect(-1, 0, false, false));
    EXPECT_FALSE(panel->mousePicker->isChecked());
    EXPECT_TRUE(panel->mousePicker->isEnabled());
    EXPECT_FALSE(panel->pickerMode());
    EXPECT_FALSE(panel->isModified());
    EXPECT_FALSE(window.modified);
    EXPECT_EQ(window.last("updateEditState").arg(0).toBool(), false);
    EXPECT_TRUE(panel->undoStep());
    EXPECT_TRUE(panel->redoStep());
    // Clearing forgets the steps without undoing them: the picture keeps the 90 degrees it was
    // turned to.
    EXPECT_EQ(window.rotationValue, 90);
}

// --- Putting one slider back ----------------------------------------------------

struct SliderCase
{
    const char* name;
    const char* slider;
    // Must differ from the slider's default, because QSlider emits no valueChanged when the value
    // stays the same.
    int moved;
    QStringList undoLog; // from the default back
    QStringList redoLog; // to the moved value again
    const char* reset;
};

class SliderUndo : public HistoryTest, public ::testing::WithParamInterface<SliderCase>
{
};

// The only step is undone, so there is no earlier entry and the target comes from the slider's
// "defaultValue" property. The logs in the table spell out the same default, so a changed default
// needs a new undoLog too.
TEST_P(SliderUndo, FirstChangeGoesBackToItsDefaultAndIsSentAgain)
{
    const SliderCase& c = GetParam();
    loadLdr();
    // Looked up by object name; a renamed widget gives null, and the assertion stops the test
    // before the pointer is used.
    auto* slider = panel->findChild<QSlider*>(QLatin1String(c.slider));
    ASSERT_NE(slider, nullptr);
    const int defaultValue = slider->property("defaultValue").toInt();
    change(slider, c.moved);
    forget();

    EXPECT_TRUE(undo());
    EXPECT_EQ(slider->value(), defaultValue);
    EXPECT_EQ(log(), c.undoLog);
    auto* reset = panel->findChild<QPushButton*>(QLatin1String(c.reset));
    EXPECT_FALSE(reset->isEnabled()) << "no earlier change in the group";

    forget();
    EXPECT_TRUE(redo());
    EXPECT_EQ(slider->value(), c.moved);
    EXPECT_EQ(log(), c.redoLog);
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_EQ(panel->historySize(), 1);
}

// For the first case the default is 58 and the move goes to 70: undo sends 58 for parameter 1,
// redo sends 70. Groups that announce themselves with startProcessing send with 3 as the third
// argument, the others with 1. The parameter number is not the number in the widget's name:
// horizontalSlider_22 is parameter 26. The case names become part of the test names, so they must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Groups, SliderUndo,
    ::testing::Values(
        SliderCase{"toneMapping", "horizontalSlider", 70, {"startProcessing", "setAlgorithmValue(1,58,3,0,0)"},
                   {"startProcessing", "setAlgorithmValue(1,70,3,0,0)"}, "reset1"},
        // Undo lets the slider's own live link send; redo sends once, queued.
        SliderCase{"basic", "horizontalSlider_8", 40, {"setAlgorithmValue(9,0,1,1,0)"},
                   {"setAlgorithmValue(9,40,1,0,0)"}, "reset3"},
        SliderCase{"toneAdjustment", "horizontalSlider_11", 25, {"setAlgorithmValue(12,0,1,0,0)"},
                   {"setAlgorithmValue(12,25,1,0,0)"}, "reset4"},
        SliderCase{"detail", "horizontalSlider_22", 90, {"setAlgorithmValue(26,150,1,0,0)"},
                   {"setAlgorithmValue(26,90,1,0,0)"}, "reset7"},
        SliderCase{"vignettes", "horizontalSlider_26", -30, {"setAlgorithmValue(30,0,1,0,0)"},
                   {"setAlgorithmValue(30,-30,1,0,0)"}, "reset8"},
        SliderCase{"noise", "horizontalSlider_28", 12, {"startProcessing", "setAlgorithmValue(32,0,3,0,0)"},
                   {"startProcessing", "setAlgorithmValue(32,12,3,0,0)"}, "reset9"},
        SliderCase{"enhanceStrength", "horizontalSlider_6", 30, {"startProcessing", "setAlgorithmValue(7,80,3,0,0)"},
                   {"startProcessing", "setAlgorithmValue(7,30,3,0,0)"}, "reset2"}),
    [](const ::testing::TestParamInfo<SliderCase>& info) { return std::string(info.param.name); });

// --- Resets ---------------------------------------------------------------------

TEST_F(HistoryTest, UndoOfAResetBringsTheGroupBackWithItsStepsOffAndOneRefresh)
{
    loadLdr();
    change(panel->horizontalSlider_8, 40);
    change(panel->horizontalSlider_9, 20);
    panel->resetBasicAdjustment(false);
    ASSERT_EQ(panel->horizontalSlider_8->value(), 0);
    forget();

    // The reset is step 2, so two changes stay in force and undo returns false. The values to
    // restore are those the two earlier steps left: 40, 20 and the untouched 0.
    EXPECT_FALSE(undo());
    EXPECT_EQ(panel->horizontalSlider_8->value(), 40);
    EXPECT_EQ(panel->horizontalSlider_9->value(), 20);
    EXPECT_EQ(panel->horizontalSlider_10->value(), 0);
    EXPECT_TRUE(panel->reset3->isEnabled());
    // The group's steps are off while the values return, and a single refresh follows once they
    // are on again. horizontalSlider_10 is already at 0, so its link does not fire and only two
    // values are sent.
    EXPECT_EQ(log(), (QStringList{"enableAlgorithm(9,0)", "enableAlgorithm(10,0)", "enableAlgorithm(11,0)",
                                  "setAlgorithmValue(9,40,1,1,0)", "setAlgorithmValue(10,20,1,1,0)",
                                  "enableAlgorithm(9,1)", "enableAlgorithm(10,1)", "enableAlgorithm(11,1)",
                                  "refreshAlgorithm(35,1)"}));
    EXPECT_EQ(panel->historyIndex(), 1);

    // Redo runs the same reset again without recording it.
    forget();
    EXPECT_TRUE(redo());
    EXPECT_EQ(panel->horizontalSlider_8->value(), 0);
    EXPECT_EQ(panel->horizontalSlider_9->value(), 0);
    EXPECT_FALSE(panel->reset3->isEnabled());
    EXPECT_EQ(panel->historySize(), 3);
    EXPECT_EQ(client.count(QStringLiteral("refreshAlgorithm")), 1);
    // Three values are sent although only two sliders move, so the reset does not rely on the live
    // links alone.
    EXPECT_EQ(client.count(QStringLiteral("setAlgorithmValue")), 3);
}

TEST_F(HistoryTest, UndoOfANoiseResetResendsQueuedInTheBusyState)
{
    loadLdr();
    change(panel->horizontalSlider_28, 15);
    panel->resetNoiseReduction(false);
    forget();
    undo();
    EXPECT_EQ(panel->horizontalSlider_28->value(), 15);
    // Same bracket of off, value, on and refresh as in the basic group, but startProcessing comes
    // first, and both the value and the refresh carry 3 instead of 1.
    EXPECT_EQ(log(), (QStringList{"startProcessing", "enableAlgorithm(32,0)", "setAlgorithmValue(32,15,3,0,0)",
                                  "enableAlgorithm(32,1)", "refreshAlgorithm(35,3)"}));
    EXPECT_TRUE(panel->reset9->isEnabled());
}

// --- White balance, modes, rotations, crops --------------------------------------

TEST_F(HistoryTest, UndoOfTheFirstColourChangeGivesTheDefaultsAndSendsParameter23)
{
    loadLdr();
    // The five values go in the order temperature, tint, red, green, blue. The button is enabled
    // by hand, since the test bypasses the sliders' own editing path.
    panel->applyColorValues({6000, 700, 10, -5, 3});
    panel->reset6->setEnabled(true);
    panel->recordColorSnapshot({6000, 700, 10, -5, 3}, true);
    forget();

    EXPECT_TRUE(undo());
    const QVector<int> shown{panel->tempSlider->value(), panel->tintSlider->value(), panel->redSlider->value(),
                             panel->greenSlider->value(), panel->blueSlider->value()};
    EXPECT_EQ(shown, (QVector<int>{4500, 550, 0, 0, 0}));
    EXPECT_FALSE(panel->reset6->isEnabled());
    // Temperature and tint must leave as one pair; a call for each slider would make the client
    // work on a half-restored balance. The assertion also protects the first() below from an empty
    // list.
    ASSERT_EQ(client.calls.size(), 1) << log().join(QLatin1Char(' ')).toStdString();
    const RecordedCall sent = client.calls.first();
    EXPECT_EQ(sent.name, QStringLiteral("setAlgorithmValues"));
    EXPECT_EQ(sent.arg(0).toInt(), 23);
    EXPECT_EQ(sent.arg(1).value<QVector<int>>(), (QVector<int>{4500, 550}));
    EXPECT_EQ(sent.arg(2).toInt(), 1);
    EXPECT_TRUE(sent.arg(3).toBool());

    forget();
    redo();
    EXPECT_EQ(panel->tempSlider->value(), 6000);
    EXPECT_EQ(panel->greenSlider->value(), -5);
    EXPECT_TRUE(panel->reset6->isEnabled());
    EXPECT_EQ(client.last(QStringLiteral("setAlgorithmValues")).arg(1).value<QVector<int>>(),
              (QVector<int>{6000, 700}));
}

struct ModeCase
{
    const char* name;
    int kind; // 0 LDR, 1 raw, 2 HDR, 3 merged
    const char* back;
    // Mode number sent as parameter 0 when undo restores the button named in back.
    int sent;
};

class FirstModeUndo : public HistoryTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(FirstModeUndo, GoesBackToTheSourcesStartMode)
{
    const ModeCase& c = GetParam();
    switch (c.kind) {
    case 0: panel->setupForLdrImage(); break;
    case 1: panel->setupForRawImage(); break;
    case 2: panel->setupForHdrImage(); break;
    default: panel->setupForMergedHdrImage(true); break;
    }
    // Setting the strength turns reset1 on without recording a step; the size of 1 after the click
    // confirms it. Undo then finds no earlier entry in the group and switches the button off.
    panel->horizontalSlider->setValue(70); // a changed strength: reset1 on
    panel->EnhancerRadioButton->click();
    ASSERT_EQ(panel->historySize(), 1);
    forget();

    EXPECT_TRUE(undo());
    EXPECT_TRUE(panel->findChild<QRadioButton*>(QLatin1String(c.back))->isChecked());
    EXPECT_FALSE(panel->reset1->isEnabled());
    EXPECT_EQ(log(), (QStringList{"startProcessing", QStringLiteral("setAlgorithmValue(0,%1,3,0,0)").arg(c.sent)}));

    forget();
    redo();
    EXPECT_TRUE(panel->EnhancerRadioButton->isChecked());
    EXPECT_FALSE(panel->widget_2->isHidden());
    EXPECT_EQ(log(), (QStringList{"startProcessing", "setAlgorithmValue(0,2,3,0,0)"}));
    EXPECT_TRUE(panel->reset1->isEnabled());
}

// LDR and raw sources start without tone mapping, mode 0, while both HDR kinds start with the
// Balancer, mode 1. Undoing the first mode change therefore depends on the source and not on one
// fixed default.
INSTANTIATE_TEST_SUITE_P(Sources, FirstModeUndo,
                         ::testing::Values(ModeCase{"ldr", 0, "NoneRadioButton", 0},
                                           ModeCase{"raw", 1, "NoneRadioButton", 0},
                                           ModeCase{"hdr", 2, "BalancerRadioButton", 1},
                                           ModeCase{"merged", 3, "BalancerRadioButton", 1}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, RotationsUndoToTheEarlierTurnInTheViewAndTheWindow)
{
    loadLdr();
    rotate(90);
    rotate(180);
    undo();
    EXPECT_EQ(window.rotationValue, 90);
    EXPECT_EQ(view->rotation(), 90);
    // No rotation was recorded before the 90 degree turn, so undo falls back to 0 in both the
    // window and the view.
    EXPECT_TRUE(undo());
    EXPECT_EQ(window.rotationValue, 0);
    EXPECT_EQ(view->rotation(), 0);
    redo();
    redo();
    EXPECT_EQ(window.rotationValue, 180);
    EXPECT_EQ(view->rotation(), 180);
}

struct CropCase
{
    const char* name;
    QSize picture;
    QSize viewSize;
    // Ten numbers: left, top, width and height of the crop, width and height as fitted into the
    // view, the scale, a 0, and the picture's width and height.
    QVector<double> expected;
};

class FirstCropUndo : public HistoryTest, public ::testing::WithParamInterface<CropCase>
{
};

TEST_P(FirstCropUndo, RestoresTheWholePictureFittedIntoTheView)
{
    const CropCase& c = GetParam();
    loadLdr();
    // With no earlier crop in the history, undo has to build the whole-picture crop itself, from
    // the picture size the client reports and the current view size. Both must be set before the
    // undo.
    client.ldrCacheSize = c.picture;
    view->resize(c.viewSize);
    const QVector<double> cropped{10, 20, 100, 80, 100, 80, 1, 0, 100, 80};
    panel->onUpdateCutValueconst(cropped);
    ASSERT_EQ(panel->historySize(), 1);
    forget();

    EXPECT_TRUE(undo());
    const RecordedCall sent = client.last(QStringLiteral("setAlgorithmDoubles"));
    EXPECT_EQ(sent.arg(0).toInt(), 39);
    // The vectors are compared exactly, without a tolerance. That is why the "odd" case holds the
    // product 333 * 0.3, which need not be the same double as 99.9.
    EXPECT_EQ(sent.arg(1).value<QVector<double>>(), c.expected);
    EXPECT_EQ(sent.arg(2).toInt(), 10);
    EXPECT_EQ(view->cropRect(), QRectF(0, 0, c.picture.width(), c.picture.height()));

    forget();
    redo();
    EXPECT_EQ(client.last(QStringLiteral("setAlgorithmDoubles")).arg(1).value<QVector<double>>(), cropped);
    EXPECT_EQ(view->cropRect(), QRectF(10, 20, 100, 80));
}

// The scale is the smaller of the two ratios and never above 1. "wide": min(400 / 2000, 300 /
// 1000) = 0.2, giving 400 × 200. "tall": min(400 / 1000, 300 / 3000) = 0.1, giving 100 × 300. A
// picture of 300 × 200 fits already and is not enlarged.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FirstCropUndo,
    ::testing::Values(CropCase{"fitsAsItIs", QSize(300, 200), QSize(400, 300), {0, 0, 300, 200, 300, 200, 1, 0, 300, 200}},
                      CropCase{"wide", QSize(2000, 1000), QSize(400, 300), {0, 0, 2000, 1000, 400, 200, 0.2, 0, 2000, 1000}},
                      CropCase{"tall", QSize(1000, 3000), QSize(400, 300), {0, 0, 1000, 3000, 100, 300, 0.1, 0, 1000, 3000}},
                      // 333 × (300 / 1000) = 99.9 rounds to 100 < 400; 300 stays.
                      CropCase{"odd", QSize(333, 1000), QSize(400, 300),
                               {0, 0, 333, 1000, 333 * 0.3, 300, 0.3, 0, 333, 1000}}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

// --- The tone curve -------------------------------------------------------------

TEST_F(HistoryTest, ACurveDragEndingOnTheSameCurveRecordsAndSendsNothing)
{
    loadLdr();
    CCurveWidget* curve = panel->toneCurve();
    curve->resize(200, 200);
    // The straight curve, as the editor starts, is the default: nothing new.
    panel->onCurveStateChange(true);
    EXPECT_EQ(panel->historySize(), 0);
    EXPECT_EQ(client.count(QStringLiteral("setAlgorithmPoints")), 0);

    // Points are in editor pixels with y growing downwards. The last one, the lower right corner,
    // closes the shape and is not a point of the curve itself.
    curve->setPoints(QPolygonF({QPointF(0, 200), QPointF(100, 50), QPointF(200, 0), QPointF(200, 200)}));
    panel->onCurveStateChange(true);
    ASSERT_EQ(panel->historySize(), 1);
    EXPECT_EQ(client.count(QStringLiteral("setAlgorithmPoints")), 1);
    forget();

    panel->onCurveStateChange(true);
    // The same curve at another editor size (the editor follows its size
    // when the pointer next moves over it).
    curve->resize(100, 150);
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), curve->mapToGlobal(QPoint(10, 10)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(curve, &hover);
    // The point keeps its proportions: 100 of 200 becomes 50 of 100, and 50 of 200 becomes 37.5 of
    // 150. A comparison in raw pixels would take this for a new curve and record a step.
    ASSERT_EQ(curve->points()[1], QPointF(50, 37.5));
    panel->onCurveStateChange(true);
    EXPECT_EQ(panel->historySize(), 1);
    EXPECT_EQ(panel->historyIndex(), 0);
    EXPECT_TRUE(client.calls.isEmpty()) << log().join(QLatin1Char(' ')).toStdString();

    // Undo puts the straight curve back by resetting the whole group.
    undo();
    EXPECT_EQ(curve->points().size(), 2);
    EXPECT_FALSE(panel->reset5->isEnabled());
    // The default curve goes out in unit coordinates, with the closing corner (1, 1) as a third
    // point, while the editor reports only its two real points.
    EXPECT_EQ(client.last(QStringLiteral("setAlgorithmPoints")).arg(1).value<QVector<QPoint>>(),
              (QVector<QPoint>{QPoint(0, 1), QPoint(1, 0), QPoint(1, 1)}));
}

} // namespace

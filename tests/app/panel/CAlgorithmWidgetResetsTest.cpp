// The adjustment panel's start states and group resets over the recording
// client and main window.
#include "AlgorithmPanelFixture.h"
#include "CCurveWidget.h"

namespace {

// --- Start states -----------------------------------------------------------------

enum class Source { Ldr, Raw, Hdr, Merged, MergePrepared };

// One way of opening a picture, with the panel state expected right after it. The test body holds
// the checks shared by every row, and these fields hold what differs between rows.
struct StartCase
{
    const char* name;
    Source source;
    bool noneShown;
    // An object name, looked up with findChild, so it must match the radio button's own name
    // exactly.
    const char* checked;
    bool balancerPage;
    // Compared with sourceKind(): 0 for both ldr and raw, 2 for hdr, 3 for merged pictures whether
    // prepared or not.
    int kind;
    bool enabled;
    bool markedModified; // the window's last setModified
};

class StartStates : public AlgorithmPanelTest, public ::testing::WithParamInterface<StartCase>
{
};

// Puts the panel into a used state first, then runs one setup call. Each later check can therefore
// only hold if that call restored the state itself.
TEST_P(StartStates, ModeCheckedWithoutSendingPagesKindAndAFreshHistory)
{
    const StartCase& c = GetParam();
    // A panel that was in use: another mode, moved sliders, a turn recorded.
    panel->setupForHdrImage();
    // Enhancer is neither of the modes a row expects (None or Balancer), so a setup that left the
    // mode alone would fail.
    panel->EnhancerRadioButton->click();
    // 40 and 12 differ from the defaults checked below, 0 and 58.
    panel->horizontalSlider_8->setValue(40);
    panel->horizontalSlider->setValue(12);
    ParamSnapshot turn;
    turn.value = 90;
    // Gives the history an entry, so that the size of 0 expected later shows it was emptied.
    panel->recordSnapshot(3, nullptr, turn, false);
    panel->titleButton1->click(); // tone mapping closed
    // Drops the calls made while preparing the panel, so the log holds only what the setup call
    // causes.
    forget();

    switch (c.source) {
    case Source::Ldr: panel->setupForLdrImage(); break;
    case Source::Raw: panel->setupForRawImage(); break;
    case Source::Hdr: panel->setupForHdrImage(); break;
    case Source::Merged: panel->setupForMergedHdrImage(true); break;
    case Source::MergePrepared: panel->setupForMergedHdrImage(false); break;
    }

    // Setup checks a mode button and moves sliders back, yet none of that may reach the client. On
    // failure the message prints the calls that did.
    EXPECT_TRUE(client.calls.isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
    // isHidden() reads the widget's own flag, so the check does not depend on the panel being
    // shown on screen.
    EXPECT_EQ(panel->NoneRadioButton->isHidden(), !c.noneShown);
    EXPECT_EQ(panel->noneLabel->isHidden(), !c.noneShown);
    EXPECT_EQ(panel->findChild<QRadioButton*>(QLatin1String(c.checked))->isChecked(), true);
    EXPECT_EQ(panel->widget_5->isHidden(), !c.balancerPage);
    // The pages of Enhancer and Compressor stay hidden in every row; only the Balancer page
    // varies.
    EXPECT_TRUE(panel->widget_2->isHidden());
    EXPECT_TRUE(panel->widget_3->isHidden());
    EXPECT_TRUE(panel->titleButton1->isChecked());
    EXPECT_FALSE(panel->widget->isHidden());
    EXPECT_EQ(panel->sourceKind(), c.kind);
    EXPECT_EQ(panel->panelEnabled(), c.enabled);
    // Controls at their defaults, every reset button off, history empty.
    EXPECT_EQ(panel->horizontalSlider_8->value(), 0);
    EXPECT_EQ(panel->horizontalSlider->value(), 58);
    EXPECT_FALSE(panel->reset1->isEnabled());
    EXPECT_FALSE(panel->reset3->isEnabled());
    EXPECT_EQ(panel->historySize(), 0);
    // A merged picture is in no file: the panel's mark is the window's.
    EXPECT_EQ(panel->isModified(), c.markedModified);
    EXPECT_FALSE(window.undoEnabled);
    EXPECT_FALSE(window.redoEnabled);
    // The state kept by the window and the argument of its last setModified call must both agree
    // with the row.
    EXPECT_EQ(window.modified, c.markedModified);
    EXPECT_EQ(window.last("setModified").arg(0).toBool(), c.markedModified);
}

// The two merged rows differ only in the enabled field: setupForMergedHdrImage(false) leaves the
// panel disabled but still marked modified. The lambda turns the name field into the test's
// suffix, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, StartStates,
    ::testing::Values(StartCase{"ldr", Source::Ldr, true, "NoneRadioButton", false, 0, true, false},
                      StartCase{"raw", Source::Raw, true, "NoneRadioButton", false, 0, true, false},
                      StartCase{"hdr", Source::Hdr, false, "BalancerRadioButton", true, 2, true, false},
                      StartCase{"merged", Source::Merged, false, "BalancerRadioButton", true, 3, true, true},
                      StartCase{"mergePrepared", Source::MergePrepared, false, "BalancerRadioButton", true, 3, false,
                                true}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// --- Group resets -------------------------------------------------------------------

struct ResetCase
{
    const char* name;
    // The first bool is onlyInterface, the second tells whether the reset is recorded.
    void (CAlgorithmWidget::*slot)(bool, bool);
    // With true the reset touches only the controls, so the expected list is empty.
    bool onlyInterface;
    QStringList expected;
};

class MovedPanelTest : public AlgorithmPanelTest
{
protected:
    // Every group away from its defaults, through its own connections.
    void moveEverything()
    {
        // One step up, or from the maximum to the minimum, so the value really changes; a QSlider
        // emits no valueChanged when set to the value it already has. The first slider, for
        // example, goes from 58 to 59.
        for (QSlider* s : panel->sliders)
            s->setValue(s->value() == s->maximum() ? s->minimum() : s->value() + 1);
        panel->toneCurve()->setPoints(
            QPolygonF({QPointF(0, 200), QPointF(90, 70), QPointF(200, 0), QPointF(200, 200)}));
        // Emitted by hand in place of a mouse drag; true marks the end of the drag.
        emit panel->toneCurve()->curveChanged(true);
    }
};

class GroupResets : public MovedPanelTest, public ::testing::WithParamInterface<ResetCase>
{
};

// Text of one setAlgorithmValue call as the log writes it. set(8, 0, 3, 1) gives
// "setAlgorithmValue(8,0,3,0,1)"; the fourth argument is fixed at 0 because resets do not send
// live.
QString set(int id, int value, int cmd, int flag = 0)
{
    return QStringLiteral("setAlgorithmValue(%1,%2,%3,0,%4)").arg(id).arg(value).arg(cmd).arg(flag);
}

// The log writes booleans as 1 and 0, so on(9, false) gives "enableAlgorithm(9,0)".
QString on(int id, bool enable)
{
    return QStringLiteral("enableAlgorithm(%1,%2)").arg(id).arg(enable ? 1 : 0);
}

// Switches all ids off, sends all values, then switches all ids on again. framed({30, 31}, {0, 0},
// 1) gives six entries: two off, two values, two on. There must be a value for each id, as the
// iterator over the values is advanced without a bounds check.
QStringList framed(std::initializer_list<int> ids, std::initializer_list<int> values, int cmd)
{
    QStringList list;
    for (int id : ids)
        list << on(id, false);
    auto v = values.begin();
    for (int id : ids)
        list << set(id, *v++, cmd);
    for (int id : ids)
        list << on(id, true);
    return list;
}

// Runs the same reset twice from the same moved state, recording and not recording, and expects an
// identical log.
TEST_P(GroupResets, CallSequence)
{
    const ResetCase& c = GetParam();
    loadLdr();
    moveEverything();
    forget();
    (panel.get()->*c.slot)(c.onlyInterface, true);
    // Whole lists are compared, so a wrong order or one extra call fails as well as a missing one.
    EXPECT_EQ(log(), c.expected) << log().join(QLatin1Char('\n')).toStdString();
    // Recording false (undo and redo) sends the same.
    loadLdr();
    moveEverything();
    forget();
    (panel.get()->*c.slot)(c.onlyInterface, false);
    EXPECT_EQ(log(), c.expected);
}

// Unlike framed(), each id is switched off, set and switched on before the next one starts. With
// the opening and closing calls that makes 17 entries.
QStringList toneMappingSequence()
{
    QStringList list{QStringLiteral("startProcessing")};
    // Indexed by id - 1, so id 1 gets 58 and id 4 gets 0.
    const int defaults[] = {58, 45, 42, 0, 58};
    for (int id = 1; id <= 5; ++id)
        list << on(id, false) << set(id, defaults[id - 1], 3) << on(id, true);
    return list << QStringLiteral("refreshAlgorithm(0,3)");
}

// Follows the pattern of framed(), but id 17 is the curve and takes points instead of a value, so
// the list is built by hand.
QStringList toneAdjustmentSequence()
{
    QStringList list;
    for (int id = 12; id <= 17; ++id)
        list << on(id, false);
    for (int id = 12; id <= 16; ++id)
        list << set(id, 0, 1);
    // The group reset sends the straight curve on a scale of 0 to 1, while resetCurve sends it in
    // editor positions of 0 to 200. The two texts are not interchangeable.
    list << QStringLiteral("setAlgorithmPoints(17,[0 1;1 0;1 1],1,0)");
    for (int id = 12; id <= 17; ++id)
        list << on(id, true);
    return list << QStringLiteral("refreshAlgorithm(35,1)");
}

using W = CAlgorithmWidget;
// The first nine rows send, the last nine repeat the slots with onlyInterface true and expect
// silence. Sequences using command 3 open with startProcessing, those using command 1 do not. The
// curve reset is a single call with no switching off and no refresh.
INSTANTIATE_TEST_SUITE_P(
    Slots, GroupResets,
    ::testing::Values(
        ResetCase{"toneMapping", &W::resetToneMapping, false, toneMappingSequence()},
        ResetCase{"autoEnhancement", &W::resetAutoEnhancement, false,
                  {"startProcessing", set(8, 0, 3, 1), set(7, -1, 3)}},
        ResetCase{"basicAdjustment", &W::resetBasicAdjustment, false,
                  framed({9, 10, 11}, {0, 0, 0}, 1) << "refreshAlgorithm(35,1)"},
        ResetCase{"toneAdjustment", &W::resetToneAdjustment, false, toneAdjustmentSequence()},
        ResetCase{"curve", &W::resetCurve, false, {"setAlgorithmPoints(17,[0 200;200 0;200 200],1,0)"}},
        ResetCase{"color", &W::resetColor, false, framed({18, 19}, {4500, 550}, 1) << "refreshAlgorithm(35,1)"},
        ResetCase{"detail", &W::resetDetail, false,
                  framed({25, 26, 27, 28, 29}, {0, 150, 0, 0, 0}, 1) << "refreshAlgorithm(35,1)"},
        ResetCase{"vignettes", &W::resetVignettes, false,
                  framed({30, 31}, {0, 0}, 1) << "refreshAlgorithm(35,1)"},
        ResetCase{"noiseReduction", &W::resetNoiseReduction, false,
                  QStringList{"startProcessing"} << framed({32}, {0}, 3) << "refreshAlgorithm(35,3)"},
        ResetCase{"toneMappingInterface", &W::resetToneMapping, true, {}},
        ResetCase{"autoEnhancementInterface", &W::resetAutoEnhancement, true, {}},
        ResetCase{"basicAdjustmentInterface", &W::resetBasicAdjustment, true, {}},
        ResetCase{"toneAdjustmentInterface", &W::resetToneAdjustment, true, {}},
        ResetCase{"curveInterface", &W::resetCurve, true, {}},
        ResetCase{"colorInterface", &W::resetColor, true, {}},
        ResetCase{"detailInterface", &W::resetDetail, true, {}},
        ResetCase{"vignettesInterface", &W::resetVignettes, true, {}},
        ResetCase{"noiseReductionInterface", &W::resetNoiseReduction, true, {}}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

TEST_F(MovedPanelTest, ControlsBackAtTheirDefaultsAndButtonsOff)
{
    loadLdr();
    moveEverything();
    // All nine buttons must be on first, otherwise finding them off later would prove nothing.
    for (QPushButton* b : {panel->reset1, panel->reset2, panel->reset3, panel->reset4, panel->reset5, panel->reset6,
                           panel->reset7, panel->reset8, panel->reset9})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    panel->resetColor(false);
    EXPECT_EQ(panel->tempSlider->value(), 4500);
    EXPECT_EQ(panel->tintSlider->value(), 550);
    // Put back to its default too, although the color reset sends only ids 18 and 19.
    EXPECT_EQ(panel->redSlider->value(), 0);
    EXPECT_FALSE(panel->reset6->isEnabled());
    panel->resetDetail(false);
    EXPECT_EQ(panel->horizontalSlider_22->value(), 150);
    EXPECT_FALSE(panel->reset7->isEnabled());
    // The tone adjustment reset puts the curve back too.
    panel->resetToneAdjustment(false);
    // The widget holds just the two end points after the reset; the extra size point appears only
    // in lists that are sent or read out.
    EXPECT_EQ(panel->toneCurve()->points().size(), 2);
    EXPECT_FALSE(panel->reset5->isEnabled());
    EXPECT_FALSE(panel->reset4->isEnabled());
    EXPECT_EQ(panel->horizontalSlider_14->value(), 0);
}

// The button of the tone adjustment group covers its sliders and the curve together, so resetting
// the curve alone must not switch it off.
TEST_F(MovedPanelTest, CurveResetLeavesToneAdjustmentOnWhileASliderDiffers)
{
    loadLdr();
    moveEverything();
    panel->resetCurve(false);
    EXPECT_FALSE(panel->reset5->isEnabled());
    EXPECT_TRUE(panel->reset4->isEnabled()); // exposure still moved
    EXPECT_TRUE(panel->isModified());
}

TEST_F(MovedPanelTest, ResetAllControlsSendsNothingAndDisablesEveryButton)
{
    loadLdr();
    moveEverything();
    // A press and release ends the pending state of this slider, so the check of "wait" at the end
    // has something to undo.
    panel->horizontalSlider_7->setSliderDown(true);
    panel->horizontalSlider_7->setSliderDown(false); // amount live
    // Taken before the reset, which must leave the modified mark as it was.
    const bool wasModified = panel->isModified();
    forget();
    panel->resetAllControls();
    EXPECT_TRUE(client.calls.isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(panel->isModified(), wasModified);
    for (QPushButton* b : {panel->reset1, panel->reset2, panel->reset3, panel->reset4, panel->reset5, panel->reset6,
                           panel->reset7, panel->reset8, panel->reset9})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    std::array<int, 42> values{};
    QPolygon curve;
    panel->currentParameterValues(values.data(), &curve);
    EXPECT_EQ(values[1], 58);
    // The control returns to 80, although the sending reset of this group transmits -1 for id 7.
    EXPECT_EQ(values[7], 80);
    EXPECT_EQ(values[18], 4500);
    EXPECT_EQ(values[26], 150);
    EXPECT_EQ(values[9], 0);
    EXPECT_EQ(curve.size(), 3);
    EXPECT_EQ(panel->horizontalSlider_7->property("wait").toInt(), 0);
}

TEST_F(MovedPanelTest, RefreshGroupStatesFollowsTheValues)
{
    loadLdr();
    // With the group's connections cut, the next change cannot update its button. The buttons are
    // then set wrongly on purpose, and refreshGroupStates must work them out from the values: 4501
    // differs from the default 4500, so reset6 goes on.
    panel->disconnectColor();
    panel->tempSlider->setValue(4501);
    panel->reset6->setEnabled(false);
    panel->reset3->setEnabled(true);
    panel->refreshGroupStates();
    EXPECT_TRUE(panel->reset6->isEnabled());
    for (QPushButton* b : {panel->reset1, panel->reset2, panel->reset3, panel->reset4, panel->reset5, panel->reset7,
                           panel->reset8, panel->reset9})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    panel->tempSlider->setValue(4500);
    panel->refreshGroupStates();
    EXPECT_FALSE(panel->reset6->isEnabled());
    // Pages: None checked hides all three.
    panel->widget_3->show();
    panel->refreshGroupStates();
    EXPECT_TRUE(panel->widget_3->isHidden());
}

TEST_F(MovedPanelTest, DependentSlidersFollowTheirSender)
{
    // A disabled panel disables its content, which would make each isEnabledTo() check below false
    // for the wrong reason.
    panel->setPanelEnabled(true);
    // The slot receives only an int, yet each slider governs different controls, so it has to be
    // reached through a connection that supplies the sender.
    QObject::connect(panel->horizontalSlider_21, SIGNAL(valueChanged(int)), panel.get(), SLOT(setSomeEnabled(int)));
    QObject::connect(panel->horizontalSlider_26, SIGNAL(valueChanged(int)), panel.get(), SLOT(setSomeEnabled(int)));
    // The slider starts at 0, and setting 0 again would emit nothing. Going to 5 first makes the
    // return to 0 a real change.
    panel->horizontalSlider_21->setValue(5);
    panel->horizontalSlider_21->setValue(0);
    EXPECT_FALSE(panel->horizontalSlider_22->isEnabledTo(panel.get()));
    EXPECT_FALSE(panel->horizontalSlider_23->isEnabledTo(panel.get()));
    EXPECT_TRUE(panel->horizontalSlider_27->isEnabledTo(panel.get()));
    // Same detour as above, here through a negative value.
    panel->horizontalSlider_26->setValue(-1);
    panel->horizontalSlider_26->setValue(0);
    EXPECT_FALSE(panel->horizontalSlider_27->isEnabledTo(panel.get()));
    panel->horizontalSlider_26->setValue(5);
    EXPECT_TRUE(panel->horizontalSlider_27->isEnabledTo(panel.get()));
}

} // namespace

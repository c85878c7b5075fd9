// The adjustment panel's group resets, the reset buttons' state (enabled
// exactly while a group differs from its defaults), the whole-panel reset of
// every start state and the dependent sliders.
#include "CAlgorithmWidget.h"

#include "CCurveWidget.h"
#include "CVxClient.h"

using P = Vesk::AlgorithmParameterId;
using Vesk::CommandId;

namespace {

// The default curve as the client takes it: (0, 1), (1, 0), reference (1, 1).
QPolygon defaultCurveList()
{
    // Three points, though the curve control counts as unchanged with two: the third is the
    // reference, so refreshGroupStates tests the control's own points and not this list.
    return QPolygon({QPoint(0, 1), QPoint(1, 0), QPoint(1, 1)});
}

} // namespace

void CAlgorithmWidget::disableButton(QPushButton* button)
{
    if (button->isEnabled())
        button->setEnabled(false);
}

void CAlgorithmWidget::enableButton(QPushButton* button)
{
    if (!button->isEnabled())
        button->setEnabled(true);
}

// Sliders and values pair by position, and only the slider list is checked for its end, so the
// value list must be at least as long. setValue emits valueChanged when the position changes,
// which is why the live groups cut their sending links before calling this.
void CAlgorithmWidget::setSliders(std::initializer_list<QSlider*> list, std::initializer_list<int> values)
{
    auto v = values.begin();
    for (QSlider* slider : list)
        slider->setValue(*v++);
}

// Writes a reset to the history as a header entry without a sender, then one entry per control
// holding the value it is reset to. Group 6 with two sliders makes three recordSnapshot calls. The
// values are the defaults passed in, not the positions read from the sliders.
void CAlgorithmWidget::recordReset(int group, std::initializer_list<QObject*> senders,
                                   std::initializer_list<int> values)
{
    ParamSnapshot first;
    first.paramGroup = group;
    first.value = 0;
    recordSnapshot(1, nullptr, first, true);
    auto v = values.begin();
    for (QObject* sender : senders) {
        ParamSnapshot entry;
        entry.paramGroup = group;
        entry.value = *v++;
        recordSnapshot(1, sender, entry, true);
    }
}

// Sends values with their algorithms switched off around the change; ids and values pair by
// position. No run is requested here, so each caller follows with one refreshAlgorithm.
void CAlgorithmWidget::sendFramed(std::initializer_list<Vesk::AlgorithmParameterId> ids,
                                  std::initializer_list<int> values, Vesk::CommandId cmdId, bool idById)
{
    if (!gVxClient)
        return;
    // One id at a time: off, value, on, before the next id is touched.
    if (idById) {
        auto v = values.begin();
        for (P id : ids) {
            gVxClient->enableAlgorithm(id, false);
            gVxClient->setAlgorithmValue(id, *v++, cmdId);
            gVxClient->enableAlgorithm(id, true);
        }
        return;
    }
    // Three passes instead: no value goes out until the whole group is off, and none is switched
    // on again until the last value is set.
    for (P id : ids)
        gVxClient->enableAlgorithm(id, false);
    auto v = values.begin();
    for (P id : ids)
        gVxClient->setAlgorithmValue(id, *v++, cmdId);
    for (P id : ids)
        gVxClient->enableAlgorithm(id, true);
}

// Resets the values of all three modes, whichever is selected, and leaves the selection alone.
// These five sliders are not among those connectSliders links, so unlike the live groups there are
// no links to cut and restore.
void CAlgorithmWidget::resetToneMapping(bool onlyInterface, bool record)
{
    const auto list = {horizontalSlider, horizontalSlider_2, horizontalSlider_3, horizontalSlider_4,
                       horizontalSlider_5};
    const auto defaults = {58, 45, 42, 0, 58};
    if (onlyInterface) {
        setSliders(list, defaults);
        disableButton(reset1);
        return;
    }
    if (record)
        recordReset(0, {horizontalSlider, horizontalSlider_2, horizontalSlider_3, horizontalSlider_4,
                        horizontalSlider_5},
                    defaults);
    setSliders(list, defaults);
    disableButton(reset1);
    windowStartProcessing();
    sendFramed({P::BalancerStrength, P::BalancerLocalLighting, P::EnhancerStrength, P::EnhancerFillLight,
                P::CompressorStrength},
               defaults, CommandId::Release, true);
    // One refresh covers the five values; the mode itself is not sent again.
    if (gVxClient)
        gVxClient->refreshAlgorithm(P::ToneMappingType, CommandId::Release);
}

// Puts the group back to its pending state, not just to its numbers. The strength slider goes to
// 80, while the history entry and the client get -1 for the strength.
void CAlgorithmWidget::resetAutoEnhancement(bool onlyInterface, bool record)
{
    // Cut first, or moving the amount to 0 would go out as a live value. The link is not restored
    // here: it comes back with the first release of the amount, or through connectAmount once
    // "wait" is 2.
    disconnectAmount();
    if (!onlyInterface && record)
        recordReset(1, {horizontalSlider_6, horizontalSlider_7}, {-1, 0});
    setSliders({horizontalSlider_7, horizontalSlider_6}, {0, 80});
    disableButton(reset2);
    if (!onlyInterface) {
        windowStartProcessing();
        if (gVxClient) {
            // The amount is only stored, so the strength sent after it is the one value of the two
            // that acts on the picture. Swapping them would run with the old amount.
            gVxClient->setAlgorithmValue(P::EnhanceAmount, 0, CommandId::Release, Vesk::Coalescing::Queue,
                                         Vesk::ValueEffect::StoreOnly);
            gVxClient->setAlgorithmValue(P::EnhanceStrength, -1, CommandId::Release);
        }
    }
    // Pending again: the next release of the amount starts the enhancement.
    horizontalSlider_7->setProperty("wait", 0);
    // The unique connection keeps repeated resets from stacking up links, so one release still
    // makes one call.
    connect(horizontalSlider_7, SIGNAL(sliderReleased()), this, SLOT(onFirstCallBlendAlgorithmChanged()),
            Qt::UniqueConnection);
}

// The pattern of the live groups: cut the links, record, move the sliders, grey the button, send
// the group as one, link again. With onlyInterface set, recording and sending are left out, but
// the links are still cut and restored.
void CAlgorithmWidget::resetBasicAdjustment(bool onlyInterface, bool record)
{
    // With the links in place, each slider that moved would send its own value through
    // onSliderValueChanged and mark the picture as changed, even for an interface-only reset.
    disconnectBasicAdjustment();
    if (!onlyInterface && record)
        recordReset(2, {horizontalSlider_8, horizontalSlider_9, horizontalSlider_10}, {0, 0, 0});
    setSliders({horizontalSlider_8, horizontalSlider_9, horizontalSlider_10}, {0, 0, 0});
    disableButton(reset3);
    if (!onlyInterface) {
        sendFramed({P::Brightness, P::Contrast, P::Saturation}, {0, 0, 0}, CommandId::Live, false);
        if (gVxClient)
            gVxClient->refreshAlgorithm(P::Recompute, CommandId::Live);
    }
    connectBasicAdjustment();
}

// The group is the five sliders and the curve together, because reset4 stands for both. The curve
// needs points rather than a number, so the client part is written out here instead of using
// sendFramed.
void CAlgorithmWidget::resetToneAdjustment(bool onlyInterface, bool record)
{
    disconnectToneAdjustment();
    const auto list = {horizontalSlider_11, horizontalSlider_12, horizontalSlider_13, horizontalSlider_14,
                       horizontalSlider_15};
    if (onlyInterface) {
        setSliders(list, {0, 0, 0, 0, 0});
        // Interface only, so the second argument has no effect: resetCurve reads it just when it
        // may also send.
        if (reset5->isEnabled())
            resetCurve(true, true);
        disableButton(reset4);
        connectToneAdjustment();
        return;
    }
    if (record) {
        recordReset(3, {horizontalSlider_11, horizontalSlider_12, horizontalSlider_13, horizontalSlider_14,
                        horizontalSlider_15},
                    {0, 0, 0, 0, 0});
        // The curve follows as a seventh entry, after the header and the five sliders, so that the
        // history holds the whole group.
        ParamSnapshot curve;
        curve.paramGroup = 3;
        curve.curvePoints = QPolygonF(QVector<QPointF>{QPointF(0, 1), QPointF(1, 0), QPointF(1, 1)});
        recordSnapshot(1, curveWidget, curve, true);
        disableButton(reset4);
    }
    setSliders(list, {0, 0, 0, 0, 0});
    // The curve control is reset without sending; its default points go to the client below, in
    // the same frame as the sliders.
    if (reset5->isEnabled())
        resetCurve(true, true);
    disableButton(reset4);
    if (gVxClient) {
        const P sliders[] = {P::Exposure, P::Shadows, P::Highlights, P::WhitePoint, P::BlackPoint};
        for (P id : sliders)
            gVxClient->enableAlgorithm(id, false);
        // The curve is switched off with the sliders before the first value goes out, so all six
        // changes reach the picture through the single recompute at the end.
        gVxClient->enableAlgorithm(P::ToneCurve, false);
        for (P id : sliders)
            gVxClient->setAlgorithmValue(id, 0, CommandId::Live);
        gVxClient->setAlgorithmPoints(P::ToneCurve, defaultCurveList(), CommandId::Live);
        for (P id : sliders)
            gVxClient->enableAlgorithm(id, true);
        gVxClient->enableAlgorithm(P::ToneCurve, true);
        gVxClient->refreshAlgorithm(P::Recompute, CommandId::Live);
    }
    connectToneAdjustment();
}

// Resets the curve alone. reset4 also covers the curve, so its state has to be settled here as
// well.
void CAlgorithmWidget::resetCurve(bool onlyInterface, bool record)
{
    disableButton(reset5);
    curveWidget->resetPoints();
    if (!onlyInterface) {
        if (record)
            recordCurveSnapshot(true);
        // The first argument is false because the history entry was made just above; the second
        // marks the change as the program's, so it is queued and not coalesced.
        onCurveStateChange(false, true);
    }
    // With the curve back at its default, reset4 goes grey only if the five sliders are at 0 too.
    // With horizontalSlider_11 at 20 it stays enabled.
    const bool slidersAtDefault = horizontalSlider_11->value() == 0 && horizontalSlider_12->value() == 0 &&
                                  horizontalSlider_13->value() == 0 && horizontalSlider_14->value() == 0 &&
                                  horizontalSlider_15->value() == 0;
    if (slidersAtDefault)
        disableButton(reset4);
}

// Records and moves five sliders but sends only temperature and tint. Both kinds of link are cut:
// those that send, and those that derive red, green and blue from the first two.
void CAlgorithmWidget::resetColor(bool onlyInterface, bool record)
{
    disconnectColor();
    // Red, green and blue are set directly, not recomputed from the
    // temperature and tint.
    for (QSlider* s : {tempSlider, tintSlider})
        disconnect(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()));
    if (!onlyInterface && record)
        recordReset(4, {tempSlider, tintSlider, redSlider, greenSlider, blueSlider}, {4500, 550, 0, 0, 0});
    setSliders({tempSlider, tintSlider, redSlider, greenSlider, blueSlider}, {4500, 550, 0, 0, 0});
    disableButton(reset6);
    if (!onlyInterface) {
        sendFramed({P::Temperature, P::Tint}, {4500, 550}, CommandId::Live, false);
        if (gVxClient)
            gVxClient->refreshAlgorithm(P::Recompute, CommandId::Live);
    }
    // Restored only after all five sliders stand at their defaults, so the derived values cannot
    // overwrite the zeros.
    for (QSlider* s : {tempSlider, tintSlider})
        connect(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()), Qt::UniqueConnection);
    connectColor();
}

void CAlgorithmWidget::resetDetail(bool onlyInterface, bool record)
{
    disconnectDetail();
    // One list serves the history, the sliders and the client, so the order of sliders 21 to 25
    // must match the order of the ids: the second value, 150, goes to horizontalSlider_22 and
    // DetailRadius.
    const auto defaults = {0, 150, 0, 0, 0};
    if (!onlyInterface && record)
        recordReset(5, {horizontalSlider_21, horizontalSlider_22, horizontalSlider_23, horizontalSlider_24,
                        horizontalSlider_25},
                    defaults);
    setSliders({horizontalSlider_21, horizontalSlider_22, horizontalSlider_23, horizontalSlider_24,
                horizontalSlider_25},
               defaults);
    disableButton(reset7);
    if (!onlyInterface) {
        sendFramed({P::DetailAmount, P::DetailRadius, P::DetailThreshold, P::AberrationRedCyan,
                    P::AberrationBlueYellow},
                   defaults, CommandId::Live, false);
        if (gVxClient)
            gVxClient->refreshAlgorithm(P::Recompute, CommandId::Live);
    }
    connectDetail();
}

void CAlgorithmWidget::resetVignettes(bool onlyInterface, bool record)
{
    disconnectVignettes();
    if (!onlyInterface && record)
        recordReset(6, {horizontalSlider_26, horizontalSlider_27}, {0, 0});
    setSliders({horizontalSlider_26, horizontalSlider_27}, {0, 0});
    disableButton(reset8);
    if (!onlyInterface) {
        sendFramed({P::VignetteAmount, P::VignetteMidpoint}, {0, 0}, CommandId::Live, false);
        if (gVxClient)
            gVxClient->refreshAlgorithm(P::Recompute, CommandId::Live);
    }
    connectVignettes();
}

// No link is cut: this slider sends on sliderReleased, which setValue does not emit. The values go
// out as a release, with the window shown as busy, unlike the live groups.
void CAlgorithmWidget::resetNoiseReduction(bool onlyInterface, bool record)
{
    if (!onlyInterface && record)
        recordReset(7, {horizontalSlider_28}, {0});
    horizontalSlider_28->setValue(0);
    disableButton(reset9);
    if (onlyInterface)
        return;
    windowStartProcessing();
    sendFramed({P::NoiseStrength}, {0}, CommandId::Release, false);
    if (gVxClient)
        gVxClient->refreshAlgorithm(P::Recompute, CommandId::Release);
}

// Puts the panel at its defaults without recording or sending: the group resets run
// interface-only, so their record argument of true changes nothing. The curve is reset through
// resetToneAdjustment, and the selected mode is left to the caller.
void CAlgorithmWidget::resetAllControls()
{
    setSliders({horizontalSlider, horizontalSlider_2, horizontalSlider_3, horizontalSlider_4, horizontalSlider_5},
               {58, 45, 42, 0, 58});
    disableButton(reset1);
    resetAutoEnhancement(true, true);
    resetBasicAdjustment(true, true);
    resetToneAdjustment(true, true);
    resetColor(true, true);
    disconnectDetail();
    setSliders({horizontalSlider_21, horizontalSlider_22, horizontalSlider_23, horizontalSlider_24,
                horizontalSlider_25},
               {0, 150, 0, 0, 0});
    connectDetail();
    disableButton(reset7);
    resetVignettes(true, true);
    horizontalSlider_28->setValue(0);
    disableButton(reset9);
}

// Works out pages and buttons afresh from what the controls hold, for callers that moved many
// controls at once. It both enables and disables, where the single enable slots work one way.
void CAlgorithmWidget::refreshGroupStates()
{
    // The order decides which page survives: with widget_2 and widget_3 both shown, widget_2
    // stays; widget_5 stays only if neither of the others was shown.
    if (!widget_2->isHidden()) {
        widget_3->hide();
        widget_5->hide();
    }
    if (!widget_3->isHidden()) {
        widget_2->hide();
        widget_5->hide();
    }
    if (!widget_5->isHidden()) {
        widget_3->hide();
        widget_2->hide();
    }
    if (NoneRadioButton->isChecked()) {
        widget_2->hide();
        widget_3->hide();
        widget_5->hide();
    }

    // Compares by position and stops at the first difference. Against the defaults 0 and 80,
    // sliders at 0 and 75 give true.
    auto differs = [](std::initializer_list<QSlider*> list, std::initializer_list<int> defaults) {
        auto d = defaults.begin();
        for (QSlider* s : list)
            if (s->value() != *d++)
                return true;
        return false;
    };
    // The number of points decides: two is the default, so a third point enables both reset4 and
    // reset5.
    const bool curveChanged = curveWidget->points().size() != 2;
    reset1->setEnabled(differs({horizontalSlider, horizontalSlider_2, horizontalSlider_3, horizontalSlider_4,
                                horizontalSlider_5},
                               {58, 45, 42, 0, 58}));
    reset2->setEnabled(differs({horizontalSlider_7, horizontalSlider_6}, {0, 80}));
    reset3->setEnabled(differs({horizontalSlider_8, horizontalSlider_9, horizontalSlider_10}, {0, 0, 0}));
    reset4->setEnabled(differs({horizontalSlider_11, horizontalSlider_12, horizontalSlider_13, horizontalSlider_14,
                                horizontalSlider_15},
                               {0, 0, 0, 0, 0}) ||
                       curveChanged);
    reset5->setEnabled(curveChanged);
    reset6->setEnabled(
        differs({tempSlider, tintSlider, redSlider, greenSlider, blueSlider}, {4500, 550, 0, 0, 0}));
    reset7->setEnabled(differs({horizontalSlider_21, horizontalSlider_22, horizontalSlider_23, horizontalSlider_24,
                                horizontalSlider_25},
                               {0, 150, 0, 0, 0}));
    reset8->setEnabled(differs({horizontalSlider_26, horizontalSlider_27}, {0, 0}));
    reset9->setEnabled(differs({horizontalSlider_28}, {0}));
}

// Greys the sliders that depend on another one being non-zero. The slider that sent the signal
// selects them, and any source but the two tested falls to the last branch, so a new connection to
// this slot needs its own case.
void CAlgorithmWidget::setSomeEnabled(int num)
{
    const bool enable = num != 0;
    QObject* from = sender();
    if (from == horizontalSlider_7) {
        horizontalSlider_6->setEnabled(enable);
    } else if (from == horizontalSlider_21) {
        horizontalSlider_22->setEnabled(enable);
        horizontalSlider_23->setEnabled(enable);
    } else {
        horizontalSlider_27->setEnabled(enable);
    }
}

// These slots only enable. Greying is left to the group resets and refreshGroupStates.
void CAlgorithmWidget::enableToneMappingResetBt() { enableButton(reset1); }
void CAlgorithmWidget::enableAutoEnhancementResetBt() { enableButton(reset2); }
void CAlgorithmWidget::enableBasicAdjustmentResetBt() { enableButton(reset3); }
void CAlgorithmWidget::enableToneAdjustmentResetBt() { enableButton(reset4); }
void CAlgorithmWidget::enableColorResetBt() { enableButton(reset6); }
void CAlgorithmWidget::enableDetailResetBt() { enableButton(reset7); }
void CAlgorithmWidget::enableVignettesResetBt() { enableButton(reset8); }
void CAlgorithmWidget::enableNoiseReductionResetBt() { enableButton(reset9); }

// A false argument leaves both buttons as they are. A changed curve enables two buttons because
// the tone group's reset includes the curve.
void CAlgorithmWidget::enableCurveResetBt(bool change)
{
    if (change) {
        enableButton(reset5);
        enableButton(reset4);
    }
}

// The adjustment panel's one undo history: slider values, group resets, the
// tone curve, the white balance, tone-mapping modes, whole parameter sets,
// the main window's rotations and the image view's crops. A step holds the
// values a change set; undo looks the earlier value up in the steps before
// (the control's default when none names it) and re-sends it, redo re-sends
// the step's own values.
#include "CAlgorithmWidget.h"

#include "CCurveWidget.h"
#include "CRenderViewWidget.h"
#include "IMainWindowServices.h"
#include "AlgorithmSliderTable.h"
#include "CVxClient.h"
#include "PanelConnections.h"

#include <cmath>

using P = Vesk::AlgorithmParameterId;
using Vesk::CommandId;

namespace {

using PanelConnections::fromProperty;

// The steps a group's reset undo switches off while its values change.
const std::initializer_list<P> kAutoEnhancement = {P::EnhanceAmount, P::EnhanceStrength};
const std::initializer_list<P> kBasic = {P::Brightness, P::Contrast, P::Saturation};
const std::initializer_list<P> kToneAdjustment = {P::Exposure,   P::Shadows,    P::Highlights,
                                                  P::WhitePoint, P::BlackPoint, P::ToneCurve};
// The red, green and blue gains have no entry here: this history sends a colour to the engine as
// temperature and tint, and the gain sliders follow on the panel.
const std::initializer_list<P> kColour = {P::Temperature, P::Tint};
const std::initializer_list<P> kDetail = {P::DetailAmount, P::DetailRadius, P::DetailThreshold, P::AberrationRedCyan,
                                          P::AberrationBlueYellow};
const std::initializer_list<P> kVignettes = {P::VignetteAmount, P::VignetteMidpoint};

// A step's kind is read from its first entry. In a reset step the first entry has no sender and
// the group's controls follow from index 1, which is why undoReset and redoReset want at least two
// entries.
enum EntryType {
    SliderEntry = 0,
    ResetEntry = 1,
    CurveEntry = 2,
    RotationEntry = 3,
    ColorEntry = 4,
    ModeEntry = 5,
    SetEntry = 6,
    CropEntry = 7,
};

// The same layout as a recorded curve: the points first, the reference size last. With a size of
// (1, 1) the points are plain fractions, and y grows downwards as in a widget, so (0, 1) to (1, 0)
// climbs from bottom left to top right.
QPolygonF straightCurve()
{
    return QPolygonF(QVector<QPointF>{QPointF(0, 1), QPointF(1, 0), QPointF(1, 1)});
}

// Two curve lists name the same curve when every point but the last (the
// reference size) is the same fraction of its own list's reference size.
bool sameCurve(const QPolygonF& a, const QPolygonF& b)
{
    if (a.size() != b.size())
        return false;
    // A list with nothing but its reference size, or nothing at all, has no points left to
    // compare.
    if (a.size() <= 1)
        return true;
    // A point (50, 100) in a list that ends with (200, 200) equals (0.25, 0.5) in a list that ends
    // with (1, 1). The fractions are compared exactly, with no tolerance.
    const int n = a.size() - 1;
    for (int i = 0; i < n; ++i) {
        if (a[i].x() / a[n].x() != b[i].x() / b[n].x())
            return false;
        if (a[i].y() / a[n].y() != b[i].y() / b[n].y())
            return false;
    }
    return true;
}

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// The ids index the value array and are paired with the defaults by position. The defaults are
// walked without an end check, so both lists must have the same length.
bool differs(const std::array<int, 37>& values, std::initializer_list<int> ids, std::initializer_list<int> defaults)
{
    auto d = defaults.begin();
    for (int id : ids)
        if (values[size_t(id)] != *d++)
            return true;
    return false;
}

} // namespace

// --- Recording -----------------------------------------------------------------

void CAlgorithmWidget::cutRedoTail()
{
    // With five steps and the index at 2, steps 3 and 4 are dropped. At index -1, with everything
    // undone, the whole history goes.
    if (m_historyIndex < m_history.size() - 1) {
        m_history.resize(m_historyIndex + 1);
        // The saved state went with the tail: no step leads back to it.
        if (m_savedIndex > m_historyIndex)
            m_savedIndex = kNoSavedState;
    }
}

// Maps a step to the one whose state it stands for, so that a checkpoint and the step before it
// count as the same state. With a slider step at 3 and sets at 4 and 5, index 4 gives 3 but 5
// stays 5. A set at 0 gives -1, the position before the first step, and an index outside the
// history comes back unchanged.
int CAlgorithmWidget::stateIndex(int index) const
{
    if (index < 0 || index >= m_history.size() || m_history[index].first().entryType != SetEntry)
        return index;
    if (index == 0 || m_history[index - 1].first().entryType != SetEntry)
        return index - 1;
    return index;
}

// Works the mark out afresh from the history position instead of trusting the flag, so it corrects
// marks that controls raised while values were being put back.
void CAlgorithmWidget::followSavedState()
{
    modified = !savedStateInForce();
    windowSetModified(modified);
    windowUpdateEditState(modified);
}

// Can lower the mark but not raise it. It serves requests that mark the picture early and then
// turn out to move nothing, as onSetTempAndTint does for equal positions.
void CAlgorithmWidget::dropMarkIfUnchanged()
{
    if (modified && savedStateInForce())
        followSavedState();
}

void CAlgorithmWidget::appendStep(const AdjustmentHistoryEntry& entry)
{
    // The undone steps must go before the append; otherwise the new step would land behind them
    // and the index would jump over values that are not in force.
    cutRedoTail();
    m_history.append(QVector<AdjustmentHistoryEntry>{entry});
    m_historyIndex = m_history.size() - 1;
    // The new step is the last one, so there is something to undo and nothing to redo.
    windowSetUndoRedo(true, false);
}

bool CAlgorithmWidget::recordSnapshot(int entryType, QObject* sender, const ParamSnapshot& snapshot, bool merge)
{
    const AdjustmentHistoryEntry entry{entryType, sender, snapshot};
    // A merged entry joins the step in force (a reset's controls after its
    // sender-less first entry); without a step in force it starts one.
    if (merge && sender && m_historyIndex >= 0) {
        // The redo tail is not cut here: the step being joined is meant to be the one just
        // appended, and appending has already cut the tail.
        m_history[m_historyIndex].append(entry);
        windowSetUndoRedo(true, false);
        return true;
    }
    appendStep(entry);
    return true;
}

// Returns false and records nothing when an edit ends on the curve already in force. A reset is
// recorded without that comparison.
bool CAlgorithmWidget::recordCurveSnapshot(bool reset)
{
    ParamSnapshot snapshot;
    snapshot.resetEnabled = !reset;
    // Resetting the curve alone can leave the group's sliders changed, so the group button's
    // present state is kept for applyCurveChoice to choose by.
    snapshot.groupResetEnabled = reset ? reset4->isEnabled() : true;
    snapshot.curvePoints = curveWidget->points();
    // The widget's size goes in as the last point, which lets the curve be compared with one
    // recorded at another widget size.
    snapshot.curvePoints << QPointF(curveWidget->width(), curveWidget->height());
    const AdjustmentHistoryEntry entry{CurveEntry, curveWidget, snapshot};
    // The search includes the current step (false), because the comparison is with the curve now
    // in force, not with the one before it.
    if (!reset && sameCurve(previousSnapshot(entry, false).curvePoints, snapshot.curvePoints))
        return false;
    appendStep(entry);
    return true;
}

void CAlgorithmWidget::recordColorSnapshot(QVector<int> colorValues, bool resetEnabled)
{
    ParamSnapshot snapshot;
    snapshot.colorValues = colorValues;
    snapshot.resetEnabled = resetEnabled;
    // The temperature slider stands as sender for all five positions, so a later search for that
    // slider's own value also finds this entry.
    appendStep(AdjustmentHistoryEntry{ColorEntry, tempSlider, snapshot});
}

void CAlgorithmWidget::onUpdateCutValueconst(QVector<double> value)
{
    ParamSnapshot snapshot;
    snapshot.cropState = value;
    // A crop belongs to no control, so it is recorded without a sender and previousSnapshot finds
    // it by its type.
    recordSnapshot(CropEntry, nullptr, snapshot, false);
}

void CAlgorithmWidget::clearHistory()
{
    mousePicker->setEnabled(true);
    endPickerMode();
    m_history.clear();
    // An index of -1 means that no step is in force. The saved state is put at the start as well,
    // so the emptied history counts as unmodified.
    m_historyIndex = -1;
    m_savedIndex = kStartState;
    windowSetUndoRedo(false, false);
    modified = false;
    windowSetModified(false);
    windowUpdateEditState(false);
}

// --- Looking up earlier values ---------------------------------------------------

// A control's value as a whole set holds it, with the reset-button states
// refreshGroupStates gives those values.
ParamSnapshot CAlgorithmWidget::snapshotFromSet(const AdjustmentHistoryEntry& entry, const ParamSnapshot& set) const
{
    // The array is indexed by parameter id, the same number parameterIdOf returns; slot 0 holds
    // the tone-mapping mode.
    const std::array<int, 37>& v = set.values;
    // More than the two end points (a list the editor cannot take gives
    // the straight curve).
    const bool curveChanged = set.setCurve.size() > 3;
    const bool toneAdjustment = differs(v, {12, 13, 14, 15, 16}, {0, 0, 0, 0, 0}) || curveChanged;
    const bool colour = differs(v, {18, 19, 20, 21, 22}, {4500, 550, 0, 0, 0});
    // Tells whether a group's reset button has anything to do. If the set holds 50 for id 2, whose
    // default is 45, group 0 differs and its button is enabled.
    auto groupDiffers = [&](int group) {
        switch (group) {
        case 0: return differs(v, {1, 2, 3, 4, 5}, {58, 45, 42, 0, 58});
        // The ids run 8 then 7, so 0 is the default of id 8 and 80 that of id 7.
        case 1: return differs(v, {8, 7}, {0, 80});
        case 2: return differs(v, {9, 10, 11}, {0, 0, 0});
        case 3: return toneAdjustment;
        case 4: return colour;
        case 5: return differs(v, {25, 26, 27, 28, 29}, {0, 150, 0, 0, 0});
        case 6: return differs(v, {30, 31}, {0, 0});
        case 7: return differs(v, {32}, {0});
        default: return false;
        }
    };

    ParamSnapshot s;
    switch (entry.entryType) {
    case ColorEntry:
        s.colorValues = {v[18], v[19], v[20], v[21], v[22]};
        s.resetEnabled = colour;
        return s;
    case ModeEntry:
        // A mode outside 1 to 3 is taken as 0, which applyModeButton shows as the None button.
        s.value = v[0] >= 1 && v[0] <= 3 ? v[0] : 0;
        s.paramGroup = 0;
        s.resetEnabled = groupDiffers(0);
        return s;
    default: break;
    }
    // Matched by sender and not by type, since the curve also appears as a control inside a
    // tone-adjustment reset step.
    if (entry.sender == curveWidget) {
        s.paramGroup = 3;
        s.curvePoints = QPolygonF(set.setCurve);
        if (s.curvePoints.size() < 3)
            s.curvePoints = straightCurve();
        s.resetEnabled = curveChanged;
        s.groupResetEnabled = toneAdjustment;
        return s;
    }
    if (entry.sender) {
        const int id = parameterIdOf(entry.sender);
        const int group = entry.sender->property("group").toInt();
        s.paramGroup = group;
        // A control without a parameter id gives -1 and keeps the snapshot's initial value instead
        // of reading outside the array.
        if (id >= 0 && id < 37)
            s.value = v[size_t(id)];
        s.resetEnabled = groupDiffers(group);
        s.groupResetEnabled = toneAdjustment;
    }
    return s;
}

// The gain sliders are told apart by pointer; other controls carry their id in the "algorithm"
// property. A control without one gives -1, which callers must check before using it as an index.
int CAlgorithmWidget::parameterIdOf(const QObject* control) const
{
    if (control == redSlider)
        return 20;
    if (control == greenSlider)
        return 21;
    if (control == blueSlider)
        return 22;
    const QVariant id = control->property("algorithm");
    return id.isValid() ? id.toInt() : -1;
}

// Searches backwards from the step in force, or from the one before it when skipCurrentStep is
// true, which gives the value an undo must return to. The search ends at a whole set, at an entry
// of the same type, or at an entry of the same sender, depending on the control; if none turns up,
// the defaults below apply.
ParamSnapshot CAlgorithmWidget::previousSnapshot(const AdjustmentHistoryEntry& entry, bool skipCurrentStep) const
{
    ParamSnapshot d;
    bool remembered = false;
    const bool byType = entry.entryType == RotationEntry || entry.entryType == ColorEntry ||
                        entry.entryType == ModeEntry || entry.entryType == CropEntry;
    // Rotations and crops are no part of a whole set: their search passes over
    // sets. Every other control's search ends at the latest set, which holds
    // its value.
    const bool passesSets = entry.entryType == RotationEntry || entry.entryType == CropEntry;
    for (int i = skipCurrentStep ? m_historyIndex - 1 : m_historyIndex; i >= 0; --i) {
        if (i >= m_history.size())
            continue;
        for (const AdjustmentHistoryEntry& e : m_history[i]) {
            if (e.entryType == SetEntry && !passesSets) {
                ParamSnapshot s = snapshotFromSet(entry, e.snapshot);
                if (remembered) {
                    s.resetEnabled = d.resetEnabled;
                    s.groupResetEnabled = d.groupResetEnabled;
                }
                return s;
            }
            if (byType) {
                // For these kinds the latest entry holds the complete state, so its snapshot is
                // returned whole and senders are not compared.
                if (e.entryType == entry.entryType)
                    return e.snapshot;
                continue;
            }
            if (e.sender && e.sender == entry.sender) {
                ParamSnapshot s = e.snapshot;
                // A white-balance entry of the temperature slider holds the
                // five colour positions, not a value of its own.
                if (e.entryType == ColorEntry && e.snapshot.colorValues.size() == 5) {
                    const int index = entry.sender == tintSlider ? 1 : 0;
                    s.value = e.snapshot.colorValues[index];
                    s.paramGroup = 4;
                }
                if (remembered) {
                    s.resetEnabled = d.resetEnabled;
                    s.groupResetEnabled = d.groupResetEnabled;
                }
                return s;
            }
            // Only slider groups share a reset button; rotations, crops and
            // the curve's own entries carry no group (-1).
            if (e.snapshot.paramGroup >= 0 && e.snapshot.paramGroup == entry.snapshot.paramGroup && !remembered) {
                // The value and the button state may come from different steps. After A=10, B=20,
                // A=30 in one group, undoing the last step takes 10 from the first step but the
                // button state from B's, the nearest step of that group. Without the first step, A
                // gets its default and the button still follows B.
                remembered = true;
                d.resetEnabled = e.snapshot.resetEnabled;
                d.groupResetEnabled = e.snapshot.groupResetEnabled;
            }
        }
    }

    switch (entry.entryType) {
    case SliderEntry:
        if (entry.sender)
            d.value = entry.sender->property("defaultValue").toInt();
        break;
    case ResetEntry:
        // In a reset step, a control without a default value is taken to be the curve.
        if (entry.sender && entry.sender->property("defaultValue").isValid())
            d.value = entry.sender->property("defaultValue").toInt();
        else
            d.curvePoints = straightCurve();
        break;
    case CurveEntry: d.curvePoints = straightCurve(); break;
    case ColorEntry: d.colorValues = {4500, 550, 0, 0, 0}; break;
    // Source kinds 2 and 3 start in mode 1, which applyModeButton shows as the Balancer button;
    // other kinds start with None.
    case ModeEntry: d.value = m_sourceKind == 2 || m_sourceKind == 3 ? 1 : 0; break;
    case CropEntry: d.cropState = defaultCropState(); break;
    default: break;
    }
    return d;
}

// The whole working picture fitted into the view, with no crop.
QVector<double> CAlgorithmWidget::defaultCropState() const
{
    int width = 0;
    int height = 0;
    if (gVxClient)
        gVxClient->getLDRCacheSize(&width, &height);
    const double w = width;
    const double h = height;
    const double vw = renderView ? renderView->width() : 0;
    const double vh = renderView ? renderView->height() : 0;
    double f = 1;
    // A picture that already fits keeps its own size. A larger one takes the smaller ratio so that
    // both sides fit: 4000 x 3000 in a 1000 x 600 view has ratios 0.25 and 0.2, so f is 0.2 and
    // the result is 800 x 600.
    if (!(w <= vw && h <= vh)) {
        const double fx = w > 0 ? vw / w : 1;
        const double fy = h > 0 ? vh / h : 1;
        f = fx < fy ? fx : fy;
        if (f > 1)
            f = 1;
    }
    double fw = w * f;
    double fh = h * f;
    const int rw = roundHalfUp(fw);
    const int rh = roundHalfUp(fh);
    // The rounded sizes are used just for this test. If one goes past the view, a side that
    // reaches the edge is set to the view's exact size; otherwise the unrounded sizes stand.
    if (rw > vw || rh > vh) {
        if (rw >= vw)
            fw = vw;
        if (rh >= vh)
            fh = vh;
    }
    // The order must match what restoreCropState reads. For the 4000 x 3000 picture above this is
    // 0, 0, 4000, 3000, 800, 600, 0.2, 0, 4000, 3000.
    return {0, 0, w, h, fw, fh, f, 0, w, h};
}

// --- Putting values back ---------------------------------------------------------

void CAlgorithmWidget::restoreSliderValue(QSlider* slider, int value, bool resetEnabled, bool undo)
{
    // Null when the entry's sender is not a slider, because callers pass the result of
    // qobject_cast.
    if (!slider)
        return;
    auto* reset = fromProperty<QPushButton>(slider, "resetBt");
    auto setReset = [&](bool enable) {
        if (reset)
            reset->setEnabled(enable);
    };
    // Sends the value once itself while the group's own sending is cut.
    auto sendAlone = [&](void (CAlgorithmWidget::*cut)(), void (CAlgorithmWidget::*restore)()) {
        (this->*cut)();
        slider->setValue(value);
        // The value is read back because a slider clamps to its range. The explicit call also
        // sends when the slider already stood there and setValue raised no signal.
        onSliderValueChanged(slider->value(), slider);
        (this->*restore)();
    };
    switch (slider->property("group").toInt()) {
    case 0:
    case 7:
        slider->setValue(value);
        setReset(resetEnabled);
        // Groups 0 and 7 send through the wait path and return here, with their button already
        // set.
        onWaitValueChanged(slider);
        return;
    case 1:
        if (slider->property("wait").toInt() == 1) {
            slider->setValue(value);
            onWaitValueChanged(slider);
        } else {
            sendAlone(&CAlgorithmWidget::disconnectAmount, &CAlgorithmWidget::connectAmount);
        }
        break;
    case 2:
        // Undo leaves the sending to the slider's own connected signal; redo cuts the group and
        // sends the value itself.
        if (undo)
            slider->setValue(value);
        else
            sendAlone(&CAlgorithmWidget::disconnectBasicAdjustment, &CAlgorithmWidget::connectBasicAdjustment);
        break;
    case 3:
        sendAlone(&CAlgorithmWidget::disconnectToneAdjustment, &CAlgorithmWidget::connectToneAdjustment);
        // While reset5 is enabled, undo keeps this slider's reset button enabled even if the
        // earlier snapshot says otherwise.
        if (undo && reset5->isEnabled())
            resetEnabled = true;
        break;
    case 4:
        // A gain slider has no engine parameter of its own. Moving it runs colorRGBChange, which
        // derives temperature and tint and sends those.
        if (slider->property("algorithm").isValid())
            sendAlone(&CAlgorithmWidget::disconnectColor, &CAlgorithmWidget::connectColor);
        else
            slider->setValue(value);
        break;
    case 5: sendAlone(&CAlgorithmWidget::disconnectDetail, &CAlgorithmWidget::connectDetail); break;
    case 6: sendAlone(&CAlgorithmWidget::disconnectVignettes, &CAlgorithmWidget::connectVignettes); break;
    default: slider->setValue(value); break;
    }
    // Set last, so that handlers run by the value change cannot override the restored button
    // state.
    setReset(resetEnabled);
}

// The curve's three-way choice: the earlier curve itself, the straight curve
// with the tone-adjustment group still changed, or the whole group reset.
void CAlgorithmWidget::applyCurveChoice(const ParamSnapshot& snapshot)
{
    if (snapshot.resetEnabled) {
        enableCurveResetBt(true);
        curveWidget->setPoints(snapshot.curvePoints);
        onCurveStateChange(false, true);
    } else if (snapshot.groupResetEnabled) {
        enableToneAdjustmentResetBt();
        resetCurve(false, false);
    } else {
        resetToneAdjustment(false, false);
    }
}

void CAlgorithmWidget::applyModeButton(QObject* button, int mode, bool resetEnabled)
{
    // Undo passes no button, because the earlier mode may come from a whole set or a default that
    // names none. Redo passes the recorded sender.
    if (!button) {
        switch (mode) {
        case 1: button = BalancerRadioButton; break;
        case 2: button = EnhancerRadioButton; break;
        case 3: button = CompressorRadioButton; break;
        default: button = NoneRadioButton; break;
        }
    }
    toneMappingWidgetChange(true, button);
    // Must follow the mode change, so that the button ends in the recorded state whatever the
    // change did to it.
    reset1->setEnabled(resetEnabled);
}

void CAlgorithmWidget::applyColorValues(QVector<int> colorValues)
{
    if (colorValues.size() < 5)
        return;
    // Both directions of the link are cut before any slider moves. Otherwise setting the
    // temperature would recompute the gains, and setting a gain would recompute temperature and
    // tint, replacing recorded positions with rounded model results.
    for (QSlider* s : {tempSlider, tintSlider}) {
        disconnect(s, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));
        disconnect(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()));
    }
    for (QSlider* s : {redSlider, greenSlider, blueSlider})
        disconnect(s, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange()));
    tempSlider->setValue(colorValues[0]);
    tintSlider->setValue(colorValues[1]);
    redSlider->setValue(colorValues[2]);
    greenSlider->setValue(colorValues[3]);
    blueSlider->setValue(colorValues[4]);
    // With the sliders' own sending cut, the pair goes out once here as a single command.
    if (gVxClient)
        gVxClient->setAlgorithmValues(P::TemperatureAndTint, QVector<int>{colorValues[0], colorValues[1]},
                                      CommandId::Live, Vesk::Coalescing::KeepNewest);
    // The links are made whether or not they existed before; UniqueConnection keeps an existing
    // one from being doubled, which would run the slot twice per change.
    for (QSlider* s : {tempSlider, tintSlider}) {
        connect(s, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)), Qt::UniqueConnection);
        connect(s, SIGNAL(valueChanged(int)), this, SLOT(colorTempTintChange()), Qt::UniqueConnection);
    }
    for (QSlider* s : {redSlider, greenSlider, blueSlider})
        connect(s, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange()), Qt::UniqueConnection);
}

// Puts every control of a reset group back to its value before the reset,
// with the group's steps off in the engine while they change, then one
// recompute.
void CAlgorithmWidget::undoReset(const QVector<AdjustmentHistoryEntry>& step)
{
    if (step.size() < 2 || !step[1].sender)
        return;
    // One reset covers one group, so the first control's group stands for the whole step.
    const int group = step[1].sender->property("group").toInt();
    Vesk::CVxClient* client = gVxClient;
    auto enable = [client](std::initializer_list<P> ids, bool on) {
        if (client)
            for (P id : ids)
                client->enableAlgorithm(id, on);
    };
    auto refresh = [client](P type, CommandId cmdId) {
        if (client)
            client->refreshAlgorithm(type, cmdId);
    };

    // These are the groups whose closing refresh below uses Release; the others refresh with Live.
    switch (group) {
    case 0:
    case 1:
    case 7: windowStartProcessing(); break;
    default: break;
    }
    // Group 0 is missing here because the loop below switches its parameters off and on one at a
    // time around each send.
    switch (group) {
    case 1: enable(kAutoEnhancement, false); break;
    case 2: enable(kBasic, false); break;
    case 3: enable(kToneAdjustment, false); break;
    case 4: enable(kColour, false); break;
    case 5: enable(kDetail, false); break;
    case 6: enable(kVignettes, false); break;
    case 7: enable({P::NoiseStrength}, false); break;
    default: break;
    }

    for (int k = 1; k < step.size(); ++k) {
        const AdjustmentHistoryEntry& e = step[k];
        // This relies on m_historyIndex still pointing at the reset step: undoOneStep moves it
        // after this method returns. Moved earlier, the search would skip one step too many.
        const ParamSnapshot p = previousSnapshot(e, true);
        if (e.sender == curveWidget) {
            if (p.resetEnabled) {
                enableCurveResetBt(true);
                curveWidget->setPoints(p.curvePoints);
                onCurveStateChange(false, true);
            } else if (p.groupResetEnabled) {
                // Unlike applyCurveChoice, there is no third branch resetting the whole group:
                // that would wipe the tone sliders this loop is restoring. The curve then stays as
                // the reset left it.
                enableToneAdjustmentResetBt();
                resetCurve(false, false);
            }
            continue;
        }
        auto* slider = qobject_cast<QSlider*>(e.sender);
        if (!slider)
            continue;
        slider->setValue(p.value);
        const P id = AlgorithmSliderTable::parameterOf(slider);
        if (group == 0) {
            enable({id}, false);
            if (client)
                client->setAlgorithmValue(id, p.value, CommandId::Release);
            enable({id}, true);
        } else if (group == 1) {
            if (slider->property("wait").isValid())
                onWaitValueChanged(slider);
        } else if (group == 7) {
            if (client)
                client->setAlgorithmValue(id, p.value, CommandId::Release);
        }
    }

    // Each group is switched on again before its refresh, so the recompute includes it. Its reset
    // button is then enabled, since the group is back to its values from before the reset.
    switch (group) {
    case 0:
        refresh(P::ToneMappingType, CommandId::Release);
        enableToneMappingResetBt();
        break;
    case 1:
        enable(kAutoEnhancement, true);
        refresh(P::EnhanceStrength, CommandId::Release);
        enableAutoEnhancementResetBt();
        break;
    case 2:
        enable(kBasic, true);
        refresh(P::Recompute, CommandId::Live);
        enableBasicAdjustmentResetBt();
        break;
    case 3:
        enable(kToneAdjustment, true);
        refresh(P::Recompute, CommandId::Live);
        enableToneAdjustmentResetBt();
        break;
    case 4:
        enable(kColour, true);
        refresh(P::Recompute, CommandId::Live);
        enableColorResetBt();
        break;
    case 5:
        enable(kDetail, true);
        refresh(P::Recompute, CommandId::Live);
        enableDetailResetBt();
        break;
    case 6:
        enable(kVignettes, true);
        refresh(P::Recompute, CommandId::Live);
        enableVignettesResetBt();
        break;
    case 7:
        enable({P::NoiseStrength}, true);
        refresh(P::Recompute, CommandId::Release);
        enableNoiseReductionResetBt();
        break;
    default: break;
    }
}

// Runs the group's reset again instead of replaying the recorded values; the step is needed just
// to name the group.
void CAlgorithmWidget::redoReset(const QVector<AdjustmentHistoryEntry>& step)
{
    if (step.size() < 2 || !step[1].sender)
        return;
    switch (step[1].sender->property("group").toInt()) {
    case 0: resetToneMapping(false, false); break;
    case 1: resetAutoEnhancement(false, false); break;
    case 2: resetBasicAdjustment(false, false); break;
    case 3: resetToneAdjustment(false, false); break;
    case 4: resetColor(false, false); break;
    case 5: resetDetail(false, false); break;
    case 6: resetVignettes(false, false); break;
    case 7: resetNoiseReduction(false, false); break;
    default: break;
    }
}

// --- Undo and redo ---------------------------------------------------------------

// Undo and redo re-send values through the controls' own paths, which mark
// the picture changed; the mark then follows where the history now stands.
bool CAlgorithmWidget::undoStep()
{
    // The result tells the caller that nothing is left to undo. It is taken before the mark is
    // updated, which must come last to see the new history position.
    const bool none = undoOneStep();
    followSavedState();
    return none;
}

bool CAlgorithmWidget::redoStep()
{
    const bool last = redoOneStep();
    followSavedState();
    return last;
}

bool CAlgorithmWidget::undoOneStep()
{
    if (m_history.isEmpty() || m_historyIndex < 0)
        return true;
    if (m_historyIndex >= m_history.size())
        m_historyIndex = m_history.size() - 1;
    // Copies: applying values may record nothing, but the step must outlive
    // any change of the container while it is read.
    QVector<AdjustmentHistoryEntry> step = m_history[m_historyIndex];
    AdjustmentHistoryEntry e = step.first();

    if (m_historyIndex > 0) {
        const AdjustmentHistoryEntry p = m_history[m_historyIndex - 1].first();
        // A rotation or crop is undone by its own type: the set before it
        // holds neither.
        const bool ownType = e.entryType == RotationEntry || e.entryType == CropEntry;
        // A set before the current step holds all the values needed, so it is applied whole and
        // becomes the step in force. With slider, set, slider and the index at 2, undo moves to 1
        // and applies that set.
        if (p.entryType == SetEntry && !ownType) {
            --m_historyIndex;
            applyParameterValues(p.snapshot.values.data(), p.snapshot.setCurve, true);
            if (m_historyIndex == 0 && mainWindow)
                mainWindow->setUndoEnabled(false);
            return false;
        }
        // Here the set is a checkpoint for the state the step before it already gives, so undoing
        // it alone would change nothing. With A, B, set and the index at 2, the index moves to 1
        // and B is undone, ending at 0.
        if (e.entryType == SetEntry) {
            --m_historyIndex;
            step = m_history[m_historyIndex];
            e = step.first();
        }
    }

    switch (e.entryType) {
    case SliderEntry: {
        const ParamSnapshot p = previousSnapshot(e, true);
        restoreSliderValue(qobject_cast<QSlider*>(e.sender), p.value, p.resetEnabled, true);
        break;
    }
    case ResetEntry: undoReset(step); break;
    case CurveEntry: applyCurveChoice(previousSnapshot(e, true)); break;
    case RotationEntry: windowRestoreRotation(previousSnapshot(e, true).value); break;
    case ColorEntry: {
        const ParamSnapshot p = previousSnapshot(e, true);
        applyColorValues(p.colorValues);
        reset6->setEnabled(p.resetEnabled);
        break;
    }
    case ModeEntry: {
        const ParamSnapshot p = previousSnapshot(e, true);
        applyModeButton(nullptr, p.value, p.resetEnabled);
        break;
    }
    case CropEntry:
        if (renderView)
            renderView->restoreCropState(previousSnapshot(e, true).cropState);
        break;
    default: break;
    }
    // Still a set at this point means a set at index 0: there is no earlier step to return to, so
    // it stays in force and the index stays put.
    if (e.entryType != SetEntry)
        --m_historyIndex;
    return m_historyIndex < 0;
}

bool CAlgorithmWidget::redoOneStep()
{
    const int last = m_history.size() - 1;
    if (m_historyIndex >= last)
        return true;
    // With everything undone, redo starts at the first step, even when that is a set.
    if (m_historyIndex < 0) {
        m_historyIndex = 0;
    } else {
        const int current = m_history[m_historyIndex].first().entryType;
        const int next = m_history[m_historyIndex + 1].first().entryType;
        // A set after a step of another kind is a checkpoint for the state
        // that step already gives: go over it to the step after.
        m_historyIndex += current != SetEntry && next == SetEntry ? 2 : 1;
        // The jump of two can pass the end: with slider, set and the index at 0 it gives 2, is
        // brought back to 1, and the closing set is applied.
        if (m_historyIndex > last)
            m_historyIndex = last;
    }
    const QVector<AdjustmentHistoryEntry> step = m_history[m_historyIndex];
    const AdjustmentHistoryEntry& e = step.first();
    // Redo needs no search: the step's own snapshot is the state to return to.
    const ParamSnapshot& s = e.snapshot;
    switch (e.entryType) {
    case SliderEntry: restoreSliderValue(qobject_cast<QSlider*>(e.sender), s.value, s.resetEnabled, false); break;
    case ResetEntry: redoReset(step); break;
    case CurveEntry: applyCurveChoice(s); break;
    case RotationEntry: windowRestoreRotation(s.value); break;
    case ColorEntry:
        applyColorValues(s.colorValues);
        reset6->setEnabled(s.resetEnabled);
        break;
    case ModeEntry: applyModeButton(e.sender, s.value, s.resetEnabled); break;
    case SetEntry: applyParameterValues(s.values.data(), s.setCurve, true); break;
    case CropEntry:
        if (renderView)
            renderView->restoreCropState(s.cropState);
        break;
    default: break;
    }
    // True tells the caller that no step is left to redo.
    return m_historyIndex == last;
}

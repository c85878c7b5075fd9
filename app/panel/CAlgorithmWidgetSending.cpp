// The adjustment panel between its controls and the engine client: live and
// on-release sending, the auto enhancement amount's first release, the tone
// curve, the tone-mapping modes, the start states, the group titles and the
// small preview feed.
#include "CAlgorithmWidget.h"

#include "CCurveWidget.h"
#include "CHistogram.h"
#include "CRenderViewWidget.h"
#include "AlgorithmSliderTable.h"
#include "CVxClient.h"
#include "PanelConnections.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace {

using PanelConnections::link;
using PanelConnections::unlink;
using PanelConnections::fromProperty;

using P = Vesk::AlgorithmParameterId;
using Vesk::CommandId;

} // namespace

// Acts only while the picture is unmarked, so callers may call it on each change. The first kind
// to arrive decides: after ModifiedOnly, a later Full returns at once and does not update the edit
// state.
void CAlgorithmWidget::firstChange(FirstChange kind)
{
    if (modified)
        return;
    modified = true;
    windowSetModified(true);
    if (kind == FirstChange::Full)
        windowUpdateEditState(true);
}

void CAlgorithmWidget::onSliderValueChanged(int value, QObject* source)
{
    // Moves of the user may be coalesced by a busy worker; values that undo
    // and redo name a source for are always queued.
    bool coalesce = false;
    // No source means Qt made the call, so the sender is the slider the user moves.
    if (!source) {
        source = sender();
        coalesce = true;
    }
    if (!source)
        return;
    // Without a client only the sending is skipped; the change is still marked and announced.
    if (gVxClient)
        gVxClient->setAlgorithmValue(AlgorithmSliderTable::parameterOf(source), value, CommandId::Live,
                                     coalesce ? Vesk::Coalescing::KeepNewest : Vesk::Coalescing::Queue);
    firstChange(FirstChange::Full);
    emit algValueChanged();
}

// Answers once for the slider marked in m_unmovedRelease. The null test matters: without it a null
// slider would match an empty mark.
bool CAlgorithmWidget::takeUnmovedRelease(QObject* slider)
{
    if (!slider || slider != m_unmovedRelease)
        return false;
    // Cleared on use, so the next release of the same slider is taken as a real one. A release
    // from another slider leaves the mark standing.
    m_unmovedRelease = nullptr;
    return true;
}

// Sends the position held at release rather than each move. A source passed in by the program
// skips the unmoved test and is sent.
void CAlgorithmWidget::onWaitValueChanged(QObject* obj)
{
    if (!obj) {
        obj = sender();
        // A press and release that left the position as it was.
        if (takeUnmovedRelease(obj))
            return;
    }
    auto* slider = qobject_cast<QSlider*>(obj);
    if (!slider)
        return;
    const int position = slider->value();
    windowStartProcessing();
    if (gVxClient)
        gVxClient->setAlgorithmValue(AlgorithmSliderTable::parameterOf(slider), position, CommandId::Release);
    firstChange(FirstChange::Full);
    emit algValueChanged();
}

// Takes the amount from pending to live on its first real release. An unmoved release returns
// before anything is switched, so the amount stays pending.
void CAlgorithmWidget::onFirstCallBlendAlgorithmChanged()
{
    if (takeUnmovedRelease(sender()))
        return;
    const int position = horizontalSlider_7->value();
    // 2 is the value connectAmount looks for when it restores the live link.
    horizontalSlider_7->setProperty("wait", 2);
    // Without this, each later release would start the enhancement again on top of the moves now
    // sent live.
    unlink(horizontalSlider_7, SIGNAL(sliderReleased()), this, SLOT(onFirstCallBlendAlgorithmChanged()));
    link(horizontalSlider_7, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));
    firstChange(FirstChange::Full);
    windowStartProcessing();
    if (gVxClient) {
        // The amount goes flagged (no run of its own); the strength that
        // starts the enhancement is the one the strength slider holds, so
        // the picture shows what a preset or the slider set.
        gVxClient->setAlgorithmValue(P::EnhanceAmount, position, CommandId::Release, Vesk::Coalescing::Queue,
                                     Vesk::ValueEffect::StoreOnly);
        // Sent after the stored amount, so the run it starts already finds that amount in place.
        gVxClient->setAlgorithmValue(P::EnhanceStrength, horizontalSlider_6->value(), CommandId::Release);
    }
}

void CAlgorithmWidget::sendCurve(const QPolygon& list, bool coalesce)
{
    if (gVxClient)
        gVxClient->setAlgorithmPoints(P::ToneCurve, list, CommandId::Live,
                                      coalesce ? Vesk::Coalescing::KeepNewest : Vesk::Coalescing::Queue);
}

// Three uses: neither flag set is a move during a drag, which may be coalesced; record is the end
// of a drag, stored and queued; program alone is a change such as resetCurve, queued without a
// history entry.
void CAlgorithmWidget::onCurveStateChange(bool record, bool program)
{
    bool coalesce = false;
    if (record) {
        if (!recordCurveSnapshot(false)) {
            // The drag ended where it began: nothing new to send, and the
            // picture is what it was before the drag.
            dropMarkIfUnchanged();
            emit algValueChanged();
            return;
        }
        enableButton(reset5);
        enableButton(reset4);
    } else {
        coalesce = !program;
    }
    // Coalescing stays off when recording, so the final curve of a drag is queued in its own right
    // and not replaced by a newer one.
    sendCurve(curvePointList(), coalesce);
    firstChange(FirstChange::Full);
    emit algValueChanged();
}

// Choosing a mode toggles two radio buttons, one off and one on. Only the one switched on does the
// work; the other call just tidies the pages and emits the signal. With a source given, the button
// is set by the program and no history entry is made.
void CAlgorithmWidget::toneMappingWidgetChange(bool change, QObject* source)
{
    if (change) {
        QAbstractButton* button = nullptr;
        if (!source) {
            button = qobject_cast<QAbstractButton*>(sender());
            if (!button)
                return;
            // The entry keeps the new mode's number and whether reset1 was enabled at that moment.
            ParamSnapshot snapshot;
            snapshot.value = button->property("type").toInt();
            snapshot.paramGroup = 0;
            snapshot.resetEnabled = reset1->isEnabled();
            recordSnapshot(5, button, snapshot, false);
        } else {
            button = qobject_cast<QAbstractButton*>(source);
            if (!button)
                return;
            // Linked, setChecked would enter this slot again as if the user had clicked, adding a
            // history entry and a second request.
            unlink(button, SIGNAL(toggled(bool)), this, SLOT(toneMappingWidgetChange(bool)));
            button->setChecked(true);
            link(button, SIGNAL(toggled(bool)), this, SLOT(toneMappingWidgetChange(bool)));
        }
        const int mode = button->property("type").toInt();
        if (currentModePage)
            currentModePage->hide();
        // The page comes from the button's "widget" property. If it is null, the loop below hides
        // all three pages and none is shown.
        currentModePage = fromProperty<QWidget>(button, "widget");
        // A start state shows the Balancer page without making it the
        // current one; left shown, the tidying below would keep it and hide
        // the page just chosen. Only the chosen mode's page stays.
        for (QWidget* page : {widget_5, widget_2, widget_3})
            if (page != currentModePage)
                page->hide();
        if (currentModePage)
            currentModePage->show();
        windowStartProcessing();
        if (gVxClient)
            gVxClient->setAlgorithmValue(P::ToneMappingType, mode, CommandId::Release);
        firstChange(FirstChange::ModifiedOnly);
    }
    tidyModePages();
    emit algValueChanged();
}

// At most one mode page stays shown. Pages count as shown when not hidden
// themselves, whether their group is open or not.
void CAlgorithmWidget::tidyModePages()
{
    // The checks run in the order 2, 5, 3, so with widget_5 and widget_3 both shown widget_5
    // stays. refreshGroupStates prefers widget_3 in that case.
    if (!widget_2->isHidden()) {
        widget_3->hide();
        widget_5->hide();
    }
    if (!widget_5->isHidden()) {
        widget_3->hide();
        widget_2->hide();
    }
    if (!widget_3->isHidden()) {
        widget_2->hide();
        widget_5->hide();
    }
}

// Brings the panel to the state for a newly opened picture without sending values. The history is
// cleared last, after the mode and the controls are set, so no step from the previous picture
// remains.
void CAlgorithmWidget::applyStartState(bool enable, QRadioButton* mode, bool noneShown, int kind)
{
    main->setEnabled(enable);
    curveWidget->setEditingEnabled(enable);
    if (!titleButton1->isChecked())
        titleButton1->toggle();
    NoneRadioButton->setVisible(noneShown);
    noneLabel->setVisible(noneShown);
    // Only the chosen button is unlinked, because only a button switched on records and sends. The
    // one switched off may still call the slot, with false.
    unlink(mode, SIGNAL(toggled(bool)), this, SLOT(toneMappingWidgetChange(bool)));
    mode->setChecked(true);
    link(mode, SIGNAL(toggled(bool)), this, SLOT(toneMappingWidgetChange(bool)));
    widget_2->hide();
    widget_3->hide();
    // Only the Balancer start shows a page; a None start leaves all three hidden.
    widget_5->setVisible(mode == BalancerRadioButton);
    resetAllControls();
    clearHistory();
    m_sourceKind = kind;
    m_startState = kind;
    m_startEnabled = enable;
}

void CAlgorithmWidget::setupForLdrImage()
{
    applyStartState(true, NoneRadioButton, true, 0);
}

// Shares the LDR start, including source kind 0; only m_startState differs, and it must be set
// after the call because applyStartState writes the kind there.
void CAlgorithmWidget::setupForRawImage()
{
    applyStartState(true, NoneRadioButton, true, 0);
    m_startState = 1;
}

void CAlgorithmWidget::setupForHdrImage()
{
    applyStartState(true, BalancerRadioButton, false, 2);
}

// The panel may start disabled here; the other three starts enable it.
void CAlgorithmWidget::setupForMergedHdrImage(bool enable)
{
    applyStartState(enable, BalancerRadioButton, false, 3);
    // A freshly merged picture is unsaved: no state of its history is in a
    // file until it is saved.
    m_savedIndex = kNoSavedState;
    // Set directly, since firstChange would do nothing if the mark were still set.
    modified = true;
    windowSetModified(true);
}

// Opens or closes the group body named by the title's "widget" property and scrolls an opened one
// into view. It works only as a slot, because the title is taken from the sender.
void CAlgorithmWidget::autoScroll(bool change)
{
    QObject* title = sender();
    if (!title)
        return;
    auto* body = fromProperty<QWidget>(title, "widget");
    if (!body)
        return;
    // Shown before it is measured, since the scrolling below depends on the body's height.
    body->show();
    if (change) {
        QScrollArea* area = Ui::AlgorithmWidget::scrollArea;
        QScrollBar* bar = area->verticalScrollBar();
        const int y = static_cast<QWidget*>(title)->y();
        const int h = body->height();
        const int v = bar->value();
        const int H = area->height();
        const int C = main->height();
        body->show();
        // Scrolls if the body would end below the visible area or the content is taller than the
        // area. With y 500, h 200, v 100 and H 550, 600 exceeds 550; y - v is 400, not below h, so
        // the bar goes to 310. With y 250 it would be 150, so the bar goes to 250 and the title to
        // the top.
        if (y + h - v > H || C > H) {
            // The range grows first because setValue clamps to the maximum.
            bar->setMaximum(bar->maximum() + h + 20);
            bar->setValue(y - v < h ? y : h + v + 10);
        }
    } else {
        body->hide();
    }
    // Closing this group ends picking, or the picker would stay active with its button out of
    // sight.
    if (title == titleButton5 && !change)
        endPickerMode();
}

// Button, cursor, flag and view change together, so that none still shows picking as active.
void CAlgorithmWidget::endPickerMode()
{
    mousePicker->setChecked(false);
    setCursor(Qt::ArrowCursor);
    pickerActive = false;
    if (renderView)
        renderView->setPickerMode(false);
}

// A press on the panel takes the focus from the value boxes; the right button also leaves picker
// mode.
void CAlgorithmWidget::mousePressEvent(QMouseEvent* event)
{
    for (QLineEdit* box : lineEdits)
        box->clearFocus();
    if (event->button() == Qt::RightButton && pickerActive)
        endPickerMode();
}

void CAlgorithmWidget::onUpdateBackgroundImg(int, QImage picture)
{
    // The flag is used once: the next picture to arrive is kept as the "before" image, and later
    // ones replace only the current preview.
    if (nextPreviewIsOriginal) {
        beforePreview = picture;
        nextPreviewIsOriginal = false;
    }
    smallPreview = picture;
    // copy gives the view and the histogram pixels of their own, apart from the stored preview.
    if (renderView)
        renderView->setSmallPreview(picture.copy());
    if (histogram)
        histogram->setImage(picture.copy());
}

void CAlgorithmWidget::showHistogramOf(bool before)
{
    if (histogram)
        histogram->setImage(before ? beforePreview : smallPreview);
}

// Sending connections, group by group.

void CAlgorithmWidget::disconnectAmount()
{
    unlink(horizontalSlider_7, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));
}

// After resetAutoEnhancement "wait" is 0, so connectSliders leaves the amount without a live link.
void CAlgorithmWidget::connectAmount()
{
    // Only the live amount sends its moves; a pending one waits for its
    // first release.
    if (horizontalSlider_7->property("wait").toInt() == 2)
        link(horizontalSlider_7, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));
}

// Generates a disconnect and connect pair from one slider list, so the two cannot drift apart. It
// suits groups whose sliders all use onSliderValueChanged; the amount with its condition and the
// colour group with its second slot are written by hand.
#define BRIVANE_SLIDER_GROUP(Name, ...)                                                                          \
    void CAlgorithmWidget::disconnect##Name()                                                                    \
    {                                                                                                            \
        for (QSlider* s : {__VA_ARGS__})                                                                         \
            unlink(s, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));                         \
    }                                                                                                            \
    void CAlgorithmWidget::connect##Name()                                                                       \
    {                                                                                                            \
        for (QSlider* s : {__VA_ARGS__})                                                                         \
            link(s, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));                           \
    }

BRIVANE_SLIDER_GROUP(BasicAdjustment, horizontalSlider_8, horizontalSlider_9, horizontalSlider_10)
BRIVANE_SLIDER_GROUP(ToneAdjustment, horizontalSlider_11, horizontalSlider_12, horizontalSlider_13,
                     horizontalSlider_14, horizontalSlider_15)
BRIVANE_SLIDER_GROUP(Detail, horizontalSlider_21, horizontalSlider_22, horizontalSlider_23, horizontalSlider_24,
                     horizontalSlider_25)
BRIVANE_SLIDER_GROUP(Vignettes, horizontalSlider_26, horizontalSlider_27)
#undef BRIVANE_SLIDER_GROUP

void CAlgorithmWidget::disconnectColor()
{
    for (QSlider* s : {tempSlider, tintSlider})
        unlink(s, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));
    // Red, green and blue go through a slot of their own, so they must be cut and linked apart
    // from temperature and tint.
    for (QSlider* s : {redSlider, greenSlider, blueSlider})
        unlink(s, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange()));
}

void CAlgorithmWidget::connectColor()
{
    for (QSlider* s : {tempSlider, tintSlider})
        link(s, SIGNAL(valueChanged(int)), this, SLOT(onSliderValueChanged(int)));
    for (QSlider* s : {redSlider, greenSlider, blueSlider})
        link(s, SIGNAL(valueChanged(int)), this, SLOT(colorRGBChange()));
}

// None is included, since choosing it sends a mode like the other three.
void CAlgorithmWidget::disconnectToneMappingModes()
{
    for (QRadioButton* b : {BalancerRadioButton, EnhancerRadioButton, CompressorRadioButton, NoneRadioButton})
        unlink(b, SIGNAL(toggled(bool)), this, SLOT(toneMappingWidgetChange(bool)));
}

void CAlgorithmWidget::connectToneMappingModes()
{
    for (QRadioButton* b : {BalancerRadioButton, EnhancerRadioButton, CompressorRadioButton, NoneRadioButton})
        link(b, SIGNAL(toggled(bool)), this, SLOT(toneMappingWidgetChange(bool)));
}

// Covers only the sliders that send while moving. horizontalSlider_28 sends on release, so
// applyParameterValues cuts and restores that link itself.
void CAlgorithmWidget::disconnectSliders()
{
    disconnectAmount();
    disconnectBasicAdjustment();
    disconnectToneAdjustment();
    disconnectColor();
    disconnectDetail();
    disconnectVignettes();
}

// connectAmount reads the "wait" property, so a caller that changes it must do so before this
// call, as applyParameterValues does.
void CAlgorithmWidget::connectSliders()
{
    connectAmount();
    connectBasicAdjustment();
    connectToneAdjustment();
    connectColor();
    connectDetail();
    connectVignettes();
}

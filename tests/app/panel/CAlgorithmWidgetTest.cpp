// The adjustment panel's form, values and sending rules over the recording
// client and main window.
#include "AlgorithmPanelFixture.h"
#include "CCurveWidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QValidator>

namespace {

// Fills the array with a marker first, so the test shows both which ids are written and which are
// left alone.
TEST_F(AlgorithmPanelTest, FreshPanelReportsTheTableDefaults)
{
    std::array<int, 42> values;
    values.fill(-7);
    // A leftover point that must be gone afterwards: the list is replaced, not appended to.
    QPolygon curve(QVector<QPoint>{QPoint(9, 9)});
    panel->currentParameterValues(values.data(), &curve);

    std::array<int, 42> expected;
    expected.fill(0);
    // These ids are not written and keep the marker. Id 17 is the curve, which is returned through
    // the second argument instead.
    for (int kept : {6, 17, 23, 24})
        expected[size_t(kept)] = -7;
    // Written ids end at 32; the rest of the array stays untouched.
    for (int id = 33; id < 42; ++id)
        expected[size_t(id)] = -7;
    expected[1] = 58;
    expected[2] = 45;
    expected[3] = 42;
    expected[4] = 0;
    expected[5] = 58;
    expected[7] = 80;
    expected[26] = 150;
    expected[18] = 4500;
    expected[19] = 550;
    for (size_t id = 0; id < values.size(); ++id)
        EXPECT_EQ(values[id], expected[id]) << "id " << id;
    // No mode checked reads as None; the list ends with the editor's size.
    EXPECT_FALSE(panel->NoneRadioButton->isChecked());
    // Stops the test here on a short list, since first() and last() must not be called on an empty
    // one.
    ASSERT_GE(curve.size(), 2);
    EXPECT_EQ(curve.last(), QPoint(200, 200));
    EXPECT_EQ(curve.first(), QPoint(0, 200));
}

// Reads back raw slider positions. The temperature box shows -100 to 100 and the white point box 0
// to 100, but the values returned are 9000 and 127.
TEST_F(AlgorithmPanelTest, ModesAndPositionsAreReadNotShownNumbers)
{
    panel->setupForHdrImage();
    panel->tempSlider->setValue(9000);
    panel->horizontalSlider_14->setValue(127);
    panel->CompressorRadioButton->click();
    CAlgorithmWidget::ParameterValues values{};
    QVector<QPoint> curve;
    panel->currentParameterValues(values, curve);
    // Compressor reads as 3, the same number that choosing it sends for id 0.
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[18], 9000);
    // Object names and ids do not run in step: horizontalSlider_14 is id 15, horizontalSlider_8 is
    // id 9 and horizontalSlider_28 is id 32.
    EXPECT_EQ(values[15], 127);
    EXPECT_EQ(curve.size(), 3);
}

struct RangeCase
{
    const char* slider;
    int minimum;
    int maximum;
    int pageStep;
    // Expected both as the current position and as the "defaultValue" property of a fresh panel.
    int value;
};

TEST_F(AlgorithmPanelTest, RangesAndPageStepsByObjectName)
{
    const RangeCase cases[] = {
        {"horizontalSlider_27", -150, 150, 30, 0},  // vignette midpoint
        {"horizontalSlider_22", 0, 1000, 100, 150}, // radius
        {"tempSlider", 0, 9000, 900, 4500},
        {"tintSlider", 0, 1100, 110, 550},
        {"horizontalSlider_14", 0, 127, 10, 0}, // white point
        {"horizontalSlider_15", 0, 127, 10, 0}, // black point
        {"horizontalSlider_8", -150, 150, 10, 0},
        {"horizontalSlider_6", 0, 100, 10, 80},
    };
    for (const RangeCase& c : cases) {
        auto* slider = panel->findChild<QSlider*>(QLatin1String(c.slider));
        // Ends the test if the name matches no slider, as the lines below dereference the pointer.
        ASSERT_NE(slider, nullptr) << c.slider;
        EXPECT_EQ(slider->minimum(), c.minimum) << c.slider;
        EXPECT_EQ(slider->maximum(), c.maximum) << c.slider;
        EXPECT_EQ(slider->pageStep(), c.pageStep) << c.slider;
        EXPECT_EQ(slider->value(), c.value) << c.slider;
        EXPECT_EQ(slider->property("defaultValue").toInt(), c.value) << c.slider;
    }
    // Counts sliders at any depth below the panel, so adding or removing one shows up here even if
    // it has no row above.
    EXPECT_EQ(panel->findChildren<QSlider*>().size(), 28);
}

TEST_F(AlgorithmPanelTest, ValidatorsOnATableOfTexts)
{
    using S = QValidator::State;
    const S I = QValidator::Invalid, M = QValidator::Intermediate, A = QValidator::Acceptable;
    struct Case
    {
        const char* box;
        // One state for each entry of texts, in the same order; both arrays must keep six entries.
        S states[6]; // "", "-", "007", "101", "150", "-151"
    };
    // Empty text is a possible beginning everywhere, and a lone minus only where the range goes
    // below 0. Leading zeros are refused in every row. 101 and 150 pass only in the box that
    // reaches 150, and -151 is outside all the ranges.
    const Case cases[] = {
        {"lineEdit_1", {M, I, I, I, I, I}},  // 0 to 100
        {"lineEdit_14", {M, I, I, I, I, I}}, // white point shows 0 to 100
        {"lineEdit_9", {M, M, I, I, I, I}},  // -100 to 100
        {"lineEdit_16", {M, M, I, I, I, I}}, // temperature shows -100 to 100
        {"lineEdit_8", {M, M, I, A, A, I}},  // -150 to 150
    };
    const char* texts[] = {"", "-", "007", "101", "150", "-151"};
    for (const Case& c : cases) {
        auto* box = panel->findChild<QLineEdit*>(QLatin1String(c.box));
        ASSERT_NE(box, nullptr) << c.box;
        ASSERT_NE(box->validator(), nullptr) << c.box;
        for (int i = 0; i < 6; ++i) {
            // validate() takes the text and the cursor position by non-const reference, so both
            // need to be variables.
            QString text = QLatin1String(texts[i]);
            int pos = 0;
            EXPECT_EQ(box->validator()->validate(text, pos), c.states[i]) << c.box << " \"" << texts[i] << "\"";
        }
    }
    int pos = 0;
    QString hundred = QStringLiteral("100");
    EXPECT_EQ(panel->lineEdit_1->validator()->validate(hundred, pos), QValidator::Acceptable);
    QString minusHundred = QStringLiteral("-100");
    EXPECT_EQ(panel->lineEdit_9->validator()->validate(minusHundred, pos), QValidator::Acceptable);
    // Exposure, shadows, highlights, vignettes and detail take any text.
    for (QLineEdit* box : {panel->lineEdit_11, panel->lineEdit_12, panel->lineEdit_22, panel->lineEdit_26})
        EXPECT_EQ(box->validator(), nullptr) << box->objectName().toStdString();
}

TEST_F(AlgorithmPanelTest, PartnersThroughPointerProperties)
{
    // The panel stores its links between widgets as integers holding a pointer. The lambda turns
    // the number back into a QObject pointer, so only properties that hold the address of a
    // QObject may be read with it.
    auto pointer = [](QObject* o, const char* name) {
        return reinterpret_cast<QObject*>(static_cast<quintptr>(o->property(name).toULongLong()));
    };
    EXPECT_EQ(pointer(panel->horizontalSlider_8, "lineEdit"), panel->lineEdit_8);
    EXPECT_EQ(pointer(panel->lineEdit_8, "slider"), panel->horizontalSlider_8);
    EXPECT_EQ(pointer(panel->horizontalSlider_14, "resetBt"), panel->reset4); // tone adjustment group
    EXPECT_EQ(pointer(panel->tempSlider, "resetBt"), panel->reset6);
    EXPECT_EQ(pointer(panel->titleButton5, "widget"), panel->widget_8);
    EXPECT_EQ(pointer(panel->EnhancerRadioButton, "widget"), panel->widget_2);
    // The threshold's box follows it like the others.
    EXPECT_EQ(pointer(panel->horizontalSlider_23, "lineEdit"), panel->lineEdit_23);
    EXPECT_EQ(pointer(panel->lineEdit_23, "slider"), panel->horizontalSlider_23);
    // Display ranges: ints on brightness, doubles on exposure.
    EXPECT_EQ(panel->horizontalSlider_8->property("showMin").userType(), int(QMetaType::Int));
    EXPECT_EQ(panel->horizontalSlider_11->property("showMax").userType(), int(QMetaType::Double));
    EXPECT_DOUBLE_EQ(panel->horizontalSlider_22->property("showMax").toDouble(), 10.0);
    EXPECT_EQ(panel->auto1->property("algorithm").toInt(), 24);
    // 0 means the amount slider is still pending: its next release sends it together with the
    // strength. Brightness has no such property at all, which the next line checks.
    EXPECT_EQ(panel->horizontalSlider_7->property("wait").toInt(), 0);
    EXPECT_FALSE(panel->horizontalSlider_8->property("wait").isValid());
}

TEST_F(AlgorithmPanelTest, StartsDisabledWithTwoGroupsOpenAndFourHidden)
{
    EXPECT_FALSE(panel->panelEnabled());
    EXPECT_TRUE(panel->titleButton1->isChecked());
    EXPECT_TRUE(panel->titleButton3->isChecked());
    // The bodies of the two open groups, belonging to titleButton1 and titleButton3.
    EXPECT_FALSE(panel->widget->isHidden());
    EXPECT_FALSE(panel->widget_4->isHidden());
    EXPECT_TRUE(panel->widget_8->isHidden());
    EXPECT_TRUE(panel->widget_11->isHidden());
    // Four groups are hidden whole, title and body, followed by the three mode pages. The list
    // type is spelled out because the pointers have different classes and could not be deduced to
    // one.
    for (QWidget* w : std::initializer_list<QWidget*>{panel->titleButton2, panel->widget_6, panel->titleButton4,
                                                      panel->widget_7, panel->titleButton6, panel->widget_9,
                                                      panel->titleButton7, panel->widget_10, panel->widget_2,
                                                      panel->widget_3, panel->widget_5})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    for (QPushButton* b : {panel->reset1, panel->reset2, panel->reset3, panel->reset4, panel->reset5, panel->reset6,
                           panel->reset7, panel->reset8, panel->reset9}) {
        // On a fresh panel the reset buttons are hidden as well as disabled; they are enabled as
        // soon as a value in their group changes.
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    EXPECT_EQ(panel->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(panel->width(), 251);
    EXPECT_EQ(panel->maximumWidth(), 251);
    // Checks the class name given by the meta-object, which is matched as text.
    EXPECT_TRUE(panel->inherits("Ui::AlgorithmWidget"));
    // Building the panel and giving the sliders their defaults must send nothing.
    EXPECT_TRUE(client.calls.isEmpty());
}

// Brightness sends while the slider is held down, one call for each position, and the release adds
// none: 40 positions give exactly 40 calls.
TEST_F(AlgorithmPanelTest, DraggingBrightnessSendsEveryPositionLive)
{
    loadLdr();
    QSignalSpy changed(panel.get(), &CAlgorithmWidget::algValueChanged);
    QList<int> positions;
    for (int v = 1; v <= 40; ++v)
        positions << v;
    panel->horizontalSlider_8->setSliderDown(true);
    for (int v : positions)
        panel->horizontalSlider_8->setValue(v);
    panel->horizontalSlider_8->setSliderDown(false);

    const QVector<RecordedCall> sent = client.callsOf(QStringLiteral("setAlgorithmValue"));
    ASSERT_EQ(sent.size(), 40);
    // Id 9, the position, command 1, then the live flag on and the last flag off.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(sent[i].args, (QVariantList{9, i + 1, 1, true, false})) << i;
    EXPECT_EQ(changed.count(), 40);
    // The first change marks the window once.
    EXPECT_EQ(window.names(), (QStringList{"setModified", "updateEditState"}));
    EXPECT_TRUE(window.last("setModified").arg(0).toBool());
    EXPECT_TRUE(panel->isModified());
    EXPECT_TRUE(panel->reset3->isEnabled());
}

// These sliders stay silent while held and send only the final position on release: 20 and then 23
// gives one call with 23. startProcessing has to come first, so that the window is busy before the
// client begins.
TEST_F(AlgorithmPanelTest, ReleaseSlidersSendOnceAfterTheBusyState)
{
    struct Case
    {
        QSlider* slider;
        int id;
    };
    loadLdr();
    const Case cases[] = {{panel->horizontalSlider, 1},   {panel->horizontalSlider_2, 2},
                          {panel->horizontalSlider_3, 3}, {panel->horizontalSlider_4, 4},
                          {panel->horizontalSlider_5, 5}, {panel->horizontalSlider_6, 7},
                          {panel->horizontalSlider_28, 32}};
    for (const Case& c : cases) {
        // Each slider is judged on its own log, without the calls of the one before.
        forget();
        c.slider->setSliderDown(true);
        c.slider->setValue(20);
        c.slider->setValue(23);
        EXPECT_TRUE(client.calls.isEmpty()) << c.id;
        c.slider->setSliderDown(false);
        EXPECT_EQ(log(), (QStringList{"startProcessing", QStringLiteral("setAlgorithmValue(%1,23,3,0,0)").arg(c.id)}))
            << c.id;
    }
}

// The amount slider has two states kept in its "wait" property. While pending (0) it sends on
// release only, together with the strength; after that first release (2) it sends every position
// live.
TEST_F(AlgorithmPanelTest, AmountsFirstReleaseSendsTheStrengthSliderThenGoesLive)
{
    loadLdr();
    // 65 differs from the default 80, which shows that the release reads the strength slider
    // instead of sending a fixed number.
    panel->horizontalSlider_6->setValue(65); // as a preset sets it
    forget();
    QSignalSpy changed(panel.get(), &CAlgorithmWidget::algValueChanged);
    panel->horizontalSlider_7->setSliderDown(true);
    panel->horizontalSlider_7->setValue(20);
    panel->horizontalSlider_7->setValue(30);
    EXPECT_TRUE(client.calls.isEmpty());
    panel->horizontalSlider_7->setSliderDown(false);
    // The amount goes first with its last flag set, the strength second without it.
    EXPECT_EQ(log(), (QStringList{"startProcessing", "setAlgorithmValue(8,30,3,0,1)", "setAlgorithmValue(7,65,3,0,0)"}));
    // Neither the moves nor this first release emit algValueChanged.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(panel->horizontalSlider_7->property("wait").toInt(), 2);
    EXPECT_EQ(window.names(), (QStringList{"setModified", "updateEditState", "startProcessing"}));

    // Live now: every position, and a release sends nothing more.
    forget();
    drag(panel->horizontalSlider_7, {31, 32});
    EXPECT_EQ(log(), (QStringList{"setAlgorithmValue(8,31,1,1,0)", "setAlgorithmValue(8,32,1,1,0)"}));

    // The group's reset makes it pending again.
    panel->resetAutoEnhancement(true);
    forget();
    // Changed without a press, so there is no release to send it and the slider stays pending.
    panel->horizontalSlider_7->setValue(44);
    EXPECT_TRUE(client.calls.isEmpty());
    EXPECT_EQ(panel->horizontalSlider_7->property("wait").toInt(), 0);
    drag(panel->horizontalSlider_7, {45});
    // The strength goes out as 80 and no longer as 65, because the reset put that slider back to
    // its default.
    EXPECT_EQ(log(), (QStringList{"startProcessing", "setAlgorithmValue(8,45,3,0,1)", "setAlgorithmValue(7,80,3,0,0)"}));
}

// Follows one click through the log, the signals, the visible page and the calls to the window.
TEST_F(AlgorithmPanelTest, ChoosingAModeSendsItOnceAndShowsOnePage)
{
    // Starts with Balancer checked, so that choosing Compressor is a real change and there is a
    // page to hide.
    panel->setupForHdrImage();
    forget();
    QSignalSpy changed(panel.get(), &CAlgorithmWidget::algValueChanged);
    panel->CompressorRadioButton->click();
    EXPECT_EQ(log(), (QStringList{"startProcessing", "setAlgorithmValue(0,3,3,0,0)"}));
    // One choice emits the signal twice although the client gets a single value.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(panel->widget_3->isHidden());
    EXPECT_TRUE(panel->widget_5->isHidden());
    EXPECT_TRUE(panel->widget_2->isHidden());
    EXPECT_EQ(panel->modePage(), panel->widget_3);
    // The choice is recorded (Undo on, Redo off); the first change only
    // marks the window modified.
    EXPECT_EQ(window.names(),
              (QStringList{"setUndoEnabled", "setRedoEnabled", "startProcessing", "setModified"}));

    forget();
    // Clicking the mode that is already checked changes nothing and must not start the processing
    // again.
    panel->CompressorRadioButton->click();
    EXPECT_TRUE(client.calls.isEmpty());

    // The HDR setup hides this button, but click() needs only an enabled button, not a visible
    // one.
    panel->NoneRadioButton->click();
    EXPECT_EQ(log(), (QStringList{"startProcessing", "setAlgorithmValue(0,0,3,0,0)"}));
    // None has no page of its own, so modePage() returns null and callers have to allow for that.
    EXPECT_EQ(panel->modePage(), nullptr);
    for (QWidget* page : {panel->widget_2, panel->widget_3, panel->widget_5})
        EXPECT_TRUE(page->isHidden()) << page->objectName().toStdString();
}

TEST_F(AlgorithmPanelTest, UndoNamesTheModeButtonWithoutAClick)
{
    loadLdr();
    // This route is given the button instead of being triggered by it, so it has to check the
    // button, send mode 2 and show the page itself.
    panel->toneMappingWidgetChange(true, panel->EnhancerRadioButton);
    EXPECT_TRUE(panel->EnhancerRadioButton->isChecked());
    EXPECT_EQ(log(), (QStringList{"startProcessing", "setAlgorithmValue(0,2,3,0,0)"}));
    EXPECT_FALSE(panel->widget_2->isHidden());
}

TEST_F(AlgorithmPanelTest, CurveDragSendsLiveWithCoalescingAndItsEndQueued)
{
    loadLdr();
    QSignalSpy changed(panel.get(), &CAlgorithmWidget::algValueChanged);
    CCurveWidget* curve = panel->toneCurve();
    // Positions are rounded to whole points: (100.4, 59.6) is sent as 100 60, where cutting off
    // the decimals would give 100 59.
    curve->setPoints(QPolygonF({QPointF(0, 200), QPointF(100.4, 59.6), QPointF(200, 0), QPointF(200, 200)}));
    emit curve->curveChanged(false);
    curve->setPoints(QPolygonF({QPointF(0, 200), QPointF(100, 50), QPointF(200, 0), QPointF(200, 200)}));
    emit curve->curveChanged(false);
    // The end of the drag sends the same points once more with the last argument 0 instead of 1,
    // so the final curve goes out without coalescing.
    emit curve->curveChanged(true);
    EXPECT_EQ(log(), (QStringList{"setAlgorithmPoints(17,[0 200;100 60;200 0;200 200],1,1)",
                                  "setAlgorithmPoints(17,[0 200;100 50;200 0;200 200],1,1)",
                                  "setAlgorithmPoints(17,[0 200;100 50;200 0;200 200],1,0)"}));
    EXPECT_EQ(changed.count(), 3);
    // A curve change switches on two buttons, its own and that of the tone adjustment group around
    // it.
    EXPECT_TRUE(panel->reset5->isEnabled());
    EXPECT_TRUE(panel->reset4->isEnabled());
    EXPECT_TRUE(panel->isModified());
}

TEST_F(AlgorithmPanelTest, ReconnectingAGroupNeverSendsTwice)
{
    loadLdr();
    // The groups are connected already. Qt calls a slot once for each connection, so a second
    // connection left beside the first would send every change twice.
    panel->connectBasicAdjustment();
    panel->connectSliders();
    // Resets that touch only the interface must not leave doubled connections behind either.
    panel->resetBasicAdjustment(true);
    panel->resetColor(true);
    forget();
    panel->horizontalSlider_9->setValue(5);
    panel->tempSlider->setValue(4600);
    EXPECT_EQ(log(), (QStringList{"setAlgorithmValue(10,5,1,1,0)", "setAlgorithmValue(18,4600,1,1,0)"}));
    // Cut, nothing goes; restored, one send each.
    panel->disconnectSliders();
    forget();
    panel->horizontalSlider_9->setValue(6);
    panel->horizontalSlider_22->setValue(300);
    EXPECT_TRUE(client.calls.isEmpty());
    panel->connectSliders();
    // Only 310 is sent. The changes to 6 and 300 made while the connections were cut are not
    // caught up on.
    panel->horizontalSlider_22->setValue(310);
    EXPECT_EQ(log(), (QStringList{"setAlgorithmValue(26,310,1,1,0)"}));
    // A pending amount stays pending through a reconnection.
    forget();
    panel->horizontalSlider_7->setValue(12);
    EXPECT_TRUE(client.calls.isEmpty());
}

// Only the preview that follows markNextPreviewAsOriginal() is kept as the original; later ones
// replace just the latest.
TEST_F(AlgorithmPanelTest, SmallPreviewsReachTheViewAndTheOriginalIsKept)
{
    // Same size and format but different colours, so comparing the images tells the two apart.
    QImage first(8, 6, QImage::Format_RGB888);
    first.fill(Qt::red);
    QImage second(8, 6, QImage::Format_RGB888);
    second.fill(Qt::blue);
    // Must come before the preview it is meant for, as it marks the next one to arrive.
    panel->markNextPreviewAsOriginal();
    client.emitSmallPreview(2, first); // not connected: the main window connects it
    panel->onUpdateBackgroundImg(2, first);
    panel->onUpdateBackgroundImg(1, second);
    EXPECT_EQ(panel->originalSmallPreview(), first);
    EXPECT_EQ(panel->latestSmallPreview(), second);
    panel->showHistogramOf(true); // no histogram: nothing happens
}

TEST_F(AlgorithmPanelTest, ClosingTheColourGroupEndsPickerMode)
{
    loadLdr();
    panel->titleButton5->click();
    EXPECT_FALSE(panel->widget_8->isHidden());
    // Turned on while the group is open; the second click on the title has to turn it off, or
    // picker mode would go on with its button out of sight.
    panel->mousePicker->setChecked(true);
    panel->titleButton5->click();
    EXPECT_TRUE(panel->widget_8->isHidden());
    EXPECT_FALSE(panel->mousePicker->isChecked());
    EXPECT_FALSE(panel->pickerMode());
}

TEST_F(AlgorithmPanelTest, EnabledStateCoversTheContentAndTheCurve)
{
    panel->setPanelEnabled(true);
    EXPECT_TRUE(panel->panelEnabled());
    // isEnabledTo() looks at the widget and its parents below the panel, so this shows the content
    // itself is switched and not only a flag.
    EXPECT_TRUE(panel->horizontalSlider_8->isEnabledTo(panel.get()));
    panel->setPanelEnabled(false);
    EXPECT_FALSE(panel->panelEnabled());
    EXPECT_FALSE(panel->horizontalSlider_8->isEnabledTo(panel.get()));
    panel->setModified(true);
    // Exactly these two calls: switching the panel on and off before did not reach the window.
    EXPECT_EQ(window.names(), (QStringList{"setModified", "updateEditState"}));
    EXPECT_TRUE(window.last("updateEditState").arg(0).toBool());
    EXPECT_TRUE(panel->isModified());
}

// With its scroll bar shown (a short window, several groups open) every value
// box and button of the content lies whole beside the bar, none under it.
TEST_F(AlgorithmPanelTest, ScrollBarCutsNoControlOfTheContent)
{
    panel->setupForLdrImage();
    panel->setPanelEnabled(true);
    // Opens more content, so that it is taller than the 500 pixels set below.
    panel->BalancerRadioButton->click();
    panel->titleButton5->click();
    // The panel starts with its vertical bar always off, so the policy has to change before a bar
    // can appear.
    panel->scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    panel->resize(251, 500);
    panel->show();
    // Showing and resizing lay the content out through posted events, and handling these can post
    // further ones; the rounds let the geometry settle before it is measured.
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    QWidget* viewport = panel->scrollArea()->viewport();
    // Without a visible bar that narrows the viewport, every control would fit and the loop below
    // would prove nothing.
    ASSERT_TRUE(panel->scrollArea()->verticalScrollBar()->isVisible());
    ASSERT_LT(viewport->width(), 251);
    int checked = 0;
    for (QWidget* w : panel->main->findChildren<QWidget*>()) {
        // Controls in closed groups are skipped, since only those that would show with the panel
        // have a place to check.
        if (!w->isVisibleTo(panel.get()) || !(qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w)))
            continue;
        // Leaves out the parts a line edit builds inside itself; the edit as a whole is measured
        // instead.
        if (qobject_cast<QLineEdit*>(w->parentWidget()))
            continue;
        // Title bars are pictures as wide as the panel: their right end may go.
        if (w->objectName().startsWith(QLatin1String("titleButton")))
            continue;
        // The x just past the control's last pixel, in viewport coordinates. A box starting at 200
        // and 30 wide gives 230, so being equal to the viewport width still means it lies fully
        // inside.
        const int right = w->mapTo(viewport, QPoint(w->width(), 0)).x();
        EXPECT_LE(right, viewport->width()) << qPrintable(w->objectName());
        ++checked;
    }
    // Guards against a loop that skipped nearly everything and so passed without checking.
    EXPECT_GE(checked, 10);
}

} // namespace

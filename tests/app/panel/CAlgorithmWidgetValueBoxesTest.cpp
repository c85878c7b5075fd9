// The adjustment panel's value boxes and event filter: positions shown as
// the numbers the user reads, typed numbers taken back, Tab, focus-out,
// groove clicks, releases and the wheel.
#include "ColorTemperature.h"
#include "ValueBoxPanelFixture.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace {

// Where the style draws the slider's handle, in the slider's pixels.
QRect handleRect(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    option.orientation = slider->orientation();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

QPoint handleCentre(QSlider* slider)
{
    return handleRect(slider).center();
}

struct ShownCase
{
    const char* slider;
    int position;
    const char* text;
};

TEST_F(ValueBoxPanelTest, BoxesShowTheNumberTheUserReads)
{
    const ShownCase cases[] = {
        {"tempSlider", 4500, "0"},         {"tempSlider", 9000, "100"},           {"tempSlider", 4000, "-11"},
        {"tintSlider", 600, "9"},          {"horizontalSlider_14", 64, "50"},     {"horizontalSlider_14", 127, "100"},
        {"horizontalSlider_27", 0, "50"},  {"horizontalSlider_11", 5, "0.2"},     {"horizontalSlider_11", -100, "-4"},
        {"horizontalSlider_22", 150, "1.5"}, {"horizontalSlider_23", 37, "37"}, // the threshold follows too
        {"horizontalSlider_8", -150, "-150"},
    };
    loadLdr();
    for (const ShownCase& c : cases) {
        auto* slider = panel->findChild<QSlider*>(QLatin1String(c.slider));
        ASSERT_NE(slider, nullptr) << c.slider;
        auto* box = reinterpret_cast<QLineEdit*>(static_cast<quintptr>(slider->property("lineEdit").toULongLong()));
        ASSERT_NE(box, nullptr) << c.slider;
        // Away first, so the position is a change.
        slider->setValue(c.position == slider->minimum() ? slider->maximum() : slider->minimum());
        slider->setValue(c.position);
        EXPECT_EQ(box->text(), QLatin1String(c.text)) << c.slider << " at " << c.position;
        // The slider's box takes the keyboard focus as it follows (boxes of
        // the hidden groups cannot).
        if (box->isVisible()) {
            EXPECT_TRUE(box->hasFocus()) << c.slider;
        }
    }
    // Within one shown step the box stays.
    panel->tempSlider->setValue(4544);
    EXPECT_EQ(panel->lineEdit_16->text(), QStringLiteral("0"));
}

struct TypedCase
{
    const char* box;
    const char* text;
    const char* slider;
    int position;
    const char* shown; // what the box shows afterwards: the number applied
};

TEST_F(ValueBoxPanelTest, TypedNumbersGoBackToTheirSliders)
{
    const TypedCase cases[] = {
        {"lineEdit_16", "1", "tempSlider", 4545, "1"}, // the first position that shows "1"
        // 63.5 steps: 63 would show "49", 64 shows "50".
        {"lineEdit_14", "50", "horizontalSlider_14", 64, "50"},
        // -62.5 steps: exposure moves by 0.04 EV a step (the box holds
        // four characters).
        {"lineEdit_11", "-2.5", "horizontalSlider_11", -62, "-2.4"},
        {"lineEdit_11", "2.5", "horizontalSlider_11", 62, "2.48"},
        // 0.6 EV is 14.99999... steps in binary: 15.
        {"lineEdit_11", "0.6", "horizontalSlider_11", 15, "0.6"},
        {"lineEdit_22", "3", "horizontalSlider_22", 300, "3"},
        {"lineEdit_27", "20", "horizontalSlider_27", -90, "20"},
        {"lineEdit_9", "-35", "horizontalSlider_9", -35, "-35"},
        {"lineEdit_23", "12", "horizontalSlider_23", 12, "12"},
        // Past the slider's end (no validator): the end, shown as such.
        {"lineEdit_12", "150", "horizontalSlider_12", 100, "100"},
    };
    loadLdr();
    for (const TypedCase& c : cases) {
        auto* box = panel->findChild<QLineEdit*>(QLatin1String(c.box));
        auto* slider = panel->findChild<QSlider*>(QLatin1String(c.slider));
        ASSERT_TRUE(box && slider) << c.box;
        typeAndReturn(box, QLatin1String(c.text));
        EXPECT_EQ(slider->value(), c.position) << c.box << " " << c.text;
        EXPECT_EQ(box->text(), QLatin1String(c.shown)) << c.box << " " << c.text;
    }
}

struct WholeNumberCase
{
    const char* name;
    const char* slider;
    int from;
    int to;
};

class TypedWholeNumberTest : public ValueBoxPanelTest, public ::testing::WithParamInterface<WholeNumberCase>
{
};

// Every whole number typed into a box of a display range is the number the
// box shows afterwards, and again when the values come back as a preset
// (a preset holding White 10 and Black 8 showed 9 and 7).
TEST_P(TypedWholeNumberTest, ShownAsTypedAndAfterAPreset)
{
    const WholeNumberCase& c = GetParam();
    loadLdr();
    auto* slider = panel->findChild<QSlider*>(QLatin1String(c.slider));
    ASSERT_NE(slider, nullptr);
    auto* box = reinterpret_cast<QLineEdit*>(static_cast<quintptr>(slider->property("lineEdit").toULongLong()));
    ASSERT_NE(box, nullptr);
    QStringList wrong;
    for (int n = c.from; n <= c.to; ++n) {
        const QString typed = QString::number(n);
        typeAndReturn(box, typed);
        if (box->text() != typed)
            wrong << QStringLiteral("typed %1 shows %2").arg(typed, box->text());
        // The values as a preset keeps them, applied after another set.
        CAlgorithmWidget::ParameterValues preset{};
        QVector<QPoint> curve;
        panel->currentParameterValues(preset, curve);
        CAlgorithmWidget::ParameterValues other = preset;
        other[slider->property("algorithm").toInt()] = slider->minimum() == slider->value() ? slider->maximum()
                                                                                          : slider->minimum();
        panel->applyParameterValues(other.data(), QPolygon(curve), true);
        panel->applyParameterValues(preset.data(), QPolygon(curve), true);
        if (box->text() != typed)
            wrong << QStringLiteral("preset of %1 shows %2").arg(typed, box->text());
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(DisplayRanges, TypedWholeNumberTest,
                         ::testing::Values(WholeNumberCase{"White", "horizontalSlider_14", 0, 100},
                                           WholeNumberCase{"Black", "horizontalSlider_15", 0, 100},
                                           WholeNumberCase{"Temperature", "tempSlider", -100, 100},
                                           WholeNumberCase{"Tint", "tintSlider", -100, 100},
                                           WholeNumberCase{"Brightness", "horizontalSlider_8", -150, 150}),
                         [](const ::testing::TestParamInfo<WholeNumberCase>& info) { return info.param.name; });

TEST_F(ValueBoxPanelTest, NumbersBeyondADisplayRangePutTheBoxBack)
{
    loadLdr();
    panel->horizontalSlider_11->setValue(25); // exposure shows "1"
    forget();
    typeAndReturn(panel->lineEdit_11, QStringLiteral("9")); // beyond +4
    EXPECT_EQ(panel->horizontalSlider_11->value(), 25);
    EXPECT_EQ(panel->lineEdit_11->text(), QStringLiteral("1"));
    EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sliderEntries().isEmpty());
    // The box takes any four characters: numbers no slider can hold.
    for (const char* text : {"9e99", "-1e9", "nan", "inf"}) {
        typeAndReturn(panel->lineEdit_11, QLatin1String(text));
        EXPECT_EQ(panel->horizontalSlider_11->value(), 25) << text;
        EXPECT_EQ(panel->lineEdit_11->text(), QStringLiteral("1")) << text;
    }
    EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ValueBoxPanelTest, TypedTemperatureSendsAndRunsTheColourLinkOnce)
{
    loadLdr();
    typeAndReturn(panel->lineEdit_16, QStringLiteral("37"));
    EXPECT_EQ(panel->tempSlider->value(), 6165);
    EXPECT_EQ(log(), QStringList{QStringLiteral("setAlgorithmValue(18,6165,1,1,0)")});
    int red = 0;
    int green = 0;
    int blue = 0;
    ColorTemperature::temperatureTintToRgbSliders(ColorTemperature::temperatureFromPosition(6165),
                                                  ColorTemperature::tintFromPosition(550), red, green, blue);
    EXPECT_EQ(panel->redSlider->value(), red);
    EXPECT_EQ(panel->greenSlider->value(), green);
    EXPECT_EQ(panel->blueSlider->value(), blue);
    EXPECT_EQ(colourEntries(), (QVector<QVector<int>>{{6165, 550, red, green, blue}}));
    EXPECT_TRUE(sliderEntries().isEmpty());
    EXPECT_EQ(panel->historySize(), 1);
}

TEST_F(ValueBoxPanelTest, TypedStrengthsOfReleaseSlidersAreSentAtOnce)
{
    struct Case
    {
        QLineEdit* box;
        QSlider* slider;
        const char* text;
        const char* sent;
    };
    panel->setupForHdrImage(); // Balancer
    forget();
    const Case cases[] = {
        {panel->lineEdit_1, panel->horizontalSlider, "70", "setAlgorithmValue(1,70,3,0,0)"},
        {panel->lineEdit_28, panel->horizontalSlider_28, "40", "setAlgorithmValue(32,40,3,0,0)"},
        // The auto enhancement strength goes at once as well.
        {panel->lineEdit_6, panel->horizontalSlider_6, "65", "setAlgorithmValue(7,65,3,0,0)"},
    };
    int entries = 0;
    for (const Case& c : cases) {
        forget();
        typeAndReturn(c.box, QLatin1String(c.text));
        EXPECT_EQ(log(), (QStringList{QStringLiteral("startProcessing"), QLatin1String(c.sent)}))
            << log().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(c.box->text(), QLatin1String(c.text));
        ++entries;
        ASSERT_EQ(sliderEntries().size(), entries);
        EXPECT_EQ(sliderEntries().last(), qMakePair(static_cast<QObject*>(c.slider), c.slider->value()));
    }
}

TEST_F(ValueBoxPanelTest, TabStaysInBoxesAndOnSliders)
{
    loadLdr();
    for (QWidget* w : std::initializer_list<QWidget*>{panel->lineEdit_8, panel->horizontalSlider_8}) {
        w->setFocus();
        ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
        QTest::keyClick(w, Qt::Key_Tab);
        EXPECT_TRUE(w->hasFocus()) << w->objectName().toStdString();
    }
}

TEST_F(ValueBoxPanelTest, AClearedBoxComesBackOnFocusOutAndSendsNothing)
{
    loadLdr();
    panel->horizontalSlider_8->setValue(30);
    forget();
    const int entries = panel->historySize();
    typeInto(panel->lineEdit_8, QString());
    leave(panel->lineEdit_8);
    EXPECT_EQ(panel->lineEdit_8->text(), QStringLiteral("30"));
    EXPECT_EQ(panel->horizontalSlider_8->value(), 30);
    EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(panel->historySize(), entries);
    // A lone minus as well.
    typeInto(panel->lineEdit_8, QStringLiteral("-"));
    leave(panel->lineEdit_8);
    EXPECT_EQ(panel->lineEdit_8->text(), QStringLiteral("30"));
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(ValueBoxPanelTest, AShownNumberIsNeverTakenBackUnasked)
{
    loadLdr();
    // Typed, not finished, then overwritten by a slider move.
    typeInto(panel->lineEdit_16, QStringLiteral("3"));
    panel->tempSlider->setValue(4567);
    EXPECT_EQ(panel->lineEdit_16->text(), QStringLiteral("1"));
    forget();
    const int entries = panel->historySize();
    leave(panel->lineEdit_16);
    EXPECT_EQ(panel->tempSlider->value(), 4567);
    EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(panel->historySize(), entries);
}

TEST_F(ValueBoxPanelTest, TheWheelMovesNoSlider)
{
    loadLdr();
    QSlider* slider = panel->horizontalSlider_8;
    const QPoint at(slider->width() / 2, slider->height() / 2);
    QWheelEvent wheel(QPointF(at), QPointF(slider->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(ValueBoxPanelTest, AFarGrooveClickJumpsAndASendOnReleaseSliderSendsOnce)
{
    panel->setupForHdrImage(); // the Balancer page is shown
    QSlider* slider = panel->horizontalSlider; // 0..100 at 58, page step 10, sends on release
    ASSERT_GT(slider->width(), 50);
    forget();
    const int x = slider->width() / 10;
    const int expected = int(double(x) / slider->width() * 100);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
    EXPECT_EQ(slider->value(), expected);
    EXPECT_FALSE(log().contains(QStringLiteral("setAlgorithmValue(1,%1,3,0,0)").arg(expected)));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
    EXPECT_EQ(log().filter(QStringLiteral("setAlgorithmValue(1,")),
              QStringList{QStringLiteral("setAlgorithmValue(1,%1,3,0,0)").arg(expected)});
    ASSERT_EQ(sliderEntries().size(), 1);
    EXPECT_EQ(sliderEntries().first().second, expected);
}

TEST_F(ValueBoxPanelTest, ANearGrooveClickStepsAndIsSentOnRelease)
{
    panel->setupForHdrImage();
    QSlider* slider = panel->horizontalSlider;
    slider->setValue(50);
    forget();
    // Just right of the handle: within a page step, Qt's own page step.
    const QPoint at(handleRect(slider).right() + 3, slider->height() / 2);
    ASSERT_LE(std::abs(int(double(at.x()) / slider->width() * 100) - 50), 10);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
    const int after = slider->value();
    EXPECT_NE(after, 50);
    EXPECT_EQ(log().filter(QStringLiteral("setAlgorithmValue(1,")),
              QStringList{QStringLiteral("setAlgorithmValue(1,%1,3,0,0)").arg(after)});
}

// A press on a slider's handle and a release without a move change
// nothing: no history step, nothing sent (not even by the sliders that send
// on release), no unsaved mark.
struct StillPressCase
{
    const char* name;
    bool hdr;           // the Balancer page is shown on an HDR picture
    const char* opener; // the title button of a group closed at start, or null
    const char* slider;
};

class StillPressTest : public ValueBoxPanelTest, public ::testing::WithParamInterface<StillPressCase>
{
};

TEST_P(StillPressTest, APressWithoutAMoveAddsNoStep)
{
    const StillPressCase& c = GetParam();
    if (c.hdr)
        panel->setupForHdrImage();
    else
        panel->setupForLdrImage();
    if (c.opener)
        panel->findChild<QPushButton*>(QLatin1String(c.opener))->click();
    auto* slider = panel->findChild<QSlider*>(QLatin1String(c.slider));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isVisible());
    const int position = slider->value();
    forget();

    const QPoint at = handleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(slider->isSliderDown()) << "the press is on the handle";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);

    EXPECT_EQ(slider->value(), position);
    EXPECT_EQ(panel->historySize(), 0);
    EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(panel->isModified());
    EXPECT_FALSE(window.modified);
    EXPECT_FALSE(window.undoEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Sliders, StillPressTest,
    ::testing::Values(StillPressCase{"Brightness", false, nullptr, "horizontalSlider_8"},
                      StillPressCase{"BalancerStrength", true, nullptr, "horizontalSlider"},
                      StillPressCase{"NoiseReduction", false, "titleButton8", "horizontalSlider_28"},
                      StillPressCase{"Temperature", false, "titleButton5", "tempSlider"},
                      StillPressCase{"Red", false, "titleButton5", "redSlider"}),
    [](const ::testing::TestParamInfo<StillPressCase>& info) { return info.param.name; });

// The number a box shows, typed again, leaves its slider where it is: no
// step (an undo would seem to do nothing), nothing sent.
TEST_F(ValueBoxPanelTest, RetypingTheShownNumberAddsNoStep)
{
    panel->setupForHdrImage();
    panel->titleButton5->click(); // the colour group
    forget();
    struct Box
    {
        QLineEdit* box;
        const char* text;
    };
    for (const Box& b : {Box{panel->lineEdit_8, "0"}, Box{panel->lineEdit_1, "58"}, Box{panel->lineEdit_16, "0"}}) {
        b.box->setFocus();
        typeAndReturn(b.box, QLatin1String(b.text));
        EXPECT_EQ(b.box->text(), QLatin1String(b.text));
    }
    EXPECT_EQ(panel->historySize(), 0);
    EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(window.modified);

    typeAndReturn(panel->lineEdit_8, QStringLiteral("5"));
    EXPECT_EQ(panel->historySize(), 1);
}

// A drag that comes back to where it began sends its moves but leaves no
// step, and the picture, as it was when opened, loses the mark it got.
TEST_F(ValueBoxPanelTest, ADragBackToItsStartLeavesNoStepAndNoMark)
{
    loadLdr();
    QSlider* slider = panel->horizontalSlider_8;
    const QPoint at = handleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(slider->isSliderDown());
    slider->setValue(20); // the handle dragged away and back
    slider->setValue(0);
    EXPECT_TRUE(window.modified);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);

    EXPECT_EQ(log(), (QStringList{"setAlgorithmValue(9,20,1,1,0)", "setAlgorithmValue(9,0,1,1,0)"}));
    EXPECT_EQ(panel->historySize(), 0);
    EXPECT_FALSE(panel->isModified());
    EXPECT_FALSE(window.modified);

    // A real move is still one step.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    slider->setValue(30);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(panel->historySize(), 1);
    EXPECT_TRUE(window.modified);
}

} // namespace

// The adjustment panel's colour group: temperature and tint linked to red,
// green and blue, picked colours, the automatic white balance and the picker
// mode.
#include "ColorTemperature.h"
#include "ValueBoxPanelFixture.h"

namespace {

using namespace ColorTemperature;

// The positions rgbToTemperatureTint gives for red, green and blue slider
// values, as the panel turns them.
QPair<int, int> positionsForGains(int red, int green, int blue)
{
    double t = 0;
    double u = 0;
    rgbToTemperatureTint(200 - red, 200 - green, 200 - blue, t, u);
    return qMakePair(int(std::trunc(std::clamp(positionFromTemperature(t), 0.0, 9000.0))),
                     int(std::trunc(std::clamp(positionFromTint(u), 0.0, 1100.0))));
}

TEST_F(ValueBoxPanelTest, TheNeutralPositionsGiveExactlyNeutralGains)
{
    loadLdr();
    panel->tempSlider->setValue(4600);
    EXPECT_NE(panel->redSlider->value(), 0);
    panel->tempSlider->setValue(4500);
    EXPECT_EQ(panel->redSlider->value(), 0);
    EXPECT_EQ(panel->greenSlider->value(), 0);
    EXPECT_EQ(panel->blueSlider->value(), 0);
}

TEST_F(ValueBoxPanelTest, DraggingTheTemperatureSendsItLiveAndTheGainsFollow)
{
    struct Case
    {
        int tint;
        int red;
        int green;
        int blue;
    };
    // The second: the blue gain capped at 300.
    for (const Case& c : {Case{550, 60, 18, -77}, Case{1100, 49, 77, -100}}) {
        loadLdr();
        panel->tintSlider->setValue(c.tint);
        forget();
        drag(panel->tempSlider, {6000, 7500, 9000});
        EXPECT_EQ(log(), (QStringList{QStringLiteral("setAlgorithmValue(18,6000,1,1,0)"),
                                           QStringLiteral("setAlgorithmValue(18,7500,1,1,0)"),
                                           QStringLiteral("setAlgorithmValue(18,9000,1,1,0)")}));
        EXPECT_EQ(panel->redSlider->value(), c.red) << c.tint;
        EXPECT_EQ(panel->greenSlider->value(), c.green) << c.tint;
        EXPECT_EQ(panel->blueSlider->value(), c.blue) << c.tint;
        // Moves alone record nothing; the release does.
        EXPECT_TRUE(colourEntries().isEmpty());
    }
}

TEST_F(ValueBoxPanelTest, MovingRedSendsBothPositionsAndKeepsTheGains)
{
    loadLdr();
    drag(panel->redSlider, {10, 20, 30});
    QStringList expected;
    for (int red : {10, 20, 30}) {
        const auto p = positionsForGains(red, 0, 0);
        expected << QStringLiteral("setAlgorithmValues(23,[%1 %2],1,1)").arg(p.first).arg(p.second);
    }
    EXPECT_EQ(log(), expected);
    const auto last = positionsForGains(30, 0, 0);
    EXPECT_EQ(panel->tempSlider->value(), last.first);
    EXPECT_EQ(panel->tintSlider->value(), last.second);
    EXPECT_EQ(panel->redSlider->value(), 30);
    EXPECT_EQ(panel->greenSlider->value(), 0);
    EXPECT_EQ(panel->blueSlider->value(), 0);
    // The first change marks the window, edit state first.
    EXPECT_EQ(window.names().mid(0, 2), (QStringList{QStringLiteral("updateEditState"), QStringLiteral("setModified")}));
    EXPECT_TRUE(colourEntries().isEmpty());
}

TEST_F(ValueBoxPanelTest, ReleasingAColourSliderRecordsOneColourEntry)
{
    loadLdr();
    QSlider* slider = panel->tempSlider;
    slider->setValue(6000);
    const QPoint handle(int(double(6000) / 9000 * slider->width()), slider->height() / 2);
    forget();
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, handle);
    ASSERT_EQ(colourEntries().size(), 1);
    EXPECT_EQ(colourEntries().first(), (QVector<int>{6000, 550, panel->redSlider->value(),
                                                     panel->greenSlider->value(), panel->blueSlider->value()}));
    EXPECT_TRUE(log().isEmpty());

    // Red's release: the positions already follow, so nothing is sent.
    panel->redSlider->setValue(-20);
    forget();
    QTest::mouseRelease(panel->redSlider, Qt::LeftButton, Qt::NoModifier,
                        QPoint(panel->redSlider->width() * 2 / 5, panel->redSlider->height() / 2));
    const auto p = positionsForGains(-20, panel->greenSlider->value(), panel->blueSlider->value());
    ASSERT_EQ(colourEntries().size(), 2);
    EXPECT_EQ(colourEntries().last(), (QVector<int>{p.first, p.second, -20, panel->greenSlider->value(),
                                                    panel->blueSlider->value()}));
    EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char(' ')).toStdString();
}

struct PickCase
{
    const char* name;
    QRgb colour;
    int temperature;
    int tint;
};

TEST_F(ValueBoxPanelTest, APickedColourBecomesTheWhiteBalance)
{
    const PickCase cases[] = {
        {"grey", qRgb(128, 128, 128), 4500, 549},
        {"blueish", qRgb(100, 150, 255), 9000, 403},
        // Black reads as a grey (the offset keeps its ratios defined).
        {"black", qRgb(0, 0, 0), 4500, 549},
        // Pure red lies below the picker's range: limited to 3000 K, tint 1.6.
        {"red", qRgb(255, 0, 0), 0, 1100},
    };
    for (const PickCase& c : cases) {
        loadLdr();
        panel->onSetRGB(c.colour);
        EXPECT_EQ(panel->tempSlider->value(), c.temperature) << c.name;
        EXPECT_EQ(panel->tintSlider->value(), c.tint) << c.name;
        EXPECT_EQ(log(),
                  QStringList{QStringLiteral("setAlgorithmValues(23,[%1 %2],1,1)").arg(c.temperature).arg(c.tint)})
            << c.name;
        // Red, green and blue follow the new positions; one colour entry.
        ASSERT_EQ(colourEntries().size(), 1) << c.name;
        EXPECT_EQ(colourEntries().first(), (QVector<int>{c.temperature, c.tint, panel->redSlider->value(),
                                                         panel->greenSlider->value(), panel->blueSlider->value()}))
            << c.name;
    }
}

TEST_F(ValueBoxPanelTest, AnAnswerEqualToThePositionsChangesNothing)
{
    loadLdr();
    const int entries = panel->historySize();
    panel->onSetTempAndTint(4500, 550);
    EXPECT_TRUE(log().isEmpty());
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(panel->historySize(), entries);
}

TEST_F(ValueBoxPanelTest, AutomaticWhiteBalanceAsksWithCommandFour)
{
    loadLdr();
    panel->auto1->click();
    EXPECT_EQ(log(), QStringList{QStringLiteral("setAlgorithmValue(24,0,4,0,0)")});
    EXPECT_EQ(window.names(), (QStringList{QStringLiteral("setModified"), QStringLiteral("updateEditState")}));
    // Nothing moves until the answer comes.
    EXPECT_EQ(panel->tempSlider->value(), 4500);
    EXPECT_TRUE(colourEntries().isEmpty());
}

TEST_F(ValueBoxPanelTest, AnAutomaticBalanceThatMovesNothingLeavesNoMark)
{
    loadLdr();
    const int entries = panel->historySize();
    panel->auto1->click();
    ASSERT_TRUE(panel->isModified());
    panel->onSetTempAndTint(4500, 550);
    EXPECT_FALSE(panel->isModified());
    EXPECT_FALSE(window.last(QStringLiteral("setModified")).arg(0).toBool());
    EXPECT_EQ(panel->historySize(), entries);

    // After a real edit the mark stays: the picture is not the saved one.
    panel->onSetTempAndTint(6000, 550, true);
    panel->auto1->click();
    panel->onSetTempAndTint(6000, 550);
    EXPECT_TRUE(panel->isModified());
}

TEST_F(ValueBoxPanelTest, PickerButtonTurnsTheModeOnAndOff)
{
    loadLdr();
    EXPECT_FALSE(panel->pickerMode());
    panel->mousePicker->click();
    EXPECT_TRUE(panel->pickerMode());
    EXPECT_TRUE(view->isPickerMode());
    EXPECT_TRUE(panel->mousePicker->isChecked());
    // This test program has no resources: without its picture the picker
    // cursor is the plain arrow.
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
    panel->mousePicker->click();
    EXPECT_FALSE(panel->pickerMode());
    EXPECT_FALSE(view->isPickerMode());
    EXPECT_FALSE(panel->mousePicker->isChecked());
}

TEST_F(ValueBoxPanelTest, ClosingTheColourGroupOrARightPressEndsThePicker)
{
    loadLdr();
    if (!panel->titleButton5->isChecked())
        panel->titleButton5->click();
    ASSERT_TRUE(panel->titleButton5->isChecked());
    panel->mousePicker->click();
    ASSERT_TRUE(view->isPickerMode());
    panel->titleButton5->click();
    EXPECT_FALSE(panel->pickerMode());
    EXPECT_FALSE(view->isPickerMode());
    EXPECT_FALSE(panel->mousePicker->isChecked());

    panel->mousePicker->click();
    ASSERT_TRUE(view->isPickerMode());
    QTest::mousePress(panel.get(), Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_FALSE(panel->pickerMode());
    EXPECT_FALSE(view->isPickerMode());
    EXPECT_FALSE(panel->mousePicker->isChecked());

    // The view's own end (a right release there) reaches the panel.
    panel->mousePicker->click();
    panel->setMousePickerEnabled();
    EXPECT_FALSE(panel->pickerMode());
    EXPECT_FALSE(view->isPickerMode());
    EXPECT_FALSE(panel->mousePicker->isChecked());
}

} // namespace

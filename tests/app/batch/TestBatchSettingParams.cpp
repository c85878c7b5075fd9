// The batch settings dialog: its sliders and fields as the job reads them,
// typed numbers to slider values and back, the focus-loss repair, clicks and
// the wheel on a slider, OK / Close / Reset / window close, the keys and the
// drag.
#include "CBatchSettingParams.h"

#include "BrivaneResources.h"
#include "MouseEvents.h"

#include <QApplication>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so each starts with a fresh dialog at its default
// values, and changes made in one test cannot reach the next.
class BatchSettingParamsTest : public ::testing::Test
{
protected:
    // Runs once, before the first dialog member is constructed.
    static void SetUpTestSuite() { initBrivaneResources(); }

    // The tests type keys and check focus, which need an active window. A failed assertion here
    // keeps the test body from running at all.
    void SetUp() override
    {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }

    // Replaces the field's text by typing, then presses Return in it.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        // Emptying the field first makes the validator judge the new text from its first
        // character, not mixed with the old number.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    CBatchSettingParams dlg{nullptr, Qt::FramelessWindowHint};
};

// What one slider and its field must look like in a fresh dialog. The range, value and page step
// are in slider units, while text is what the field shows for that value: the Temp slider stands
// at 4500 and its field reads 0.
struct Row
{
    const char* slider;
    const char* field;
    int minimum;
    int maximum;
    int value;
    int pageStep;
    const char* text;
    bool scaled; // "showMin"/"showMax" on slider and field
    int showMin;
    int showMax;
    const char* pattern;
};

// The validator matches the whole text, so the alternatives set the limits: 100, then 10 to 99,
// then a single digit. Leading zeros such as 05 match none of them.
const char* const kPercent = "(^([1][0][0]|[1-9][0-9]|[0-9]))";
const char* const kBrightness =
    "(^-([1][0-4][0-9]|[1][5][0]|[1-9][0-9]|[0-9]))|(^([1][0-4][0-9]|[1][5][0]|[1-9][0-9]|[0-9]))";
const char* const kHundred = "(^-([1][0][0]|[1-9][0-9]|[0-9]))|(^([1][0][0]|[1-9][0-9]|[0-9]))";

// Slider range and field range are separate things. White and Black Point run 0 to 127 yet take a
// percentage, and Temp and Tint run from 0 but show -100 to 100. A page step is a tenth of the
// range for Temp (900) and Tint (110), and 10 on the other rows.
const Row kRows[] = {
    {"horizontalSlider", "numLabel1", 0, 100, 58, 10, "58", false, 0, 0, kPercent},
    {"horizontalSlider_2", "numLabel2", 0, 100, 45, 10, "45", false, 0, 0, kPercent},
    {"horizontalSlider_3", "numLabel3", 0, 100, 42, 10, "42", false, 0, 0, kPercent},
    {"horizontalSlider_4", "numLabel4", 0, 100, 0, 10, "0", false, 0, 0, kPercent},
    {"horizontalSlider_5", "numLabel5", 0, 100, 58, 10, "58", false, 0, 0, kPercent},
    {"horizontalSlider_brightness", "numLabel_brightness", -150, 150, 0, 10, "0", true, -150, 150, kBrightness},
    {"horizontalSlider_Contrast", "numLabel_Contrast", -100, 100, 0, 10, "0", true, -100, 100, kHundred},
    {"horizontalSlider_Saturation", "numLabel_Saturation", -100, 100, 0, 10, "0", true, -100, 100, kHundred},
    {"horizontalSlider_batchsetting_WhitePoint", "numLabel_WhitePoint", 0, 127, 0, 10, "0", false, 0, 0, kPercent},
    {"horizontalSlider_batchsetting_BlackPoint", "numLabel_BlackPoint", 0, 127, 0, 10, "0", false, 0, 0, kPercent},
    {"horizontalSlider_batch_setting_Temp", "numLabel_batch_setting_Temp", 0, 9000, 4500, 900, "0", true, -100, 100,
     kHundred},
    {"horizontalSlider_batch_setting_Tint", "numLabel_batch_setting_Tint", 0, 1100, 550, 110, "0", true, -100, 100,
     kHundred},
    {"horizontalSlider_batchsetting_Noise", "numLabel_Noise", 0, 100, 0, 10, "0", false, 0, 0, kPercent},
};

TEST_F(BatchSettingParamsTest, EveryRowHasItsRangeDefaultFieldAndValidator)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.slider);
        auto* slider = dlg.findChild<QSlider*>(QString::fromLatin1(row.slider));
        auto* field = dlg.findChild<QLineEdit*>(QString::fromLatin1(row.field));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(slider->minimum(), row.minimum);
        EXPECT_EQ(slider->maximum(), row.maximum);
        EXPECT_EQ(slider->value(), row.value);
        EXPECT_EQ(slider->pageStep(), row.pageStep);
        EXPECT_EQ(slider->singleStep(), 1);
        EXPECT_EQ(dlg.committedValue(slider), row.value);
        EXPECT_EQ(field->text(), QString::fromLatin1(row.text));
        // Four characters are just enough for the longest allowed entry, -150.
        EXPECT_EQ(field->maxLength(), 4);
        // Slider and field point at each other through dynamic properties, so both directions are
        // checked.
        EXPECT_EQ(slider->property("lineEdit").value<QObject*>(), field);
        EXPECT_EQ(field->property("slider").value<QObject*>(), slider);
        for (QObject* object : {static_cast<QObject*>(slider), static_cast<QObject*>(field)}) {
            // A row without scaling must lack the property altogether; a stored 0 would count as
            // valid and fail here.
            EXPECT_EQ(object->property("showMin").isValid(), row.scaled);
            if (row.scaled) {
                EXPECT_EQ(object->property("showMin").toInt(), row.showMin);
                EXPECT_EQ(object->property("showMax").toInt(), row.showMax);
            }
        }
        const auto* validator = qobject_cast<const QRegularExpressionValidator*>(field->validator());
        ASSERT_NE(validator, nullptr);
        EXPECT_EQ(validator->regularExpression().pattern(), QString::fromLatin1(row.pattern));
    }
}

// Checks the way from slider to field. For Temp the shown number is value * 200 / 9000 - 100 with
// the fraction dropped: 4545 gives exactly 1, while 4544 gives 0.98 and shows 0. The fraction must
// go after the subtraction, because 4456 gives -0.98, and cutting 99.02 to 99 beforehand would
// show -1. White Point uses value * 100 / 127, so 63 gives 49.6 and shows 49.
TEST_F(BatchSettingParamsTest, SlidersShowTheirValuesOnTheFieldScale)
{
    struct Case
    {
        QSlider* slider;
        int value;
        const char* shown;
    };
    const Case cases[] = {
        {dlg.horizontalSlider_batch_setting_Temp, 0, "-100"},
        {dlg.horizontalSlider_batch_setting_Temp, 9000, "100"},
        {dlg.horizontalSlider_batch_setting_Temp, 4545, "1"},
        {dlg.horizontalSlider_batch_setting_Temp, 4544, "0"},
        // toward zero on the negative side as well
        {dlg.horizontalSlider_batch_setting_Temp, 4456, "0"},
        {dlg.horizontalSlider_batch_setting_Tint, 555, "0"},
        {dlg.horizontalSlider_batchsetting_WhitePoint, 64, "50"},
        {dlg.horizontalSlider_batchsetting_WhitePoint, 63, "49"},
        {dlg.horizontalSlider_batchsetting_BlackPoint, 127, "100"},
        {dlg.horizontalSlider_brightness, -150, "-150"},
        {dlg.horizontalSlider_Contrast, -37, "-37"},
        {dlg.horizontalSlider_batchsetting_Noise, 37, "37"},
    };
    for (const Case& c : cases) {
        c.slider->setValue(c.value);
        // The field is reached through the slider's own link, so a wrong link would fail here as
        // well.
        EXPECT_EQ(dlg.findChild<QLineEdit*>(c.slider->property("lineEdit").value<QObject*>()->objectName())->text(),
                  QString::fromLatin1(c.shown))
            << c.slider->objectName().toStdString() << " at " << c.value;
    }
}

// Checks the way back from field to slider. A typed 10 lies 110 steps above -100, and 110 * 9000 /
// 200 is 4950. For Tint, a typed 1 gives 101 * 1100 / 200 = 555.5, cut to 555. Return also takes
// the focus out of the field.
TEST_F(BatchSettingParamsTest, TypedTemperatureMovesTheSliderAndKeepsTheText)
{
    typeInto(dlg.numLabel_batch_setting_Temp, QStringLiteral("10"));
    EXPECT_EQ(dlg.horizontalSlider_batch_setting_Temp->value(), 4950);
    EXPECT_EQ(dlg.numLabel_batch_setting_Temp->text(), QStringLiteral("10"));
    EXPECT_FALSE(dlg.numLabel_batch_setting_Temp->hasFocus());

    typeInto(dlg.numLabel_batch_setting_Temp, QStringLiteral("0"));
    EXPECT_EQ(dlg.horizontalSlider_batch_setting_Temp->value(), 4500);
    typeInto(dlg.numLabel_batch_setting_Tint, QStringLiteral("1"));
    EXPECT_EQ(dlg.horizontalSlider_batch_setting_Tint->value(), 555);
}

// The two conversions both round down, so they do not undo each other: 50 typed gives 63.5, cut to
// 63, and 63 shows as 49.
TEST_F(BatchSettingParamsTest, TypedWhitePointThatChangesNothingRewritesTheField)
{
    typeInto(dlg.numLabel_WhitePoint, QStringLiteral("50"));
    EXPECT_EQ(dlg.horizontalSlider_batchsetting_WhitePoint->value(), 63);
    // The slider has moved from 0 to 63, and the typed text stays although 63 alone would read 49.
    EXPECT_EQ(dlg.numLabel_WhitePoint->text(), QStringLiteral("50"));

    // The same entry again leaves the slider at 63, and this time the field is rewritten from the
    // slider's value.
    typeInto(dlg.numLabel_WhitePoint, QStringLiteral("50"));
    EXPECT_EQ(dlg.horizontalSlider_batchsetting_WhitePoint->value(), 63);
    EXPECT_EQ(dlg.numLabel_WhitePoint->text(), QStringLiteral("49"));

    typeInto(dlg.numLabel_WhitePoint, QStringLiteral("100"));
    EXPECT_EQ(dlg.horizontalSlider_batchsetting_WhitePoint->value(), 127);
}

// At 555 the field already reads 0, so the typed text equals the shown one. It must still count as
// an entry and move the slider to the exact middle, 550.
TEST_F(BatchSettingParamsTest, TypedZeroTintReturnsTheSliderToItsMiddle)
{
    dlg.horizontalSlider_batch_setting_Tint->setValue(555);
    ASSERT_EQ(dlg.numLabel_batch_setting_Tint->text(), QStringLiteral("0"));
    typeInto(dlg.numLabel_batch_setting_Tint, QStringLiteral("0"));
    EXPECT_EQ(dlg.horizontalSlider_batch_setting_Tint->value(), 550);
}

// Refusal happens key by key: a character that can no longer lead to a valid number is dropped and
// the rest stays. Thus 101 stops at 10, and -5 loses its sign and leaves 5. The text -151 would
// fit the four characters allowed, so there it is the pattern that refuses the last digit.
TEST_F(BatchSettingParamsTest, ValidatorsRefuseWhatIsOutOfRange)
{
    struct Case
    {
        QLineEdit* field;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {dlg.numLabel1, "101", "10"},
        {dlg.numLabel1, "-5", "5"},
        {dlg.numLabel_brightness, "-151", "-15"},
        {dlg.numLabel_brightness, "150", "150"},
        {dlg.numLabel_Contrast, "-100", "-100"},
        {dlg.numLabel_batch_setting_Temp, "1000", "100"},
    };
    for (const Case& c : cases) {
        c.field->setFocus();
        c.field->selectAll();
        QTest::keyClick(c.field, Qt::Key_Backspace);
        QTest::keyClicks(c.field, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.kept)) << c.field->objectName().toStdString();
        // Return applies what was kept, so the last entry for each slider decides the values
        // checked after the loop: 150 replaces the earlier -15 for brightness.
        QTest::keyClick(c.field, Qt::Key_Return);
    }
    EXPECT_EQ(dlg.horizontalSlider_brightness->value(), 150);
    EXPECT_EQ(dlg.horizontalSlider_Contrast->value(), -100);
}

// An empty text and a lone minus are possible beginnings of a number, so the validator lets them
// stand while typing, but neither gives a value. On losing focus the field must take its text from
// the slider, which keeps its 30.
TEST_F(BatchSettingParamsTest, AnUnfinishedFieldIsRestoredWhenItLosesFocus)
{
    for (const char* unfinished : {"", "-"}) {
        SCOPED_TRACE(unfinished);
        dlg.horizontalSlider_brightness->setValue(30);
        dlg.numLabel_brightness->setFocus();
        dlg.numLabel_brightness->selectAll();
        QTest::keyClick(dlg.numLabel_brightness, Qt::Key_Backspace);
        QTest::keyClicks(dlg.numLabel_brightness, QString::fromLatin1(unfinished));
        // Without this check a field that had never been emptied would pass the restore test
        // below.
        ASSERT_EQ(dlg.numLabel_brightness->text(), QString::fromLatin1(unfinished));
        // A click on the dialog itself, away from any row.
        QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(4, 600));
        EXPECT_FALSE(dlg.numLabel_brightness->hasFocus());
        EXPECT_EQ(dlg.numLabel_brightness->text(), QStringLiteral("30"));
        EXPECT_EQ(dlg.horizontalSlider_brightness->value(), 30);
    }
}

TEST_F(BatchSettingParamsTest, LeavingAFieldWithoutTypingMovesNothing)
{
    // 4544 shows 0, and 0 typed would mean 4500: only typing may move it.
    dlg.horizontalSlider_batch_setting_Temp->setValue(4544);
    // Focus is given without a key that edits, then both ways of leaving are tried: Return, and a
    // click elsewhere. Compare the Tint test, where typing the 0 does move the slider.
    dlg.numLabel_batch_setting_Temp->setFocus();
    QTest::keyClick(dlg.numLabel_batch_setting_Temp, Qt::Key_Return);
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(4, 600));
    EXPECT_EQ(dlg.horizontalSlider_batch_setting_Temp->value(), 4544);
}

// The distance between the clicked value and the current one, set against the page step, picks the
// behaviour. Pixels turn into values by x * 9000 / 151, so x = 100 gives 5960.
TEST_F(BatchSettingParamsTest, AFarClickJumpsAndANearOnePages)
{
    QSlider* temp = dlg.horizontalSlider_batch_setting_Temp;
    const int y = temp->height() / 2;
    // x = 100 of 151 means 5960: 1460 from 4500.
    QTest::mousePress(temp, Qt::LeftButton, Qt::NoModifier, QPoint(100, y));
    QTest::mouseRelease(temp, Qt::LeftButton, Qt::NoModifier, QPoint(100, y));
    EXPECT_EQ(temp->value(), 5960);

    // Back to the middle, so that the second click is measured from 4500 again and not from 5960.
    temp->setValue(4500);
    // x = 88 means 5245: within a page of 900, so the slider pages toward it.
    QTest::mousePress(temp, Qt::LeftButton, Qt::NoModifier, QPoint(88, y));
    QTest::mouseRelease(temp, Qt::LeftButton, Qt::NoModifier, QPoint(88, y));
    // A page is a whole 900 even when the click is nearer: the slider ends at 5400, past the 5245
    // under the pointer.
    EXPECT_EQ(temp->value(), 5400);
}

TEST_F(BatchSettingParamsTest, TheWheelChangesNothing)
{
    QSlider* slider = dlg.horizontalSlider_Saturation;
    const QPoint at(75, 7);
    // An angle delta of 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(slider->value(), 0);
    // A wheel event that a widget ignores travels on to its parents, so the surrounding scroll
    // area must be seen to stay still too.
    EXPECT_EQ(dlg.scrollArea->verticalScrollBar()->value(), 0);
}

// The dialog keeps a committed value beside each slider's current one. Close copies the committed
// values back, and OK replaces them with the current ones.
TEST_F(BatchSettingParamsTest, CloseReturnsToTheCommittedValuesAndOkCommits)
{
    dlg.horizontalSlider->setValue(80);
    dlg.horizontalSlider_Contrast->setValue(20);
    dlg.onCancelDeal();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.horizontalSlider->value(), 58);
    EXPECT_EQ(dlg.horizontalSlider_Contrast->value(), 0);
    EXPECT_EQ(dlg.numLabel_Contrast->text(), QStringLiteral("0"));

    dlg.horizontalSlider->setValue(80);
    dlg.horizontalSlider_Contrast->setValue(20);
    dlg.onOkDeal();
    // Close straight after OK shows what was committed: 80 and 20 survive, where the first round
    // fell back to 58 and 0.
    dlg.onCancelDeal();
    EXPECT_EQ(dlg.horizontalSlider->value(), 80);
    EXPECT_EQ(dlg.horizontalSlider_Contrast->value(), 20);
}

// Changes in a hidden section are neither undone by Close nor committed by OK. The Balancer slider
// therefore stays at 90 while its committed value is still 58.
TEST_F(BatchSettingParamsTest, OkAndCloseActOnTheShownSectionOnly)
{
    dlg.setMode(CBatchSettingParams::Enhancer);
    dlg.horizontalSlider->setValue(90); // Balancer, hidden
    dlg.horizontalSlider_3->setValue(70);
    dlg.onCancelDeal();
    EXPECT_EQ(dlg.horizontalSlider_3->value(), 42);
    EXPECT_EQ(dlg.horizontalSlider->value(), 90);
    dlg.onOkDeal();
    EXPECT_EQ(dlg.committedValue(dlg.horizontalSlider), 58);
}

// Reset both restores defaults and commits them, so a later Close has nothing older to return to.
// The hidden Enhancer slider is not reset, but its current 11 is committed in place of 42.
TEST_F(BatchSettingParamsTest, ResetThenCloseKeepsTheDefaults)
{
    dlg.setMode(CBatchSettingParams::Compressor);
    dlg.horizontalSlider_5->setValue(10);
    dlg.horizontalSlider_3->setValue(11); // Enhancer, hidden: Reset commits it as it is
    dlg.horizontalSlider_batch_setting_Temp->setValue(100);
    dlg.horizontalSlider_batchsetting_Noise->setValue(60);
    // Commits values that differ from the defaults. If Reset moved the sliders without committing,
    // the Close below would bring back 10, 100 and 60.
    dlg.onOkDeal();
    dlg.show();
    dlg.horizontalSlider_5->setValue(20);
    dlg.onResetPanel();
    EXPECT_TRUE(dlg.isVisible());
    dlg.onCancelDeal();
    EXPECT_EQ(dlg.horizontalSlider_5->value(), 58);
    EXPECT_EQ(dlg.horizontalSlider_batch_setting_Temp->value(), 4500);
    EXPECT_EQ(dlg.horizontalSlider_batchsetting_Noise->value(), 0);
    EXPECT_EQ(dlg.numLabel_batch_setting_Temp->text(), QStringLiteral("0"));
    EXPECT_EQ(dlg.horizontalSlider_3->value(), 11);
    EXPECT_EQ(dlg.committedValue(dlg.horizontalSlider_3), 11);
}

// Closing the window through close() differs from both buttons: the Balancer slider returns to its
// committed 58, as with Close, but brightness keeps the uncommitted 75.
TEST_F(BatchSettingParamsTest, AWindowSystemCloseKeepsTheAdjustments)
{
    dlg.horizontalSlider->setValue(5);
    dlg.horizontalSlider_brightness->setValue(75);
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.horizontalSlider->value(), 58);
    EXPECT_EQ(dlg.horizontalSlider_brightness->value(), 75);
}

TEST_F(BatchSettingParamsTest, EscapeDiscardsAndReturnNeverCloses)
{
    dlg.horizontalSlider_Saturation->setValue(-40);
    // Return and the keypad's Enter are separate key codes, so both are tried on the dialog
    // itself.
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_TRUE(dlg.isVisible());
    // Return inside a field applies the number, and the dialog must stay open then as well. The 12
    // is applied but not committed, which is why Escape below takes the slider back to 0.
    typeInto(dlg.numLabel_Saturation, QStringLiteral("12"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.horizontalSlider_Saturation->value(), 12);

    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.horizontalSlider_Saturation->value(), 0);
}

TEST_F(BatchSettingParamsTest, OkEndsTheModalRun)
{
    // The fixture has already shown the dialog, and a change of modality takes effect only when a
    // window is shown anew.
    dlg.hide();
    dlg.horizontalSlider_2->setValue(12);
    // exec() blocks until the dialog finishes, so the click is queued beforehand and runs once the
    // modal event loop starts. If OK did not end that loop, this test would hang instead of
    // failing.
    QTimer::singleShot(0, dlg.pushButton, [this] { dlg.pushButton->click(); });
    dlg.exec();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.committedValue(dlg.horizontalSlider_2), 12);
}

TEST_F(BatchSettingParamsTest, SetModeShowsOneSectionAndItsHeader)
{
    struct Case
    {
        int mode;
        QWidget* shown;
        const char* header;
    };
    const Case cases[] = {
        {CBatchSettingParams::Balancer, dlg.widget_5, "settingBalancer.png"},
        {CBatchSettingParams::Enhancer, dlg.widget_2, "settingenhancer.png"},
        {CBatchSettingParams::Compressor, dlg.widget_3, "settingcompresson.png"},
    };
    for (const Case& c : cases) {
        dlg.setMode(c.mode);
        EXPECT_EQ(dlg.mode(), c.mode);
        // All three sections are checked on each pass, so the one shown before must have been
        // hidden again. A widget counts as visible only while its window is shown, which the
        // fixture sees to.
        for (QWidget* section : {dlg.widget_5, dlg.widget_2, dlg.widget_3})
            EXPECT_EQ(section->isVisible(), section == c.shown) << c.mode;
        EXPECT_EQ(dlg.label_3->styleSheet(),
                  QStringLiteral("background-image: url(:/res/brivane/Images/batchWidget/") + QString::fromLatin1(c.header)
                      + QLatin1Char(')'));
    }
}

// The drag strip covers y = 0 to 29. The first press, at 30, is just below it, so a move that
// would shift the window by 40 each way leaves it in place.
TEST_F(BatchSettingParamsTest, OnlyTheTopThirtyPixelsDrag)
{
    const QPoint start = dlg.pos();
    leftPressAndMove(&dlg, QPoint(100, 30), dlg.mapToGlobal(QPoint(140, 70)));
    sendMouse(&dlg, QEvent::MouseButtonRelease, QPoint(100, 30), QPoint(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dlg.pos(), start);

    leftPressAndMove(&dlg, QPoint(100, 29), start + QPoint(300, 200));
    sendMouse(&dlg, QEvent::MouseButtonRelease, QPoint(100, 29), QPoint(), Qt::LeftButton, Qt::NoButton);
    // The grabbed point stays under the pointer: the target less the press position, (300, 200) -
    // (100, 29), gives (200, 171).
    EXPECT_EQ(dlg.pos(), start + QPoint(200, 171));
    // After the release a move drags no more.
    sendMouse(&dlg, QEvent::MouseMove, QPoint(5, 5), QPoint(900, 900), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dlg.pos(), start + QPoint(200, 171));
}

TEST_F(BatchSettingParamsTest, TheFormIsFramelessAndAsTall)
{
    EXPECT_EQ(dlg.width(), 234);
    // This is the upper limit on the height, not the current height, whereas the width is checked
    // as both actual and minimum.
    EXPECT_EQ(dlg.maximumHeight(), 626);
    EXPECT_EQ(dlg.minimumWidth(), 234);
    // Frameless, yet named in the task bar by what it is.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Batch Settings"));
    EXPECT_EQ(dlg.scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Goes through whatever line edits the dialog holds rather than the table of rows, so a field
    // added later is held to the same look.
    for (QLineEdit* field : dlg.findChildren<QLineEdit*>()) {
        EXPECT_FALSE(field->hasFrame());
        EXPECT_EQ(field->contextMenuPolicy(), Qt::NoContextMenu);
    }
}

} // namespace

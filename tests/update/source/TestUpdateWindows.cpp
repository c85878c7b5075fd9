// The progress window and the result box: sizes, places, no text of their
// own, the Cancel flag, Escape and closing during a run, OK, dragging.
#include "CProgressBar.h"
#include "ModalDialogAnswerer.h"
#include "UpdateDialog.h"
#include "UpdateResources.h"
#include "UpdaterInformationDlg.h"
#include "UpdaterState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace Updater;

namespace {

class WindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initUpdateResources(); }
    // The windows are locals of the tests and are gone by now, so the bar pointer must not stay
    // behind. The cancel flag is shared as well, and a click in one test would otherwise carry
    // over to the next.
    ~WindowsTest() override
    {
        updaterState().progressBar = nullptr;
        updaterState().cancel.store(false);
    }
};

// The texts a user would see: every visible label and button.
QStringList visibleTexts(QWidget& window)
{
    QStringList texts;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // isVisible() is true only when the parents are shown too, so a label inside a hidden
        // window is not counted.
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->objectName() + ": " + label->text();
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty())
            texts << button->objectName() + ": " + button->text();
    }
    return texts;
}

// sendEvent() delivers at once, without the event queue, so the caller can check the effect right
// after the call.
void pressKey(QWidget& window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
}

TEST_F(WindowsTest, ProgressWindowLayout)
{
    UpdateDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(374, 165));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    CProgressBar* bar = dialog.findChild<CProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // The window registers its own bar in the shared state when it is built; the pointer is valid
    // only as long as the window exists.
    EXPECT_EQ(bar, updaterState().progressBar);
    EXPECT_EQ(bar->geometry(), QRect(36, 92, 290, 24));
    EXPECT_EQ(bar->fillWidth(), 0);
    EXPECT_EQ(dialog.pushButton->geometry(), QRect(150, 138, 67, 23));
    EXPECT_EQ(dialog.label->geometry(), QRect(0, 10, 372, 69));
    // The label has a text but stays hidden, which is why visibleTexts() finds none in the shown
    // window.
    EXPECT_FALSE(dialog.labelTxt->isVisible());
    EXPECT_EQ(dialog.labelTxt->text(), QStringLiteral("Retrieving update\u2026"));
    EXPECT_TRUE(visibleTexts(dialog).isEmpty()) << visibleTexts(dialog).join(QLatin1Char('|')).toStdString();
}

TEST_F(WindowsTest, CancelSetsTheFlagAndCanBeDisabled)
{
    UpdateDialog dialog;
    dialog.show();
    // The click comes before onDisableBtn(), because click() does nothing on a disabled button.
    dialog.pushButton->click();
    EXPECT_TRUE(updaterState().cancel.load());
    dialog.onDisableBtn();
    EXPECT_FALSE(dialog.pushButton->isEnabled());
}

TEST_F(WindowsTest, EscapeAndCloseChangeNothingUntilTheWorkerHasEnded)
{
    UpdateDialog dialog;
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
    dialog.show();
    pressKey(dialog, Qt::Key_Escape);
    // close() returns false when the window refuses the close event; the window then stays open
    // and finished is not emitted.
    EXPECT_TRUE(dialog.close() == false);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(updaterState().cancel.load()) << "Escape is not Cancel";

    // onClose() is the way out that works. The count of exactly 1 shows that the earlier attempts
    // did not end the dialog unnoticed.
    dialog.onClose();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(finished, 1);
}

TEST_F(WindowsTest, ProgressReportFillsTheBar)
{
    UpdateDialog dialog;
    dialog.onDownloadProcess(100);
    // 100 x 2.66 = 266 pixels is the full bar, less than the widget's width of 290.
    EXPECT_EQ(dialog.progressBar()->fillWidth(), 266);
    dialog.onSetText(QStringLiteral("anything"));
    EXPECT_TRUE(visibleTexts(dialog).isEmpty());
}

TEST_F(WindowsTest, ResultBoxLayout)
{
    CInformationDlg box;
    box.setPicture(QStringLiteral(":/res/update/image/tip3.png"));
    box.show();
    EXPECT_EQ(box.size(), QSize(374, 165));
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.noteImageLabel->geometry(), QRect(10, 20, 354, 114));
    EXPECT_EQ(box.ok_btn->geometry(), QRect(150, 138, 67, 23));
    EXPECT_EQ(box.ok_btn->focusPolicy(), Qt::NoFocus);
    // The picture is as large as its label, 354 by 114, so it appears without scaling or cropping.
    EXPECT_EQ(box.noteImageLabel->pixmap(Qt::ReturnByValue).size(), QSize(354, 114));
    EXPECT_TRUE(visibleTexts(box).isEmpty()) << visibleTexts(box).join(QLatin1Char('|')).toStdString();
}

TEST_F(WindowsTest, ResultBoxOkAccepts)
{
    CInformationDlg box;
    ModalDialogAnswerer answerer;
    // Set up before exec(), which blocks until the button has been clicked.
    answerer.clickButton(QStringLiteral("ok_btn"));
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_TRUE(answerer.buttonFound());
}

// Local and global positions are passed separately so that a test can move the cursor on the
// screen while the point inside the window stays the same. On a move, button is NoButton and
// buttons holds what is pressed.
void sendMouse(QWidget& window, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, local, global, button, buttons, modifiers);
    QApplication::sendEvent(&window, &event);
}

TEST_F(WindowsTest, ResultBoxDraggedWithTheLeftButtonOnly)
{
    CInformationDlg box;
    box.show();
    box.move(100, 100);
    // The position is read back instead of assumed, and the global points below are built from it.
    const QPoint start = box.pos();

    sendMouse(box, QEvent::MouseButtonPress, {20, 10}, start + QPoint(20, 10), Qt::RightButton, Qt::RightButton);
    sendMouse(box, QEvent::MouseMove, {70, 40}, start + QPoint(70, 40), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(box.pos(), start) << "a right-button press starts no drag";

    sendMouse(box, QEvent::MouseButtonPress, {20, 10}, start + QPoint(20, 10), Qt::LeftButton, Qt::LeftButton,
              Qt::ControlModifier);
    // The move itself carries no modifier, so it is the press with Control held that must have
    // started no drag.
    sendMouse(box, QEvent::MouseMove, {70, 40}, start + QPoint(70, 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(box.pos(), start) << "nor one with a modifier held";

    sendMouse(box, QEvent::MouseButtonPress, {20, 10}, start + QPoint(20, 10), Qt::LeftButton, Qt::LeftButton);
    // The window goes to the global cursor position less the point pressed inside it: 300 - 20 =
    // 280 and 250 - 10 = 240.
    sendMouse(box, QEvent::MouseMove, {20, 10}, QPoint(300, 250), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(box.pos(), QPoint(280, 240)) << "the pressed point stays under the cursor";
}

} // namespace

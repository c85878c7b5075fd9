// The merge options: flags from OK, Cancel keeping them while the boxes keep
// the user's change, setters that leave the boxes alone, the heading, the
// form and the drag.
#include "CAlignmentDlg.h"

#include "BrivaneResources.h"
#include "ModalDialogAnswerer.h"
#include "MouseEvents.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Checks that the merge dialog holds its two options twice: as flags, which callers read and set,
// and as check boxes, which the user changes. OK is the step that copies the boxes into the flags;
// Cancel, Escape and the setters leave the two out of step, and several tests pin that down. Tests
// that run exec() arm a ModalDialogAnswerer beforehand, since exec() blocks. The layout and drag
// tests show the dialog without exec() and process events before measuring or sending mouse
// events.
class MergeOptionsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initBrivaneResources(); }
};

TEST_F(MergeOptionsTest, StartsWithBothFlagsAndTheFormsBoxes)
{
    CAlignmentDlg dlg;
    EXPECT_TRUE(dlg.alignmentFlag());
    EXPECT_TRUE(dlg.deghostingFlag());
    EXPECT_TRUE(dlg.alignmentCheckBox->isChecked());
    // The deghosting flag starts true while its box starts clear, so pressing OK on an untouched
    // dialog turns deghosting off.
    EXPECT_FALSE(dlg.deghostingCheckBox->isChecked());
    EXPECT_EQ(dlg.selectImageNum->text(), QStringLiteral("Select 3 images"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Merge"));
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    // Equal minimum and maximum sizes keep the dialog from being resized.
    EXPECT_EQ(dlg.minimumSize(), QSize(279, 173));
    EXPECT_EQ(dlg.maximumSize(), QSize(279, 173));
}

TEST_F(MergeOptionsTest, OkWithBothBoxesClearGivesTwoFalseFlags)
{
    CAlignmentDlg dlg;
    dlg.alignmentCheckBox->setChecked(false);
    dlg.deghostingCheckBox->setChecked(false);
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("pushButton"));
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CAlignmentDlg"));
    EXPECT_FALSE(dlg.alignmentFlag());
    EXPECT_FALSE(dlg.deghostingFlag());
}

TEST_F(MergeOptionsTest, OkTakesTheBoxesAsTheyAre)
{
    CAlignmentDlg dlg;
    // The setter clears the flag but the box stays checked, so OK must bring the flag back to
    // true. A flag still false afterwards would mean that OK had not read the box.
    dlg.setAlignmentFlag(false);
    dlg.deghostingCheckBox->setChecked(true);
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("pushButton"));
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(dlg.alignmentFlag());
    EXPECT_TRUE(dlg.deghostingFlag());
}

TEST_F(MergeOptionsTest, CancelAndEscapeKeepTheFlagsWhileTheBoxesKeepTheChange)
{
    // The empty name stands for Escape. Each turn builds a new dialog, so the second starts from
    // the same flags and boxes as the first.
    for (const char* button : {"pushButton_2", ""}) {
        CAlignmentDlg dlg;
        dlg.alignmentCheckBox->setChecked(false);
        ModalDialogAnswerer answerer;
        if (*button)
            answerer.clickButton(QLatin1String(button));
        else
            answerer.pressEscape();
        EXPECT_EQ(dlg.exec(), QDialog::Rejected) << button;
        EXPECT_EQ(answerer.buttonFound(), *button != 0);
        EXPECT_TRUE(dlg.alignmentFlag()) << button;
        // This flag is still the starting true although its box is clear, which shows that
        // rejecting copies neither box.
        EXPECT_TRUE(dlg.deghostingFlag()) << button;
        EXPECT_FALSE(dlg.alignmentCheckBox->isChecked()) << "the next run shows the change";
    }
}

TEST_F(MergeOptionsTest, SettersLeaveTheBoxesAlone)
{
    CAlignmentDlg dlg;
    dlg.setAlignmentFlag(false);
    dlg.setDeghostingFlag(false);
    EXPECT_FALSE(dlg.alignmentFlag());
    EXPECT_FALSE(dlg.deghostingFlag());
    EXPECT_TRUE(dlg.alignmentCheckBox->isChecked());
    EXPECT_FALSE(dlg.deghostingCheckBox->isChecked());
    // The other direction: a flag set to true does not check a box that is clear.
    dlg.setDeghostingFlag(true);
    EXPECT_TRUE(dlg.deghostingFlag());
    EXPECT_FALSE(dlg.deghostingCheckBox->isChecked());
}

TEST_F(MergeOptionsTest, SelectCountSetsTheHeading)
{
    CAlignmentDlg dlg;
    dlg.setSelectCount(5);
    EXPECT_EQ(dlg.selectImageNum->text(), QStringLiteral("Select 5 images"));
    dlg.setSelectCount(12);
    EXPECT_EQ(dlg.selectImageNum->text(), QStringLiteral("Select 12 images"));
}

TEST_F(MergeOptionsTest, EverythingFitsInsideTheDialog)
{
    CAlignmentDlg dlg;
    // Three digits make a wider heading than the starting one, so the width check below has
    // something to catch.
    dlg.setSelectCount(100);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.size(), QSize(279, 173));
    for (QWidget* w : std::initializer_list<QWidget*>{dlg.selectImageNum, dlg.alignmentCheckBox,
                                                      dlg.deghostingCheckBox, dlg.pushButton, dlg.pushButton_2}) {
        // mapTo() gives the place in the dialog's own coordinates even for a widget nested in
        // another container, where geometry() would be relative to that container.
        const QRect g(w->mapTo(&dlg, QPoint(0, 0)), w->size());
        EXPECT_TRUE(dlg.rect().contains(g)) << w->objectName().toStdString();
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString() << " is cut";
    }
    EXPECT_EQ(dlg.pushButton->size(), QSize(99, 28));
    EXPECT_EQ(dlg.pushButton_2->size(), QSize(99, 28));
    EXPECT_EQ(dlg.pushButton->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(dlg.pushButton_2->focusPolicy(), Qt::NoFocus);
}

TEST_F(MergeOptionsTest, DragMovesItUntilOkOrCancelIsPressed)
{
    for (const char* name : {"pushButton", "pushButton_2"}) {
        CAlignmentDlg dlg;
        dlg.move(100, 100);
        dlg.show();
        QApplication::processEvents();
        const QPoint origin = dlg.pos();
        // The press is at (10, 10) in the dialog and the cursor goes to origin + (40, 20). Keeping
        // the press point under the cursor puts the corner at origin + (30, 10).
        leftPressAndMove(&dlg, {10, 10}, origin + QPoint(40, 20));
        const QPoint dragged = origin + QPoint(30, 10);
        ASSERT_EQ(dlg.pos(), dragged) << name;

        auto* button = dlg.findChild<QPushButton*>(QLatin1String(name));
        const QPoint p = button->rect().center();
        // No release was sent after the drag, so the button press itself has to end it. Were the
        // drag still on, the next move would carry the dialog to dragged + (90, 90).
        sendMouse(button, QEvent::MouseButtonPress, p, button->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton);
        sendMouse(&dlg, QEvent::MouseMove, {10, 10}, dragged + QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(dlg.pos(), dragged) << name;
    }
}

} // namespace

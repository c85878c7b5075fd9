// The message box: the message table, message 14's cut window, which button
// closed it, and dragging.
#include "CInformationDlg.h"

#include "BrivaneResources.h"
#include "ModalDialogAnswerer.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Checks the message box from the message id to the answer. setMessageId() picks the picture and
// the buttons, exec() runs the box, and afterwards buttonId and answer() tell how it was closed. A
// table drives the picture and layout test, a second table drives the closing test, and single
// tests cover ids without a table entry, the shaped window of id 14 and the dragging. The fixture
// registers the resources once per suite, because the pictures are loaded from resource paths.
// Tests that call exec() arm something to close the box beforehand.
class MessageBoxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initBrivaneResources(); }
};

// The two button sets a message can have: OK alone, or Yes and No without OK.
enum Buttons { Ok, YesNo };

// One row of the expected table. The picture's path is relative to the Images folder of the
// resources, and the width and height are the picture's own size, which can be smaller than the
// message area.
struct MessageCase
{
    int id;
    const char* picture;
    int width;
    int height;
    Buttons buttons;
};

// GoogleTest finds this by argument-dependent lookup and prints the id in a failure; without it
// the row would appear as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << "message " << c.id; }

const QString W = QStringLiteral(":/res/brivane/Images/WarningDlg/");
const QString P = QStringLiteral(":/res/brivane/Images/ParameterSetting/");

// Ids 1 to 32 without 14, which has its own test because it shows no picture in the label and no
// buttons. Pictures of 310 x 37 are smaller than the 354 x 114 message area, so those rows also
// test the placing.
const MessageCase kMessages[] = {
    {1, "WarningDlg/warning_savesuccess.png", 354, 114, Ok},
    {2, "WarningDlg/warning_savefail.png", 310, 37, Ok},
    {3, "WarningDlg/warning_processed.png", 354, 114, Ok},
    {4, "WarningDlg/warning_unload.png", 354, 114, Ok},
    {5, "WarningDlg/warning_shutwait.png", 310, 37, Ok},
    {6, "WarningDlg/warning_tokenexpired.png", 310, 37, Ok},
    {7, "WarningDlg/warning_unmerge.png", 354, 114, Ok},
    {8, "WarningDlg/warning_batchcomplete.png", 354, 114, Ok},
    {9, "WarningDlg/warning_overwrite.png", 354, 114, YesNo},
    {10, "WarningDlg/warning_exitbatch.png", 354, 114, YesNo},
    {11, "WarningDlg/warning_batchnosuitable.png", 354, 114, Ok},
    {12, "WarningDlg/warning_batchchooseformat.png", 354, 114, Ok},
    {13, "WarningDlg/warning_batchillegality.png", 354, 114, Ok},
    {15, "WarningDlg/batchimagesnomatch.png", 354, 114, Ok},
    {16, "WarningDlg/batchinputinvalid.png", 354, 114, Ok},
    {17, "WarningDlg/batchoutputinvalid.png", 354, 114, Ok},
    {18, "WarningDlg/warning_batchchooseformat.png", 354, 114, Ok},
    {19, "WarningDlg/batchsamepath.png", 354, 114, Ok},
    {20, "WarningDlg/warning_noupdate.png", 354, 114, Ok},
    {21, "ParameterSetting/emptyname.png", 354, 114, Ok},
    {22, "ParameterSetting/savesuccessful.png", 354, 114, Ok},
    {23, "ParameterSetting/savefalse.png", 354, 114, Ok},
    {24, "ParameterSetting/invalidname.png", 354, 114, Ok},
    {25, "ParameterSetting/deletesuccessful.png", 354, 114, Ok},
    {26, "ParameterSetting/isdeletesetting.png", 354, 114, YesNo},
    {27, "ParameterSetting/isdeleteall.png", 354, 114, YesNo},
    {28, "ParameterSetting/deleteallsuccessful.png", 354, 114, Ok},
    {29, "ParameterSetting/deletefalse.png", 354, 114, Ok},
    {30, "ParameterSetting/isoverwrite.png", 354, 114, YesNo},
    {31, "ParameterSetting/emptylog.png", 354, 114, Ok},
    {32, "ParameterSetting/emptysetting.png", 354, 114, Ok},
};

class MessageTableTest : public MessageBoxTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(MessageTableTest, ShowsThePictureAtItsPlaceWithItsButtons)
{
    const MessageCase& c = GetParam();
    // The text given here must not surface: the label's own text is checked to be empty below.
    CInformationDlg dlg(nullptr, QStringLiteral("ignored"));
    dlg.setMessageId(c.id);
    dlg.show();
    QApplication::processEvents();

    const QString path = QStringLiteral(":/res/brivane/Images/") + QLatin1String(c.picture);
    // Both sides are brought to one format before they are compared, since images of different
    // formats do not compare equal.
    const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull()) << path.toStdString();
    EXPECT_EQ(expected.size(), QSize(c.width, c.height));
    const QPixmap shown = dlg.noteImageLabel->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32), expected);
    EXPECT_TRUE(dlg.noteImageLabel->text().isEmpty());

    EXPECT_EQ(dlg.yes_btn->isVisible(), c.buttons == YesNo);
    EXPECT_EQ(dlg.no_btn->isVisible(), c.buttons == YesNo);
    EXPECT_EQ(dlg.ok_btn->isVisible(), c.buttons == Ok);
    EXPECT_EQ(dlg.size(), QSize(354, 147));
    // The label covers the whole message area whatever the picture's size, so a small picture has
    // to be placed inside it.
    EXPECT_EQ(dlg.noteImageLabel->geometry(), QRect(0, 0, 354, 114));

    // The message area as drawn: the picture over the dialog's background,
    // a small one at the left edge, vertically centred.
    CInformationDlg empty;
    // A box without a message supplies the bare background on which the expected drawing is
    // composed.
    empty.show();
    QApplication::processEvents();
    const QRect area(0, 0, 354, 114);
    QImage composed = empty.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    {
        // The inner block ends the painter before the composed image is used again.
        QPainter painter(&composed);
        // For a picture of 310 x 37 the rectangle starts at x 0 and y 57 - 18 = 39; one of 354 x
        // 114 fills the area exactly.
        painter.drawImage(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter, expected.size(), area),
                          expected);
    }
    const QImage drawn = dlg.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    // When they differ, both pictures, to compare by eye, go to a temporary
    // folder of this case's own, kept for the failure that names it.
    QString pictures;
    // The pictures are written only on a difference, so a passing run leaves no folders behind. If
    // the folder cannot be made, the path stays empty and the check below still fails.
    if (drawn != composed) {
        QTemporaryDir folder;
        folder.setAutoRemove(false);
        if (folder.isValid()) {
            drawn.save(folder.filePath(QStringLiteral("drawn_%1.png").arg(c.id)));
            composed.save(folder.filePath(QStringLiteral("composed_%1.png").arg(c.id)));
            pictures = folder.path();
        }
    }
    EXPECT_EQ(drawn, composed) << "pictures in " << pictures.toStdString();

    // Visible buttons are centred in the 33 pixels below the message area.
    for (QPushButton* b : {dlg.yes_btn, dlg.no_btn, dlg.ok_btn}) {
        // A hidden button is skipped, as only those on show have a place to keep.
        if (!b->isVisible())
            continue;
        const QRect g(b->mapTo(&dlg, QPoint(0, 0)), b->size());
        // The buttons are 23 pixels high: (33 - 23) / 2 is 5, so the top is at 119 and 5 pixels
        // stay free below.
        EXPECT_EQ(g.top(), 114 + (33 - 23) / 2) << b->objectName().toStdString();
    }
    if (c.buttons == Ok) {
        const QRect g(dlg.ok_btn->mapTo(&dlg, QPoint(0, 0)), dlg.ok_btn->size());
        EXPECT_NEAR(g.center().x(), 354 / 2, 1);
    } else {
        const QRect yes(dlg.yes_btn->mapTo(&dlg, QPoint(0, 0)), dlg.yes_btn->size());
        const QRect no(dlg.no_btn->mapTo(&dlg, QPoint(0, 0)), dlg.no_btn->size());
        // QRect::right() is the last pixel inside the rectangle, so the 1 is taken off to count
        // only the pixels between the buttons.
        EXPECT_EQ(no.left() - yes.right() - 1, 50);
        EXPECT_NEAR((yes.left() + no.right()) / 2, 354 / 2, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMessage, MessageTableTest, ::testing::ValuesIn(kMessages),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                             // GoogleTest needs a unique name of letters, digits and underscores
                             // for each case. The id gives one, where the picture name would
                             // repeat for 12 and 18.
                             return "id" + std::to_string(info.param.id);
                         });

TEST_F(MessageBoxTest, IdsTwelveAndEighteenShowOnePicture)
{
    EXPECT_EQ(CInformationDlg::messagePicture(12), CInformationDlg::messagePicture(18));
}

TEST_F(MessageBoxTest, IdsOutsideTheTableShowNothingAndCloseOnlyOnEscape)
{
    // 0 and 33 lie just outside the table's ends, and -1 stands for a negative id. Each is kept as
    // the message id even though it selects nothing.
    for (int id : {0, 33, -1}) {
        CInformationDlg dlg;
        dlg.setMessageId(id);
        EXPECT_EQ(dlg.messageId(), id);
        EXPECT_TRUE(dlg.noteImageLabel->pixmap(Qt::ReturnByValue).isNull());
        // The box is not shown yet, so isVisible() would be false for every button. isVisibleTo()
        // tells whether the button would appear together with the dialog.
        EXPECT_FALSE(dlg.yes_btn->isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.no_btn->isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.ok_btn->isVisibleTo(&dlg));

        ModalDialogAnswerer okAttempt;
        okAttempt.clickButton(QStringLiteral("ok_btn"));
        EXPECT_EQ(dlg.exec(), 0) << id;
        EXPECT_TRUE(okAttempt.answered());
        EXPECT_FALSE(okAttempt.buttonFound()) << "a hidden OK cannot be clicked";
        EXPECT_EQ(okAttempt.dialogClass(), QStringLiteral("CInformationDlg"));
        EXPECT_EQ(okAttempt.messageId(), id);
        // No button closed the box, so buttonId stays 0.
        EXPECT_EQ(dlg.buttonId, 0);
    }
}

TEST_F(MessageBoxTest, CancelledNoticeIsAShapedWindowWithoutButtons)
{
    CInformationDlg dlg;
    dlg.setMessageId(14);
    dlg.show();
    QApplication::processEvents();
    EXPECT_FALSE(dlg.yes_btn->isVisible());
    EXPECT_FALSE(dlg.no_btn->isVisible());
    EXPECT_FALSE(dlg.ok_btn->isVisible());
    EXPECT_TRUE(dlg.noteImageLabel->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(dlg.mask().boundingRect(), QRect(0, 0, 254, 127));
    // The bounding rectangle alone would also fit a mask with holes or cut corners; comparing the
    // whole region rules those out.
    EXPECT_EQ(dlg.mask(), QRegion(0, 0, 254, 127)) << "no pixel of the picture is fully transparent";

    // What shows inside the cut is the picture (drawn over the background).
    const QImage picture = QImage(QStringLiteral(":/res/brivane/Images/WarningDlg/warning_batchcancelled.png"));
    const QImage grabbed = dlg.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb p = picture.pixel(127, 63);
    // Only an opaque pixel shows the picture's colour unchanged. A translucent one is blended with
    // the background, so it is not compared.
    if (qAlpha(p) == 255) {
        EXPECT_EQ(grabbed.pixel(127, 63), p);
    }

    dlg.hide(); // exec() makes a hidden dialog modal, not a shown one
    ModalDialogAnswerer escape;
    escape.pressEscape();
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_EQ(dlg.buttonId, 0);
}

// The three expected numbers differ on purpose. The result of exec() is 0 for No as well as for
// Escape, so only buttonId tells them apart: 1 is Yes, 2 is No, 3 is OK and 0 is no button.
// answer() turns a question's 0 into 2 but leaves a notice's 0 as it is.
struct AnswerCase
{
    const char* name;
    int id;
    const char* button; // empty: Escape; "#close": its own close
    int result;
    int buttonId;
    int answer; // a question left without a button answers No
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerTest : public MessageBoxTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(AnswerTest, ExecAndButtonIdSayWhichButtonClosedIt)
{
    const AnswerCase& c = GetParam();
    CInformationDlg dlg;
    dlg.setMessageId(c.id);
    const bool closing = QLatin1String(c.button) == QLatin1String("#close");
    ModalDialogAnswerer answerer;
    // The timer of 0 ms fires once exec() has started its event loop; calling close() here
    // directly would come before the box is open.
    if (closing)
        QTimer::singleShot(0, &dlg, [&] { dlg.close(); });
    else if (*c.button)
        answerer.clickButton(QLatin1String(c.button));
    else
        answerer.pressEscape();
    EXPECT_EQ(dlg.exec(), c.result);
    EXPECT_EQ(dlg.buttonId, c.buttonId);
    EXPECT_EQ(dlg.answer(), c.answer);
    // The answerer was never armed in this case, so it has nothing to report.
    if (closing)
        return;
    EXPECT_TRUE(answerer.answered());
    EXPECT_EQ(answerer.buttonFound(), *c.button != 0);
    EXPECT_EQ(answerer.messageId(), c.id);
}

// Id 30 is a question: Escape gives result 0 and buttonId 0, yet answer() is 2. Id 4 is a notice
// with OK only, and there the same key leaves answer() at 0.
INSTANTIATE_TEST_SUITE_P(Buttons, AnswerTest,
                         ::testing::Values(AnswerCase{"Yes", 9, "yes_btn", 1, 1, 1},
                                           AnswerCase{"No", 26, "no_btn", 0, 2, 2},
                                           AnswerCase{"Ok", 1, "ok_btn", 1, 3, 3},
                                           AnswerCase{"EscapeOnQuestion", 30, "", 0, 0, 2},
                                           AnswerCase{"ClosedQuestion", 9, "#close", 0, 0, 2},
                                           AnswerCase{"EscapeOnNotice", 4, "", 0, 0, 0}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(MessageBoxTest, ASecondMessageOnlyAddsButtons)
{
    CInformationDlg dlg;
    dlg.setMessageId(1);
    // Id 9 is a question and has no OK of its own. The one from id 1 stays because setMessageId()
    // shows buttons without hiding earlier ones, so a box used again can offer all three.
    dlg.setMessageId(9);
    EXPECT_TRUE(dlg.ok_btn->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.yes_btn->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.no_btn->isVisibleTo(&dlg));
}

// Delivers one mouse event at once, before returning, so the checks can follow without processing
// events. Local and global positions are given separately, which lets a test move the cursor on
// the screen while the local point stays the same.
void send(QWidget* target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, local, global, button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

TEST_F(MessageBoxTest, LeftDragOnTheBackgroundMovesTheBox)
{
    CInformationDlg dlg;
    dlg.setMessageId(9);
    dlg.move(100, 100);
    dlg.show();
    QApplication::processEvents();
    const QPoint origin = dlg.pos();
    // The press is 20 right of and 30 below the corner. With the cursor then at (60, 50) from the
    // old corner, the box moves by (60 - 20, 50 - 30) = (40, 20).
    send(&dlg, QEvent::MouseButtonPress, {20, 30}, origin + QPoint(20, 30), Qt::LeftButton, Qt::LeftButton);
    send(&dlg, QEvent::MouseMove, {20, 30}, origin + QPoint(60, 50), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), origin + QPoint(40, 20)) << "the press point stays under the cursor";
}

TEST_F(MessageBoxTest, APressOnAButtonStartsNoDrag)
{
    CInformationDlg dlg;
    dlg.setMessageId(9);
    dlg.move(100, 100);
    dlg.show();
    QApplication::processEvents();
    const QPoint origin = dlg.pos();
    const QPoint onButton = dlg.yes_btn->rect().center();
    send(dlg.yes_btn, QEvent::MouseButtonPress, onButton, dlg.yes_btn->mapToGlobal(onButton), Qt::LeftButton,
         Qt::LeftButton);
    // The move goes to the dialog itself with the left button still held, as in a real drag. It
    // must be ignored because the press landed on a button.
    send(&dlg, QEvent::MouseMove, {10, 10}, origin + QPoint(200, 200), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dlg.pos(), origin);
    // The release inside the button completes the click, so the press was not lost to the dragging
    // code: buttonId becomes 1 for Yes.
    send(dlg.yes_btn, QEvent::MouseButtonRelease, onButton, dlg.yes_btn->mapToGlobal(onButton), Qt::LeftButton,
         Qt::NoButton);
    EXPECT_EQ(dlg.buttonId, 1);
}

TEST_F(MessageBoxTest, ButtonsNeverSeeMouseMoves)
{
    CInformationDlg dlg;
    dlg.setMessageId(1);
    dlg.show();
    const QPoint p = dlg.ok_btn->rect().center();
    QMouseEvent move(QEvent::MouseMove, p, dlg.ok_btn->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // eventFilter() is public in QObject, so the call through this pointer works whatever access
    // the dialog gives its override.
    QObject* filter = &dlg;
    // True means the event is swallowed before the button receives it.
    EXPECT_TRUE(filter->eventFilter(dlg.ok_btn, &move));
    dlg.ok_btn->setEnabled(false);
    // For a disabled button the same move is let through, so the filter depends on the button's
    // state and not just on the event type.
    EXPECT_FALSE(filter->eventFilter(dlg.ok_btn, &move));
}

} // namespace

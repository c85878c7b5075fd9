// The general dialog: buttons described by the content, which button's
// number exec() returns, a second content replacing the first, and the size
// following the message.
#include "CGeneralDialog.h"

#include "ModalDialogAnswerer.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// Checks a dialog whose look comes wholly from a GeneralDialogContent value: style, message, and
// the visibility and text of three buttons. The tests build such a value, hand it to setContent()
// and then either show the dialog to read its widgets or run exec() to see which number comes
// back. That number is the clicked button's place in the row, or 0 when it closes without a
// button. setContent() may be called again on the same dialog, and the later tests check that
// texts, visibility and size then follow the new value.
const QString kStyle = QStringLiteral("background-color: rgb(37, 37, 37);");

// Fills the fields in their declared order. The three button texts differ, so a test can tell when
// a text has landed on the wrong button.
GeneralDialogContent content(const QString& message, bool b1, bool b2, bool b3)
{
    return {kStyle, QStringLiteral("Information"), message, b1, QStringLiteral("One"), b2, QStringLiteral("Two"),
            b3, QStringLiteral("Three")};
}

// The child's rectangle in dialog coordinates, whatever container the child sits in.
QRect inDialog(QWidget* dialog, QWidget* child)
{
    return QRect(child->mapTo(dialog, QPoint(0, 0)), child->size());
}

TEST(GeneralDialog, ContentIsAPlainValueInFieldOrder)
{
    const GeneralDialogContent a(kStyle, QStringLiteral("Information"), QStringLiteral("Please select the output folder!"),
                                 false, QString(), true, QStringLiteral("OK"), false, QString());
    // Changing the copy must leave the first value as it was.
    GeneralDialogContent b = a;
    b.message = QStringLiteral("changed");
    EXPECT_EQ(a.message, QStringLiteral("Please select the output folder!"));
    EXPECT_EQ(a.title, QStringLiteral("Information"));
    EXPECT_EQ(a.styleSheet, kStyle);
    EXPECT_FALSE(a.button1Visible);
    EXPECT_TRUE(a.button2Visible);
    EXPECT_EQ(a.button2Text, QStringLiteral("OK"));
    EXPECT_FALSE(a.button3Visible);
}

TEST(GeneralDialog, TheOnlyVisibleSecondButtonIsCentredAndReturnsTwo)
{
    CGeneralDialog dlg(nullptr, Qt::CustomizeWindowHint);
    EXPECT_TRUE(dlg.windowFlags() & Qt::CustomizeWindowHint) << "the caller chooses the flags";
    dlg.setContent(content(QStringLiteral("Please select the output folder!"), false, true, false));
    dlg.show();
    QApplication::processEvents();
    EXPECT_FALSE(dlg.pushButton_1->isVisible());
    EXPECT_TRUE(dlg.pushButton_2->isVisible());
    EXPECT_FALSE(dlg.pushButton_3->isVisible());
    EXPECT_EQ(dlg.pushButton_2->text(), QStringLiteral("Two"));
    EXPECT_EQ(dlg.label->text(), QStringLiteral("Please select the output folder!"));
    EXPECT_EQ(dlg.styleSheet(), kStyle);
    EXPECT_NE(dlg.windowTitle(), QStringLiteral("Information")) << "the title is carried, not shown";
    // width() / 2 and QRect::center() round differently, hence the tolerance of one pixel.
    EXPECT_NEAR(inDialog(&dlg, dlg.pushButton_2).center().x(), dlg.width() / 2, 1);
    // exec() sets the modality, which takes effect only when a window is next shown, so the dialog
    // is hidden first.
    dlg.hide();

    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("pushButton_2"));
    EXPECT_EQ(dlg.exec(), 2);
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CGeneralDialog"));
}

TEST(GeneralDialog, EachButtonReturnsItsPlaceInTheRow)
{
    for (int n = 1; n <= 3; ++n) {
        CGeneralDialog dlg;
        dlg.setContent(content(QStringLiteral("Save the changes?"), true, true, true));
        QPushButton* button = dlg.findChild<QPushButton*>(QStringLiteral("pushButton_%1").arg(n));
        ASSERT_NE(button, nullptr);
        // The button carries its number in the dynamic property "type", and the same number is
        // expected back from exec() below.
        EXPECT_EQ(button->property("type").toInt(), n);
        EXPECT_EQ(button->property("qsstype").toString(), QStringLiteral("0"));
        EXPECT_EQ(button->size(), QSize(62, 28));
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        ModalDialogAnswerer answerer;
        answerer.clickButton(button->objectName());
        // The result is 1, 2 or 3 and not an accepted or rejected code: the first button returns
        // 1, the same value as QDialog::Accepted.
        EXPECT_EQ(dlg.exec(), n);
    }
}

TEST(GeneralDialog, WithEveryButtonHiddenOnlyEscapeClosesItWithZero)
{
    CGeneralDialog dlg;
    dlg.setContent(content(QStringLiteral("Working..."), false, false, false));
    ModalDialogAnswerer answerer;
    // Aims at a button that is hidden. exec() must still end, with 0, and the answerer reports
    // that it dealt with the dialog without finding a button to click.
    answerer.clickButton(QStringLiteral("pushButton_1"));
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_TRUE(answerer.answered());
    EXPECT_FALSE(answerer.buttonFound()) << "a hidden button cannot be clicked";
}

TEST(GeneralDialog, ASecondContentHidesWhatTheFirstShowed)
{
    CGeneralDialog dlg;
    dlg.setContent(content(QStringLiteral("first"), true, true, true));
    // Empty strings count as values here: they must clear the style sheet and the second button's
    // text, not leave those of the first content in place.
    dlg.setContent({QString(), QString(), QStringLiteral("second"), true, QStringLiteral("OK"), false, QString(),
                    false, QString()});
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.pushButton_1->isVisible());
    EXPECT_EQ(dlg.pushButton_1->text(), QStringLiteral("OK"));
    EXPECT_FALSE(dlg.pushButton_2->isVisible());
    EXPECT_FALSE(dlg.pushButton_3->isVisible());
    EXPECT_TRUE(dlg.pushButton_2->text().isEmpty());
    EXPECT_EQ(dlg.label->text(), QStringLiteral("second"));
    EXPECT_TRUE(dlg.styleSheet().isEmpty());
}

TEST(GeneralDialog, ALongMessageWidensTheDialogOnOneLine)
{
    CGeneralDialog dlg;
    dlg.setContent(content(QStringLiteral("Done."), false, true, false));
    dlg.show();
    QApplication::processEvents();
    // The size with a short message is the measure for the long one: only the width may grow.
    const QSize small = dlg.size();

    const QString message = QStringLiteral("The output folder cannot be written: choose another folder and start again.");
    dlg.setContent(content(message, false, true, false));
    // The dialog is already visible, so the events are processed again before its new size is
    // read.
    QApplication::processEvents();
    EXPECT_GT(dlg.width(), small.width());
    EXPECT_EQ(dlg.height(), small.height()) << "the label does not wrap";
    EXPECT_GE(dlg.label->width(), QFontMetrics(dlg.label->font()).horizontalAdvance(message));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "fixed to its content";
}

} // namespace

// The update notice: what it shows for the waiting versions, how it ends,
// and the "Do not show again" setting.
#include "CUpdateDlg.h"

#include "BrivaneResources.h"
#include "ModalDialogAnswerer.h"
#include "UserSettings.h"

#include <QApplication>
#include <QBitmap>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fixture for the dialog tests. Each test gets its own temporary folder for notes and pictures and
// starts without a settings file, so neither files nor the "show again" value pass from one test
// to the next.
class UpdateNoticeTest : public ::testing::Test
{
protected:
    // Runs once per suite, ahead of its first dialog, because the tests look up pictures under
    // :/res/brivane. UpdateNoticeButtons inherits it.
    static void SetUpTestSuite() { initBrivaneResources(); }
    void SetUp() override { QFile::remove(UserSettings::filePath()); }

    // Returns the path as encoded bytes, the form in which the records below carry their file
    // names.
    QByteArray writeNotes(const QString& name, const QByteArray& text)
    {
        QFile file(dir.path() + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return QFile::encodeName(file.fileName());
    }

    // Records go oldest first. The picture file is written either way; the flag only decides
    // whether the second record names it, so the first record never has a picture.
    QList<UpdateRecord> twoVersions(bool lastHasPicture)
    {
        const QByteArray picture = writeNotes(QStringLiteral("vovevizavi3.0.4.jpg"), "not really a JPEG");
        return {
            {"3.0.3", writeNotes(QStringLiteral("a.txt"), "First notes"), QByteArray()},
            {"3.0.4", writeNotes(QStringLiteral("b.txt"), "Second notes"), lastHasPicture ? picture : QByteArray()},
        };
    }

    // Gives an invalid QVariant while the key has never been written, which lets a test tell "not
    // set" from a stored false.
    static QVariant showAgain()
    {
        return UserSettings::open()->value(QStringLiteral("veverudarevaro/updateDlgShowAgain"));
    }

    QTemporaryDir dir;
};

TEST_F(UpdateNoticeTest, ShowsEveryVersionsNotesAndTheLastPicture)
{
    CUpdateDlg dlg(nullptr, false);
    dlg.setUpdateInfo(twoVersions(false));
    const QString notes = dlg.updateTextEdit->toPlainText();
    const int first = notes.indexOf(QStringLiteral("version3.0.3:\nFirst notes\n"));
    const int second = notes.indexOf(QStringLiteral("version3.0.4:\nSecond notes\n"));
    EXPECT_TRUE(notes.startsWith(QStringLiteral("update: please press enter!\n") + QString(58, QLatin1Char('-'))));
    // indexOf gives -1 for a text that is missing, so these two comparisons prove both that each
    // block is present and that 3.0.3 comes before 3.0.4.
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(notes.endsWith(QString(58, QLatin1Char('-'))));
    EXPECT_EQ(dlg.plainTextEdit->toPlainText(),
              QStringLiteral("Version V3.0.4 is now available. Update to the newest version?"));
    EXPECT_TRUE(dlg.ImagesWidget->styleSheet().contains(QStringLiteral("url(\":/res/brivane/Images/Update/default.png\")")));

    CUpdateDlg withPicture(nullptr, false);
    withPicture.setUpdateInfo(twoVersions(true));
    // The closing quote and bracket after the name show that the path stands quoted inside
    // url("...").
    EXPECT_TRUE(withPicture.ImagesWidget->styleSheet().contains(QStringLiteral("vovevizavi3.0.4.jpg\")")));
}

TEST_F(UpdateNoticeTest, MissingNotesAndNoRecords)
{
    CUpdateDlg dlg(nullptr, false);
    // Notes that cannot be read leave an empty body: the version line, a blank line, then the
    // dashes. The version itself is still listed.
    dlg.setUpdateInfo({{"3.0.3", QFile::encodeName(dir.path() + "/missing.txt"), QByteArray()}});
    EXPECT_TRUE(dlg.updateTextEdit->toPlainText().contains(QStringLiteral("version3.0.3:\n\n---")));

    CUpdateDlg empty(nullptr, false);
    // Without records the heading is followed by a single row of dashes, and the version in the
    // question is empty, which leaves a bare "V".
    empty.setUpdateInfo({});
    EXPECT_EQ(empty.updateTextEdit->toPlainText(),
              QStringLiteral("update: please press enter!\n") + QString(58, QLatin1Char('-')));
    EXPECT_EQ(empty.plainTextEdit->toPlainText(),
              QStringLiteral("Version V is now available. Update to the newest version?"));
}

TEST_F(UpdateNoticeTest, FramelessShapedFormOfTheBackgroundsSize)
{
    CUpdateDlg dlg(nullptr, false);
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.size(), QSize(440, 370));
    // The window takes the background picture's shape (its opaque pixels).
    const QPixmap background(QStringLiteral(":/res/brivane/Images/Update/background2.png"));
    // QPixmap::mask() is null for a picture without transparency; the expected shape is then its
    // full rectangle.
    const QBitmap opaque = background.mask();
    EXPECT_EQ(dlg.mask(), opaque.isNull() ? QRegion(background.rect()) : QRegion(opaque));
    // On a 440 by 370 form the coordinates run from 0 to 439 and 0 to 369, so these two points are
    // opposite corners. The two after them are the middle of the top edge and the centre.
    EXPECT_FALSE(dlg.mask().contains(QPoint(0, 0))) << "rounded corners are cut";
    EXPECT_FALSE(dlg.mask().contains(QPoint(439, 369)));
    EXPECT_TRUE(dlg.mask().contains(QPoint(220, 0)));
    EXPECT_TRUE(dlg.mask().contains(QPoint(220, 185)));
    EXPECT_EQ(dlg.updateButton->geometry(), QRect(251, 334, 86, 24));
    EXPECT_TRUE(dlg.updateButton->isDefault());
}

TEST_F(UpdateNoticeTest, EnterAcceptsWithOneAndEscapeDoesNothing)
{
    // Qt has separate codes for the main Return key and the keypad's Enter. Each needs a fresh
    // dialog because accepting closes it.
    for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        CUpdateDlg dlg(nullptr, false);
        dlg.show();
        // A plain QDialog rejects itself on Escape, so the dialog has to swallow the key to stay
        // visible here.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible()) << "Escape leaves it open";
        QTest::keyClick(&dlg, enter);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.getResult(), 1);
    }
}

// One button and both values it leaves behind. Two of the buttons end exec() with Rejected, and
// only getResult() tells them apart: -1 for cancelButton, 0 for pushButton.
struct ButtonCase
{
    const char* button;
    int exec;
    int result;
};

class UpdateNoticeButtons : public UpdateNoticeTest, public ::testing::WithParamInterface<ButtonCase>
{
};

TEST_P(UpdateNoticeButtons, EndTheModalRun)
{
    CUpdateDlg dlg(nullptr, false);
    ModalDialogAnswerer answerer;
    // Has to be arranged before exec(), which returns only once the dialog has ended.
    answerer.clickButton(QString::fromLatin1(GetParam().button));
    EXPECT_EQ(dlg.exec(), GetParam().exec);
    EXPECT_TRUE(answerer.buttonFound());
    EXPECT_EQ(dlg.getResult(), GetParam().result);
}

// The button's object name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Buttons, UpdateNoticeButtons, ::testing::Values(
    ButtonCase {"updateButton", QDialog::Accepted, 1},
    ButtonCase {"cancelButton", QDialog::Rejected, -1},
    ButtonCase {"pushButton", QDialog::Rejected, 0}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.button); });

TEST_F(UpdateNoticeTest, CheckBoxWritesTheSettingAtOnce)
{
    CUpdateDlg dlg(nullptr, false);
    dlg.show();
    QTest::mouseClick(dlg.checkBox, Qt::LeftButton);
    ASSERT_TRUE(dlg.checkBox->isChecked());
    // The stored value is the opposite of the tick: a ticked box writes false, an unticked one
    // true.
    EXPECT_EQ(showAgain(), QVariant(false));
    QTest::mouseClick(dlg.checkBox, Qt::LeftButton);
    EXPECT_EQ(showAgain(), QVariant(true));
    // The last click left true behind. Ticking the box from code and ending with doNothing() must
    // store false again.
    dlg.checkBox->setChecked(true);
    dlg.doNothing();
    EXPECT_EQ(showAgain(), QVariant(false)) << "kept whatever the choice";
}

TEST_F(UpdateNoticeTest, HiddenCheckBoxNeverTouchesTheSetting)
{
    // The second constructor argument hides the check box and the line edit. The click and the
    // Return key that follow must then write nothing.
    CUpdateDlg dlg(nullptr, true);
    dlg.show();
    EXPECT_FALSE(dlg.checkBox->isVisible());
    EXPECT_FALSE(dlg.lineEdit->isVisible());
    QTest::mouseClick(dlg.checkBox, Qt::LeftButton);
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_FALSE(showAgain().isValid());
    // Stricter than the missing value: no other key may have created the file either.
    EXPECT_FALSE(QFile::exists(UserSettings::filePath()));
}

TEST_F(UpdateNoticeTest, DraggedByItsBody)
{
    CUpdateDlg dlg(nullptr, false);
    dlg.move(100, 100);
    dlg.show();
    QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    // Built by hand so that the event says the left button is held during the move. Its global
    // position is worked out before the window has moved.
    QMouseEvent move(QEvent::MouseMove, QPoint(260, 60), dlg.mapToGlobal(QPoint(260, 60)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &move);
    QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(260, 60));
    // The pointer went from (200, 20) to (260, 60), that is by (60, 40), so the window goes from
    // (100, 100) to (160, 140).
    EXPECT_EQ(dlg.pos(), QPoint(160, 140));
}

} // namespace

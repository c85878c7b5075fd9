// The start-up screen with scripted file dialogs.
#include "BrivaneResources.h"
#include "CStartupLayout.h"
#include "ScriptedFileDialogs.h"
#include "UserSettings.h"

#include <QKeyEvent>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initBrivaneResources(); }
    // Each test starts as a first start does, with no key stored, and sets for itself the ones it
    // needs.
    void SetUp() override { UserSettings::open()->clear(); }
    static QVariant stored(const char* key)
    {
        // Opens the store anew for each read. A missing key comes back as an invalid QVariant.
        return UserSettings::open()->value(QStringLiteral("veverudarevaro/") + QLatin1String(key));
    }
    // New for each test, so its record of calls starts empty and then grows over all the screens
    // the test builds. A dialog with no scripted answer left counts as cancelled.
    ScriptedFileDialogs dialogs;
};

TEST_F(StartupTest, WritesShowStartupWhenMissingAndReadsItWhenPresent)
{
    {
        CStartupLayout screen;
        EXPECT_TRUE(screen.checkBox->isChecked());
        // Building the screen is enough to write the key, before any click. The comparison fails
        // on a missing key too, because an invalid QVariant does not equal true.
        EXPECT_EQ(stored("showstartup"), QVariant(true));
        EXPECT_TRUE(screen.chosenPath().isEmpty());
        screen.checkBox->click();
        EXPECT_EQ(stored("showstartup").toBool(), false);
    }
    // The first screen is gone, so the unticked box can only come from the store.
    CStartupLayout again;
    EXPECT_FALSE(again.checkBox->isChecked());
}

TEST_F(StartupTest, EscapeDoesNotCloseIt)
{
    CStartupLayout screen;
    screen.show();
    QTest::keyClick(&screen, Qt::Key_Escape);
    // QDialog normally takes Escape as a rejection and hides itself. Its result would be 0 then as
    // well, so the visibility is the check that tells the two apart.
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(screen.result(), 0);
}

TEST_F(StartupTest, ChosenFileOrFolderAcceptsWithItsPathAndFlag)
{
    UserSettings::open()->setValue(QStringLiteral("veverudarevaro/lastopenpath"), QStringLiteral("/photos/day/a.jpg"));
    {
        CStartupLayout screen;
        dialogs.files << QStringLiteral("/photos/b.nef");
        screen.openImageButton->click();
        EXPECT_EQ(screen.result(), int(QDialog::Accepted));
        EXPECT_EQ(screen.chosenPath(), QStringLiteral("/photos/b.nef"));
        EXPECT_TRUE(screen.isChosenFile());
        EXPECT_TRUE(screen.openImageButton->isEnabled());
        // The stored path names a file, and the dialog starts in the folder that holds it:
        // "/photos/day/a.jpg" gives "/photos/day".
        EXPECT_EQ(dialogs.calls.last().dir, QStringLiteral("/photos/day"));
        // Counts the filter's entries, so adding or removing one means changing this number.
        EXPECT_EQ(dialogs.calls.last().filter.split(QStringLiteral(";; ")).size(), 20);
    }
    {
        CStartupLayout screen;
        screen.openImagesButton->click(); // cancelled: stays open
        EXPECT_EQ(screen.result(), 0);
        dialogs.folders << QStringLiteral("/photos/set");
        screen.openImagesButton->click();
        EXPECT_EQ(screen.result(), int(QDialog::Accepted));
        EXPECT_EQ(screen.chosenPath(), QStringLiteral("/photos/set"));
        EXPECT_FALSE(screen.isChosenFile());
        EXPECT_EQ(dialogs.calls.last().caption, QStringLiteral("Open Folder"));
    }
}

// Both dialogs start where the last opening of their kind was, and in the
// documents folder before there was one.
TEST_F(StartupTest, DialogsStartAtTheLastOpeningOfTheirKindElseInDocuments)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    {
        CStartupLayout screen;
        // No answer is scripted, so both dialogs are cancelled: the screen stays open for the
        // second click, and no path is remembered for the screens below.
        screen.openImageButton->click();
        screen.openImagesButton->click();
        // The calls add up over the whole test, 2, then 4, then 5. Asserted, because the next
        // lines index into the list.
        ASSERT_EQ(dialogs.calls.size(), 2);
        EXPECT_EQ(dialogs.calls[0].dir, documents);
        EXPECT_EQ(dialogs.calls[1].dir, documents);
    }
    // A folder opened last does not move the file dialog, nor a file the
    // folder dialog.
    UserSettings::open()->setValue(QStringLiteral("veverudarevaro/lastopendir"), QStringLiteral("/photos/set"));
    {
        CStartupLayout screen;
        screen.openImageButton->click();
        screen.openImagesButton->click();
        ASSERT_EQ(dialogs.calls.size(), 4);
        EXPECT_EQ(dialogs.calls[2].dir, documents);
        EXPECT_EQ(dialogs.calls[3].dir, QStringLiteral("/photos/set"));
    }
    // Removes the remembered folder, so that only a file's path is left and the folder dialog has
    // to fall back to the documents.
    UserSettings::open()->clear();
    UserSettings::open()->setValue(QStringLiteral("veverudarevaro/lastopenpath"), QStringLiteral("/photos/day/a.jpg"));
    {
        CStartupLayout screen;
        screen.openImagesButton->click();
        ASSERT_EQ(dialogs.calls.size(), 5);
        EXPECT_EQ(dialogs.calls[4].dir, documents);
    }
}

} // namespace

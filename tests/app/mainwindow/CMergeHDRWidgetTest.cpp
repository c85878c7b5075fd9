// The merge source picker: its buttons by list size, browse and add through
// scripted file dialogs, the file rules, the size check one request at a
// time, the hand-over to the main window, a check cancelled by closing, and
// the window drag.
#include "MainWindowFixture.h"

#include "CAlignmentDlg.h"
#include "CMergeHDRWidget.h"
#include "ModalDialogAnswerer.h"
#include "ScriptedFileDialogs.h"

#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Plays a user and the client against the merge picker that the main window owns. A file list is
// queued for the scripted dialog before a button is clicked, start() begins a check and waits for
// the header sizes, tick() lets the picker send at most one size request, and answer() replies to
// the latest one. Once the last size is known the check either shows message 7 and keeps the
// picker open, or hands the list to the main window and hides. Timer and replies are driven by
// hand, so a test can stop between any two steps.
class MergePickerTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        makeWindow();
        // The picker comes from the window, so the window must exist first. If the assertion fails
        // here, the test body is not run.
        picker = window->mergePicker();
        ASSERT_NE(picker, nullptr);
    }

    // Browse answered with `files`.
    void browse(const QStringList& files)
    {
        // The answer has to be queued before the click, because the dialog is asked for during
        // click(). An empty list stands for a cancelled dialog.
        dialogs.fileLists << files;
        picker->selectImagePushButton->click();
    }
    void add(const QStringList& files)
    {
        dialogs.fileLists << files;
        picker->PushButton_addimage->click();
    }
    // Reads the rows in display order, which is sorted and so can differ from the order of
    // sourceList().
    QStringList shownEntries() const
    {
        QStringList entries;
        for (int i = 0; i < picker->fileNamesListWidget->count(); ++i)
            entries << picker->fileNamesListWidget->item(i)->text();
        return entries;
    }
    // The start button, then the wait for the files' header sizes, which
    // are read in a pool thread. Only the pool's answer is delivered: the
    // picker's own timer must not tick, the tests tick it themselves.
    void start()
    {
        picker->startMergeHDRPushButton->click();
        // Waits at most 2000 rounds of 5 ms, about ten seconds. No event loop runs here, and only
        // future call-outs are sent, so timers stay silent.
        for (int i = 0; i < 2000 && picker->isReadingHeaders(); ++i) {
            QThread::msleep(5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        }
        ASSERT_FALSE(picker->isReadingHeaders());
    }
    // One tick of the wait timer, without waiting for it.
    void tick() { QMetaObject::invokeMethod(picker, "onWaitLoadImagesIcon"); }
    // Starts a check over the current list and answers `sizes` in turn, one
    // tick before each answer, as the client would.
    void answer(int width, int height)
    {
        // Replies under the number of the latest request, so a test that needs a stale reply has
        // to keep the older request itself.
        const RecordedCall request = client.last(QStringLiteral("loadHDRIcon"));
        emit client.updateHDRIcon(request.arg(3).toInt(), QImage(10, 10, QImage::Format_RGB888), 0, width, height);
    }
    int requests() const { return client.count(QStringLiteral("loadHDRIcon")); }
    static QVariant stored(const QString& key)
    {
        // Opens the settings afresh on each call, so the value read is what the picker has stored.
        return UserSettings::open()->value(QStringLiteral("veverudarevaro/") + key);
    }
    bool controlsEnabled() const
    {
        // True needs a list of at least two files, since the start button is off below that. False
        // only tells that one or more of the four is disabled. The remove button is left out.
        return picker->selectImagePushButton->isEnabled() && picker->PushButton_addimage->isEnabled()
            && picker->cancelMergeHDR_Btn->isEnabled() && picker->startMergeHDRPushButton->isEnabled();
    }

    ScriptedFileDialogs dialogs;
    // Borrowed from the window and set in SetUp().
    CMergeHDRWidget* picker = nullptr;
};

// Unsorted and spread over two folders, so list order, display order, first file and last file can
// be told apart.
const QStringList kThree{QStringLiteral("/shots/IMG_0002.JPG"), QStringLiteral("/shots/IMG_0001.JPG"),
                         QStringLiteral("/other/IMG_0003.JPG")};

TEST_F(MergePickerTest, FormAsDrawn)
{
    // Minimum, maximum and actual size agree, which makes the window impossible to resize.
    EXPECT_EQ(picker->size(), QSize(555, 298));
    EXPECT_EQ(picker->minimumSize(), QSize(555, 298));
    EXPECT_EQ(picker->maximumSize(), QSize(555, 298));
    EXPECT_EQ(picker->objectName(), QStringLiteral("MergeHDRWidget"));
    EXPECT_TRUE(picker->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(picker->fileNamesListWidget->geometry(), QRect(20, 79, 434, 125));
    EXPECT_EQ(picker->startMergeHDRPushButton->geometry(), QRect(388, 261, 67, 23));
    EXPECT_EQ(picker->cancelMergeHDR_Btn->geometry(), QRect(475, 261, 67, 23));
    // The picker is not shown here, so isVisible() would be false for its children anyway;
    // isHidden() tells that this button itself was hidden.
    EXPECT_TRUE(picker->clearAllPushButton->isHidden());
    EXPECT_TRUE(picker->fileNamesListWidget->isSortingEnabled());
}

// One file is enough to remove or clear, but starting a merge and the two option boxes need two.
TEST_F(MergePickerTest, ButtonsFollowTheListSize)
{
    struct Case {
        const char* name;
        QStringList files;
        bool start, remove, clear, boxes;
    };
    const Case cases[] = {
        {"empty", {}, false, false, false, false},
        {"one file", {QStringLiteral("/a/1.jpg")}, false, true, true, false},
        {"two files", {QStringLiteral("/a/1.jpg"), QStringLiteral("/a/2.jpg")}, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes as a user left them: an empty list puts them back.
        picker->alignmentCheckBox->setChecked(false);
        // Both boxes are set against their defaults, so the empty case can show that alignment is
        // switched back on and deghosting back off.
        picker->deghostingCheckBox->setChecked(true);
        browse(c.files);
        EXPECT_EQ(picker->startMergeHDRPushButton->isEnabled(), c.start);
        EXPECT_EQ(picker->removeImagesPushButton->isEnabled(), c.remove);
        EXPECT_EQ(picker->clearAllPushButton->isEnabled(), c.clear);
        EXPECT_EQ(picker->alignmentCheckBox->isEnabled(), c.boxes);
        EXPECT_EQ(picker->deghostingCheckBox->isEnabled(), c.boxes);
        if (c.files.isEmpty()) {
            EXPECT_TRUE(picker->alignmentCheckBox->isChecked());
            EXPECT_FALSE(picker->deghostingCheckBox->isChecked());
        }
    }
}

TEST_F(MergePickerTest, BrowseReplacesTheListAndRemembersTheFirstFile)
{
    browse({QStringLiteral("/old/a.jpg"), QStringLiteral("/old/b.jpg")});
    browse(kThree);
    // The list keeps the order the dialog gave, while the widget shows it sorted, with /other
    // before /shots.
    EXPECT_EQ(picker->sourceList(), kThree);
    EXPECT_EQ(shownEntries(), (QStringList{QStringLiteral("/other/IMG_0003.JPG"), QStringLiteral("/shots/IMG_0001.JPG"),
                                           QStringLiteral("/shots/IMG_0002.JPG")}));
    // The whole path of the first picked file is stored, not its folder; the next dialog works the
    // folder out from it.
    EXPECT_EQ(stored(QStringLiteral("lastopenpath")).toString(), kThree.first());
    EXPECT_FALSE(stored(QStringLiteral("recentlyfileflag")).toBool());
    EXPECT_EQ(picker->currentRow(), 0);

    // The next dialog starts in that folder, with a filter without HDR files.
    browse({});
    // Two browses above and the cancelled one, so last() is the dialog opened after the path was
    // stored.
    ASSERT_EQ(dialogs.calls.size(), 3);
    EXPECT_EQ(dialogs.calls.last().dir, QStringLiteral("/shots"));
    EXPECT_EQ(dialogs.calls.last().caption, QStringLiteral("Open File"));
    EXPECT_TRUE(dialogs.calls.last().filter.startsWith(QStringLiteral("Images (*.jpg *.jpeg *.jpe *.bmp")));
    EXPECT_FALSE(dialogs.calls.last().filter.contains(QStringLiteral("hdr"), Qt::CaseInsensitive));
    EXPECT_FALSE(dialogs.calls.last().filter.contains(QStringLiteral("exr"), Qt::CaseInsensitive));
    // A cancelled browse leaves the list empty.
    EXPECT_TRUE(picker->sourceList().isEmpty());
    EXPECT_EQ(picker->fileNamesListWidget->count(), 0);
    EXPECT_FALSE(picker->removeImagesPushButton->isEnabled());
}

// contains() is asked instead of value(), because a missing key and an empty stored text would
// read the same.
TEST_F(MergePickerTest, CancelledFirstBrowseWritesNoSetting)
{
    browse({});
    EXPECT_FALSE(UserSettings::open()->contains(QStringLiteral("veverudarevaro/lastopenpath")));
    EXPECT_FALSE(UserSettings::open()->contains(QStringLiteral("veverudarevaro/recentlyfileflag")));
}

// Adding c, d, d to a, b, c gives c, d, a, b: the added paths go to the front in their own order,
// c moves instead of appearing twice, and the repeated d counts once.
TEST_F(MergePickerTest, AddPutsNewPathsInFrontOnce)
{
    const QString a = QStringLiteral("/s/a.jpg"), b = QStringLiteral("/s/b.jpg"), c = QStringLiteral("/s/c.jpg"),
                  d = QStringLiteral("/s/d.jpg");
    browse({a, b, c});
    // Written after the browse, which stores this key itself, so a write by the add would show.
    store(QStringLiteral("lastopenpath"), QStringLiteral("/kept/x.jpg"));
    add({c, d, d});
    EXPECT_EQ(picker->sourceList(), (QStringList{c, d, a, b}));
    EXPECT_EQ(shownEntries(), (QStringList{a, b, c, d}));
    // Adding writes no setting.
    EXPECT_EQ(stored(QStringLiteral("lastopenpath")).toString(), QStringLiteral("/kept/x.jpg"));
    // A cancelled add leaves the list as it was.
    add({});
    EXPECT_EQ(picker->sourceList(), (QStringList{c, d, a, b}));
}

TEST_F(MergePickerTest, RemoveTakesTheCurrentRow)
{
    browse({QStringLiteral("/s/b.jpg"), QStringLiteral("/s/a.jpg")});
    // The picked order is b, a but the rows show a, b. Row 1 is therefore b, while index 1 of the
    // picked list is a: the removal has to go by the row's path, not by its number.
    picker->fileNamesListWidget->setCurrentRow(1); // "/s/b.jpg", shown second
    picker->removeImagesPushButton->click();
    EXPECT_EQ(picker->sourceList(), QStringList{QStringLiteral("/s/a.jpg")});
    EXPECT_EQ(shownEntries(), QStringList{QStringLiteral("/s/a.jpg")});
    EXPECT_FALSE(picker->startMergeHDRPushButton->isEnabled());
    EXPECT_TRUE(picker->removeImagesPushButton->isEnabled());
}

// Suffixes must match apart from case, so JPG goes with jpg but jpg not with jpeg, and HDR and EXR
// files are refused in any case. A dot in a folder name is not a suffix.
TEST_F(MergePickerTest, FileRules)
{
    struct Case {
        const char* name;
        QStringList files;
        bool passes;
    };
    const Case cases[] = {
        {"JPG with jpg", {QStringLiteral("/s/IMG1.JPG"), QStringLiteral("/s/IMG2.jpg")}, true},
        {"jpg with jpeg", {QStringLiteral("/s/IMG1.jpg"), QStringLiteral("/s/IMG2.jpeg")}, false},
        {"an hdr file", {QStringLiteral("/s/a.hdr"), QStringLiteral("/s/b.hdr")}, false},
        {"an EXR last", {QStringLiteral("/s/a.Exr"), QStringLiteral("/s/b.EXR")}, false},
        {"a dot in the folder", {QStringLiteral("/s.hdr/a"), QStringLiteral("/s.hdr/b")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are counted per case.
        client.clearCalls();
        browse(c.files);
        // Set up before start(), because the message opens while the start click is being handled
        // and needs its answer ready.
        ModalDialogAnswerer answerer;
        if (!c.passes)
            answerer.clickButton(QStringLiteral("ok_btn"));
        start();
        if (c.passes) {
            EXPECT_TRUE(picker->isChecking());
            EXPECT_FALSE(controlsEnabled());
            EXPECT_EQ(picker->waitInfo->text(), QStringLiteral("Checking ."));
            // These files do not exist, so their headers tell nothing and the first tick has to
            // ask the client.
            tick();
            EXPECT_EQ(requests(), 1);
            // Ends the running check. Browse is disabled during a check and click() does nothing
            // on a disabled button, so the next case could not load its files otherwise.
            picker->onClearAll();
        } else {
            EXPECT_EQ(answerer.messageId(), 7);
            EXPECT_FALSE(picker->isChecking());
            EXPECT_TRUE(controlsEnabled());
            // A refused list must leave no check behind that a later tick would carry on.
            tick();
            EXPECT_EQ(requests(), 0);
            EXPECT_EQ(picker->sourceList(), c.files);
        }
    }
}

// The picker waits for two things before it asks for the next file: the client must not be
// importing, and the previous size must have been answered.
TEST_F(MergePickerTest, OneSizeRequestInFlight)
{
    browse(kThree);
    start();
    tick();
    ASSERT_EQ(requests(), 1);
    const RecordedCall first = client.last(QStringLiteral("loadHDRIcon"));
    // Files are asked for in list order, not in the sorted order of the rows.
    EXPECT_EQ(first.arg(0).toString(), kThree.at(0));
    EXPECT_EQ(first.arg(1).toInt(), 10);
    EXPECT_EQ(first.arg(2).toInt(), 10);
    EXPECT_EQ(first.arg(4).toInt(), 0);
    // While the client imports, ticks ask for nothing.
    client.hdrIconImporting = true;
    tick();
    tick();
    EXPECT_EQ(requests(), 1);
    client.hdrIconImporting = false;
    answer(3000, 2000);
    // One dot at the start and one more for the answer received; after two answers there are
    // three.
    EXPECT_EQ(picker->waitInfo->text(), QStringLiteral("Checking .."));
    tick();
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(client.last(QStringLiteral("loadHDRIcon")).arg(0).toString(), kThree.at(1));
}

// The third file is one pixel row lower than the others. The verdict falls only with the last
// answer, and a failed check leaves the list, the window's merge set and the client as they were.
TEST_F(MergePickerTest, DifferentSizeFailsAfterTheLastAnswer)
{
    browse(kThree);
    start();
    tick();
    answer(3000, 2000);
    tick();
    answer(3000, 2000);
    tick();
    EXPECT_TRUE(picker->isChecking());
    EXPECT_EQ(picker->waitInfo->text(), QStringLiteral("Checking ..."));
    // The message opens inside the answer below, so the reply to it is prepared first.
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    answer(3000, 1999);
    EXPECT_EQ(answerer.messageId(), 7);
    EXPECT_FALSE(picker->isChecking());
    EXPECT_TRUE(controlsEnabled());
    EXPECT_EQ(picker->sourceList(), kThree);
    EXPECT_TRUE(window->mergeFiles().isEmpty());
    EXPECT_EQ(client.count(QStringLiteral("reset")), 0);
    // A second check starts from the first file again.
    start();
    tick();
    // The position in the list must be back at the start, or the second check would skip files.
    EXPECT_EQ(client.last(QStringLiteral("loadHDRIcon")).arg(0).toString(), kThree.at(0));
}

TEST_F(MergePickerTest, PassedCheckHandsTheListOver)
{
    browse(kThree);
    // Both boxes are changed after the browse and away from their defaults, so the flags found in
    // the alignment dialog can only come from the picker.
    picker->alignmentCheckBox->setChecked(false);
    picker->deghostingCheckBox->setChecked(true);
    picker->show();
    start();
    for (int i = 0; i < kThree.size(); ++i) {
        // Checked before each answer: the picker stays open until the last size is in.
        EXPECT_TRUE(picker->isVisible());
        tick();
        answer(3000, 2000);
    }
    EXPECT_FALSE(picker->isVisible());
    EXPECT_FALSE(picker->isChecking());
    EXPECT_EQ(window->mergeFiles(), kThree);
    EXPECT_FALSE(window->alignmentDialog()->alignmentFlag());
    EXPECT_TRUE(window->alignmentDialog()->deghostingFlag());
    // The folder of the last file in the list, whereas the browse stored the path of the first
    // one.
    EXPECT_EQ(stored(QStringLiteral("lastopendir")).toString(), QStringLiteral("/other"));
    // The browse had set this flag to false; the hand-over turns it on.
    EXPECT_TRUE(stored(QStringLiteral("recentlyfileflag")).toBool());
    EXPECT_TRUE(controlsEnabled());
    // The window starts a new load of the set.
    ASSERT_EQ(client.count(QStringLiteral("reset")), 1);
    EXPECT_EQ(client.last(QStringLiteral("reset")).arg(0).toInt(), -1);
    // The list stays until the next clear.
    EXPECT_EQ(picker->sourceList(), kThree);
}

// Sizes that the files' headers tell decide the check without the client;
// the verdicts and the message are those of client answers.
struct HeaderCheckCase {
    const char* name;
    QVector<QSize> sizes; // JPEG files of these sizes, in list order
    bool passes;
};

// Real JPEG files are written because the sizes are read from disk. With every header readable,
// start() alone reaches the verdict, without a tick or a client request.
TEST_F(MergePickerTest, HeaderSizesDecideWithoutTheClient)
{
    const HeaderCheckCase cases[] = {
        {"one size", {QSize(48, 32), QSize(48, 32), QSize(48, 32)}, true},
        {"the last differs", {QSize(48, 32), QSize(48, 32), QSize(48, 31)}, false},
        {"the first differs", {QSize(32, 48), QSize(48, 32)}, false},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Counts on across the cases, so no case overwrites the files of an earlier one.
    int made = 0;
    for (const HeaderCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList files;
        for (const QSize& size : c.sizes) {
            files << folder.filePath(QStringLiteral("IMG_%1.JPG").arg(++made));
            QImage picture(size, QImage::Format_RGB888);
            picture.fill(Qt::darkCyan);
            ASSERT_TRUE(picture.save(files.last(), "JPG"));
        }
        picker->onClearAll();
        browse(files);
        picker->show();
        ModalDialogAnswerer answerer;
        // Prepared for the passing case too, where answered() must then stay false to show that no
        // message appeared.
        answerer.clickButton(QStringLiteral("ok_btn"));
        start();
        EXPECT_EQ(requests(), 0);
        EXPECT_FALSE(picker->isChecking());
        EXPECT_TRUE(controlsEnabled());
        if (c.passes) {
            EXPECT_FALSE(answerer.answered());
            EXPECT_FALSE(picker->isVisible());
            EXPECT_EQ(window->mergeFiles(), files);
        } else {
            EXPECT_EQ(answerer.messageId(), 7);
            EXPECT_TRUE(picker->isVisible());
            // The window still holds the set of the first, passing case, so the check is that it
            // was not replaced by this one.
            EXPECT_NE(window->mergeFiles(), files);
        }
        picker->hide();
    }
}

// Header sizes that arrive after their check was cancelled decide nothing.
TEST_F(MergePickerTest, HeaderSizesOfACancelledCheckAreDropped)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    // Two files of the same size would pass, so a result that still counted after the cancel would
    // show up as a handed-over list.
    for (int i = 0; i < 2; ++i) {
        files << folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i));
        QImage picture(48, 32, QImage::Format_RGB888);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(files.last(), "JPG"));
    }
    browse(files);
    picker->show();
    // Clicked directly instead of through start(), which would wait until the headers are read and
    // leave nothing to cancel.
    picker->startMergeHDRPushButton->click();
    // No events are processed between the click and this line, so the pool's answer cannot have
    // been delivered yet.
    ASSERT_TRUE(picker->isReadingHeaders());
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(picker->isChecking());
    EXPECT_FALSE(picker->isReadingHeaders());
    // Runs the event loop, unlike start(), so timer ticks are covered as well: neither they nor
    // the late sizes may revive the check.
    QTest::qWait(300); // the pool thread's answer comes and goes
    EXPECT_FALSE(picker->isChecking());
    EXPECT_TRUE(window->mergeFiles().isEmpty());
    EXPECT_EQ(requests(), 0);
}

// A file whose header tells nothing goes to the client as before: an
// unreadable one is answered 0 x 0 and fails the check with the message.
TEST_F(MergePickerTest, AFileWithoutAReadableHeaderIsAskedOfTheClient)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList files{folder.filePath(QStringLiteral("a.jpg")), folder.filePath(QStringLiteral("b.jpg"))};
    QImage picture(48, 32, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(files.at(0), "JPG"));
    // A picture suffix with plain text inside passes the file rules but has no size to read.
    QFile broken(files.at(1));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    browse(files);
    start();
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(picker->isChecking());
    tick();
    ASSERT_EQ(requests(), 1);
    // The first request is for the second file: the good one was settled by its header and is not
    // asked for again.
    EXPECT_EQ(client.last(QStringLiteral("loadHDRIcon")).arg(0).toString(), files.at(1));
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    // The client's 0 x 0 does not match the 48 x 32 read from the other header, so known and asked
    // sizes are judged together.
    answer(0, 0);
    EXPECT_EQ(answerer.messageId(), 7);
    EXPECT_FALSE(picker->isChecking());
    EXPECT_TRUE(window->mergeFiles().isEmpty());
}

// Leaves a check with one size answered and one request open, closes the picker, and sends the
// open reply into the next check. Escape and a plain hide() must behave alike.
TEST_F(MergePickerTest, ClosingDuringACheckCancelsIt)
{
    struct Case {
        const char* name;
        std::function<void(CMergeHDRWidget*)> close;
    };
    const Case cases[] = {
        {"Escape", [](CMergeHDRWidget* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"hide", [](CMergeHDRWidget* p) { p->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.clearCalls();
        browse(kThree);
        picker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        start();
        tick();
        answer(3000, 2000);
        tick();
        // Kept now because answer() only knows the latest request, and by then that belongs to the
        // new check.
        const RecordedCall late = client.last(QStringLiteral("loadHDRIcon"));
        c.close(picker);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_FALSE(picker->isChecking());
        EXPECT_TRUE(controlsEnabled());
        EXPECT_TRUE(picker->waitInfo->text().isEmpty());
        // The timer asks nothing more.
        tick();
        // Still the two requests from before the close.
        EXPECT_EQ(requests(), 2);

        // A new check; the cancelled check's late answers count for nothing.
        picker->show();
        start();
        // Two of three files are answered, so a single further size would complete the new check.
        for (int i = 0; i < 2; ++i) {
            tick();
            answer(3000, 2000);
        }
        tick();
        // This reply has a matching size but an old number. If it counted, it would be the third
        // size and hand the list over too early.
        emit client.updateHDRIcon(late.arg(3).toInt(), QImage(), 0, 3000, 2000);
        EXPECT_TRUE(picker->isChecking());
        EXPECT_TRUE(window->mergeFiles().isEmpty());
        answer(3000, 2000);
        EXPECT_EQ(window->mergeFiles(), kThree);
        // Empties the window's merge set again, as the next case expects to find it empty before
        // its own hand-over.
        window->setMergeSources({}, true, false);
    }
}

TEST_F(MergePickerTest, ButtonsLookDisabledWhileChecking)
{
    browse(kThree);
    picker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    const QList<QPushButton*> buttons{picker->selectImagePushButton, picker->PushButton_addimage,
                                      picker->removeImagesPushButton, picker->startMergeHDRPushButton,
                                      picker->cancelMergeHDR_Btn};
    // Pictures of the ready buttons, taken before the check and in the same order as the list, to
    // compare by index.
    QList<QImage> ready;
    for (QPushButton* b : buttons)
        ready << b->grab().toImage();

    // The files do not exist, so the check stays open waiting for the client while the buttons are
    // grabbed.
    start();
    ASSERT_TRUE(picker->isChecking());
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(buttons.at(i)->objectName().toStdString());
        ASSERT_FALSE(buttons.at(i)->isEnabled());
        // Drawn from a disabled picture of its own: a button that cannot be
        // pressed does not look like one that can.
        const QString sheet = buttons.at(i)->styleSheet();
        const int at = sheet.indexOf(QLatin1String(":disabled{background-image: url("));
        ASSERT_GE(at, 0);
        // Cuts out the text between the brackets of url(...): the search starts at the disabled
        // rule, so an earlier url in the sheet is not picked up.
        const int from = sheet.indexOf(QLatin1Char('('), at) + 1;
        const QString path = sheet.mid(from, sheet.indexOf(QLatin1Char(')'), from) - from);
        // A wrong path would load as a null image, while the style sheet itself would still look
        // right.
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
        EXPECT_NE(buttons.at(i)->grab().toImage(), ready.at(i));
    }

    // The option boxes are dimmed too.
    for (QCheckBox* box : {picker->alignmentCheckBox, picker->deghostingCheckBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_FALSE(box->isEnabled());
        // The box is switched on and off only to grab both looks with the same tick mark, so the
        // difference comes from the enabled state alone. It ends disabled, as the check had left
        // it.
        box->setEnabled(true);
        const QImage enabled = box->grab().toImage();
        box->setEnabled(false);
        EXPECT_NE(box->grab().toImage(), enabled);
    }

    // A cancelled check gives the ready look back.
    picker->hide();
    picker->show();
    for (int i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons.at(i)->grab().toImage(), ready.at(i)) << buttons.at(i)->objectName().toStdString();
    picker->hide();
}

// Cancel only closes the window, so the picked files are there when it opens again. Clearing is a
// separate step that empties both the list and the rows.
TEST_F(MergePickerTest, CancelHidesWithoutTouchingTheList)
{
    browse(kThree);
    picker->show();
    picker->cancelMergeHDR_Btn->click();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->sourceList(), kThree);
    picker->onClearAll();
    EXPECT_TRUE(picker->sourceList().isEmpty());
    EXPECT_EQ(picker->fileNamesListWidget->count(), 0);
}

// The grip is the top 30 pixel rows: a press at y = 29 starts a drag and one at y = 30 does not. A
// press with Control held is refused even inside it, and the release ends the drag.
TEST_F(MergePickerTest, DragStartsOnlyInTheTopRows)
{
    picker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    EXPECT_FALSE(picker->isDragging());
    // Released before the next press, so no button is left down to influence the following probe.
    QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    QTest::mousePress(picker, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 10));
    EXPECT_FALSE(picker->isDragging());
    QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, QPoint(200, 29));
    EXPECT_TRUE(picker->isDragging());
    QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, QPoint(200, 29));
    EXPECT_FALSE(picker->isDragging());
}

} // namespace

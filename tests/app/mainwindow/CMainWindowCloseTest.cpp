// The main window's guard against losing unsaved changes over the recording
// client: the commands parked behind the save-changes question with each
// answer, the three passes of closing, and the ending of the engine servers
// the program started.
#include "CAlgorithmWidget.h"
#include "CInformationDlg.h"
#include "CMergeHDRWidget.h"
#include "CSettingsDlg.h"
#include "ChildProcessRecord.h"
#include "MainWindowFixture.h"
#include "ModalDialogScript.h"
#include "ScriptedFileDialogs.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Each test starts with a shown, unlocked window whose picture is marked modified, so a plain
// close() raises the question. Tests about something else clear the mark first. The public
// accessors exist because the table's lambdas are not members and cannot reach the protected
// fields.
class CloseTest : public MainWindowTest
{
public:
    // For the table's cases.
    const QVector<ScriptedFileDialogs::Call>& dialogsCalls() const { return dialogs.calls; }
    QString pathOf(const char* name) const { return path(name); }
    RecordingVxClient& recording() { return client; }

protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        makeWindow();
        // Without this, closing the last visible window could make Qt quit the application, while
        // later tests still need working event loops.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        window->show();
        window->setStatusFileName(QStringLiteral("IMG_0001.JPG"));
        window->unlockControls();
        window->setModified(true);
        // The temporary QFile closes at the end of the statement and leaves an empty file, whose
        // path the Drop and HandedOverFile cases pass to the window.
        QFile(path("a.jpg")).open(QIODevice::WriteOnly);
    }

    // Only builds a name inside the temporary folder; nothing is created there. The folder and its
    // contents go away with the fixture.
    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }
    // The shutdown message (message 5), shown without waiting.
    CInformationDlg* shutdownMessage() const
    {
        // Searches hidden boxes as well as visible ones, so a test can still find the message
        // after it has been closed. The result is null when no box has that id, so check it before
        // use.
        for (CInformationDlg* box : window->findChildren<CInformationDlg*>())
            if (box->messageId() == 5)
                return box;
        return nullptr;
    }

    QTemporaryDir folder;
    ScriptedFileDialogs dialogs;
    ModalDialogScript script;
};

// How a parked command is answered; Escape and CloseButton leave the question
// without any of its buttons.
enum class Answer { No, YesSaved, YesFailed, YesCancelled, Cancel, Escape, CloseButton };

// One row of the table: a command that would replace the picture or leave it, and a way to tell
// from outside whether it took effect.
struct ParkCase
{
    const char* name;
    // What pendingAction() reports while the command waits for a save. 0 means nothing is parked,
    // so no row may use it.
    int id;
    std::function<void(CloseTest&, CMainWindow&)> park;
    // Must be false until the command has really run, since the test also uses it to prove that
    // nothing happened yet.
    std::function<bool(CloseTest&, CMainWindow&)> ran;
};

class PendingTable : public CloseTest, public ::testing::WithParamInterface<std::tuple<int, Answer>>
{
};

// The table is a function-local static, so the returned reference stays valid for the whole run.
// The index is not checked: a new row also needs the Range(0, 5) of the suite below widened, or it
// is never tested.
const ParkCase& parkCase(int index)
{
    static const ParkCase cases[] = {
        {"OpenFile", 4, [](CloseTest&, CMainWindow& w) { w.onOpenFile(); },
         [](CloseTest& t, CMainWindow&) {
             return std::any_of(t.dialogsCalls().begin(), t.dialogsCalls().end(),
                                [](const auto& c) { return c.kind == QLatin1String("openFile"); });
         }},
        {"OpenFolder", 3, [](CloseTest&, CMainWindow& w) { w.onOpenDir(); },
         [](CloseTest& t, CMainWindow&) {
             return std::any_of(t.dialogsCalls().begin(), t.dialogsCalls().end(),
                                [](const auto& c) { return c.kind == QLatin1String("folder"); });
         }},
        {"Drop", 8, [](CloseTest& t, CMainWindow& w) { w.onDropUpdate({t.pathOf("a.jpg")}); },
         [](CloseTest& t, CMainWindow&) { return t.recording().count(QStringLiteral("reset")) > 0; }},
        {"MergePicker", 9, [](CloseTest&, CMainWindow& w) { w.onMergeHDRImage(); },
         [](CloseTest&, CMainWindow& w) { return w.mergePicker()->isVisible(); }},
        {"HandedOverFile", 11, [](CloseTest& t, CMainWindow& w) { w.openExternalFile(t.pathOf("a.jpg")); },
         [](CloseTest& t, CMainWindow& w) {
             // Both halves are needed: the reset shows that the old picture was given up, and the
             // pending file that the right one is to replace it.
             return t.recording().count(QStringLiteral("reset")) > 0 && w.pendingFile() == t.pathOf("a.jpg");
         }},
    };
    return cases[index];
}


TEST_P(PendingTable, TheParkedCommandRunsOnlyAfterNoOrASuccessfulSave)
{
    const ParkCase& c = parkCase(std::get<0>(GetParam()));
    const Answer answer = std::get<1>(GetParam());
    // Drops the calls made while the window was set up, so that a "reset" counted later can only
    // come from the parked command.
    client.clearCalls();

    // A path and a filter are queued together, one of each per save dialog. For YesCancelled the
    // null path plays the dialog being dismissed.
    dialogs.saves << (answer == Answer::YesCancelled ? QString() : path("saved.jpg"));
    dialogs.saveFilters << QString();
    // The three Yes answers share the last branch. They differ only in the path queued above and
    // in the result sent with saveOK below.
    const QString button = answer == Answer::No            ? QStringLiteral("btn_No")
                           : answer == Answer::Cancel      ? QStringLiteral("pushButton_3")
                           : answer == Answer::Escape      ? QString()
                           : answer == Answer::CloseButton ? QStringLiteral("#close")
                                                           : QStringLiteral("btn_Yes");
    // The answer has to be in place before the command is parked, because the question is modal
    // and blocks inside that call.
    script.answer({button});
    c.park(*this, *window);
    ASSERT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});

    const bool saving = answer == Answer::YesSaved || answer == Answer::YesFailed;
    // The window is busy only while a save is under way. YesCancelled pressed Yes too, but started
    // no save, so it must already be idle here.
    EXPECT_EQ(window->isBusy(), saving);
    if (saving) {
        // Waiting for the save: nothing ran yet.
        EXPECT_EQ(window->pendingAction(), c.id);
        EXPECT_FALSE(c.ran(*this, *window));
        script.answer({QStringLiteral("ok_btn")});
        // Emitting the signal by hand plays the engine's answer to the window's save. The message
        // box opens inside this emit, which is why its OK was scripted one step earlier.
        emit client.saveOK(CMainWindow::WindowSaveCmdId, answer == Answer::YesSaved);
        // Entry 0 belongs to the question, so the message is entry 1: id 1 for a written file, id
        // 2 for a failed one. value() yields 0 instead of asserting when no message came.
        EXPECT_EQ(script.messageIds().value(1), answer == Answer::YesSaved ? 1 : 2);
    }

    const bool runs = answer == Answer::No || answer == Answer::YesSaved;
    // No and YesSaved run the command. A failed save, a cancelled file dialog and the three ways
    // of cancelling drop it, and in each case the parked id is back to 0.
    EXPECT_EQ(c.ran(*this, *window), runs);
    EXPECT_EQ(window->pendingAction(), 0);
    EXPECT_FALSE(window->isBusy());
    if (answer == Answer::YesSaved) {
        EXPECT_FALSE(window->isModifiedFlag());
    }
    if (!runs) {
        // The picture keeps its changes and its mark.
        EXPECT_TRUE(window->isModifiedFlag());
        EXPECT_TRUE(window->isWindowModified());
    }
    if (answer == Answer::Escape || answer == Answer::CloseButton) {
        // A question left so was Cancel: the next save of the picture runs
        // nothing the question had parked.
        dialogs.saves << path("later.jpg");
        dialogs.saveFilters << QString();
        ASSERT_TRUE(window->onsaveFileAs());
        script.answer({QStringLiteral("ok_btn")});
        emit client.saveOK(CMainWindow::WindowSaveCmdId, true);
        EXPECT_EQ(script.messageIds().value(1), 1);
        EXPECT_FALSE(window->isModifiedFlag());
        EXPECT_FALSE(c.ran(*this, *window)) << "the command left with the question ran after the save";
        EXPECT_EQ(window->pendingAction(), 0);
    }
    // The MergePicker cases that ran leave this window on screen; for the others the call changes
    // nothing visible.
    window->mergePicker()->hide();
}

// Builds names such as OpenFile_YesSaved. The enum value indexes the array, so the strings must
// stay in the order of Answer.
std::string pendingCaseName(const ::testing::TestParamInfo<std::tuple<int, Answer>>& info)
{
    static const char* const answers[] = {"No",     "YesSaved", "YesFailed",  "YesCancelled",
                                          "Cancel", "Escape",   "CloseButton"};
    return std::string(parkCase(std::get<0>(info.param)).name) + "_"
           + answers[static_cast<int>(std::get<1>(info.param))];
}

// Every command meets every answer: 5 rows times 7 answers make 35 tests.
INSTANTIATE_TEST_SUITE_P(Table, PendingTable,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(Answer::No, Answer::YesSaved, Answer::YesFailed,
                                                              Answer::YesCancelled, Answer::Cancel, Answer::Escape,
                                                              Answer::CloseButton)),
                         pendingCaseName);

TEST_F(CloseTest, NoClosesAtOnceAndKeepsTheWindowState)
{
    script.answer({QStringLiteral("btn_No")});
    EXPECT_TRUE(window->close());
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
    EXPECT_FALSE(window->isVisible());
    // Answering No gives the changes up, so the mark is cleared along with the close.
    EXPECT_FALSE(window->isModifiedFlag());
    EXPECT_TRUE(UserSettings::open()->contains(QStringLiteral("veverudarevaro/mainWindowGeometry")));
}

TEST_F(CloseTest, YesWithAPathStaysBusyUntilTheAnswerThenShowsMessage1AndCloses)
{
    dialogs.saves << path("out.jpg");
    dialogs.saveFilters << QString();
    script.answer({QStringLiteral("btn_Yes")});
    // The answer was Yes, yet close() returns false: the file is not written yet, so this attempt
    // is refused and the saveOK handling closes the window later.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isBusy());
    EXPECT_EQ(client.last(QStringLiteral("saveImage")).arg(0).toString(), path("out.jpg"));

    // Closing again meanwhile: message 3, still open.
    script.answer({QStringLiteral("ok_btn")});
    EXPECT_FALSE(window->close());
    // The script keeps adding to its list: entry 0 is the question, entry 1 this message 3, and
    // entry 2 the message 1 that follows the save.
    EXPECT_EQ(script.messageIds().value(1), 3);
    EXPECT_TRUE(window->isVisible());

    script.answer({QStringLiteral("ok_btn")});
    emit client.saveOK(CMainWindow::WindowSaveCmdId, true);
    EXPECT_EQ(script.messageIds().value(2), 1);
    // Nobody called close() again; the window closed itself while handling saveOK.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CloseTest, YesWhoseSaveFailsKeepsTheWindowOpenAndModified)
{
    dialogs.saves << path("out.jpg");
    dialogs.saveFilters << QString();
    script.answer({QStringLiteral("btn_Yes")});
    EXPECT_FALSE(window->close());
    script.answer({QStringLiteral("ok_btn")});
    emit client.saveOK(CMainWindow::WindowSaveCmdId, false);
    // The -1 is the entry of the question, which is not a numbered message; the 2 reports the
    // failed save.
    EXPECT_EQ(script.messageIds(), (QVector<int>{-1, 2}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModifiedFlag());
    // The dropped close does not come back with a later save.
    dialogs.saves << path("again.jpg");
    // If the failed save had left the close parked, this successful one would carry it out and
    // hide the window.
    ASSERT_TRUE(window->onsaveFileAs());
    script.answer({QStringLiteral("ok_btn")});
    emit client.saveOK(CMainWindow::WindowSaveCmdId, true);
    EXPECT_TRUE(window->isVisible());
}

// Yes to the question on closing, then a file chosen: a Radiance or OpenEXR
// file holds the picture without its turn, so the window stays with its mark
// and asks again; a JPEG, or such a file of a merge left as it was, closes.
struct MergeOnlyFileCase
{
    const char* name;
    bool turned; // else a freshly merged picture
    const char* file;
    // Whether the window goes away once the save is reported as done; when false, the changes
    // count as still unsaved.
    bool closes;
};

class YesWithAFile : public CloseTest, public ::testing::WithParamInterface<MergeOnlyFileCase>
{
};

TEST_P(YesWithAFile, ClosesOnlyWhenTheFileHoldsThePicture)
{
    const MergeOnlyFileCase& c = GetParam();
    if (c.turned)
        window->onRotateClockwise();
    else
        window->algorithmWidget()->setupForMergedHdrImage(true);
    ASSERT_TRUE(window->isModifiedFlag());
    dialogs.saves << path(c.file);
    dialogs.saveFilters << QString();
    script.answer({QStringLiteral("btn_Yes")});
    // False for every row, since the close always waits for the save first. The rows part only
    // after saveOK.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(client.last(QStringLiteral("saveImage")).arg(0).toString(), path(c.file));

    script.answer({QStringLiteral("ok_btn")});
    emit client.saveOK(CMainWindow::WindowSaveCmdId, true);
    // The file was written: the save is reported as done either way.
    EXPECT_EQ(script.messageIds(), (QVector<int>{-1, 1}));
    // The engine reports success in all four rows, so the outcome hangs on the file's extension
    // and the turn. out.EXR stays open just as out.hdr does, which shows that the extension is
    // matched regardless of case.
    EXPECT_EQ(window->isVisible(), !c.closes);
    // The parked close is dropped even when the window stays, so a later save cannot set it off.
    EXPECT_EQ(window->pendingAction(), 0);
    EXPECT_FALSE(window->isBusy());
    if (c.closes)
        return;
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_TRUE(window->isWindowModified());
    // The next close asks again; No closes.
    script.clear();
    // The script was emptied first, so the class list checked below holds only the question raised
    // by this second close.
    script.answer({QStringLiteral("btn_No")});
    EXPECT_TRUE(window->close());
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
}

INSTANTIATE_TEST_SUITE_P(
    Table, YesWithAFile,
    ::testing::Values(MergeOnlyFileCase{"TurnedSavedAsHdr", true, "out.hdr", false},
                      MergeOnlyFileCase{"TurnedSavedAsExrInCapitals", true, "out.EXR", false},
                      MergeOnlyFileCase{"TurnedSavedAsJpeg", true, "out.jpg", true},
                      MergeOnlyFileCase{"FreshMergeSavedAsHdr", false, "out.hdr", true}),
    [](const ::testing::TestParamInfo<MergeOnlyFileCase>& info) { return std::string(info.param.name); });

TEST_F(CloseTest, YesWithACancelledDialogAndCancelKeepTheWindowAndItsChanges)
{
    // Both answers are tried on the same window, so the second round also shows that the first
    // left nothing parked. No path is queued, so the file dialog opened by Yes returns none.
    for (const char* button : {"btn_Yes", "pushButton_3"}) {
        SCOPED_TRACE(button);
        script.answer({QLatin1String(button)});
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isModifiedFlag());
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_EQ(window->pendingAction(), 0);
        EXPECT_FALSE(window->isBusy());
    }
    EXPECT_EQ(client.count(QStringLiteral("saveImage")), 0);
}

// Closing, then the question left without a button (Escape, or its own
// close button): the window stays with its changes, and the next save does
// not close it either.
class QuitLeft : public CloseTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(QuitLeft, KeepsTheWindowThroughTheNextSave)
{
    script.answer({QLatin1String(GetParam())});
    EXPECT_FALSE(window->close());
    EXPECT_EQ(script.classes(), QStringList{QStringLiteral("CIsSave")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModifiedFlag());
    EXPECT_EQ(window->pendingAction(), 0);

    // Two saves in a row, so that a leftover close is caught whether the first or the second one
    // would trigger it.
    for (const char* file : {"first.jpg", "second.jpg"}) {
        SCOPED_TRACE(file);
        dialogs.saves << path(file);
        dialogs.saveFilters << QString();
        ASSERT_TRUE(window->onsaveFileAs());
        // Emptied in each round, so the list compared below must hold exactly this save's message
        // and nothing from the question or the round before.
        script.clear();
        script.answer({QStringLiteral("ok_btn")});
        emit client.saveOK(CMainWindow::WindowSaveCmdId, true);
        EXPECT_EQ(script.messageIds(), QVector<int>{1});
        EXPECT_TRUE(window->isVisible()) << "the save closed the window";
        EXPECT_FALSE(window->isBusy());
        // The save cleared the mark; setting it again makes the second round start from a changed
        // picture like the first.
        window->setModified(true);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitLeft, ::testing::Values("", "#close"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // googletest names may hold only letters, digits and underscores, so
                             // "#close" cannot serve as it stands and each parameter is mapped to
                             // a word.
                             return std::string(*info.param ? "CloseButton" : "Escape");
                         });

TEST_F(CloseTest, AThumbnailImportShowsMessage5AndItsAnswerCloses)
{
    // With the mark cleared no question is asked, so only the running import can hold the close
    // back.
    window->setModified(false);
    client.iconImporting = true;
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(shutdownMessage(), nullptr);
    EXPECT_TRUE(shutdownMessage()->isVisible());
    EXPECT_TRUE(window->isCloseAfterIcons());

    client.iconImporting = false;
    // The answer carries a null image, so the close depends on the answer arriving and not on a
    // usable thumbnail. The flag is lowered first, because the window closes while handling this
    // signal.
    emit client.updateIcon(window->requestBase(), QImage(), -1, 0, 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(shutdownMessage()->isVisible());
}

TEST_F(CloseTest, ACancelledSourceImportCompletesTheCloseOnItsAnswerWithoutMessage4)
{
    window->setModified(false);
    client.importing = true;
    EXPECT_FALSE(window->close());
    // The close asks for the cancellation once and then waits; the window stays open until the
    // import has really ended.
    EXPECT_EQ(client.count(QStringLiteral("cancelImport")), 1);
    EXPECT_TRUE(window->isCloseAfterImport());
    EXPECT_TRUE(window->isVisible());

    // The cancelled import's answer; it would otherwise show message 4.
    script.answer({QStringLiteral("ok_btn")});
    client.importing = false;
    client.emitLoadFailed(2);
    // The OK was queued only so that an unwanted message would be recorded and dismissed instead
    // of blocking the test. An empty list proves that none appeared.
    EXPECT_TRUE(script.seen().isEmpty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isCloseAfterImport());
}

TEST_F(CloseTest, ACancelledSourceImportWithoutAnswerCompletesTheCloseWhenItHasEnded)
{
    window->setModified(false);
    client.importing = true;
    EXPECT_FALSE(window->close());
    // Lets the event loop run while the import is still going, to show that the window keeps
    // waiting and does not close after a short delay.
    QTest::qWait(150);
    EXPECT_TRUE(window->isVisible());
    client.importing = false;
    // No signal is emitted here, so the window has to notice the end of the import by itself.
    // qWaitFor keeps events running and returns as soon as the window is hidden, or fails after 10
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
}

TEST_F(CloseTest, ThumbnailImportThenSourceImportThreePasses)
{
    window->setModified(false);
    client.iconImporting = true;
    client.importing = true;
    EXPECT_FALSE(window->close());
    // Only the thumbnail import ends here. The source import is still running, so the answer must
    // move the window on to its second wait instead of closing it.
    client.iconImporting = false;
    // The thumbnail's answer hands over to the wait for the source import.
    emit client.updateIcon(window->requestBase(), QImage(), -1, 0, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isCloseAfterImport());
    client.importing = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
}

// Two sleeping processes stand in for servers: one is recorded but named sleep, the other is named
// vxserver but not recorded. Only the first may end, which shows that the record decides and not
// the name.
TEST_F(CloseTest, ClosingAfterAnUpdateEndsOnlyTheRecordedEngineServer)
{
    window->setModified(false);
    QTemporaryDir bin;
    // A process named like an engine server that this program did not start.
    const QString foreign = bin.filePath(QStringLiteral("vxserver"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), foreign));
    QFile::setPermissions(foreign, QFile::ReadOwner | QFile::ExeOwner);
    QProcess stranger;
    stranger.start(foreign, {QStringLiteral("60")});
    ASSERT_TRUE(stranger.waitForStarted());
    QProcess server;
    server.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(server.waitForStarted());
    auto& record = Platform::ChildProcessRecord::instance();
    // The record is one instance shared by the whole test process, so entries from elsewhere are
    // removed before the test and its own afterwards.
    record.clear();
    ASSERT_TRUE(record.add(server.processId(), Platform::ChildProcessRecord::Kind::EngineServer,
                           QStringLiteral("/bin/sleep")));

    window->setUpdateRequested(true);
    EXPECT_TRUE(window->close());
    // Closing uses the request up, so it does not linger for a later close.
    EXPECT_FALSE(window->updateRequested());
    EXPECT_TRUE(server.waitForFinished(10000));
    // Qt reports a process ended by a signal as CrashExit. A sleep that ran its full 60 seconds
    // would be a NormalExit, so this shows that the server was stopped.
    EXPECT_EQ(server.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(stranger.state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished(5000);
    record.clear();
}

TEST_F(CloseTest, OutputPreferencesAndWindowSizeLock)
{
    // The arguments are colour space, rendering intent and quality, in that order, each a combo
    // box index. The differing values 2, 3 and 0 would reveal a swap.
    window->setOutputPreferences(2, 3, 0);
    auto* settings = window->findChild<CSettingsDlg*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->colorSpaceComboBox->currentIndex(), 2);
    EXPECT_EQ(settings->intentComboBox->currentIndex(), 3);
    EXPECT_EQ(settings->qualityComboBox->currentIndex(), 0);

    window->lockWindowSize(true);
    // A locked window has its minimum and maximum both set to its current size, which leaves no
    // room to resize; unlocking must pull the two apart again.
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(window->maximumSize(), window->size());
    window->lockWindowSize(false);
    EXPECT_NE(window->minimumSize(), window->maximumSize());

    window->setSavingHdr(true);
    EXPECT_TRUE(window->isSavingHdr());
    window->setSavingHdr(false);
    EXPECT_FALSE(window->isSavingHdr());
}

} // namespace

// Whole updates in process against the loopback server: the result code, the
// picture the result box shows, the waiting-update mark and the start of the
// main program, for every way a run can end.
#include "PatchTestKeys.h"
#include "CBegingUpdater.h"
#include "IProgramLauncher.h"
#include "LoopbackHttpServer.h"
#include "ModalDialogAnswerer.h"
#include "PatchBuilder.h"
#include "ResultCode.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"
#include "PatchJournal.h"
#include "UpdateDialog.h"
#include "UpdateMessages.h"
#include "UpdateResources.h"
#include "UpdateRun.h"
#include "UpdateSigner.h"
#include "UpdaterState.h"
#include "VersionFile.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <ostream>
#include <vector>

#include <sys/stat.h>

using namespace Updater;
using PatchMaker::Compression;
using PatchMaker::PatchBuilder;
using Reply = LoopbackHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

// Sixteen distinct bytes, so a test can read from the result which offsets a patch overwrote and
// where it cut the file.
const std::string kRunProgram = "0123456789ABCDEF";
// %1 takes the picture number. The endings checked below use 1 for success, 2 for up to date, 3
// for failures and 4 for a cancelled run.
const QString kTip = QStringLiteral(":/res/update/image/tip%1.png");

// Takes the place of a real start, so no process is launched. The calls pile up over the life of
// the fixture; a test that runs twice has to clear them between the runs.
class RecordingLauncher : public IProgramLauncher {
public:
    bool startDetached(const QString& program, const QString& workingFolder) override
    {
        // Program and working folder go into one string, so a single comparison checks both,
        // together with the number and order of the starts.
        calls << program + " in " + workingFolder;
        return true;
    }
    QStringList calls;
};

// The picture on the result box at the moment it is shown.
class ResultBoxWatcher : public QObject {
public:
    // A filter on the application object sees the events of widgets the test has no pointer to.
    // The result box is created inside runUpdate(), so this is the way to reach it.
    ResultBoxWatcher() { qApp->installEventFilter(this); }
    ~ResultBoxWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The box is recognised by its object name, in exactly this spelling. If the two differ,
        // shown stays 0 and the tests that expect one box fail.
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("InfomationDialog")) {
            ++shown;
            auto* label = watched->findChild<QLabel*>(QStringLiteral("noteImageLabel"));
            if (label) {
                // Both sides of the later comparison are brought to ARGB32, because images in
                // different formats do not compare equal. A label without a pixmap gives a null
                // image, which the tests of worded boxes look for.
                picture = label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
                text = label->text();
            }
        }
        // False lets the event go on to the box, so watching does not change how it is shown.
        return false;
    }

    int shown = 0;
    QImage picture;
    QString text;
};

// Loads the expected picture in the same pixel format the watcher stores. The resources must be
// registered first, which SetUpTestSuite() sees to.
QImage resourcePicture(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// What run() saw, copied out so that it outlives the box and the watcher. The code starts at -1,
// which is not one of the results expected here, so a value that was not filled in cannot pass for
// success (0).
struct Outcome {
    int code = -1;
    bool boxAnswered = false;
    int boxesShown = 0;
    QImage picture;
    QString text;
};

// One program folder, one settings file and one loopback server for each test. A test writes the
// installed state into the folder, sets the server's replies, calls run() and then compares files,
// mark, requests and launcher calls. The members are public because the lambdas of RefusedCase use
// them from outside the class.
class UpdateRunTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { initUpdateResources(); }

    // The settings file lies in a second folder, so writing the mark cannot show up as a change to
    // the program's files. The mark starts as true to make both outcomes visible: cleared by the
    // run, or left waiting. No version file is written here; tests that need one call
    // writeVersionFile().
    UpdateRunTest() : settings(QString::fromStdString((home.path() / "settings.ini").string()), QSettings::IniFormat)
    {
        folder.write("HDR Brivane", kRunProgram);
        folder.write("lib/data.bin", "data");
        settings.setValue(QStringLiteral("veverudarevaro/bNeedUpdate32"), true);
    }

    std::string versionFile(const std::string& version) const
    {
        // The update URL is how a run finds the loopback server, since runUpdate() is given no
        // address. The same text goes into the patches, so the address survives each version
        // change.
        return "[Main]\nVersion=" + version + "\nUpdateURL=" + server.url("/patchlist.cfg") + "\n";
    }

    void writeVersionFile(const std::string& version = "3.0.2") { folder.write("config/version.cfg", versionFile(version)); }

    // A patch from `from` to `to` that writes the version file; modify
    // records read the files as the folder holds them now.
    PatchBuilder patch(const std::string& from, const std::string& to)
    {
        // The reader looks at the folder at build time, before any patch is applied. A chain of
        // patches can therefore be built up front only if a later one does not modify a file an
        // earlier one has changed. In publishTwo() the first patch leaves the main program alone,
        // so the second may modify it.
        PatchBuilder builder(packVersion(from), packVersion(to), PatchMaker::folderReader(folder.path().string()));
        builder.addFile("config/version.cfg", versionFile(to));
        return builder;
    }

    // Serves a patch and its signature.
    void publish(const std::string& name, const std::string& bytes, const std::string& key = PatchTestKeys::maker().privatePem)
    {
        // The signature is served under the patch's own name with ".sig" added. The default key is
        // the private half of the one run() passes to runUpdate(); another key gives a signature
        // that run must refuse. To break one half of the pair, a test calls this first and then
        // replaces that reply.
        server.setReply("/" + name, Reply::ok(bytes));
        server.setReply("/" + name + ".sig", Reply::ok(PatchMaker::signBytes(bytes, key)));
    }

    static std::string patchFile(const PatchBuilder& builder)
    {
        return PatchMaker::buildPatchFile(Compression::Lzo1x, builder);
    }

    // One line of the patch list: version, URL, flags and two filler fields. The flag "-" marks
    // nothing, while "-r" makes the list end at that entry. entry("3.0.4", "p304.bin", "-r") gives
    // "3.0.4", the server's URL for /p304.bin, then "-r ... ...".
    std::string entry(const std::string& version, const std::string& name, const std::string& flags = "-")
    {
        return version + " " + server.url("/" + name) + " " + flags + " ... ...\n";
    }

    void setList(const std::string& text) { server.setReply("/patchlist.cfg", Reply::ok(text)); }

    // The program folder without the downloads.
    std::map<std::string, std::string> programFiles() const
    {
        // Paths that begin with "download" are dropped, because a run may create or empty that
        // folder and still count as having changed nothing. erase() returns the next element, so
        // the loop moves on in both branches without using an erased iterator.
        auto tree = treeSnapshot(folder.path());
        for (auto it = tree.begin(); it != tree.end();)
            it = it->first.rfind("download", 0) == 0 ? tree.erase(it) : std::next(it);
        return tree;
    }

    // Carries out one whole update and collects what the user would have seen. The watcher and the
    // answerer must be in place before runUpdate(), which returns only after the result box has
    // been answered. The optional whileRunning is called about every 5 ms from the event loop that
    // runs meanwhile, in the GUI thread, so it may touch the windows directly.
    Outcome run(std::function<void()> whileRunning = {})
    {
        ResultBoxWatcher watcher;
        ModalDialogAnswerer answerer;
        answerer.clickButton(QStringLiteral("ok_btn"));
        QTimer poll;
        if (whileRunning) {
            QObject::connect(&poll, &QTimer::timeout, whileRunning);
            poll.start(5);
        }
        Outcome outcome;
        // The maker's public key decides which signatures count, so a patch signed by
        // PatchTestKeys::stranger() is refused here.
        outcome.code = runUpdate(QString::fromStdString(folder.path().string()), PatchTestKeys::maker().publicBase64, settings,
                                 launcher, options);
        // Both are needed: a dialog may have been met without having a button of the name ok_btn.
        outcome.boxAnswered = answerer.answered() && answerer.buttonFound();
        outcome.boxesShown = watcher.shown;
        outcome.picture = watcher.picture;
        outcome.text = watcher.text;
        return outcome;
    }

    // Checks the endings that are told by a picture; worded boxes have a null picture and are
    // checked in their own tests. The launcher must hold exactly one call, so this fits one run
    // per fixture unless the calls are cleared.
    void expectEnd(const Outcome& outcome, int code, int tip)
    {
        EXPECT_EQ(outcome.code, code);
        EXPECT_TRUE(outcome.boxAnswered);
        EXPECT_EQ(outcome.boxesShown, 1);
        EXPECT_TRUE(outcome.picture == resourcePicture(kTip.arg(tip))) << "the box shows tip" << tip;
        const QString program = QString::fromStdString((folder.path() / "HDR Brivane").string());
        EXPECT_EQ(launcher.calls, QStringList {program + " in " + QString::fromStdString(folder.path().string())})
            << "the main program starts after every outcome";
    }

    // Read through the QSettings object the run was given, so a change the run made is seen
    // without reloading the file.
    QVariant mark() { return settings.value(QStringLiteral("veverudarevaro/bNeedUpdate32")); }

    int requestsFor(const std::string& path) const
    {
        int n = 0;
        // The space after the path makes the match exact: "GET /p303.bin " does not count a
        // request for /p303.bin.sig.
        for (const std::string& r : server.requests())
            n += r.rfind("GET " + path + " ", 0) == 0 ? 1 : 0;
        return n;
    }

    TempFolder folder;
    // Must stay declared before settings, whose constructor argument uses its path; members are
    // built in order of declaration.
    TempFolder home;
    QSettings settings;
    LoopbackHttpServer server;
    RecordingLauncher launcher;
    UpdateRunOptions options;
};

// Without a version file there is neither an installed version nor an update URL, so the run ends
// as up to date and the server sees no request at all. The mark stays true, since nothing was
// settled.
TEST_F(UpdateRunTest, NoVersionFileIsUpToDateWithoutAsking)
{
    const auto before = programFiles();
    const Outcome outcome = run();
    expectEnd(outcome, Result::UpToDate, 2);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(mark(), QVariant(true));
    EXPECT_EQ(programFiles(), before);
}

// 3.0.2 equals the installed version and 2.9.0 is older, so neither counts as newer. The list is
// fetched once and the waiting mark is left as it was.
TEST_F(UpdateRunTest, NoNewerPatchIsUpToDate)
{
    writeVersionFile();
    setList(entry("3.0.2", "p302.bin") + entry("2.9.0", "p290.bin"));
    const Outcome outcome = run();
    expectEnd(outcome, Result::UpToDate, 2);
    EXPECT_EQ(requestsFor("/patchlist.cfg"), 1);
    EXPECT_EQ(mark(), QVariant(true));
}

// The version file replaced by one patch, a program file patched and cut by
// the next.
class UpdateApplied : public UpdateRunTest {
protected:
    // Installs 3.0.2 and serves the steps to 3.0.3 and 3.0.4. The list also names 3.0.2, which is
    // already installed, and 3.0.5, which is not published here. A caller must therefore publish
    // p305.bin, end the list early with "-r" in secondFlags, or replace the list; otherwise the
    // run fails on the last download.
    void publishTwo(const std::string& secondFlags = "-")
    {
        writeVersionFile();
        PatchBuilder first = patch("3.0.2", "3.0.3");
        PatchBuilder second = patch("3.0.3", "3.0.4");
        // The new size is 12 and "xy" goes to offset 2: "0123456789ABCDEF" is cut to
        // "0123456789AB" and becomes "01xy456789AB", the text expectBothApplied() looks for.
        second.modifyFile("HDR Brivane", 12, {{2, "xy"}});
        publish("p303.bin", patchFile(first));
        publish("p304.bin", patchFile(second));
        setList(entry("3.0.2", "p302.bin") + entry("3.0.3", "p303.bin") + entry("3.0.4", "p304.bin", secondFlags)
                + entry("3.0.5", "p305.bin"));
    }

    // The version is a parameter because a third patch may follow and raise it, while the main
    // program still has the bytes the second one gave it. lib/data.bin is named by neither patch
    // and must keep its content.
    void expectBothApplied(const char* version = "3.0.4")
    {
        EXPECT_EQ(readLocalVersion((folder.path() / "config/version.cfg").string()), packVersion(version));
        EXPECT_EQ(readAll(folder.path() / "HDR Brivane"), "01xy456789AB");
        EXPECT_EQ(readAll(folder.path() / "lib/data.bin"), "data");
    }
};

// The patches to 3.0.3 and 3.0.4 can be fetched in full. An updater that applied each patch as it
// arrived would leave "01xy456789AB" behind; the untouched sixteen bytes show that applying waits
// for the last download.
TEST_F(UpdateApplied, ALaterDownloadFailingAppliesNothing)
{
    publishTwo();
    publish("p305.bin", "whatever");
    server.setReply("/p305.bin", Reply::withStatus("404 Not Found")); // its signature is there
    // Without "-r" the list goes on to 3.0.5, which cannot be fetched.
    const Outcome failed = run();
    expectEnd(failed, Result::StatusNotOk, 3);
    EXPECT_EQ(readAll(folder.path() / "HDR Brivane"), kRunProgram) << "nothing applied before every patch is in";
    EXPECT_EQ(mark(), QVariant(true));
}

// Three patches are applied: publishing p305.bin lets the unmarked list run to its end. Reaching
// the end is what clears the mark, in contrast to a list stopped by "-r".
TEST_F(UpdateApplied, TwoSignedPatchesApplied)
{
    publishTwo();
    PatchBuilder third = patch("3.0.4", "3.0.5");
    third.addFile("lib/new.txt", "new");
    publish("p305.bin", patchFile(third));
    const Outcome outcome = run();
    expectEnd(outcome, Result::Success, 1);
    expectBothApplied("3.0.5");
    EXPECT_EQ(readAll(folder.path() / "lib/new.txt"), "new");
    EXPECT_EQ(mark(), QVariant(false));
    EXPECT_TRUE(fs::is_empty(folder.path() / "download")) << "a completed run deletes its downloads";
}

// The entry marked "-r" is applied but ends the list, so 3.0.5 is still to come. The run succeeds,
// yet the mark must stay true for the next start to take up the rest.
TEST_F(UpdateApplied, RestartMarkKeepsTheWaitingUpdate)
{
    publishTwo("-r");
    const Outcome outcome = run();
    expectEnd(outcome, Result::Success, 1);
    expectBothApplied();
    EXPECT_EQ(mark(), QVariant(true));
    EXPECT_EQ(requestsFor("/p305.bin"), 0) << "the list ends at the marked entry";
}

TEST_F(UpdateApplied, AbsentMarkIsNotCreated)
{
    settings.remove(QStringLiteral("veverudarevaro/bNeedUpdate32"));
    publishTwo("-r");
    // This replaces the list from publishTwo(), so its "-r" plays no part. The new list is
    // completed, which sets an existing mark to false; with the key removed beforehand, the run
    // must not write one.
    server.setReply("/patchlist.cfg", Reply::ok(entry("3.0.3", "p303.bin") + entry("3.0.4", "p304.bin")));
    const Outcome outcome = run();
    expectEnd(outcome, Result::Success, 1);
    expectBothApplied();
    EXPECT_FALSE(settings.contains(QStringLiteral("veverudarevaro/bNeedUpdate32")));
}

TEST_F(UpdateApplied, ThreeFailedListFetchesThenSuccess)
{
    publishTwo("-r");
    // Queued replies are used up before the standing one, one per request. Three 503 answers are
    // followed by the real list on the fourth try, which is why four requests are expected.
    for (int i = 0; i < 3; ++i)
        server.queueReply("/patchlist.cfg", Reply::withStatus("503 Service Unavailable"));
    const Outcome outcome = run();
    expectEnd(outcome, Result::Success, 1);
    EXPECT_EQ(requestsFor("/patchlist.cfg"), 4);
    expectBothApplied();
}

// Four tries are the limit. A fifth request would get the good list and succeed, so ending with
// StatusNotOk after exactly four shows that the run gives up there and reports the code of the
// last failure.
TEST_F(UpdateApplied, FourFailedListFetchesEndWithTheLastCode)
{
    publishTwo("-r");
    for (int i = 0; i < 4; ++i)
        server.queueReply("/patchlist.cfg", Reply::withStatus("503 Service Unavailable"));
    const auto before = programFiles();
    const Outcome outcome = run();
    expectEnd(outcome, Result::StatusNotOk, 3);
    EXPECT_EQ(requestsFor("/patchlist.cfg"), 4);
    EXPECT_EQ(programFiles(), before);
}

TEST_F(UpdateRunTest, ShortBodyIsIncomplete)
{
    writeVersionFile();
    PatchBuilder builder = patch("3.0.2", "3.0.3");
    builder.addFile("lib/data.bin", "changed");
    const std::string bytes = patchFile(builder);
    publish("p303.bin", bytes);
    // The body is the whole, correctly signed patch, but the header promises 100 bytes more than
    // are sent. Only the length can give it away, so the run has to end with LengthMismatch
    // although the bytes themselves would verify.
    Reply shortReply = Reply::ok(bytes);
    shortReply.length = Reply::Length::Given;
    shortReply.givenLength = bytes.size() + 100;
    server.setReply("/p303.bin", shortReply);
    setList(entry("3.0.3", "p303.bin"));
    const auto before = programFiles();
    const Outcome outcome = run();
    expectEnd(outcome, Result::LengthMismatch, 3);
    EXPECT_EQ(programFiles(), before);
    EXPECT_EQ(mark(), QVariant(true));
}

// A refused patch stops the chain without undoing the ones before it: lib/one.txt stays, nothing
// of the second patch remains, and the third is not tried. lib/two.txt is added ahead of the
// refused record, so its absence shows that a patch takes effect as a whole or not at all.
TEST_F(UpdateRunTest, SecondOfThreeRefused)
{
    writeVersionFile();
    PatchBuilder one = patch("3.0.2", "3.0.3"), two = patch("3.0.3", "3.0.4"), three = patch("3.0.4", "3.0.5");
    one.addFile("lib/one.txt", "1");
    two.addFile("lib/two.txt", "2");
    // Signed, but made for another lib/data.bin than the installed one.
    two.modifyFile("lib/data.bin", 4, {{0, "DATA"}}, {4, Sha256::of("DaTa"), Sha256::of("DATA")});
    three.addFile("lib/three.txt", "3");
    publish("p1.bin", patchFile(one));
    publish("p2.bin", patchFile(two));
    publish("p3.bin", patchFile(three));
    setList(entry("3.0.3", "p1.bin") + entry("3.0.4", "p2.bin") + entry("3.0.5", "p3.bin"));
    const Outcome outcome = run();
    expectEnd(outcome, Result::PatchFailed, 3);
    EXPECT_EQ(readAll(folder.path() / "lib/one.txt"), "1");
    EXPECT_EQ(readAll(folder.path() / "lib/data.bin"), "data");
    EXPECT_FALSE(fs::exists(folder.path() / "lib/two.txt"));
    EXPECT_FALSE(fs::exists(folder.path() / "lib/three.txt"));
    EXPECT_EQ(mark(), QVariant(true));
}

// The second URL ends in a slash and so gives no name to store the download under. The first patch
// is good and is fetched before that, yet it must neither be applied nor left in the download
// folder.
TEST_F(UpdateRunTest, UrlWithoutFileNameAppliesNothing)
{
    writeVersionFile();
    PatchBuilder one = patch("3.0.2", "3.0.3");
    one.addFile("lib/one.txt", "1");
    publish("p1.bin", patchFile(one));
    setList(entry("3.0.3", "p1.bin") + entry("3.0.4", "folder/"));
    const auto before = programFiles();
    const Outcome outcome = run();
    expectEnd(outcome, Result::NoFileName, 3);
    EXPECT_EQ(programFiles(), before);
    EXPECT_TRUE(fs::is_empty(folder.path() / "download")) << "the earlier download is deleted with the failed run";
}

// The last part of the URL is "..", which as a file name would point to the parent of the download
// folder. It is refused before anything is requested.
TEST_F(UpdateRunTest, DotDotIsNoFileName)
{
    writeVersionFile();
    setList(entry("3.0.3", ".."));
    const Outcome outcome = run();
    expectEnd(outcome, Result::NoFileName, 3);
    EXPECT_EQ(requestsFor("/.."), 0);
}

// serve sets the server's replies for the finished patch bytes, so each case differs only in how
// the signature is wrong or absent.
struct RefusedCase {
    const char* name;
    std::function<void(UpdateRunTest&, const std::string& bytes)> serve;
};

// UpdateRunTest is already a test fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in ::testing::Test a second time.
class UpdateRefused : public UpdateRunTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(UpdateRefused, NothingChanges)
{
    writeVersionFile();
    PatchBuilder builder = patch("3.0.2", "3.0.3");
    // The patch itself is in order and would turn the main program into "X123", four bytes long.
    // If it were applied despite its signature, the snapshot comparison would show it.
    builder.modifyFile("HDR Brivane", 4, {{0, "X"}});
    const std::string bytes = patchFile(builder);
    setList(entry("3.0.3", "p303.bin"));
    GetParam().serve(*this, bytes);
    const auto before = programFiles();
    const Outcome outcome = run();
    expectEnd(outcome, Result::PatchFailed, 3);
    EXPECT_EQ(programFiles(), before);
    EXPECT_EQ(mark(), QVariant(true));
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, UpdateRefused,
    ::testing::Values(
        RefusedCase {"signedByAnotherKey",
                     [](UpdateRunTest& t, const std::string& bytes) {
                         // A correct signature over the right bytes, but made with a key that does
                         // not match the public key of the run.
                         t.publish("p303.bin", bytes, PatchTestKeys::stranger().privatePem);
                     }},
        RefusedCase {"signatureMissing",
                     [](UpdateRunTest& t, const std::string& bytes) {
                         t.publish("p303.bin", bytes);
                         // Replaces the good signature reply set just before; the patch itself can
                         // still be fetched.
                         t.server.setReply("/p303.bin.sig", Reply::withStatus("404 Not Found"));
                     }},
        RefusedCase {"signatureOfOtherBytes",
                     [](UpdateRunTest& t, const std::string& bytes) {
                         t.publish("p303.bin", bytes);
                         // The key is the right one, but the signature covers one byte more than
                         // the patch that is served.
                         t.server.setReply("/p303.bin.sig",
                                           Reply::ok(PatchMaker::signBytes(bytes + "x", PatchTestKeys::maker().privatePem)));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancels from inside the running update. The polling function waits until the patch has been
// requested, tries Escape and closing, which must do nothing, and then clicks Cancel.
TEST_F(UpdateRunTest, CancelDuringASlowDownload)
{
    writeVersionFile();
    PatchBuilder builder = patch("3.0.2", "3.0.3");
    builder.addFile("lib/data.bin", std::string(20000, 'z'));
    const std::string bytes = PatchMaker::buildPatchFile(Compression::Bzip2, builder);
    publish("p303.bin", bytes);
    // Twenty thousand equal letters compress to very little, so the padding makes the download
    // long: 40000 bytes in pieces of 200 are 200 pieces, and with 20 ms between them about 4
    // seconds. That leaves the 5 ms poll ample time to click. The padded body no longer matches
    // its signature, but the run is cancelled before that matters.
    Reply slow = Reply::ok(bytes + std::string(40000, '\0')); // room for many pieces
    slow.dripBytes = 200;
    slow.dripPause = std::chrono::milliseconds(20);
    server.setReply("/p303.bin", slow);
    setList(entry("3.0.3", "p303.bin"));
    const auto before = programFiles();

    bool escapeIgnored = false;
    bool cancelled = false;
    const Outcome outcome = run([&] {
        CBegingUpdater* updater = updaterState().updater;
        // Returns while there is no updater yet or the patch has not been requested, so the click
        // falls into the download. The flag keeps later timer calls from clicking again.
        if (cancelled || !updater || requestsFor("/p303.bin") == 0)
            return;
        UpdateDialog* dialog = updater->dialog();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
        dialog->close();
        // sendEvent() and close() take effect before they return, so visibility can be read at
        // once. It has to be read before the click below, which does end the run.
        escapeIgnored = dialog->isVisible();
        dialog->pushButton->click();
        cancelled = true;
    });
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(escapeIgnored) << "Escape and closing do not end a run";
    expectEnd(outcome, Result::Cancelled, 4);
    EXPECT_EQ(programFiles(), before);
    EXPECT_EQ(mark(), QVariant(true));
}

// A journal an interrupted update left that cannot be read or followed: the
// box says what is wrong and what to do, at every run, and the journal and
// the program's files stay as they are.
struct JournalCase {
    const char* name;
    const char* journal;
    // Set with chmod after writing, because the umask could otherwise remove the write bits that
    // the 0666 case depends on.
    unsigned mode;
    int code;
};

class UpdateJournalKept : public UpdateRunTest, public ::testing::WithParamInterface<JournalCase> {};

// The list offers a newer version, so a run that overlooked the journal would show itself by a
// request to the server.
TEST_P(UpdateJournalKept, BoxSaysWhatToDo)
{
    const JournalCase& c = GetParam();
    writeVersionFile();
    setList(entry("3.0.3", "p303.bin"));
    ::chmod(folder.write(kJournalName, c.journal).c_str(), c.mode);
    const auto before = programFiles();
    // The second run shows that the first neither deleted the journal nor took the matter as
    // settled: the same code and the same words come again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The launcher adds to its list, so the count of one below holds for each run only after
        // clearing.
        launcher.calls.clear();
        const Outcome outcome = run();
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_TRUE(outcome.boxAnswered);
        EXPECT_EQ(outcome.boxesShown, 1);
        EXPECT_TRUE(outcome.picture.isNull()) << "words, not the failure picture";
        EXPECT_EQ(outcome.text, resultMessage(c.code, QString::fromStdString(folder.path().string())));
        EXPECT_TRUE(outcome.text.contains(QString::fromStdString((folder.path() / kJournalName).string())));
        EXPECT_EQ(launcher.calls.size(), 1) << "the main program starts all the same";
    }
    EXPECT_EQ(programFiles(), before) << "the journal kept, nothing changed";
    EXPECT_TRUE(server.requests().empty()) << "nothing is fetched over an unsettled folder";
    EXPECT_EQ(mark(), QVariant(true));
}

// CutShort lacks the closing "end" line. The other journal is complete, so its mode 0666 is the
// sole reason for not following it.
INSTANTIATE_TEST_SUITE_P(Journals, UpdateJournalKept, ::testing::Values(
    JournalCase {"CutShort", "brivane-update-journal 2\npatch p303.bin\nphase commit\n", 0600,
                 Result::JournalUnreadable},
    JournalCase {"WritableByOthers", "brivane-update-journal 2\npatch p303.bin\nphase commit\nend\n", 0666,
                 Result::JournalUntrusted}),
    [](const auto& info) { return std::string(info.param.name); });

// The download folder a link out of the program folder: the run changes
// nothing, there or here, and the box says why and what to do.
TEST_F(UpdateRunTest, DownloadFolderLeadingOutIsRefusedInWords)
{
    // The files outside carry the very names the run would use for its downloads, so overwriting
    // or deleting them would both show in the second snapshot.
    TempFolder outside;
    outside.write("p303.bin", "someone else's p303.bin");
    outside.write("p303.bin.sig", "someone else's signature");
    fs::create_directory_symlink(outside.path(), folder.path() / "download");
    writeVersionFile();
    publish("p303.bin", patchFile(patch("3.0.2", "3.0.3")));
    setList(entry("3.0.3", "p303.bin"));
    const auto outsideBefore = treeSnapshot(outside.path());
    // programFiles() leaves out paths that begin with "download", so the link itself is not part
    // of this comparison.
    const auto before = programFiles();

    const Outcome outcome = run();
    EXPECT_EQ(outcome.code, Result::DownloadFolderOutside);
    EXPECT_EQ(outcome.boxesShown, 1);
    EXPECT_TRUE(outcome.picture.isNull()) << "words, not the failure picture";
    EXPECT_EQ(outcome.text, resultMessage(Result::DownloadFolderOutside, QString::fromStdString(folder.path().string())));
    EXPECT_TRUE(outcome.text.contains(QString::fromStdString((folder.path() / "download").string())));
    EXPECT_EQ(launcher.calls.size(), 1) << "the main program starts all the same";
    EXPECT_EQ(treeSnapshot(outside.path()), outsideBefore);
    EXPECT_EQ(programFiles(), before);
    EXPECT_EQ(mark(), QVariant(true));
}

// What each box of words tells the user to do. A journal that is not
// followed may be a genuine one on a file system that fakes owners or modes
// (cifs, vfat): deleting it before the program is installed again could
// leave a half-updated program, so that box asks for the reinstall first,
// in the folder it names.
struct WordsCase {
    const char* name;
    int code;
    std::vector<const char*> says;    // each appears in the text
    std::vector<const char*> notSays; // none does
};

void PrintTo(const WordsCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResultWords : public ::testing::TestWithParam<WordsCase> {};

// Calls resultMessage() directly, without a run. The fragments are matched letter by letter
// against the English text, so no translator may be installed at this point.
TEST_P(ResultWords, SayWhatIsSafe)
{
    const WordsCase& c = GetParam();
    const QString text = resultMessage(c.code, QStringLiteral("/opt/HDR Brivane"));
    for (const char* words : c.says)
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words << "\n" << text.toStdString();
    for (const char* words : c.notSays)
        EXPECT_FALSE(text.contains(QString::fromUtf8(words))) << words << "\n" << text.toStdString();
}

// The fragments hold full paths, which checks that the folder handed in is joined to the right
// file name: update.journal for the two journal codes, download for the link.
INSTANTIATE_TEST_SUITE_P(Boxes, ResultWords, ::testing::Values(
    WordsCase {"UnreadableJournalReinstall", Result::JournalUnreadable,
               {"install HDR Brivane again", "/opt/HDR Brivane/update.journal"}, {"start the update again"}},
    WordsCase {"UntrustedJournalReinstallInTheFolder", Result::JournalUntrusted,
               {"install HDR Brivane again in /opt/HDR Brivane", "/opt/HDR Brivane/update.journal"},
               {"start the update again", "delete it, and"}},
    WordsCase {"DownloadFolderOutsideRemoveTheLink", Result::DownloadFolderOutside,
               {"/opt/HDR Brivane/download", "remove the link", "start the update again"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs the built catalogue in BRIVANE_BIN_DIR; if it does not load, the ASSERT ends the test,
// since the checks after it would have nothing to look at.
TEST(UpdateTranslation, CatalogueBesideTheProgram)
{
    QTranslator translator;
    ASSERT_TRUE(loadUpdateTranslator(translator, QStringLiteral(BRIVANE_BIN_DIR)));
    // QTranslator::translate() gives an empty string for a text it does not know, so a non-empty
    // result proves that the entry exists under this context and source text. Changing either in
    // the code without updating the catalogue fails here.
    const QString working = translator.translate("CBegingUpdater", "Updating\u2026");
    EXPECT_FALSE(working.isEmpty());
    EXPECT_NE(working, QStringLiteral("Updating\u2026"));
    EXPECT_FALSE(translator.translate("UpdateDialog", "Retrieving update\u2026").isEmpty());
    for (int code : {Result::JournalUnreadable, Result::JournalUntrusted, Result::DownloadFolderOutside}) {
        const QString english = resultMessage(code, QStringLiteral("/p"));
        // Installed for the one call only: the English text has to be taken without it, and tests
        // that run later expect English as well.
        QCoreApplication::installTranslator(&translator);
        const QString translated = resultMessage(code, QStringLiteral("/p"));
        QCoreApplication::removeTranslator(&translator);
        EXPECT_NE(translated, english) << code;
        // The path is put into the translated text too. A translation that lost its place for the
        // folder would fail here.
        EXPECT_TRUE(translated.contains(code == Result::DownloadFolderOutside ? QStringLiteral("/p/download")
                                                                               : QStringLiteral("/p/update.journal")))
            << code;
    }

    QTranslator none;
    EXPECT_FALSE(loadUpdateTranslator(none, QStringLiteral("/nonexistent-folder")));
}

// Plain numbers are used in place of the Result names, so a renumbered code is noticed.
TEST(UpdateResultBox, PictureByResultCode)
{
    EXPECT_EQ(resultPicture(0), kTip.arg(1));
    EXPECT_EQ(resultPicture(2), kTip.arg(2));
    EXPECT_EQ(resultPicture(16), kTip.arg(4));
    for (int code : {3, 7, 15, 17, 18, 19, 20, 21, 22})
        EXPECT_EQ(resultPicture(code), kTip.arg(3)) << code;
    // An empty message goes with a picture. 18 is in the list because it is a failure shown as a
    // picture, unlike the codes whose boxes use words.
    for (int code : {0, 2, 16, 18})
        EXPECT_TRUE(resultMessage(code, QStringLiteral("/p")).isEmpty()) << "a picture tells " << code;
}

} // namespace

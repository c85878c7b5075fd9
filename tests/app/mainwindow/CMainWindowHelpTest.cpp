// The window's commands that leave the picture alone: the manuals and online
// help (caught at the desktop services), Preferences with the stored output
// settings, the Help menu's update check against the loopback server with a
// stub updater, and console commands fed through a pipe.
#include "MainWindowFixture.h"

#include "CCommandThread.h"
#include "CSettingsDlg.h"
#include "LoopbackHttpServer.h"
#include "ModalDialogAnswerer.h"

#include "scene/CBase.h"
#include "scene/CConsole.h"
#include "scene/ICmdTarget.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <fstream>
#include <unistd.h>

using Reply = LoopbackHttpServer::Reply;
using Ms = std::chrono::milliseconds;

// Catches what the window hands to the desktop services.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // URLs in the order they were opened. The tests compare the whole list, so a missing, extra or
    // reordered opening fails.
    QList<QUrl> urls;

public slots:
    // Found by its name, "open", through the meta-object system, so it must stay a slot of a
    // Q_OBJECT class. That is also why the moc output is included at the end of the file.
    void open(const QUrl& url) { urls << url; }
};

namespace {

// Sends each "file", "http" and "https" URL to the recorder, so that no test here starts a real
// viewer or browser.
class HelpTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
    }
    void TearDown() override
    {
        // URL handlers are registered for the whole process. They are taken back here, while the
        // recorder still exists; a handler left behind would point at a destroyed object in the
        // next test.
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        MainWindowTest::TearDown();
    }

    UrlRecorder recorder;
};

// The URL expected for a document beside the program. fromLocalFile takes care of the space in
// "User Manual.pdf", which makes the result comparable with the URL the window opens.
QUrl inCurrentFolder(const QString& name)
{
    return QUrl::fromLocalFile(QDir::currentPath() + QLatin1Char('/') + name);
}

TEST_F(HelpTest, LocalDocumentsLieInTheCurrentFolder)
{
    makeWindow();
    window->onShowTips();
    window->onOpenUserManual();
    window->onShowOurWeb(QStringLiteral("https://example.org/brivane"));
    window->onShowFlickr();
    window->onShowFaceBook();
    // Five commands give three URLs: the last two, onShowFlickr and onShowFaceBook, must open
    // nothing.
    EXPECT_EQ(recorder.urls, (QList<QUrl>{inCurrentFolder(QStringLiteral("Tavrel_5_Benutzerhandbuch.htm")),
                                          inCurrentFolder(QStringLiteral("User Manual.pdf")),
                                          QUrl(QStringLiteral("https://example.org/brivane"))}));
}

TEST_F(HelpTest, OnlineHelpOpensTheSettingOrTheLocalManual)
{
    makeWindow();
    // With no URL stored yet, the action has to fall back to the local manual.
    window->actOnlineHelp->trigger();
    {
        // The setting is written after the window was built, so the click below passes only if the
        // window reads it when help is asked for. The sync makes the value visible to other
        // handles on the store.
        auto settings = UserSettings::open();
        settings->setValue(QStringLiteral("preferences/onlineHelpUrl"), QStringLiteral("https://help.example/manual"));
        settings->sync();
    }
    window->pushButton_help->click();
    EXPECT_EQ(recorder.urls, (QList<QUrl>{inCurrentFolder(QStringLiteral("Tavrel_5_Benutzerhandbuch.htm")),
                                          QUrl(QStringLiteral("https://help.example/manual"))}));
}

// No application takes the manual: no URL handler, and a PATH where no
// launcher or browser lives (so the desktop services find none), for the
// length of one test.
class NoLauncherTest : public MainWindowTest
{
protected:
    // The environment is changed before the window is made and shown. The ASSERT only leaves
    // SetUp; TearDown still runs and puts the variables back.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        savedPath = qgetenv("PATH");
        savedBrowser = qgetenv("BROWSER");
        // An existing but empty folder leaves the search path valid while nothing can be found in
        // it.
        qputenv("PATH", QFile::encodeName(emptyFolder.path()));
        qunsetenv("BROWSER");
        makeWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        // An empty saved value stands for "was not set", and the variable then stays unset instead
        // of coming back as an empty string.
        if (!savedBrowser.isEmpty())
            qputenv("BROWSER", savedBrowser);
        MainWindowTest::TearDown();
    }

    QTemporaryDir emptyFolder;
    QByteArray savedPath;
    QByteArray savedBrowser;
};

struct NoLauncherCase
{
    const char* name;
    const char* onlineHelp; // the setting; empty: the local manual
    const char* named;      // what the message must name
};

// Builds on NoLauncherTest and not on HelpTest, because HelpTest's URL handlers would take the
// manual and the failure would never occur.
class NoLauncherHelpTest : public NoLauncherTest, public ::testing::WithParamInterface<NoLauncherCase>
{
};

TEST_P(NoLauncherHelpTest, HelpTellsTheUserAndNamesTheManual)
{
    const NoLauncherCase& c = GetParam();
    if (*c.onlineHelp)
        UserSettings::open()->setValue(QStringLiteral("preferences/onlineHelpUrl"), QLatin1String(c.onlineHelp));
    // An empty name means the local manual, expected as a plain path with the platform's
    // separators and not as a file URL.
    const QString named = *c.named ? QLatin1String(c.named)
                                   : QDir::toNativeSeparators(inCurrentFolder(QStringLiteral("Tavrel_5_Benutzerhandbuch.htm")).toLocalFile());
    ModalDialogAnswerer answerer;
    // The answerer has to be in place before the click, since a modal dialog opened inside the
    // click would otherwise wait for ever.
    answerer.clickButton(QStringLiteral("pushButton_2"));
    window->pushButton_help->click();
    // The dialog may appear only after the click has returned, so the test keeps the event loop
    // running for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.answered(); }, 10000)) << "nothing visible happened";
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CGeneralDialog"));
    EXPECT_TRUE(answerer.buttonFound()) << "an OK button closes it";
    EXPECT_EQ(answerer.title(), QStringLiteral("Help"));
    EXPECT_TRUE(answerer.text().contains(named)) << answerer.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Manuals, NoLauncherHelpTest,
                         ::testing::Values(NoLauncherCase{"LocalManual", "", ""},
                                           NoLauncherCase{"OnlineManual", "https://help.example/manual",
                                                          "https://help.example/manual"}),
                         [](const ::testing::TestParamInfo<NoLauncherCase>& info) { return info.param.name; });

// Entry 0 of the startup list belongs to a stored true and entry 1 to a stored false, so the
// stored flag is the negation of the index.
struct StartupCase
{
    const char* name;
    int startupIndex;
    bool showStartup;
};

class PreferencesAcceptTest : public HelpTest, public ::testing::WithParamInterface<StartupCase>
{
};

TEST_P(PreferencesAcceptTest, OkStoresTheListsAndShowStartupNegated)
{
    makeWindow();
    // The dialog is already a child of the window before it is shown, which lets the test fill its
    // lists first and then only press OK.
    auto* dialog = window->findChild<CSettingsDlg*>();
    ASSERT_NE(dialog, nullptr);
    dialog->colorSpaceComboBox->setCurrentIndex(2);
    dialog->intentComboBox->setCurrentIndex(3);
    dialog->qualityComboBox->setCurrentIndex(0);
    dialog->startupComboBox->setCurrentIndex(GetParam().startupIndex);
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("okButton"));
    window->showSettings();
    // There is no waiting here: showSettings has to return only after the dialog was answered.
    ASSERT_TRUE(answerer.buttonFound());
    // The choice is checked twice, in the window's own values and below through a fresh handle on
    // the store, as either could be updated without the other.
    EXPECT_EQ(window->colorSpace(), 2);
    EXPECT_EQ(window->intent(), 3);
    EXPECT_EQ(window->quality(), 0);
    auto settings = UserSettings::open();
    settings->beginGroup(QStringLiteral("veverudarevaro"));
    EXPECT_EQ(settings->value(QStringLiteral("colorspce")).toInt(), 2);
    EXPECT_EQ(settings->value(QStringLiteral("intent")).toInt(), 3);
    EXPECT_EQ(settings->value(QStringLiteral("quality")).toInt(), 0);
    // A missing key would read as false and let the "DoNothing" case pass, so its presence is
    // checked first.
    ASSERT_TRUE(settings->contains(QStringLiteral("showstartup")));
    EXPECT_EQ(settings->value(QStringLiteral("showstartup")).toBool(), GetParam().showStartup);
}

INSTANTIATE_TEST_SUITE_P(Startup, PreferencesAcceptTest,
                         ::testing::Values(StartupCase{"ShowWelcome", 0, true}, StartupCase{"DoNothing", 1, false}),
                         [](const ::testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

TEST_F(HelpTest, CancelledPreferencesChangeNothingAndRestoreTheLists)
{
    // Stored before the window is made, so that it starts from these values. Each differs from the
    // index set below (1 to 0, 2 to 0, 1 to 2, and entry 1 to entry 0), so one that leaks through
    // shows.
    store(QStringLiteral("colorspce"), 1);
    store(QStringLiteral("intent"), 2);
    store(QStringLiteral("quality"), 1);
    store(QStringLiteral("showstartup"), false);
    makeWindow();
    auto* dialog = window->findChild<CSettingsDlg*>();
    ASSERT_NE(dialog, nullptr);
    // The lists are changed before the dialog opens. Cancel therefore has to bring back the stored
    // values, not the ones the lists held when it was shown.
    dialog->colorSpaceComboBox->setCurrentIndex(0);
    dialog->intentComboBox->setCurrentIndex(0);
    dialog->qualityComboBox->setCurrentIndex(2);
    dialog->startupComboBox->setCurrentIndex(0);
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("cancelButton"));
    window->showSettings();
    ASSERT_TRUE(answerer.buttonFound());
    EXPECT_EQ(window->colorSpace(), 1);
    EXPECT_EQ(window->intent(), 2);
    EXPECT_EQ(window->quality(), 1);
    EXPECT_EQ(dialog->colorSpaceComboBox->currentIndex(), 1);
    EXPECT_EQ(dialog->intentComboBox->currentIndex(), 2);
    EXPECT_EQ(dialog->qualityComboBox->currentIndex(), 1);
    // The stored false comes back as entry 1, the negated form.
    EXPECT_EQ(dialog->startupComboBox->currentIndex(), 1);
    auto settings = UserSettings::open();
    settings->beginGroup(QStringLiteral("veverudarevaro"));
    EXPECT_EQ(settings->value(QStringLiteral("colorspce")).toInt(), 1);
    EXPECT_EQ(settings->value(QStringLiteral("intent")).toInt(), 2);
    EXPECT_EQ(settings->value(QStringLiteral("quality")).toInt(), 1);
    EXPECT_FALSE(settings->value(QStringLiteral("showstartup")).toBool());
}

// A choice changed and then cancelled must not reach the store when the
// dialog is later accepted for some other reason, whether or not its key was
// stored before: a first start stores nothing for Cancel to go back to.
struct CancelledChoiceCase
{
    const char* name;
    // Object name of the combo box, looked up in the dialog with findChild.
    const char* list;
    int changedTo;
    const char* key;
    QVariant stored;   // invalid: nothing stored (a first start)
    QVariant expected; // the key after Cancel, then OK without a change
};

// Without this overload GoogleTest would print the struct as raw bytes, which says nothing about
// the failing case.
void PrintTo(const CancelledChoiceCase& c, std::ostream* os) { *os << c.name; }

class PreferencesCancelTest : public HelpTest, public ::testing::WithParamInterface<CancelledChoiceCase>
{
};

// Opens the same dialog twice: change and Cancel, then OK untouched. In "FirstStartIntent" nothing
// is stored, the list goes to 3 and is cancelled, and OK must then store 0. If Cancel left the
// list alone, it would store 3.
TEST_P(PreferencesCancelTest, ALaterOkStoresWhatTheDialogOpenedWith)
{
    const CancelledChoiceCase& c = GetParam();
    if (c.stored.isValid())
        store(QLatin1String(c.key), c.stored);
    makeWindow();
    auto* dialog = window->findChild<CSettingsDlg*>();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QComboBox*>(QLatin1String(c.list));
    ASSERT_NE(list, nullptr);

    ModalDialogAnswerer cancel;
    // The change is made while the dialog is open, after it has had the chance to note its opening
    // values. Made earlier, it could be taken for the opening state.
    cancel.beforeAnswer([&](QWidget*) { list->setCurrentIndex(c.changedTo); });
    cancel.clickButton(QStringLiteral("cancelButton"));
    window->showSettings();
    ASSERT_TRUE(cancel.buttonFound());
    // Created only after the first dialog was answered, so that it cannot press OK in the dialog
    // meant to be cancelled.
    ModalDialogAnswerer ok;
    ok.clickButton(QStringLiteral("okButton"));
    window->showSettings();
    ASSERT_TRUE(ok.buttonFound());

    auto settings = UserSettings::open();
    settings->beginGroup(QStringLiteral("veverudarevaro"));
    ASSERT_TRUE(settings->contains(QLatin1String(c.key)));
    // The native store hands every value back as text.
    EXPECT_EQ(settings->value(QLatin1String(c.key)).toString(), c.expected.toString());
}

// In each row the changed index stands for another value than the expected one, so a leaked change
// fails. On a first start the expected values are the defaults: 0 for profile and intent, 2 for
// quality, true for the startup flag. A stored intent of 9 lies outside the list and has to end as
// 0.
INSTANTIATE_TEST_SUITE_P(
    Lists, PreferencesCancelTest,
    ::testing::Values(
        CancelledChoiceCase{"FirstStartProfile", "colorSpaceComboBox", 2, "colorspce", QVariant(), 0},
        CancelledChoiceCase{"FirstStartIntent", "intentComboBox", 3, "intent", QVariant(), 0},
        CancelledChoiceCase{"FirstStartQuality", "qualityComboBox", 0, "quality", QVariant(), 2},
        CancelledChoiceCase{"FirstStartStartup", "startupComboBox", 1, "showstartup", QVariant(), true},
        CancelledChoiceCase{"IntentStoredOutOfRange", "intentComboBox", 3, "intent", 9, 0},
        CancelledChoiceCase{"StoredProfile", "colorSpaceComboBox", 0, "colorspce", 2, 2},
        CancelledChoiceCase{"StoredIntent", "intentComboBox", 0, "intent", 1, 1},
        CancelledChoiceCase{"StoredQuality", "qualityComboBox", 2, "quality", 0, 0},
        CancelledChoiceCase{"StoredStartup", "startupComboBox", 0, "showstartup", false, false}),
    [](const ::testing::TestParamInfo<CancelledChoiceCase>& info) { return info.param.name; });

// A program folder with its version file pointing at the loopback server,
// and a stub updater that leaves a mark when it starts.
class UpdateTest : public HelpTest
{
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        // The stream in write() creates files but no folders, so "config" must exist first.
        QDir(folder.path()).mkpath(QStringLiteral("config"));
        write(QStringLiteral("config/version.cfg"),
              "[Main]\nVersion=3.0.2\nUpdateURL=" + server.url("/patchlist.cfg") + "\n");
        write(QStringLiteral("Update"), "#!/bin/sh\ntouch \"" + marker().toStdString() + "\"\n");
        // A file made by a stream has no execute permission, and without it the stub could not be
        // started.
        QFile::setPermissions(folder.filePath(QStringLiteral("Update")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        makeWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Check folder and updater are redirected before a test asks for a check, so no check uses
        // the window's own paths.
        window->setUpdateCheckFolder(folder.path(), QString());
        window->setUpdaterProgram(folder.filePath(QStringLiteral("Update")));
    }

    // Replaces the whole file if it exists. Binary mode keeps the bytes as given, and the stream
    // is closed on return, so the content is complete for whoever reads or runs it next.
    void write(const QString& relative, const std::string& bytes)
    {
        std::ofstream out(folder.filePath(relative).toStdString(), std::ios::binary);
        out << bytes;
    }
    QString marker() const { return folder.filePath(QStringLiteral("started")); }
    // The hold is the silence the server keeps after the reply's header; with it a test can look
    // at the window while a check is still running.
    void serveList(const std::string& list, Ms hold = Ms(0))
    {
        Reply reply = Reply::ok(list);
        reply.silenceAfterHeader = hold;
        server.setReply("/patchlist.cfg", reply);
    }
    // Gives one line of the patch list and, as a side effect, makes the server answer for that
    // version's notes. entry("3.1.0") returns "3.1.0", the URL of /p.bin, a dash, the URL of
    // /notes3.1.0 and three dots. Lines are joined by adding the strings.
    std::string entry(const std::string& version)
    {
        server.setReply("/notes" + version, Reply::ok("Notes of " + version));
        return version + " " + server.url("/p.bin") + " - " + server.url("/notes" + version) + " ...\n";
    }
    // Asks only whether the key exists, whatever its value, and opens the store anew on each call
    // so that it sees what the window wrote.
    bool storeHas(const char* key) const
    {
        return UserSettings::open()->contains(QStringLiteral("veverudarevaro/") + QLatin1String(key));
    }

    // Folder and server are members, so they outlast TearDown, and a window still finishing a
    // check there finds both.
    QTemporaryDir folder;
    LoopbackHttpServer server;
};

TEST_F(UpdateTest, NothingNewGivesMessageTwentyAndWritesNoSetting)
{
    // The newest version offered, 3.0.2, equals the installed one, so an equal version must not
    // count as an update.
    serveList(entry("3.0.1") + entry("3.0.2"));
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    window->actCheckUpdate->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.answered(); }, 10000));
    EXPECT_EQ(answerer.messageId(), 20);
    EXPECT_FALSE(storeHas("updateDlgShowAgain"));
    EXPECT_FALSE(storeHas("bNeedUpdate32"));
    // The action is disabled while a check runs and must be usable again once the answer is shown.
    EXPECT_TRUE(window->actCheckUpdate->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->updateRequested());
}

struct CannotCheckCase
{
    const char* name;
    const char* listUrl; // empty: no version file at all
    const char* says;
};

class CannotCheckTest : public UpdateTest, public ::testing::WithParamInterface<CannotCheckCase>
{
};

// A check that learnt nothing says so, and never that the program is up to
// date (message 20).
TEST_P(CannotCheckTest, SaysItCouldNotCheck)
{
    const CannotCheckCase& c = GetParam();
    if (*c.listUrl) {
        // rfind with position 0 tests for a leading slash. "/missing.cfg" becomes a URL on the
        // loopback server, which has no reply set for it; a full URL is used as it stands.
        const std::string url = std::string(c.listUrl).rfind("/", 0) == 0 ? server.url(c.listUrl) : c.listUrl;
        // Overwrites the file from SetUp after the window was given its folder, so the version
        // file has to be read when the check starts.
        write(QStringLiteral("config/version.cfg"), "[Main]\nVersion=3.0.2\nUpdateURL=" + url + "\n");
    } else {
        QFile::remove(folder.filePath(QStringLiteral("config/version.cfg")));
    }
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("pushButton_2"));
    window->actCheckUpdate->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.answered(); }, 20000));
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CGeneralDialog"));
    EXPECT_NE(answerer.messageId(), 20);
    EXPECT_EQ(answerer.title(), QStringLiteral("Check For Updates"));
    EXPECT_TRUE(answerer.text().startsWith(QStringLiteral("Could not check for updates"))) << answerer.text().toStdString();
    EXPECT_TRUE(answerer.text().contains(QLatin1String(c.says))) << answerer.text().toStdString();
    EXPECT_FALSE(storeHas("updateDlgShowAgain"));
    EXPECT_TRUE(window->actCheckUpdate->isEnabled());
}

// An unreachable server and a missing list give the same wording; without a version file the
// message names the installed version instead.
INSTANTIATE_TEST_SUITE_P(
    Failures, CannotCheckTest,
    ::testing::Values(CannotCheckCase{"NoServerListens", "http://127.0.0.1:1/patchlist.cfg", "did not answer"},
                      CannotCheckCase{"ServerHasNoList", "/missing.cfg", "did not answer"},
                      CannotCheckCase{"NoVersionFile", "", "installed version"}),
    [](const ::testing::TestParamInfo<CannotCheckCase>& info) { return info.param.name; });

TEST_F(UpdateTest, AcceptingTheUpdateStartsTheUpdaterAndCloses)
{
    // One version below the installed 3.0.2 and one above: the older line must not hide the newer.
    serveList(entry("3.0.1") + entry("3.1.0"));
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("updateButton"));
    window->onCheckUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.answered(); }, 10000));
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CUpdateDlg"));
    ASSERT_TRUE(answerer.buttonFound());
    // The updater is a process of its own, so its mark can appear some time after the button was
    // pressed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker()); }, 10000)) << "the updater never started";
    // The close that follows acts on the request (ending the engine servers
    // this program started) and clears it.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->updateRequested());
    auto settings = UserSettings::open();
    // The default is false, so this passes only if the key was really stored as true.
    EXPECT_TRUE(settings->value(QStringLiteral("veverudarevaro/updateDlgShowAgain"), false).toBool());
}

TEST_F(UpdateTest, LaterStoresTheNoticeWishWithoutStarting)
{
    serveList(entry("3.1.0"));
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("cancelButton"));
    window->onCheckUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.answered(); }, 10000));
    EXPECT_EQ(answerer.dialogClass(), QStringLiteral("CUpdateDlg"));
    // Gives an updater started by mistake a moment to leave its mark; looking at once could miss
    // it.
    QTest::qWait(50);
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_FALSE(window->updateRequested());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(UpdateTest, TheWindowKeepsRunningWhileTheServerHoldsItsReply)
{
    // The reply is held for a second while the timer fires every 10 ms, so about 100 ticks fit in.
    // Asking for at least 10 leaves room for a slow machine, yet fails if the check blocks the GUI
    // thread.
    serveList(entry("3.0.1"), Ms(1000));
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    ModalDialogAnswerer answerer;
    answerer.clickButton(QStringLiteral("ok_btn"));
    window->onCheckUpdate();
    // True as soon as onCheckUpdate has returned: the check runs on its own and the action is
    // locked meanwhile.
    EXPECT_TRUE(window->isCheckingForUpdates());
    EXPECT_FALSE(window->actCheckUpdate->isEnabled());
    window->onCheckUpdate(); // a second request while one runs starts nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.answered(); }, 10000));
    // The GUI thread went on while the check waited for the server.
    EXPECT_GE(ticks, 10);
    // One request covers both calls. It also shows that the notes of 3.0.1, which is not newer,
    // were not fetched.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(answerer.messageId(), 20);
    EXPECT_TRUE(window->actCheckUpdate->isEnabled());
}

TEST_F(UpdateTest, ClosingWaitsForARunningCheck)
{
    // The held reply makes sure the check is still running when the window is destroyed.
    serveList(entry("3.1.0"), Ms(300));
    window->onCheckUpdate();
    ASSERT_TRUE(window->isCheckingForUpdates());
    window.reset(); // must neither crash nor leave the check writing behind
    // The fetched list is already on disk when the destructor returns, which is possible only if
    // it waited for the held reply.
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("config/patchlist.cfg"))));
}

// Console commands written to a pipe, read by the window's command reader.
class ConsoleTest : public MainWindowTest, public Vesk::ICmdTarget
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_EQ(::pipe(fds), 0);
        base = Vesk_CreateBase(dir.filePath(QStringLiteral("console.cfg")), {}, QString());
        ASSERT_NE(base, nullptr);
        // The fixture is itself the command's target: "probe" typed into the pipe ends in
        // onCommand below.
        base->getConsole()->registerCommand(QStringLiteral("probe"), Vesk::SCommandDesc(this));
        makeWindow(base);
        auto* reader = new Vesk::CCommandThread(fds[0], nullptr);
        window->setCommandThread(reader);
        reader->start();
    }
    // The order matters: the window goes first, then the pipe, and last the base the window was
    // built on. This also runs when an ASSERT stopped SetUp early, hence the test for a null base
    // and the descriptors starting at -1.
    void TearDown() override
    {
        window.reset(); // stops the reader before its descriptor goes
        ::close(fds[1]);
        ::close(fds[0]);
        if (base)
            Vesk_ReleaseBase(base);
        MainWindowTest::TearDown();
    }

    // Records the bare command name, so the tests can count what reached the engine console.
    QVariant onCommand(const QString& command, int, const Vesk::SCommandParam* const, bool*, QVariant) override
    {
        taken << command;
        return QVariant();
    }

    // Each command needs its line end. The ASSERT demands a function returning void, and a failed
    // one leaves only this function, not the test.
    void type(const char* lines) { ASSERT_EQ(::write(fds[1], lines, strlen(lines)), ssize_t(strlen(lines))); }

    QTemporaryDir dir;
    int fds[2] = {-1, -1};
    Vesk::CBase* base = nullptr;
    QStringList taken;
};

TEST_F(ConsoleTest, ExitEndsTheLoopOnceAndLaterCommandsAreIgnored)
{
    // All three lines are in the pipe before the first tick, so the commands after "exit" are
    // really there to be ignored.
    type("exit\nprobe\nexit\n");
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, window.get(), &CMainWindow::cmdTimerLoop);
    tick.start();
    // The application's own loop: "exit" ends it (and it clears the ending
    // for the loops that come after).
    QTimer guard;
    // Ends the loop with 99, which "exit" does not produce, so a lost "exit" shows as a wrong
    // result and not as a hanging test.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // Restarts the guard for a second loop of 300 ms, in which the tick timer goes on about 30
    // times. If the second "exit" were obeyed, this loop would end early with 0.
    guard.start(300);
    EXPECT_EQ(QCoreApplication::exec(), 99); // no second exit
    EXPECT_TRUE(taken.isEmpty());
}

TEST_F(ConsoleTest, OneCommandATickToTheEngineConsole)
{
    type("probe\n\nprobe\n");
    // Ticks until the first command arrives; each tick takes at most one.
    for (int i = 0; i < 1000 && taken.isEmpty(); ++i) {
        window->cmdTimerLoop();
        if (taken.isEmpty())
            QTest::qWait(5);
    }
    // The loop stopped at the first tick that delivered something, so exactly one entry proves
    // that a tick takes no more than one command.
    ASSERT_EQ(taken, QStringList{QStringLiteral("probe")});
    // The empty line queues nothing; the second command comes on a later tick.
    for (int i = 0; i < 1000 && taken.size() < 2; ++i) {
        window->cmdTimerLoop();
        ASSERT_LE(taken.size(), 2);
        if (taken.size() < 2)
            QTest::qWait(5);
    }
    EXPECT_EQ(taken.size(), 2);
}

} // namespace

#include "CMainWindowHelpTest.moc"

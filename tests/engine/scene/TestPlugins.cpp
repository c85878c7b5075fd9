/*
 * Checks how an engine instance loads, starts, stops and refuses plug-in libraries named in its
 * settings, and how it drives plug-in objects handed to it directly. Several tests build a
 * short-lived instance from a [Plugins] section, keep its construction log, and compare it with
 * the journal in which a test library notes its own entry calls. A second instance, the observer,
 * reads those journals through its own library manager, so they can still be read after the tested
 * instance has been released. The journals belong to the process and not to a test, so the fixture
 * clears them first.
 */
#include "SceneTestSupport.h"

#include "scene/CBase.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"
#include "scene/CLog.h"
#include "scene/IPlugin.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Vesk;

namespace {

// Expected for two kinds of refusal: a library that reports 2047, and a name that carries a
// folder, where no VeskGetVersion entry can be found to ask.
const QString kVersionRefused =
    QStringLiteral("Not a plugin or incompatible version: expected v0.8.0 unstable (winter)");

// An instance over a settings file with the given [Plugins] lines; what its
// construction logged is kept (the log echoes every message then).
struct PluginInstance {
    // The settings file has to exist before Vesk_CreateBase, which loads the plug-ins while it
    // constructs. No listener can be attached that early, so the messages are taken from standard
    // output, and the echo is switched off once they are stored. The caller's pluginLines must
    // bring their own line ends.
    explicit PluginInstance(const QByteArray& pluginLines)
    {
        const QString settings = writeTextFile(dir.filePath(QStringLiteral("plugins.cfg")),
                                               "[Plugins]\n" + pluginLines);
        StdoutCapture capture;
        base = Vesk_CreateBase(settings, {}, QString());
        constructionLog = capture.text();
        base->getLog()->enableDefaultOutput(false);
    }
    // The body runs before the members are destroyed, so the settings folder still exists while
    // the instance shuts down. Tests that look at the journal after a release close the scope
    // around the instance to get here.
    ~PluginInstance() { Vesk_ReleaseBase(base); }

    QTemporaryDir dir;
    CBase* base = nullptr;
    QString constructionLog;
};

// The journal of a test plug-in, read through a library manager (the module
// stays in the process after its instance is gone).
QString journalOf(CBase* base, const QString& library)
{
    // load() gives a wrapper even for a name it could not load, so lib is used without a null
    // check. A missing entry shows up later as a null function and the "<no journal>" text, which
    // cannot be confused with an empty journal.
    CDynLib* lib = base->getDynLibManager()->load(library);
    const auto journal = reinterpret_cast<const char* (*)()>(lib->getSymbol(QStringLiteral("VeskTestPluginJournal")));
    return journal ? QString::fromLatin1(journal()) : QStringLiteral("<no journal>");
}

void clearJournal(CBase* base, const QString& library)
{
    CDynLib* lib = base->getDynLibManager()->load(library);
    if (const auto clear = reinterpret_cast<void (*)()>(lib->getSymbol(QStringLiteral("VeskTestPluginClearJournal"))))
        clear();
}

class Plugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        observer = Vesk_CreateBase(dir.filePath(QStringLiteral("observer.cfg")), {}, QString());
        observer->getLog()->enableDefaultOutput(false);
        // Without this, words noted by an earlier test in the same process would stand in front of
        // the expected ones. Clearing also registers the three plain names with the observer's
        // manager, which the wrapper test further down relies on.
        for (const char* name : {"VeskTestPlugin2048", "VeskTestPlugin2047", "VeskTestPluginNoStart"})
            clearJournal(observer, QString::fromLatin1(name));
    }
    void TearDown() override { Vesk_ReleaseBase(observer); }

    QTemporaryDir dir;
    CBase* observer = nullptr; // reads the journals
};

// The journal gains one word per entry call, so comparing the whole text checks the order as well
// as the calls themselves. It grows from "version start install" after construction, by
// "initialise", and then by "shutdown stop uninstall" on release.
TEST_F(Plugins, AcceptedVersionIsStartedInitialisedAndStopped)
{
    {
        PluginInstance instance("SlotA=VeskTestPlugin2048.dll\n");
        EXPECT_TRUE(instance.constructionLog.contains(QStringLiteral("Loading library VeskTestPlugin2048.dll")));
        EXPECT_TRUE(instance.constructionLog.contains(QStringLiteral("Installing plugin: TestPlugin")));
        EXPECT_TRUE(instance.constructionLog.contains(QStringLiteral("Plugin successfully installed")));
        EXPECT_EQ(journalOf(observer, QStringLiteral("VeskTestPlugin2048")), QStringLiteral("version start install"));

        const auto& installed = instance.base->getInstalledPlugins();
        // Asserted and not just expected, because begin().value() on the next line must not be
        // reached with an empty container.
        ASSERT_EQ(installed.size(), 1);
        EXPECT_EQ(installed.begin().value().name, QStringLiteral("TestPlugin"));

        instance.base->initialise(nullptr);
        EXPECT_EQ(journalOf(observer, QStringLiteral("VeskTestPlugin2048")),
                  QStringLiteral("version start install initialise"));
    }
    // Release: shutdown, then the library is stopped, and its plug-in uninstalls itself.
    EXPECT_EQ(journalOf(observer, QStringLiteral("VeskTestPlugin2048")),
              QStringLiteral("version start install initialise shutdown stop uninstall"));
}

TEST_F(Plugins, OneLibraryCanBeStoppedByName)
{
    // The instance is not initialised in this test, so the expected text has neither "initialise"
    // nor "shutdown": stopping a library shuts its plug-in down only if it had been initialised.
    const QString stopped = QStringLiteral("version start install stop uninstall");
    {
        PluginInstance instance("SlotA=VeskTestPlugin2048\n");
        instance.base->unloadPlugin(QStringLiteral("NotStarted")); // nothing to do
        EXPECT_EQ(instance.base->getInstalledPlugins().size(), 1);

        instance.base->unloadPlugin(QStringLiteral("VeskTestPlugin2048"));
        EXPECT_TRUE(instance.base->getInstalledPlugins().isEmpty());
        // The name leaves this instance's manager, but the observer still has the library loaded
        // through its own, which is why the journal can be read on the next line.
        EXPECT_FALSE(instance.base->getDynLibManager()->getLibraries().contains(QStringLiteral("VeskTestPlugin2048")));
        EXPECT_EQ(journalOf(observer, QStringLiteral("VeskTestPlugin2048")), stopped);
    }
    // Releasing the instance does not stop the library a second time.
    EXPECT_EQ(journalOf(observer, QStringLiteral("VeskTestPlugin2048")), stopped);
}

TEST_F(Plugins, OlderVersionIsRefusedWithItsMessageAndNotStarted)
{
    PluginInstance instance("SlotA=VeskTestPlugin2047\n");
    EXPECT_TRUE(instance.constructionLog.contains(kVersionRefused)) << instance.constructionLog.toStdString();
    EXPECT_TRUE(instance.base->getInstalledPlugins().isEmpty());
    EXPECT_FALSE(instance.base->getDynLibManager()->getLibraries().contains(QStringLiteral("VeskTestPlugin2047")));
    // A lone "version" means that the library was opened and asked for its version, and that its
    // start entry was not reached.
    EXPECT_EQ(journalOf(observer, QStringLiteral("VeskTestPlugin2047")), QStringLiteral("version"));
}

TEST_F(Plugins, LibraryWithoutStartEntryIsDropped)
{
    PluginInstance instance("SlotA=VeskTestPluginNoStart\n");
    EXPECT_TRUE(instance.constructionLog.contains(
        QStringLiteral("Cannot find symbol VeskStartPlugin in library VeskTestPluginNoStartCBase::loadPlugin")));
    // This library gets as far as the lookup of VeskStartPlugin before it fails. It was the only
    // slot, so dropping it must leave the manager with no library at all.
    EXPECT_TRUE(instance.base->getDynLibManager()->getLibraries().isEmpty());
}

TEST_F(Plugins, OnlySlotKeysCountAndOneFileStartsOnce)
{
    // "slotB" is not a slot; "Tone" and "Tone.dll" spellings name one file.
    PluginInstance instance("SlotA=VeskTestPlugin2048\nslotB=VeskTestPlugin2047\nSlotC=VeskTestPlugin2048.dll\n"
                            "SlotD=\nOther=VeskTestPlugin2047\n");
    // SlotA and SlotC are two spellings of one file; a second start would have added another
    // "start install" to the text.
    EXPECT_EQ(journalOf(observer, QStringLiteral("VeskTestPlugin2048")), QStringLiteral("version start install"));
    // The empty journal shows that the library under "slotB" and "Other" was not even asked for
    // its version.
    EXPECT_EQ(journalOf(observer, QStringLiteral("VeskTestPlugin2047")), QString());
    EXPECT_EQ(instance.base->getInstalledPlugins().size(), 1);
}

// One row of the table: name becomes part of the test's name, so it is limited to letters, digits
// and underscores, and library is the text tried both with the manager and as a slot value.
struct RefusedName {
    const char* name;
    const char* library;
};

class RefusedLibraryNames : public ::testing::TestWithParam<RefusedName> {};

// Libraries load from the engine's folder only: a name that carries a
// folder is refused before anything is opened, also for a plug-in slot.
TEST_P(RefusedLibraryNames, AreNotLoaded)
{
    const QString name = QString::fromUtf8(GetParam().library);
    QTemporaryDir dir;
    CBase* base = Vesk_CreateBase(dir.filePath(QStringLiteral("r.cfg")), {}, QString());
    base->getLog()->enableDefaultOutput(false);
    LogRecorder log;
    base->getLog()->addListener(&log);

    CDynLib* lib = base->getDynLibManager()->load(name);
    ASSERT_NE(lib, nullptr);
    // A refused name still gets a wrapper, but one without a module, and asking it for a symbol
    // gives null.
    EXPECT_FALSE(lib->isLoaded());
    EXPECT_EQ(lib->getSymbol(QStringLiteral("VeskGetVersion")), nullptr);
    ASSERT_EQ(log.messages.size(), 2);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Loading library ") + name);
    EXPECT_TRUE(log.messages[1].text.startsWith(QStringLiteral("Could not load dynamic library ") + name
                                                + QStringLiteral(".  System Error: refused")))
        << log.messages[1].text.toStdString();
    base->getLog()->removeListener(&log);
    Vesk_ReleaseBase(base);

    PluginInstance instance("SlotA=" + QByteArray(GetParam().library) + "\n");
    // In a slot the same refusal surfaces as the version message, since the wrapper has no version
    // entry to offer.
    EXPECT_TRUE(instance.constructionLog.contains(kVersionRefused));
    EXPECT_TRUE(instance.base->getInstalledPlugins().isEmpty());
}

// A backslash counts as a folder separator too, and ".." is refused although it holds no
// separator.
const RefusedName kRefusedNames[] = {
    {"parent_folder", "../bin/VeskTestPlugin2048"},
    {"absolute_path", BRIVANE_BIN_DIR "/libVeskTestPlugin2048.so"},
    {"sub_folder", "sub/VeskTestPlugin2048.dll"},
    {"windows_separator", "bin\\VeskTestPlugin2048.dll"},
    {"dot_dot_alone", ".."},
};

INSTANTIATE_TEST_SUITE_P(Table, RefusedLibraryNames, ::testing::ValuesIn(kRefusedNames),
                         [](const ::testing::TestParamInfo<RefusedName>& info) { return std::string(info.param.name); });

TEST_F(Plugins, ManagerKeepsOneWrapperPerNameOverOneModule)
{
    LogRecorder log;
    observer->getLog()->addListener(&log);
    CDynLibManager* manager = observer->getDynLibManager();

    // Wrappers are kept by exact spelling while the module is shared: the name with and without
    // ".dll" gives two wrappers whose handles are equal, and repeating a spelling gives the first
    // wrapper back.
    CDynLib* plain = manager->load(QStringLiteral("VeskTestPlugin2047"));
    CDynLib* withSuffix = manager->load(QStringLiteral("VeskTestPlugin2047.dll"));
    CDynLib* again = manager->load(QStringLiteral("VeskTestPlugin2047"));
    EXPECT_EQ(again, plain);
    EXPECT_NE(withSuffix, plain);
    ASSERT_TRUE(plain->isLoaded());
    EXPECT_EQ(withSuffix->getHandle(), plain->getHandle());
    // The plain name was loaded in SetUp already: only the new spelling loads.
    EXPECT_EQ(log.texts().filter(QStringLiteral("Loading library ")),
              QStringList{QStringLiteral("Loading library VeskTestPlugin2047.dll")});

    const auto version = reinterpret_cast<VeskGetVersionFunc>(plain->getSymbol(QStringLiteral("VeskGetVersion")));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 2047);
    EXPECT_EQ(plain->getSymbol(QStringLiteral("NoSuchEntry")), nullptr);

    // A missing library is recorded without a module and not retried.
    log.messages.clear();
    CDynLib* missing = manager->load(QStringLiteral("NoSuchLibrary.dll"));
    EXPECT_FALSE(missing->isLoaded());
    // The two messages are the attempt and its failure. A retry by the second load() below would
    // raise the count above 2.
    EXPECT_EQ(log.messages.size(), 2);
    EXPECT_TRUE(log.messages.last().text.startsWith(
        QStringLiteral("Could not load dynamic library NoSuchLibrary.dll.  System Error: ")));
    EXPECT_EQ(manager->load(QStringLiteral("NoSuchLibrary.dll")), missing);
    EXPECT_EQ(log.messages.size(), 2);

    // A name ending in ".DLL" is a name of its own (the suffix test is case-sensitive).
    log.messages.clear();
    EXPECT_FALSE(manager->load(QStringLiteral("VeskTestPlugin2047.DLL"))->isLoaded());

    // The pointer withSuffix is not used after this call. Unloading one spelling must leave the
    // module usable through the other wrapper.
    manager->unload(withSuffix);
    EXPECT_FALSE(manager->getLibraries().contains(QStringLiteral("VeskTestPlugin2047.dll")));
    EXPECT_TRUE(plain->isLoaded());
    observer->getLog()->removeListener(&log);
}

// Notes the calls it receives in order. Its objects share the name "Counting", so the count of two
// installed plug-ins below also shows that equal names do not replace one another.
class CountingPlugin : public IPlugin {
public:
    const QString& getName() const override { return m_name; }
    bool install() override
    {
        calls << QStringLiteral("install");
        return installResult;
    }
    bool initialise() override
    {
        calls << QStringLiteral("initialise");
        return true;
    }
    void shutdown() override { calls << QStringLiteral("shutdown"); }
    void uninstall() override { calls << QStringLiteral("uninstall"); }

    QStringList calls;
    bool installResult = true;

private:
    QString m_name = QStringLiteral("Counting");
};

TEST_F(Plugins, InstallAndUninstallFollowTheInstanceState)
{
    LogRecorder log;
    observer->getLog()->addListener(&log);
    CountingPlugin early, failing, never;
    failing.installResult = false;

    observer->installPlugin(&early);
    observer->installPlugin(&failing);
    EXPECT_EQ(early.calls, QStringList{QStringLiteral("install")});
    EXPECT_TRUE(log.contains(QStringLiteral("Plugin installation failed")));
    EXPECT_EQ(observer->getInstalledPlugins().size(), 2); // recorded either way

    observer->initialise(nullptr);
    EXPECT_EQ(early.calls, (QStringList{QStringLiteral("install"), QStringLiteral("initialise")}));
    CountingPlugin late;
    observer->installPlugin(&late); // after initialise: installed and initialised at once
    EXPECT_EQ(late.calls, (QStringList{QStringLiteral("install"), QStringLiteral("initialise")}));

    observer->uninstallPlugin(&late);
    // mid(2) skips the "install" and "initialise" already checked. The instance is initialised at
    // this point, so uninstalling shuts the plug-in down first.
    EXPECT_EQ(late.calls.mid(2), (QStringList{QStringLiteral("shutdown"), QStringLiteral("uninstall")}));

    log.messages.clear();
    // Uninstalling a plug-in that was not installed logs the same two messages as a real one, yet
    // calls none of its methods.
    observer->uninstallPlugin(&never);
    EXPECT_EQ(log.texts(), (QStringList{QStringLiteral("Uninstalling plugin: Counting"),
                                        QStringLiteral("Plugin successfully uninstalled")}));
    EXPECT_TRUE(never.calls.isEmpty());

    observer->shutdown();
    EXPECT_EQ(early.calls.last(), QStringLiteral("shutdown"));
    // Both remaining plug-ins live on this stack frame, so they are taken out before the test ends
    // and TearDown releases the observer.
    observer->uninstallPlugin(&early);
    observer->uninstallPlugin(&failing);
    EXPECT_EQ(early.calls.last(), QStringLiteral("uninstall"));
    EXPECT_TRUE(observer->getInstalledPlugins().isEmpty());
    observer->getLog()->removeListener(&log);
}

} // namespace

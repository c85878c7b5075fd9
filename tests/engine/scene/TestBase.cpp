/*
 * Exercises the life of an engine instance: creation over a settings file, initialise, shutdown
 * and release, with the log, the settings and the shared image-file library watched at each stage.
 * Two functions with the library's own start and stop names count the calls passing through them,
 * and the library tests compare those counts with the engine's user count. Instances are built
 * over files in temporary folders, and results are read from a recording listener, from captured
 * standard output or from the files left behind. The counts belong to the whole process, so two
 * library tests first demand zero users and then work with differences.
 */
#include "CaseName.h"
#include "SceneTestSupport.h"
#include "SpecialFiles.h"

#include "scene/CBase.h"
#include "scene/CConsole.h"
#include "scene/CDynLibManager.h"
#include "scene/CLog.h"

#include <FreeImage.h>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

using namespace Vesk;

// The test program stands in front of the image-file library's start and
// stop (it exports these two, so the engine's calls land here first) to count
// them, and passes each call on.
namespace {
// Never reset, so a test notes the value at its start and checks the difference. They are plain
// ints: in the threaded test the library is started before the threads exist and stopped after
// they are joined, so with a right user count no thread gets here.
int g_imageLibraryStarts = 0;
int g_imageLibraryStops = 0;
} // namespace

extern "C" DLL_API void DLL_CALLCONV FreeImage_Initialise(BOOL loadLocalPluginsOnly)
{
    ++g_imageLibraryStarts;
    using Start = void (*)(BOOL);
    // RTLD_NEXT searches the objects loaded after this one, so it finds the library's own function
    // instead of this wrapper, which would call itself without end. The static makes the lookup
    // happen once. If nothing is found, the call is still counted but goes no further.
    static const auto real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "FreeImage_Initialise"));
    if (real)
        real(loadLocalPluginsOnly);
}

extern "C" DLL_API void DLL_CALLCONV FreeImage_DeInitialise()
{
    ++g_imageLibraryStops;
    using Stop = void (*)();
    static const auto real = reinterpret_cast<Stop>(dlsym(RTLD_NEXT, "FreeImage_DeInitialise"));
    if (real)
        real();
}

namespace {

// A quiet instance with a listener, over its own settings file.
struct Instance {
    // What the instance logs while it is being created comes before the listener is attached, so
    // `log` does not hold those lines. Tests that need them read the captured output or the log
    // file instead.
    explicit Instance(const QString& settings)
    {
        base = Vesk_CreateBase(settings, {}, QString());
        base->getLog()->enableDefaultOutput(false);
        base->getLog()->addListener(&log);
    }
    ~Instance() { release(); }
    // Can be called early by a test and again by the destructor: the null pointer makes the second
    // call do nothing. The listener is taken off first, so the instance does not keep the address
    // of `log`, and lines written during the release are not recorded.
    void release()
    {
        if (!base)
            return;
        base->getLog()->removeListener(&log);
        Vesk_ReleaseBase(base);
        base = nullptr;
    }

    CBase* base = nullptr;
    // The destructor body runs before the members are destroyed, so the recorder is still alive
    // when release() takes it off the log.
    LogRecorder log;
};

// Makes the image-file library report a failure through its message hook.
void provokeImageLibraryMessage()
{
    // The folder does not exist, so the load fails, and the file name in the message is what
    // sawImageLibraryMessage looks for.
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, "/nonexistent/folder/missing.png", 0);
    if (bitmap)
        FreeImage_Unload(bitmap);
}

// True when exactly one recorded message mentions the missing file and both fixed lines are there.
// The name is matched as part of a message, the other two as whole messages. A log that has
// received two such reports therefore gives false.
bool sawImageLibraryMessage(const LogRecorder& log)
{
    return log.texts().filter(QStringLiteral("missing.png")).size() == 1
        && log.contains(QStringLiteral("\n*********************** FreeImage Error ***********************"))
        && log.contains(QStringLiteral("\tPNG Format"));
}

TEST(Base, InstancesMadeAndEndedInSeveralThreadsAtOnceKeepTheLibraryCount)
{
    // The checks below use absolute user counts, so a user left over from an earlier test would
    // upset them; stop at once in that case.
    ASSERT_EQ(CBase::getImageLibraryUserCount(), 0);
    const int startsBefore = g_imageLibraryStarts;
    const int stopsBefore = g_imageLibraryStops;
    QTemporaryDir dir;
    // One instance stays throughout, so that the library stays started.
    Instance kept(dir.filePath(QStringLiteral("kept.cfg")));
    kept.base->initialise(nullptr);
    std::vector<std::thread> threads;
    // Four threads make five instances each, 20 in all. `t` is captured by value because the loop
    // changes it, and it gives each thread its own settings file. `dir` can be captured by
    // reference since the threads are joined before it goes.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&dir, t] {
            for (int round = 0; round < 5; ++round) {
                CBase* base = Vesk_CreateBase(dir.filePath(QStringLiteral("thread%1.cfg").arg(t)), {}, QString());
                base->getLog()->enableDefaultOutput(false);
                base->initialise(nullptr);
                // Released without a shutdown call, so the release itself has to give up the use
                // of the library.
                Vesk_ReleaseBase(base);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Only `kept` remains: 1 + 20 - 20 = 1. An update lost between threads would show here or as
    // an extra start or stop.
    EXPECT_EQ(CBase::getImageLibraryUserCount(), 1);
    EXPECT_EQ(g_imageLibraryStarts - startsBefore, 1);
    EXPECT_EQ(g_imageLibraryStops - stopsBefore, 0);
    kept.release();
    EXPECT_EQ(CBase::getImageLibraryUserCount(), 0);
    EXPECT_EQ(g_imageLibraryStops - stopsBefore, 1);
}

TEST(Base, ImageLibraryStartsWithTheFirstUserAndStopsWithTheLast)
{
    ASSERT_EQ(CBase::getImageLibraryUserCount(), 0);
    const int startsBefore = g_imageLibraryStarts;
    const int stopsBefore = g_imageLibraryStops;
    QTemporaryDir dir;
    Instance first(dir.filePath(QStringLiteral("1.cfg")));
    Instance second(dir.filePath(QStringLiteral("2.cfg")));
    Instance third(dir.filePath(QStringLiteral("3.cfg")));

    first.base->initialise(nullptr);
    first.base->initialise(nullptr); // counted once
    second.base->initialise(nullptr);
    third.base->initialise(nullptr);
    EXPECT_EQ(g_imageLibraryStarts - startsBefore, 1);
    EXPECT_EQ(CBase::getImageLibraryUserCount(), 3);

    // The library's messages go to the log of the instance that started it ...
    provokeImageLibraryMessage();
    EXPECT_TRUE(sawImageLibraryMessage(first.log));
    EXPECT_FALSE(sawImageLibraryMessage(second.log));

    // ... and, once that one is gone, to the oldest instance still using it;
    // never to the released instance.
    first.release();
    EXPECT_EQ(CBase::getImageLibraryUserCount(), 2);
    EXPECT_EQ(g_imageLibraryStops - stopsBefore, 0);
    provokeImageLibraryMessage();
    EXPECT_TRUE(sawImageLibraryMessage(second.log));

    // Shut down but not released: the instance and its log still exist, yet it no longer counts as
    // a user, so the next message has to go to the third.
    second.base->shutdown();
    // sawImageLibraryMessage wants exactly one report, so the log is emptied to make the check
    // cover only the next one.
    third.log.messages.clear();
    provokeImageLibraryMessage();
    EXPECT_TRUE(sawImageLibraryMessage(third.log));
    // The single report is the one from before the shutdown; a second would mean that messages
    // still reach this instance.
    EXPECT_EQ(second.log.texts().filter(QStringLiteral("missing.png")).size(), 1);

    third.base->shutdown();
    EXPECT_EQ(CBase::getImageLibraryUserCount(), 0);
    EXPECT_EQ(g_imageLibraryStops - stopsBefore, 1);
    // Both were already shut down, so releasing them must not lower the user count or stop the
    // library a second time.
    third.release();
    second.release();
    EXPECT_EQ(g_imageLibraryStops - stopsBefore, 1);
    EXPECT_EQ(g_imageLibraryStarts - startsBefore, 1);
}

TEST(Base, ReleaseWithoutInitialiseLogsShutdownAndCountsNothing)
{
    QTemporaryDir dir;
    Instance instance(dir.filePath(QStringLiteral("x.cfg")));
    EXPECT_FALSE(instance.base->isInitialised());
    // Compared with itself later, so this test does not depend on the count being zero.
    const int users = CBase::getImageLibraryUserCount();
    LogRecorder log;
    instance.base->getLog()->addListener(&log);
    instance.base->shutdown();
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("*-*-* Vesk shutdown")});
    EXPECT_EQ(CBase::getImageLibraryUserCount(), users);
    // `log` is declared after `instance` and so is destroyed before it. Without this line the log
    // would still hold its address when the instance is released.
    instance.base->getLog()->removeListener(&log);

    Vesk_ReleaseBase(nullptr); // ignored
}

TEST(Base, InitialiseWritesTheProcessorBannerAndSetsTheState)
{
    QTemporaryDir dir;
    Instance instance(dir.filePath(QStringLiteral("x.cfg")));
    EXPECT_TRUE(instance.base->initialise(nullptr));
    EXPECT_TRUE(instance.base->isInitialised());
    EXPECT_NE(instance.base->getObjectManager(), nullptr);
    const QStringList texts = instance.log.texts();
    // Other lines may come before the banner, so its place is searched for and the next two lines
    // are read relative to it. indexOf gives -1 when it is missing, which the assertion catches.
    const int at = texts.indexOf(QStringLiteral("CPU Identifier & Features"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(texts.value(at + 1), QStringLiteral("-------------------------"));
    EXPECT_TRUE(texts.value(at + 2).startsWith(QStringLiteral(" *   CPU ID: ")));
    instance.base->shutdown();
    EXPECT_FALSE(instance.base->isInitialised());
    EXPECT_EQ(instance.base->getObjectManager(), nullptr);
}

TEST(Base, MissingSettingsAreWrittenBackWithTheirDefaults)
{
    QTemporaryDir dir;
    const QString settings = writeTextFile(dir.filePath(QStringLiteral("client.cfg")),
                                           "[Project]\nPipelineFile=pipeline.vsk\n");
    QMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("role"), QStringLiteral("client"));
    // Must start before the creation, because the opening lines are echoed while the instance is
    // being made.
    StdoutCapture capture;
    CBase* base = Vesk_CreateBase(settings, parameters, QString());
    const QString echoed = capture.text();
    EXPECT_TRUE(echoed.contains(QStringLiteral("*-*-* Vesk Initialising\n*-*-* Version v0.8.0 unstable (winter)\n")));
    EXPECT_EQ(base->getVersionText(), QStringLiteral("v0.8.0 unstable (winter)"));
    EXPECT_EQ(base->getCreationParameters(), parameters);
    EXPECT_EQ(base->getLog()->getLogDetail(), LL_ROUTINE);
    EXPECT_EQ(base->getLog()->getName(), QStringLiteral("Vesk.log"));
    EXPECT_TRUE(base->getLog()->isFileOutputSuppressed());
    EXPECT_NE(base->getConsole(), nullptr);
    EXPECT_NE(base->getDynLibManager(), nullptr);

    EXPECT_EQ(base->getConfigValue(QStringLiteral("Project"), QStringLiteral("PipelineFile"), QVariant()).toString(),
              QStringLiteral("pipeline.vsk"));
    // The key is not in the file, so the caller's default comes back. The value set next must win
    // over it in the file written at the release.
    EXPECT_EQ(base->getConfigValue(QStringLiteral("Vesk"), QStringLiteral("Console"), QVariant(false)), QVariant(false));
    base->setConfigValue(QStringLiteral("Vesk"), QStringLiteral("Console"), true);
    base->getLog()->enableDefaultOutput(false);
    Vesk_ReleaseBase(base);

    // Read by a separate QSettings after the release. LogFile and LogLevel were neither in the
    // file nor set by the test, so their values here are the defaults the engine wrote;
    // PipelineFile must have survived next to them.
    QSettings written(settings, QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("Vesk/LogFile")).toString(), QStringLiteral("false"));
    EXPECT_EQ(written.value(QStringLiteral("Vesk/LogLevel")).toInt(), 3);
    EXPECT_EQ(written.value(QStringLiteral("Vesk/Console")).toBool(), true);
    EXPECT_EQ(written.value(QStringLiteral("Project/PipelineFile")).toString(), QStringLiteral("pipeline.vsk"));
}

TEST(Base, LogLevelZeroSilencesEverything)
{
    QTemporaryDir dir;
    const QString settings = writeTextFile(dir.filePath(QStringLiteral("quiet.cfg")), "[Vesk]\nLogLevel=0\n");
    StdoutCapture capture;
    // Made directly and not through Instance, which turns the default output off: the capture
    // would then be empty whatever the log level did.
    CBase* base = Vesk_CreateBase(settings, {}, QString());
    LogRecorder log;
    base->getLog()->addListener(&log);
    base->initialise(nullptr);
    base->getConsole()->exec(QStringLiteral("help"));
    base->getLog()->logMessage(QStringLiteral("error"), LML_ERROR, 0);
    base->getLog()->removeListener(&log);
    Vesk_ReleaseBase(base);
    EXPECT_TRUE(capture.text().isEmpty());
    EXPECT_TRUE(log.messages.isEmpty());
}

// Changes the current directory for one test.
struct CurrentDirectory {
    // `saved` is initialised before the body runs, so it holds the old directory and not the new
    // one.
    explicit CurrentDirectory(const QString& path) : saved(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentDirectory() { QDir::setCurrent(saved); }
    QString saved;
};

// The numbers are not padded with zeros: 5 March, 07:04:09 gives "3_5_7_4_9". It has to follow the
// engine's naming, or the files prepared below would not stand in the way of the new logs.
QString logStem(const QDateTime& t)
{
    return QStringLiteral("%1_%2_%3_%4_%5")
        .arg(t.date().month())
        .arg(t.date().day())
        .arg(t.time().hour())
        .arg(t.time().minute())
        .arg(t.time().second());
}

TEST(Base, LogFilesAreNamedByTimeAndNeverEmptyAnother)
{
    QTemporaryDir dir;
    // Declared after `dir`, so it is destroyed first and the process has left the folder when that
    // is removed.
    CurrentDirectory cd(dir.path());
    const QString settings = writeTextFile(dir.filePath(QStringLiteral("log.cfg")), "[Vesk]\nLogFile=true\n");

    // Files already holding the names of this second and the next two, as
    // another instance made within the same second would: they keep their lines.
    QDir().mkpath(QStringLiteral("Log"));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    for (int s = 0; s < 3; ++s)
        taken << writeTextFile(QStringLiteral("Log/%1.log").arg(logStem(now.addSecs(s))), "earlier\r\n");

    // Both are likely to be made within one second, so the second has to avoid the first one's
    // file as well as the prepared ones.
    Instance first(settings);
    Instance second(settings);
    const QString firstName = first.base->getLog()->getName();
    const QString secondName = second.base->getLog()->getName();
    EXPECT_NE(firstName, secondName);
    // The optional last group allows a number after the time, as in "Log/3_5_7_4_9_2.log", for a
    // name that was already taken.
    const QRegularExpression pattern(QStringLiteral("^Log/\\d{1,2}_\\d{1,2}_\\d{1,2}_\\d{1,2}_\\d{1,2}(_\\d+)?\\.log$"));
    EXPECT_TRUE(pattern.match(firstName).hasMatch()) << firstName.toStdString();
    EXPECT_TRUE(pattern.match(secondName).hasMatch()) << secondName.toStdString();
    for (const QString& name : taken)
        EXPECT_EQ(readTextFile(name), QByteArray("earlier\r\n")) << name.toStdString();

    // Instance switched this off after the creation. The two opening lines were already in the
    // file by then, which is why the pattern below expects exactly three lines, each ending in
    // "\r\n".
    first.base->getLog()->enableDefaultOutput(true);
    first.base->getLog()->setDebugOutputEnabled(false);
    first.base->getLog()->logMessage(QStringLiteral("from the first"), LML_ERROR, 4);
    const QString firstText = QString::fromUtf8(readTextFile(firstName));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: \\*-\\*-\\* Vesk Initialising\r\n"
                                                  "\\d\\d:\\d\\d:\\d\\d: \\*-\\*-\\* Version v0\\.8\\.0 unstable \\(winter\\)\r\n"
                                                  "\\d\\d:\\d\\d:\\d\\d: from the first\r\n$"))
                    .match(firstText)
                    .hasMatch())
        << firstText.toStdString();
    EXPECT_TRUE(readTextFile(secondName).contains("*-*-* Vesk Initialising\r\n"));
}

// A named pipe or a socket in the settings file's place is neither read nor
// written: the instance runs on the defaults, its log names the file and
// the reason, and the file stays as it is.
class SpecialSettingsFile : public ::testing::TestWithParam<SpecialFiles::Case> {};

TEST_P(SpecialSettingsFile, GivesTheDefaultsAndStaysAsItIs)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("client.cfg"));
    ASSERT_TRUE(SpecialFiles::make(GetParam().kind, settings));
    struct stat before {};
    // lstat describes the entry itself and does not follow a link, so a link put in its place
    // would be noticed.
    ASSERT_EQ(::lstat(QFile::encodeName(settings).constData(), &before), 0);

    StdoutCapture capture;
    // Neither start value is an expected result, so the checks below fail if the work never
    // assigned them.
    int detail = -1;
    QVariant scene = QStringLiteral("unread");
    // Opening a named pipe can block until its other end is opened, so the work runs under
    // readUnlessStuck and the test ends here if that reports false.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(settings, [&] {
        CBase* base = Vesk_CreateBase(settings, {}, QString());
        detail = base->getLog()->getLogDetail();
        scene = base->getConfigValue(QStringLiteral("Project"), QStringLiteral("PipelineFile"), QVariant());
        // A changed value gives the release something to write back; even then the special file
        // must not be replaced.
        base->setConfigValue(QStringLiteral("Vesk"), QStringLiteral("Console"), true);
        base->getLog()->enableDefaultOutput(false);
        Vesk_ReleaseBase(base);
    }));
    const QString echoed = capture.text();
    EXPECT_TRUE(echoed.contains(QStringLiteral("Error: the settings file %1 is not read: Not a regular file\n")
                                    .arg(settings)))
        << echoed.toStdString();
    EXPECT_EQ(detail, LL_ROUTINE);
    EXPECT_EQ(scene, QVariant());
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(settings).constData(), &after), 0);
    // A file written anew and renamed over the old one would have another inode number. The mode
    // also carries the file type, so an equal mode means it is still a pipe or a socket.
    EXPECT_EQ(after.st_ino, before.st_ino) << "left in its place";
    EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialSettingsFile,
                         ::testing::ValuesIn(SpecialFiles::cases(
                             {SpecialFiles::Kind::Fifo, SpecialFiles::Kind::Socket})),
                         caseName<SpecialFiles::Case>);

} // namespace

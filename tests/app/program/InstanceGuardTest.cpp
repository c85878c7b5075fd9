// The single-instance guard and the swap of a freshly delivered updater.

#include "InstanceGuard.h"
#include "SpecialFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks the single-instance guard and the updater swap against two temporary folders, one used as
// the program folder and one as the runtime folder. The guard is held by the process and not by
// the fixture, so the fixture closes it before and after each test. A rival instance is a forked
// child that calls prepare() itself and reports the result over a pipe; while it lives, the test's
// own prepare() must give 3 instead of 0. The updater tests put a file, link, folder or pipe at
// Update.tmp and then look at what Update holds.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker makes a file that cannot be opened differ from an empty one in a failed
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves this helper but not the calling test, which is marked as failed and runs
// on.
void writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

class InstanceGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        closeInstanceGuard();
    }
    void TearDown() override { closeInstanceGuard(); }

    int prepare() { return prepareInstance(m_program.path(), m_runtime.path()); }
    QString program(const char* name) const { return m_program.filePath(QString::fromLatin1(name)); }

    // A child process that takes the guard and then waits to be killed.
    pid_t startHolder()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            // One digit carries the result, so 0 arrives as '0' and 3 as '3'.
            const char result = char('0' + prepare());
            (void)!::write(ready[1], &result, 1);
            // The child must not return from here, or it would go on running the tests as a second
            // copy of the test program.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char result = 0;
        // Blocks until the child has finished prepare(), so the caller cannot race it for the
        // lock. The parent's write end is closed first; otherwise a child that died early would
        // leave this read waiting forever.
        const bool told = ::read(ready[0], &result, 1) == 1;
        ::close(ready[0]);
        EXPECT_TRUE(told);
        EXPECT_EQ(result, '0') << "the child did not get the guard";
        return child;
    }

    QTemporaryDir m_program;
    QTemporaryDir m_runtime;
};

} // namespace

TEST_F(InstanceGuard, FreeHeldByAChildThenTakenOverAfterTheChildIsKilled)
{
    EXPECT_EQ(prepare(), 0);
    EXPECT_TRUE(holdsInstanceGuard());
    EXPECT_TRUE(QFileInfo::exists(m_runtime.filePath(QLatin1String(kInstanceLockName))));
    closeInstanceGuard();
    EXPECT_FALSE(holdsInstanceGuard());

    const pid_t holder = startHolder();
    ASSERT_GT(holder, 0);
    EXPECT_EQ(prepare(), 3);
    EXPECT_FALSE(holdsInstanceGuard());

    // A crash leaves the lock file behind; its process is gone, so it is stale.
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    // Reaping is needed before the next prepare(): a killed child that is not yet waited for still
    // has its process id.
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_TRUE(QFileInfo::exists(m_runtime.filePath(QLatin1String(kInstanceLockName))));
    EXPECT_EQ(prepare(), 0);
    EXPECT_TRUE(holdsInstanceGuard());
}

TEST_F(InstanceGuard, ClosingTwiceIsHarmlessAndTheGuardCanBeTakenAgain)
{
    EXPECT_EQ(prepare(), 0);
    closeInstanceGuard();
    closeInstanceGuard();
    EXPECT_EQ(prepare(), 0);
}

TEST_F(InstanceGuard, NoRuntimeFolderRunsWithoutAGuard)
{
    // The result 0 means "go on starting", not "guard held"; without a runtime folder the two
    // differ.
    EXPECT_EQ(prepareInstance(m_program.path(), QString()), 0);
    EXPECT_FALSE(holdsInstanceGuard());
}

TEST_F(InstanceGuard, WaitingUpdaterReplacesTheOldOneAndIsExecutable)
{
    writeAll(program("Update"), "old updater");
    writeAll(program("Update.tmp"), "new updater");
    // Without the execute permission here, the last check shows that the swap itself sets it.
    ASSERT_TRUE(QFile::setPermissions(program("Update.tmp"), QFile::ReadOwner | QFile::WriteOwner));

    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(readAll(program("Update")), "new updater");
    EXPECT_FALSE(QFileInfo::exists(program("Update.tmp")));
    EXPECT_TRUE(QFileInfo(program("Update")).isExecutable());
}

TEST_F(InstanceGuard, WaitingUpdaterAlsoMovesWhenAnotherInstanceRuns)
{
    const pid_t holder = startHolder();
    ASSERT_GT(holder, 0);
    // Written after the child has run its own prepare(), so the move can be credited to the call
    // below.
    writeAll(program("Update.tmp"), "new updater");
    EXPECT_EQ(prepare(), 3);
    EXPECT_EQ(readAll(program("Update")), "new updater");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

TEST_F(InstanceGuard, LinkNamedUpdateTmpIsLeftAlone)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("not-an-updater"));
    writeAll(target, "something else");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    writeAll(program("Update"), "old updater");
    ASSERT_TRUE(QFile::link(target, program("Update.tmp")));

    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(readAll(program("Update")), "old updater");
    EXPECT_TRUE(QFileInfo(program("Update.tmp")).isSymLink());
    // The link's target keeps its permissions: nothing was made executable.
    EXPECT_FALSE(QFileInfo(target).isExecutable());
}

TEST_F(InstanceGuard, NoWaitingUpdaterChangesNothing)
{
    writeAll(program("Update"), "old updater");
    EXPECT_FALSE(replaceUpdater(m_program.path()));
    EXPECT_EQ(readAll(program("Update")), "old updater");
}

TEST_F(InstanceGuard, FolderNamedUpdateTmpIsLeftAlone)
{
    ASSERT_TRUE(QDir(m_program.path()).mkdir(QStringLiteral("Update.tmp")));
    writeAll(program("Update"), "old updater");
    EXPECT_FALSE(replaceUpdater(m_program.path()));
    EXPECT_EQ(readAll(program("Update")), "old updater");
}

// Start-up does not wait on a named pipe of that name for a writer.
TEST_F(InstanceGuard, PipeNamedUpdateTmpIsLeftAloneAtOnce)
{
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, program("Update.tmp")));
    writeAll(program("Update"), "old updater");
    // Starts as true, so the check for false also shows that the call ran and returned.
    bool replaced = true;
    // A plain open for reading on a named pipe waits for a writer, and there is none here, so the
    // call goes through this wrapper instead of being able to hang the test.
    ASSERT_TRUE(
        SpecialFiles::readUnlessStuck(program("Update.tmp"), [&] { replaced = replaceUpdater(m_program.path()); }));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(readAll(program("Update")), "old updater");
}

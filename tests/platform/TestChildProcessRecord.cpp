// The record of started children: only recorded engine servers that still
// run as the recorded process are ever ended.
#include "ChildProcessRecord.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using Platform::ChildProcessRecord;

namespace {

// A child that sleeps until it is ended; the test ends what is left.
struct SleepingChild {
    QProcess process;
    SleepingChild()
    {
        process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        // The process id is 0 until the start has gone through, and the tests record pid() right
        // after construction.
        process.waitForStarted();
    }
    ~SleepingChild()
    {
        // A server the test already ended and waited for is skipped; otherwise the wait after the
        // kill reaps the child, so its id does not linger as a zombie's.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    qint64 pid() const { return process.processId(); }
};

class ChildRecord : public ::testing::Test {
protected:
    void SetUp() override { record.clear(); }
    void TearDown() override { record.clear(); }
    ChildProcessRecord record;
};

TEST_F(ChildRecord, StartTimeOfThisProcessAndOfNone)
{
    EXPECT_GT(ChildProcessRecord::processStartTicks(::getpid()), 0u);
    // To kill(2), 0 and negative numbers stand for process groups, so neither may pass for a
    // running process.
    EXPECT_EQ(ChildProcessRecord::processStartTicks(0), 0u);
    EXPECT_EQ(ChildProcessRecord::processStartTicks(-5), 0u);
    // Beyond the kernel's largest process id (4194304).
    EXPECT_EQ(ChildProcessRecord::processStartTicks(5000000), 0u);
}

TEST_F(ChildRecord, AProcessThatDoesNotRunIsNotRecorded)
{
    EXPECT_FALSE(record.add(5000000, ChildProcessRecord::Kind::EngineServer, QStringLiteral("vxserver")));
    EXPECT_TRUE(record.entries().isEmpty());
}

TEST_F(ChildRecord, OnlyEngineServersAreEndedTheOthersKeepRunning)
{
    SleepingChild server;
    SleepingChild editor;
    SleepingChild updater;
    // All three children run /bin/sleep, whatever name is recorded, so the names need not match
    // the program for the entries to be taken.
    ASSERT_TRUE(record.add(server.pid(), ChildProcessRecord::Kind::EngineServer, QStringLiteral("vxserver")));
    ASSERT_TRUE(record.add(editor.pid(), ChildProcessRecord::Kind::Editor, QStringLiteral("gimp")));
    ASSERT_TRUE(record.add(updater.pid(), ChildProcessRecord::Kind::Updater, QStringLiteral("Update")));

    EXPECT_EQ(record.endEngineServers(), QVector<qint64>{server.pid()});
    ASSERT_TRUE(server.process.waitForFinished(10000));
    // CrashExit is how QProcess reports death by a signal; a sleep that ran out its 60 seconds
    // would give NormalExit.
    EXPECT_EQ(server.process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(editor.process.state(), QProcess::Running);
    EXPECT_EQ(updater.process.state(), QProcess::Running);

    // The engine server's entry is gone; a second call ends nothing.
    EXPECT_EQ(record.entries().size(), 2);
    EXPECT_TRUE(record.endEngineServers().isEmpty());
}

TEST_F(ChildRecord, AnEndedServerIsNotSignalledAndPruneDropsEndedChildren)
{
    // Kept outside the block, as the QProcess that knows the id is destroyed with it.
    qint64 pid = 0;
    {
        SleepingChild server;
        pid = server.pid();
        ASSERT_TRUE(record.add(pid, ChildProcessRecord::Kind::EngineServer, QStringLiteral("vxserver")));
        // One process id may stand under two kinds: of these two entries, endEngineServers() drops
        // the server's though it ends nothing, the editor's stays, and prune() takes that one too.
        ASSERT_TRUE(record.add(pid, ChildProcessRecord::Kind::Editor, QStringLiteral("same")));
    } // killed and reaped
    EXPECT_TRUE(record.endEngineServers().isEmpty());
    ASSERT_EQ(record.entries().size(), 1);
    record.prune();
    EXPECT_TRUE(record.entries().isEmpty());
}

} // namespace

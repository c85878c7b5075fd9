// The built program, started offscreen with its runtime and settings folders
// in a temporary folder: a second start ends at once, and a start that finds
// a running instance's server hands its argument over.

#include "Handover.h"
#include "InstanceGuard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("runtime")));
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("config")));
        ASSERT_TRUE(QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_program.setProcessEnvironment(environment);
        m_program.setProgram(QStringLiteral(BRIVANE_BIN_DIR "/HDR Brivane"));
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    QString runtime() const { return m_folder.filePath(QStringLiteral("runtime")); }

    // Runs the program to its end; its exit code, or -1 when it did not end.
    int run(const QStringList& arguments, QLocalServer* server, QByteArray* received)
    {
        m_program.setArguments(arguments);
        m_program.start(QIODevice::ReadOnly);
        if (!m_program.waitForStarted())
            return -1;
        if (server && server->waitForNewConnection(20000)) {
            QLocalSocket* socket = server->nextPendingConnection();
            while (socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(20000))
                *received += socket->readAll();
            *received += socket->readAll();
        }
        if (!m_program.waitForFinished(60000))
            return -1;
        return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
    }

    QTemporaryDir m_folder;
    QProcess m_program;
};

} // namespace

TEST_F(ProgramStart, AnotherInstanceRunningTakesTheFileAndTheProgramEndsWithOne)
{
    // This test process stands for the running instance: it holds the lock
    // and listens for the hand-over.
    QLockFile lock(runtime() + QLatin1Char('/') + QLatin1String(kInstanceLockName));
    lock.setStaleLockTime(0);
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer server;
    ASSERT_TRUE(server.listen(runtime() + QStringLiteral("/HDR")));
    QByteArray received;
    EXPECT_EQ(run({QStringLiteral("/p/a.jpg")}, &server, &received), 1);
    EXPECT_EQ(decodeHandover(received), std::optional<QString>(QStringLiteral("/p/a.jpg")));
}

TEST_F(ProgramStart, AnotherInstanceStillStartingEndsWithZeroAndSendsNothing)
{
    // The lock is held but the running instance has no server yet.
    QLockFile lock(runtime() + QLatin1Char('/') + QLatin1String(kInstanceLockName));
    lock.setStaleLockTime(0);
    ASSERT_TRUE(lock.tryLock(0));

    m_program.setArguments({QStringLiteral("/p/a.jpg")});
    m_program.start(QIODevice::ReadOnly);
    ASSERT_TRUE(m_program.waitForFinished(60000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    // Nothing of the running instance's was taken or left behind.
    EXPECT_FALSE(QFileInfo::exists(runtime() + QStringLiteral("/HDR")));
}

TEST_F(ProgramStart, RunningServerTakesTheArgumentAndTheProgramEndsWithOne)
{
    QLocalServer server;
    ASSERT_TRUE(server.listen(runtime() + QStringLiteral("/HDR")));
    QByteArray received;
    EXPECT_EQ(run({QStringLiteral("/p/a.jpg")}, &server, &received), 1);
    EXPECT_EQ(received.size(), 2 + 4 + 16);
    EXPECT_EQ(decodeHandover(received), std::optional<QString>(QStringLiteral("/p/a.jpg")));
    // The lock went with the program.
    QLockFile lock(runtime() + QLatin1Char('/') + QLatin1String(kInstanceLockName));
    EXPECT_TRUE(lock.tryLock(0));
}

TEST_F(ProgramStart, RunningServerWithoutAnArgumentGetsNothingAndTheProgramEndsWithOne)
{
    QLocalServer server;
    ASSERT_TRUE(server.listen(runtime() + QStringLiteral("/HDR")));
    QByteArray received;
    EXPECT_EQ(run({}, &server, &received), 1);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(ProgramStart, RelativeArgumentIsHandedOverAbsolute)
{
    // The running instance works in its own folder, not in this one.
    QLocalServer server;
    ASSERT_TRUE(server.listen(runtime() + QStringLiteral("/HDR")));
    m_program.setWorkingDirectory(m_folder.path());
    QByteArray received;
    EXPECT_EQ(run({QStringLiteral("shots/a.jpg")}, &server, &received), 1);
    EXPECT_EQ(decodeHandover(received), std::optional<QString>(m_folder.filePath(QStringLiteral("shots/a.jpg"))));
}

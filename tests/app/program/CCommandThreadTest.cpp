// The console command reader, fed through a pipe.

#include "CCommandThread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using Vesk::CCommandThread;

namespace {

class CommandPipe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(m_fds), 0); }
    void TearDown() override
    {
        closeWriteEnd();
        ::close(m_fds[0]);
    }

    void write(const std::string& text)
    {
        ASSERT_EQ(::write(m_fds[1], text.data(), text.size()), ssize_t(text.size()));
    }
    void closeWriteEnd()
    {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }
    int readEnd() const { return m_fds[0]; }

    // Every command queued once the reader has ended by itself.
    static QStringList drain(CCommandThread& thread)
    {
        EXPECT_TRUE(thread.wait(5000)) << "the reader did not end at end of input";
        QStringList commands;
        QString command;
        while (thread.takeCommand(&command))
            commands << command;
        return commands;
    }

    int m_fds[2] = {-1, -1};
};

} // namespace

TEST_F(CommandPipe, EmptyLineQueuesNothing)
{
    CCommandThread thread(readEnd(), nullptr);
    thread.start();
    write("a\n\nexit\n");
    closeWriteEnd();
    EXPECT_EQ(drain(thread), QStringList({QStringLiteral("a"), QStringLiteral("exit")}));
}

TEST_F(CommandPipe, LongLinesCarriageReturnsUtf8AndALastLineWithoutItsEnd)
{
    const std::string longLine(100000, 'x');
    CCommandThread thread(readEnd(), nullptr);
    thread.start();
    write("loglevel -level 1\r\n");
    write(longLine + "\n");
    write("help \xc3\xa9t\xc3\xa9\n\r\n");
    write("exit");
    closeWriteEnd();
    EXPECT_EQ(drain(thread), QStringList({QStringLiteral("loglevel -level 1"), QString::fromStdString(longLine),
                                          QStringLiteral("help \u00e9t\u00e9"), QStringLiteral("exit")}));
}

TEST_F(CommandPipe, CommandsAreTakenOldestFirstAndTakingFromAnEmptyQueueFails)
{
    CCommandThread thread(readEnd(), nullptr);
    thread.start();
    write("one\ntwo\n");
    closeWriteEnd();
    ASSERT_TRUE(thread.wait(5000));
    QString command;
    EXPECT_TRUE(thread.takeCommand(nullptr)); // "one", dropped
    EXPECT_TRUE(thread.takeCommand(&command));
    EXPECT_EQ(command, QStringLiteral("two"));
    EXPECT_FALSE(thread.takeCommand(&command));
    EXPECT_EQ(command, QStringLiteral("two"));
}

TEST_F(CommandPipe, WithoutInputItStopsWhenAsked)
{
    CCommandThread thread(readEnd(), nullptr);
    thread.start();
    QThread::msleep(150);
    ASSERT_TRUE(thread.isRunning());
    QElapsedTimer clock;
    clock.start();
    thread.stop();
    EXPECT_TRUE(thread.isFinished());
    // One poll slice is 100 ms.
    EXPECT_LT(clock.elapsed(), 300);
}

TEST_F(CommandPipe, DestroyingARunningReaderEndsIt)
{
    // Shared with a destroyer that may outlive the test if it hangs.
    struct Watch {
        std::atomic<bool> ended{false};
        std::promise<void> destroyed;
    };
    auto watch = std::make_shared<Watch>();
    auto* thread = new CCommandThread(readEnd(), nullptr);
    // Set from the reader thread itself as it ends.
    QObject::connect(thread, &QThread::finished, thread, [watch] { watch->ended = true; }, Qt::DirectConnection);
    thread->start();
    write("pending\n");
    // The reader is in its loop once it has queued the line.
    QElapsedTimer waited;
    waited.start();
    while (!thread->takeCommand(nullptr) && waited.elapsed() < 10000)
        QThread::yieldCurrentThread();
    ASSERT_TRUE(thread->isRunning());

    // The destructor runs beside a watch: a destructor that never returns
    // fails the test instead of hanging it. The bound is far above the
    // 200 ms the reader needs to see the request.
    std::future<void> returned = watch->destroyed.get_future();
    std::thread destroyer([thread, watch] {
        delete thread;
        watch->destroyed.set_value();
    });
    if (returned.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        destroyer.detach();
        FAIL() << "the destructor did not return within 20 s";
    }
    destroyer.join();
    EXPECT_TRUE(watch->ended) << "the reader thread did not end";
}

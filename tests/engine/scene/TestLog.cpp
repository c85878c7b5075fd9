/*
 * Checks where a message handed to CLog ends up: with the listeners, in the log's file, on
 * standard output or on standard error. A typical test opens a log over a temporary file,
 * registers a recording listener, logs, and compares the recorder, the captured stream and the
 * file read back from disk. The rules for detail level, echo and failures run as tables, one test
 * for each row. The last tests cover a stream that collects one message, a listener that calls
 * back into the log, and several threads logging at once.
 */
#include "SceneTestSupport.h"

#include "scene/CLog.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace Vesk;

namespace {

// A log over a file of its own, with nothing echoed unless asked.
struct LogFixture {
    // Member order matters: path is built from dir and log from path. Destruction runs the other
    // way, so the log is gone before the directory is removed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("test.log"));
    // The last argument suppresses the file when true, as SuppressedFileOutputWritesNoFile does;
    // here it must be false or fileText() would have nothing to read.
    CLog log{path, nullptr, false, false};

    // The log is still alive when this reads the file, so the tests count on a line being readable
    // as soon as the log call returns.
    QByteArray fileText() const { return readTextFile(path); }
};

// Detail and level are plain ints, cast in the test, so that a row can also hold details such as 9
// or -1.
struct FilterCase {
    const char* name;
    int detail;
    int level;
    bool passes;
};

class LogDetailFilter : public ::testing::TestWithParam<FilterCase> {};

// Detail d passes a message of level L when L + d >= 4; the filter governs
// listeners, echo and file alike.
TEST_P(LogDetailFilter, GovernsListenersEchoAndFile)
{
    const FilterCase& c = GetParam();
    LogFixture f;
    LogRecorder recorder;
    f.log.addListener(&recorder);
    // With debug output on, the echo does not depend on the channel, which leaves the detail rule
    // as the only thing that decides.
    f.log.setDebugOutputEnabled(true);
    f.log.setLogDetail(static_cast<ELoggingLevel>(c.detail));

    StdoutCapture echo;
    f.log.logMessage(QStringLiteral("probe"), static_cast<ELogMessageLevel>(c.level), 0);
    // Taken before the checks, because a failing check prints its report to standard output too.
    const QString echoed = echo.text();

    EXPECT_EQ(recorder.messages.size(), c.passes ? 1 : 0);
    EXPECT_EQ(echoed, c.passes ? QStringLiteral("probe\n") : QString());
    // Only the end is compared, since a time stamp stands in front of the text.
    EXPECT_EQ(f.fileText().endsWith("probe\r\n"), c.passes);
    // The recorder is declared after the log and dies first, so it has to leave the list before
    // the log is left with a dangling pointer.
    f.log.removeListener(&recorder);
}

// The rows sit on both sides of the limit of 4: detail 1 with level 3 gives 4 and passes, with
// level 2 gives 3 and is blocked. Detail 9 shows there is no upper cut, and -1 with level 3 gives
// only 2.
const FilterCase kFilterCases[] = {
    {"detail0_level3_nothing", 0, 3, false},
    {"detail0_level1_nothing", 0, 1, false},
    {"detail1_level3_passes", 1, 3, true},
    {"detail1_level2_blocked", 1, 2, false},
    {"detail2_level2_passes", 2, 2, true},
    {"detail2_level1_blocked", 2, 1, false},
    {"detail3_level1_passes", 3, 1, true},
    {"detail3_level0_blocked", 3, 0, false},
    {"detail4_level0_passes", 4, 0, true},
    {"detail9_level0_passes", 9, 0, true},
    {"negative_detail_level3_blocked", -1, 3, false},
};

// The name column becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Table, LogDetailFilter, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(Log, NewLogHasDetailTwo)
{
    LogFixture f;
    EXPECT_EQ(f.log.getLogDetail(), LL_WARNINGS);
    EXPECT_TRUE(f.log.isTimeStampEnabled());
    EXPECT_FALSE(f.log.isFileOutputSuppressed());
    EXPECT_EQ(f.log.getName(), f.path);
}

TEST(Log, ListenersReceiveTextLevelChannelAndLogName)
{
    LogFixture f;
    LogRecorder first, second;
    f.log.addListener(&first);
    f.log.addListener(&second);
    f.log.addListener(&first); // twice: called twice

    f.log.logMessage(QStringLiteral("white balance"), LML_ERROR, 10, QStringLiteral("module"));

    ASSERT_EQ(first.messages.size(), 2);
    ASSERT_EQ(second.messages.size(), 1);
    const LoggedMessage& m = second.messages.first();
    EXPECT_EQ(m.text, QStringLiteral("white balance"));
    EXPECT_EQ(m.level, 3);
    EXPECT_EQ(m.channel, 10);
    EXPECT_EQ(m.logName, f.path);

    // Removal takes out one registration; an unknown listener changes nothing.
    LogRecorder stranger;
    f.log.removeListener(&stranger);
    f.log.removeListener(&first);
    f.log.logMessage(QStringLiteral("again"), LML_ERROR, 0);
    // The first recorder had two calls and one registration left, so it gains one and reaches 3;
    // the second goes from 1 to 2.
    EXPECT_EQ(first.messages.size(), 3);
    EXPECT_EQ(second.messages.size(), 2);
    EXPECT_TRUE(stranger.messages.isEmpty());
    f.log.removeListener(&first);
    f.log.removeListener(&second);
}

TEST(Log, FileLineIsTimeColonBlankTextCrLf)
{
    LogFixture f;
    f.log.logMessage(QStringLiteral("*-*-* Vesk Initialising"), LML_ERROR, 0);
    f.log.logMessage(QStringLiteral("x"), LML_ERROR, 5); // one character, unpadded
    // Switching the stamp off changes only what is logged afterwards; the two lines above keep
    // theirs.
    f.log.setTimeStampEnabled(false);
    f.log.logMessage(QStringLiteral("plain"), LML_ERROR, 0);
    f.log.logMessage(QStringLiteral("Grüße"), LML_ERROR, 0);

    const QByteArray text = f.fileText();
    // The pattern is anchored at both ends and covers all four lines, so a missing or additional
    // logged line fails. The last line also shows that the file is written as UTF-8.
    const QRegularExpression pattern(QStringLiteral(
        "^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d: \\*-\\*-\\* Vesk Initialising\r\n"
        "([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d: x\r\n"
        "plain\r\n"
        "Grüße\r\n$"));
    EXPECT_TRUE(pattern.match(QString::fromUtf8(text)).hasMatch()) << text.constData();
}

TEST(Log, ExistingFileIsEmptiedAtConstruction)
{
    QTemporaryDir dir;
    const QString path = writeTextFile(dir.filePath(QStringLiteral("old.log")), "left over\r\n");
    {
        // No message is logged, and the block closes the log before the file is read, so the old
        // text can only have gone through opening the log.
        CLog log(path, nullptr, false, false);
    }
    EXPECT_TRUE(readTextFile(path).isEmpty());
}

TEST(Log, SuppressedFileOutputWritesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("never.log"));
    CLog log(path, nullptr, false, true);
    log.logMessage(QStringLiteral("text"), LML_ERROR, 0);
    EXPECT_TRUE(log.isFileOutputSuppressed());
    EXPECT_FALSE(QFile::exists(path));
}

// One row of the echo rule; echoed is the only expectation that varies, since listeners and file
// get the message in each row.
struct EchoCase {
    const char* name;
    bool debugOutput;
    int channel;
    bool echoed;
};

class LogEcho : public ::testing::TestWithParam<EchoCase> {};

// Without debug output only channel 0 is echoed; the file gets every channel.
TEST_P(LogEcho, EchoDependsOnDebugOutputAndChannel)
{
    const EchoCase& c = GetParam();
    LogFixture f;
    LogRecorder recorder;
    f.log.addListener(&recorder);
    f.log.setDebugOutputEnabled(c.debugOutput);
    StdoutCapture echo;
    f.log.logMessage(QStringLiteral("merge 50"), LML_ERROR, c.channel);
    EXPECT_EQ(echo.text(), c.echoed ? QStringLiteral("merge 50\n") : QString());
    EXPECT_EQ(recorder.messages.size(), 1);
    EXPECT_TRUE(f.fileText().endsWith("merge 50\r\n"));
    f.log.removeListener(&recorder);
}

// Channel 5 appears with debug output off and on, so the switch alone accounts for the different
// echo.
const EchoCase kEchoCases[] = {
    {"debug_off_channel0_echoed", false, 0, true},
    {"debug_off_channel5_silent", false, 5, false},
    {"debug_on_channel5_echoed", true, 5, true},
};

INSTANTIATE_TEST_SUITE_P(Table, LogEcho, ::testing::ValuesIn(kEchoCases),
                         [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

TEST(Log, DefaultOutputOffStillReachesListeners)
{
    LogFixture f;
    LogRecorder recorder;
    f.log.addListener(&recorder);
    // Debug output is on so that a missing echo can only come from the default output being off.
    f.log.setDebugOutputEnabled(true);
    f.log.enableDefaultOutput(false);
    StdoutCapture echo;
    f.log.logMessage(QStringLiteral("quiet"), LML_ERROR, 0);
    EXPECT_TRUE(echo.text().isEmpty());
    EXPECT_TRUE(f.fileText().isEmpty());
    EXPECT_EQ(recorder.texts(), QStringList{QStringLiteral("quiet")});

    // The file stayed open: switching back on writes to it again.
    f.log.enableDefaultOutput(true);
    // With debug output off, channel 3 is not echoed, so this message goes to the file and the
    // listener only.
    f.log.setDebugOutputEnabled(false);
    f.log.logMessage(QStringLiteral("loud"), LML_ERROR, 3);
    EXPECT_TRUE(f.fileText().endsWith(" loud\r\n"));
    f.log.removeListener(&recorder);
}

// The logged column covers what the detail level governs; standard error is expected to get the
// text in each row, so it has no column.
struct FailureCase {
    const char* name;
    bool defaultOutput;
    int detail;
    bool logged; // listeners and the file, once each
};

class LogFailure : public ::testing::TestWithParam<FailureCase> {};

// A failure reaches standard error whatever the log's switches; the file
// gets it once, default output on or off, as far as the detail level lets
// it through; the echo stays with default output.
TEST_P(LogFailure, ReachesStandardErrorAndTheFileOnce)
{
    const FailureCase& c = GetParam();
    LogFixture f;
    LogRecorder recorder;
    f.log.addListener(&recorder);
    f.log.setLogDetail(static_cast<ELoggingLevel>(c.detail));
    f.log.enableDefaultOutput(c.defaultOutput);

    const QString text = QStringLiteral("Can not load image:a b.exr: the file has no channels");
    StdoutCapture echo;
    StreamCapture errors(stderr);
    // The rows place LML_ROUTINE at level 1: with detail 3 the sum is 4 and the log takes the
    // message, with detail 2 it is 3 and only standard error gets it.
    f.log.logFailure(text, LML_ROUTINE, 0);
    const QString errorText = errors.text();
    const QString echoed = echo.text();

    EXPECT_EQ(errorText.count(text + QLatin1Char('\n')), 1) << qPrintable(errorText);
    // The echo needs both conditions: default output on and a detail level that lets the message
    // through.
    EXPECT_EQ(echoed, c.defaultOutput && c.logged ? text + QLatin1Char('\n') : QString());
    EXPECT_EQ(recorder.texts(), c.logged ? QStringList{text} : QStringList());
    EXPECT_EQ(f.fileText().count((text + QStringLiteral("\r\n")).toUtf8()), c.logged ? 1 : 0)
        << f.fileText().constData();
    f.log.removeListener(&recorder);
}

const FailureCase kFailureCases[] = {
    {"default_output_on", true, 3, true},
    {"default_output_off_as_in_the_programs_workers", false, 3, true},
    {"detail_too_low_for_the_log", false, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Table, LogFailure, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(Log, StreamLogsOnceWhenItEnds)
{
    LogFixture f;
    LogRecorder recorder;
    f.log.addListener(&recorder);
    {
        // The pieces are gathered and sent as one message when s goes out of scope, hence the
        // block around it.
        CLog::Stream s = f.log.stream(LML_ERROR, 9);
        s << "merge " << 75 << QStringLiteral("%");
    }
    { f.log.stream(LML_ERROR, 0); } // empty: nothing
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages.first().text, QStringLiteral("merge 75%"));
    EXPECT_EQ(recorder.messages.first().channel, 9);
    f.log.removeListener(&recorder);
}

// A listener that logs again, or takes itself off the list, while it is called.
class ReenteringListener : public ILogListener {
public:
    explicit ReenteringListener(CLog* log) : m_log(log) {}
    void onLogMessage(const QString& message, ELogMessageLevel, int, const QString&) override
    {
        // Stored before the nested call, so "outer" stands ahead of "inner". The nested message
        // takes the other branch, which removes the listener while the outer call is still
        // running.
        received << message;
        if (message == QStringLiteral("outer"))
            m_log->logMessage(QStringLiteral("inner"), LML_ERROR, 0);
        else
            m_log->removeListener(this);
    }
    QStringList received;

private:
    // Not owned; the log has to outlive any call made to this listener.
    CLog* m_log;
};

TEST(Log, ListenerMayLogAndRemoveItselfWhileCalled)
{
    LogFixture f;
    ReenteringListener listener(&f.log);
    f.log.addListener(&listener);
    // The log calls the listener, which logs "inner" from the same thread and is called again. A
    // lock that one thread could not take twice would hang here.
    f.log.logMessage(QStringLiteral("outer"), LML_ERROR, 0);
    f.log.logMessage(QStringLiteral("after"), LML_ERROR, 0);
    EXPECT_EQ(listener.received, (QStringList{QStringLiteral("outer"), QStringLiteral("inner")}));
}

// The image-file library's hook may log from any thread: lines must never
// mix, and every listener call must arrive.
class CountingListener : public ILogListener {
public:
    void onLogMessage(const QString&, ELogMessageLevel, int, const QString&) override { ++count; }
    int count = 0; // only touched under the log's lock
};

TEST(Log, MessagesFromSeveralThreadsStayWhole)
{
    LogFixture f;
    CountingListener counter;
    f.log.addListener(&counter);
    constexpr int kThreads = 4;
    constexpr int kMessages = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; f may be a reference since
        // the threads are joined before it dies.
        threads.emplace_back([&f, t] {
            for (int i = 0; i < kMessages; ++i)
                f.log.logMessage(QStringLiteral("thread %1 message %2 ").arg(t).arg(i) + QString(40, QLatin1Char('=')),
                                 LML_ERROR, 7);
        });
    }
    // Joining comes before count and the file are read, so no thread is still writing to either.
    for (std::thread& thread : threads)
        thread.join();
    f.log.removeListener(&counter);

    EXPECT_EQ(counter.count, kThreads * kMessages);
    const QList<QByteArray> lines = f.fileText().split('\n');
    // 4 threads times 200 messages make 800 lines, and splitting after the last line break adds
    // one empty piece, 801 in all.
    ASSERT_EQ(lines.size(), kThreads * kMessages + 1); // the text ends with a line break
    // Splitting at the line feed leaves the carriage return on each piece. The run of exactly 40
    // equals signs shows up a line cut short or mixed with another.
    const QRegularExpression whole(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: thread \\d message \\d+ ={40}\r$"));
    for (int i = 0; i < kThreads * kMessages; ++i)
        ASSERT_TRUE(whole.match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].constData();
}

} // namespace

#include "SceneTestSupport.h"

#include "scene/CBase.h"
#include "scene/CLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <functional>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vesk;

namespace {

// Runs `body` in a child process and answers how the child ended: the signal
// that ended it, or -1 when it exited (which it should not).
int runChild(const std::function<void()>& body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        // An exception leaving the body ends the child through std::terminate
        // instead of reaching the test framework's handler in the child.
        [&]() noexcept { body(); }();
        _exit(99);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -2;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// The crash-report path is fixed by the first instance of a process, so
// each case creates its instances in a fresh child.
void createInstance(const QString& settings, const QString& reportPath)
{
    CBase* base = Vesk_CreateBase(settings, {}, reportPath);
    base->getLog()->enableDefaultOutput(false);
    base->initialise(nullptr);
}

void writeToReadOnlyPage()
{
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    const char* reason;
};

const CrashCase kCrashCases[] = {
    {"invalid_memory_access", &writeToReadOnlyPage, SIGSEGV, "Reason: SIGSEGV"},
    {"arithmetic_fault", [] { raise(SIGFPE); }, SIGFPE, "Reason: SIGFPE"},
    {"illegal_instruction", [] { raise(SIGILL); }, SIGILL, "Reason: SIGILL"},
    {"bus_error", [] { raise(SIGBUS); }, SIGBUS, "Reason: SIGBUS"},
    {"abort", [] { std::abort(); }, SIGABRT, "Reason: SIGABRT"},
    {"uncaught_exception", [] { throw std::runtime_error("nobody catches this"); }, SIGABRT,
     "Reason: std::terminate with an exception of type St13runtime_error"},
    {"terminate", [] { std::terminate(); }, SIGABRT, "Reason: std::terminate\n"},
};

class CrashReport : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReport, FaultWritesAReportAndTheProcessStillEnds)
{
    const CrashCase& c = GetParam();
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("Vesk.dmp"));
    // An older, longer report: the new one replaces it whole.
    writeTextFile(report, QByteArray(20000, 'x'));
    const QString settings = dir.filePath(QStringLiteral("crash.cfg"));

    const int signal = runChild([&] {
        createInstance(settings, report);
        c.crash();
    });

    EXPECT_EQ(signal, c.signal);
    const QByteArray text = readTextFile(report);
    EXPECT_TRUE(text.startsWith("Crash report\n")) << text.left(200).constData();
    EXPECT_TRUE(text.contains(c.reason)) << text.constData();
    EXPECT_TRUE(text.contains("Engine: Vesk v0.8.0 unstable (winter)\n"));
    EXPECT_TRUE(text.contains("\nProcessor: "));
    EXPECT_TRUE(text.contains("Call stack:\n"));
    EXPECT_TRUE(text.endsWith("End of report\n"));
    EXPECT_FALSE(text.contains('x' + QByteArray(100, 'x')));
}

INSTANTIATE_TEST_SUITE_P(Table, CrashReport, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

TEST(CrashReportPath, FirstNonEmptyPathWins)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("A.dmp"));
    const QString b = dir.filePath(QStringLiteral("B.dmp"));
    const QString settings = dir.filePath(QStringLiteral("crash.cfg"));

    const int signal = runChild([&] {
        createInstance(settings, QString()); // no path yet: the next one sets it
        createInstance(settings, a);
        createInstance(settings, b);
        raise(SIGFPE);
    });

    EXPECT_EQ(signal, SIGFPE);
    EXPECT_TRUE(readTextFile(a).contains("Reason: SIGFPE"));
    EXPECT_FALSE(QFile::exists(b));
}

TEST(CrashReportPath, UnwritablePathWritesNothingAndTheProcessStillEnds)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("no/such/folder/Vesk.dmp"));
    const int signal = runChild([&] {
        createInstance(dir.filePath(QStringLiteral("crash.cfg")), report);
        raise(SIGILL);
    });
    EXPECT_EQ(signal, SIGILL);
    EXPECT_FALSE(QFile::exists(report));
}

// A handler the host had before the engine keeps its say after the report.
TEST(CrashReportPath, EarlierHandlerRunsAfterTheReport)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("Vesk.dmp"));
    const int signal = runChild([&] {
        std::signal(SIGFPE, [](int) {
            // Ends the child with a signal of its own, so the parent can tell.
            std::signal(SIGUSR1, SIG_DFL);
            raise(SIGUSR1);
        });
        createInstance(dir.filePath(QStringLiteral("crash.cfg")), report);
        raise(SIGFPE);
    });
    EXPECT_EQ(signal, SIGUSR1);
    EXPECT_TRUE(readTextFile(report).contains("Reason: SIGFPE"));
}

} // namespace

#include "CrashReport.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace Platform {

namespace {

// Everything a handler reads lives in fixed buffers filled before the
// handlers are installed: a handler may neither allocate nor lock.
char g_path[4096];
char g_banner[2048];

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
std::terminate_handler g_previousTerminate = nullptr;

// A stack of its own for the handlers, so that a stack overflow can still be reported.
alignas(16) char g_alternateStack[64 * 1024];

// Thread id of the thread writing a report (0: none). A second fault in the
// same thread skips its report; another thread waits for the first report.
std::atomic<long> g_writer{0};

class ReportWriter {
public:
    explicit ReportWriter(int fd) : m_fd(fd) {}

    void text(const char* s)
    {
        size_t length = 0;
        while (s[length])
            ++length;
        while (length > 0) {
            const ssize_t written = ::write(m_fd, s, length);
            if (written <= 0)
                return;
            s += written;
            length -= static_cast<size_t>(written);
        }
    }

    void number(long long value)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        char out[26];
        int k = 0;
        if (negative)
            out[k++] = '-';
        while (n > 0)
            out[k++] = digits[--n];
        out[k] = 0;
        text(out);
    }

private:
    int m_fd;
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "signal";
    }
}

int signalIndex(int sig)
{
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == sig)
            return i;
    }
    return -1;
}

// Puts back what handled `sig` before us; an ignored fault would loop, so
// "ignore" becomes the default action.
void restorePrevious(int sig)
{
    const int index = signalIndex(sig);
    struct sigaction action;
    if (index >= 0 && g_installed) {
        action = g_previous[index];
    } else {
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
    }
    if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
        action.sa_handler = SIG_DFL;
    sigaction(sig, &action, nullptr);
}

void onFatalSignal(int sig, siginfo_t*, void*)
{
    writeCrashReport(signalName(sig), sig);
    restorePrevious(sig);
    // A hardware fault recurs on return and reaches the restored handling;
    // a signal that was sent (abort, kill) is sent again for it. The signal
    // is blocked while we run, so it arrives once we return.
    raise(sig);
}

void onTerminate()
{
    char reason[256] = "std::terminate";
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        // The mangled type name: no allocation, and enough to find the throw.
        const char* prefix = " with an exception of type ";
        size_t at = std::strlen(reason);
        for (const char* p = prefix; *p && at + 1 < sizeof(reason); ++p)
            reason[at++] = *p;
        for (const char* p = type->name(); *p && at + 1 < sizeof(reason); ++p)
            reason[at++] = *p;
        reason[at] = 0;
    }
    writeCrashReport(reason, 0);
    // The abort that follows must not write a second report over this one.
    restorePrevious(SIGABRT);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

void copyInto(char* buffer, size_t size, const QByteArray& text)
{
    if (text.size() >= static_cast<int>(size)) {
        buffer[0] = 0;
        return;
    }
    std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()));
    buffer[text.size()] = 0;
}

} // namespace

void setCrashReportPath(const QString& path)
{
    if (path.isEmpty()) {
        g_path[0] = 0;
        return;
    }
    // A path too long for the buffer is dropped rather than cut to another file's name.
    copyInto(g_path, sizeof(g_path), QFile::encodeName(QFileInfo(path).absoluteFilePath()));
}

QString crashReportPath()
{
    return QFile::decodeName(g_path);
}

void setCrashReportBanner(const QByteArray& banner)
{
    QByteArray text = banner;
    if (text.size() >= static_cast<int>(sizeof(g_banner)))
        text.truncate(static_cast<int>(sizeof(g_banner)) - 1);
    copyInto(g_banner, sizeof(g_banner), text);
}

bool writeCrashReport(const char* reason, int signal)
{
    const long self = static_cast<long>(syscall(SYS_gettid));
    long expected = 0;
    if (!g_writer.compare_exchange_strong(expected, self)) {
        if (expected == self)
            return false; // a fault while writing the report: give up on it
        // Another thread is writing: wait for it (at most about three seconds),
        // so the process does not end under its feet.
        for (int i = 0; i < 300 && g_writer.load() != 0; ++i) {
            struct timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    bool written = false;
    if (g_path[0]) {
        const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ReportWriter out(fd);
            out.text("Crash report\n");
            out.text("Reason: ");
            out.text(reason ? reason : "unknown");
            out.text("\n");
            if (signal != 0) {
                out.text("Signal: ");
                out.number(signal);
                out.text("\n");
            }
            out.text("Process: ");
            out.number(static_cast<long long>(getpid()));
            out.text("\nThread: ");
            out.number(self);
            out.text("\nTime: ");
            out.number(static_cast<long long>(time(nullptr)));
            out.text(" (seconds since 1970-01-01 UTC)\n");
            if (g_banner[0]) {
                out.text(g_banner);
                out.text("\n");
            }
            out.text("Call stack:\n");
            void* frames[64];
            const int count = backtrace(frames, 64);
            backtrace_symbols_fd(frames, count, fd);
            out.text("End of report\n");
            fsync(fd);
            ::close(fd);
            written = true;
        }
    }
    g_writer.store(0);
    return written;
}

void installCrashHandlers()
{
    // The first backtrace loads the unwinder; do it now, not inside a handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack;
        stack.ss_sp = g_alternateStack;
        stack.ss_size = sizeof(g_alternateStack);
        stack.ss_flags = 0;
        sigaltstack(&stack, nullptr);
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction previous;
        if (sigaction(kSignals[i], &action, &previous) == 0 && !g_installed)
            g_previous[i] = previous;
    }
    const std::terminate_handler previousTerminate = std::set_terminate(&onTerminate);
    if (!g_installed)
        g_previousTerminate = previousTerminate;
    g_installed = true;
}

} // namespace Platform

#include "SyscallKiller.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#endif

// The kernel tells a tracer which call a child enters, and with which
// arguments, the same way on every architecture (Linux 5.3 and later).
#if defined(__linux__) && defined(PTRACE_GET_SYSCALL_INFO)
#define BRIVANE_TRACES_SYSCALLS 1
#else
#define BRIVANE_TRACES_SYSCALLS 0
#endif

namespace fs = std::filesystem;

#if BRIVANE_TRACES_SYSCALLS

namespace {

constexpr int kTraceRefused = 99;

// How a call names the file it changes.
enum class Names {
    Path,             // its first argument
    AtPath,           // a folder descriptor and a name
    SecondPath,       // its second argument
    SecondAtPath,     // in its third and fourth arguments
    Descriptor,       // an open file
    PathIfCreating,   // its first argument, when its flags create or truncate
    AtPathIfCreating, // a folder and a name, when its flags create or truncate
    AtPathOrFolder,   // unlinkat: "rmdir" with AT_REMOVEDIR
};

// A system call and what it does. Kill points are named by what they do,
// whichever call the C library makes for it: rename(3) is the system call
// rename on x86-64 but renameat or renameat2 where the generic call table
// has no rename (arm64, riscv64, loongarch64), and 32-bit systems truncate
// with ftruncate64. Each call is listed only where the system has it.
struct Call {
    long number;
    const char* name;
    const char* kind;
    Names names;
};

const Call kCalls[] = {
#ifdef SYS_open
    {SYS_open, "open", "open", Names::PathIfCreating},
#endif
#ifdef SYS_openat
    {SYS_openat, "openat", "open", Names::AtPathIfCreating},
#endif
#ifdef SYS_creat
    {SYS_creat, "creat", "open", Names::Path},
#endif
#ifdef SYS_mkdir
    {SYS_mkdir, "mkdir", "mkdir", Names::Path},
#endif
#ifdef SYS_mkdirat
    {SYS_mkdirat, "mkdirat", "mkdir", Names::AtPath},
#endif
#ifdef SYS_rmdir
    {SYS_rmdir, "rmdir", "rmdir", Names::Path},
#endif
#ifdef SYS_unlink
    {SYS_unlink, "unlink", "unlink", Names::Path},
#endif
#ifdef SYS_unlinkat
    {SYS_unlinkat, "unlinkat", "unlink", Names::AtPathOrFolder},
#endif
#ifdef SYS_rename
    {SYS_rename, "rename", "rename", Names::Path},
#endif
#ifdef SYS_renameat
    {SYS_renameat, "renameat", "rename", Names::AtPath},
#endif
#ifdef SYS_renameat2
    {SYS_renameat2, "renameat2", "rename", Names::AtPath},
#endif
#ifdef SYS_link
    {SYS_link, "link", "link", Names::SecondPath},
#endif
#ifdef SYS_linkat
    {SYS_linkat, "linkat", "link", Names::SecondAtPath},
#endif
#ifdef SYS_chmod
    {SYS_chmod, "chmod", "chmod", Names::Path},
#endif
#ifdef SYS_fchmodat
    {SYS_fchmodat, "fchmodat", "chmod", Names::AtPath},
#endif
#ifdef SYS_fchmodat2
    {SYS_fchmodat2, "fchmodat2", "chmod", Names::AtPath},
#endif
#ifdef SYS_fchmod
    {SYS_fchmod, "fchmod", "chmod", Names::Descriptor},
#endif
#ifdef SYS_truncate
    {SYS_truncate, "truncate", "truncate", Names::Path},
#endif
#ifdef SYS_truncate64
    {SYS_truncate64, "truncate64", "truncate", Names::Path},
#endif
#ifdef SYS_ftruncate
    {SYS_ftruncate, "ftruncate", "truncate", Names::Descriptor},
#endif
#ifdef SYS_ftruncate64
    {SYS_ftruncate64, "ftruncate64", "truncate", Names::Descriptor},
#endif
#ifdef SYS_write
    {SYS_write, "write", "write", Names::Descriptor},
#endif
#ifdef SYS_pwrite64
    {SYS_pwrite64, "pwrite64", "write", Names::Descriptor},
#endif
#ifdef SYS_writev
    {SYS_writev, "writev", "write", Names::Descriptor},
#endif
#ifdef SYS_pwritev
    {SYS_pwritev, "pwritev", "write", Names::Descriptor},
#endif
#ifdef SYS_pwritev2
    {SYS_pwritev2, "pwritev2", "write", Names::Descriptor},
#endif
#ifdef SYS_fallocate
    {SYS_fallocate, "fallocate", "allocate", Names::Descriptor},
#endif
#ifdef SYS_fsync
    {SYS_fsync, "fsync", "sync", Names::Descriptor},
#endif
#ifdef SYS_fdatasync
    {SYS_fdatasync, "fdatasync", "sync", Names::Descriptor},
#endif
};

std::string readLink(const std::string& path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof(buffer));
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// A zero-ended string of the child's memory.
std::string childString(pid_t pid, std::uint64_t address)
{
    const std::string memory = "/proc/" + std::to_string(pid) + "/mem";
    const int fd = ::open(memory.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof(buffer), static_cast<off_t>(address + text.size()));
        if (n <= 0)
            break;
        const void* end = std::memchr(buffer, '\0', static_cast<std::size_t>(n));
        if (end != nullptr) {
            text.append(buffer, static_cast<const char*>(end) - buffer);
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > PATH_MAX)
            break;
    }
    ::close(fd);
    return text;
}

// Where the child's descriptor `fd` (or its working folder) leads.
std::string childFolder(pid_t pid, std::int64_t fd)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    return fd == AT_FDCWD ? readLink(proc + "/cwd") : readLink(proc + "/fd/" + std::to_string(fd));
}

// The random part of the updater's temporary names, masked.
std::string masked(std::string path)
{
    for (const char* prefix : {".brivane-staged-", ".brivane-old-", ".part-"}) {
        const std::size_t at = path.find(prefix);
        if (at == std::string::npos)
            continue;
        const std::size_t start = at + std::strlen(prefix);
        std::size_t end = start;
        while (end < path.size() && path[end] != '/')
            ++end;
        path.replace(start, end - start, "*");
    }
    return path;
}

class Tracee {
public:
    Tracee(pid_t pid, const std::string& folder) : m_pid(pid), m_folder(folder) {}

    // Whether the call entered is a kill point; `point` describes it.
    bool killPoint(const __ptrace_syscall_info& info, KillPoint* point) const
    {
        for (const Call& call : kCalls) {
            if (static_cast<long>(info.entry.nr) != call.number)
                continue;
            const std::uint64_t* a = info.entry.args;
            std::string path;
            const char* kind = call.kind;
            switch (call.names) {
            case Names::PathIfCreating:
                if ((a[1] & (O_CREAT | O_TRUNC)) == 0)
                    return false;
                path = absolute(AT_FDCWD, a[0]);
                break;
            case Names::AtPathIfCreating:
                if ((a[2] & (O_CREAT | O_TRUNC)) == 0)
                    return false;
                path = absolute(static_cast<std::int32_t>(a[0]), a[1]);
                break;
            case Names::Path:
                path = absolute(AT_FDCWD, a[0]);
                break;
            case Names::AtPath:
                path = absolute(static_cast<std::int32_t>(a[0]), a[1]);
                break;
            case Names::AtPathOrFolder:
                path = absolute(static_cast<std::int32_t>(a[0]), a[1]);
                if (a[2] & AT_REMOVEDIR)
                    kind = "rmdir";
                break;
            case Names::SecondPath:
                path = absolute(AT_FDCWD, a[1]);
                break;
            case Names::SecondAtPath:
                path = absolute(static_cast<std::int32_t>(a[2]), a[3]);
                break;
            case Names::Descriptor:
                path = childFolder(m_pid, static_cast<std::int32_t>(a[0]));
                break;
            }
            const fs::path relative = fs::path(path).lexically_normal().lexically_relative(m_folder);
            if (path.empty() || path[0] != '/' || relative.empty() || *relative.begin() == "..")
                return false;
            point->kind = kind;
            point->call = call.name;
            point->path = masked(relative.string());
            return true;
        }
        return false;
    }

private:
    std::string absolute(std::int64_t folder, std::uint64_t address) const
    {
        const std::string name = childString(m_pid, address);
        if (name.empty() || name[0] == '/')
            return name;
        const std::string base = childFolder(m_pid, folder);
        return base.empty() ? std::string() : base + "/" + name;
    }

    pid_t m_pid;
    fs::path m_folder;
};

} // namespace

#endif // BRIVANE_TRACES_SYSCALLS

SyscallKiller::SyscallKiller(const std::string& folder)
    : m_folder(fs::canonical(folder).string())
{
}

SyscallKiller::Outcome SyscallKiller::run(const std::function<void()>& body, std::size_t killAt) const
{
    Outcome outcome;
#if !BRIVANE_TRACES_SYSCALLS
    // Nothing is traced here: outcome.traced stays false.
    static_cast<void>(body);
    static_cast<void>(killAt);
#else
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(kTraceRefused);
        ::raise(SIGSTOP);
        body();
        ::_exit(0);
    }
    if (child < 0)
        return outcome;

    int status = 0;
    if (::waitpid(child, &status, __WALL) != child || !WIFSTOPPED(status)) {
        if (WIFEXITED(status))
            outcome.exitStatus = WEXITSTATUS(status);
        return outcome;
    }
    // The child dies with the tracer, whatever happens to the test.
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, __WALL);
        return outcome;
    }
    outcome.traced = true;
    const Tracee tracee(child, m_folder);
    long deliver = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(deliver)) != 0)
            break;
        deliver = 0;
        if (::waitpid(child, &status, __WALL) != child)
            break;
        if (WIFEXITED(status)) {
            outcome.exitStatus = WEXITSTATUS(status);
            break;
        }
        if (WIFSIGNALED(status))
            break;
        if (!WIFSTOPPED(status))
            continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status); // the child's own signals go on to it
            continue;
        }
        __ptrace_syscall_info info {};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof(info)), &info) <= 0
            || info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        KillPoint point;
        if (!tracee.killPoint(info, &point))
            continue;
        outcome.points.push_back(point);
        if (outcome.points.size() == killAt) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, __WALL) == child && !WIFSIGNALED(status) && !WIFEXITED(status)) {
            }
            outcome.killed = true;
            break;
        }
    }
#endif
    return outcome;
}

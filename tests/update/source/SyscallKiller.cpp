#include "SyscallKiller.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <limits.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kTraceRefused = 99;

// How a call names the file it changes.
enum class Names { Path, AtPath, SecondPath, SecondAtPath, Descriptor, PathIfCreating, AtPathIfCreating };

struct Call {
    long number;
    const char* name;
    Names names;
};

const Call kCalls[] = {
    {SYS_open, "open", Names::PathIfCreating},
    {SYS_openat, "openat", Names::AtPathIfCreating},
    {SYS_creat, "creat", Names::Path},
    {SYS_mkdir, "mkdir", Names::Path},
    {SYS_mkdirat, "mkdirat", Names::AtPath},
    {SYS_rmdir, "rmdir", Names::Path},
    {SYS_unlink, "unlink", Names::Path},
    {SYS_unlinkat, "unlinkat", Names::AtPath},
    {SYS_rename, "rename", Names::Path},
    {SYS_renameat, "renameat", Names::AtPath},
    {SYS_renameat2, "renameat2", Names::AtPath},
    {SYS_link, "link", Names::SecondPath},
    {SYS_linkat, "linkat", Names::SecondAtPath},
    {SYS_chmod, "chmod", Names::Path},
    {SYS_fchmodat, "fchmodat", Names::AtPath},
    {SYS_truncate, "truncate", Names::Path},
    {SYS_write, "write", Names::Descriptor},
    {SYS_pwrite64, "pwrite64", Names::Descriptor},
    {SYS_writev, "writev", Names::Descriptor},
    {SYS_pwritev, "pwritev", Names::Descriptor},
    {SYS_ftruncate, "ftruncate", Names::Descriptor},
    {SYS_fallocate, "fallocate", Names::Descriptor},
    {SYS_fchmod, "fchmod", Names::Descriptor},
    {SYS_fsync, "fsync", Names::Descriptor},
    {SYS_fdatasync, "fdatasync", Names::Descriptor},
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

SyscallKiller::SyscallKiller(const std::string& folder)
    : m_folder(fs::canonical(folder).string())
{
}

SyscallKiller::Outcome SyscallKiller::run(const std::function<void()>& body, std::size_t killAt) const
{
    Outcome outcome;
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
    return outcome;
}

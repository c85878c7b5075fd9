#pragma once

// Watches the opens of given files by name, in a test program that stands in
// front of the C library's open functions: it defines open, open64, openat,
// openat64, their checked forms, fopen, fopen64, freopen and freopen64 (and
// read, pread, pread64 and close), and exports them (ENABLE_EXPORTS), so that the calls of the engine and of the
// libraries it uses land here first and are passed on. Include this header
// in one source file of such a program only: it defines those functions.
//
// While a FileOpenWatch lives, the opens of its files are counted (a
// relative name counts for the file it names from the current directory),
// and the bytes read from the descriptors those opens gave (read, pread and
// pread64 stand in front of the C library's too, and close, which ends a
// descriptor's watch; reads through a stream opened with fopen are the C
// library's own and are not counted).
// Armed with a replacement, it renames that over the first watched name at
// the moment of a given open of it, as a sync client or a tethering tool
// writing by rename would. An open that would wait for a writer on a named
// pipe at a watched name is counted and refused (ENXIO) instead of left to
// wait.
//
// The watch is set from the test's thread; the opens it counts may come from
// any thread.

#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOpenWatching {

struct State {
    std::map<std::string, int> opens; // by absolute name; only the watched ones
    std::map<std::string, unsigned long long> bytesRead; // by absolute name
    std::map<int, std::string> descriptors; // open descriptors of watched names
    std::string swapName;             // empty: no swap
    int swapAt = 0;                   // at this open of swapName (2 or more)
    std::string replacement;          // renamed over swapName then
    bool swapped = false;
    int waitsOnPipe = 0;              // opens that would have waited on a pipe
};

// Never destroyed: the C library's opens reach these until the process
// has ended, static destructors included.
inline std::mutex& lock()
{
    static std::mutex* const m = new std::mutex;
    return *m;
}

inline State& state() // guarded by lock()
{
    static State* const s = new State;
    return *s;
}

inline std::string absolute(const char* path)
{
    if (path[0] == '/')
        return path;
    char here[4096];
    if (!::getcwd(here, sizeof here))
        return path;
    return std::string(here) + "/" + path;
}

// Counts an open of `path`, swaps the file when asked to, and says whether
// the open would wait for a writer on a named pipe (it is then refused).
inline bool wouldWait(const char* path, bool blocking)
{
    if (!path)
        return false;
    std::lock_guard<std::mutex> guard(lock());
    State& s = state();
    if (s.opens.empty())
        return false;
    const std::string name = absolute(path);
    const auto watched = s.opens.find(name);
    if (watched == s.opens.end())
        return false;
    const int count = ++watched->second;
    if (name == s.swapName && count == s.swapAt) {
        s.swapped = ::rename(s.replacement.c_str(), name.c_str()) == 0;
        if (!s.swapped)
            std::_Exit(2);
    }
    struct stat status {};
    if (blocking && ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
        ++s.waitsOnPipe;
        return true;
    }
    return false;
}

// Records the descriptor an open of `path` gave, when the name is watched.
inline int opened(const char* path, int fd)
{
    if (fd < 0 || !path)
        return fd;
    std::lock_guard<std::mutex> guard(lock());
    State& s = state();
    if (s.opens.empty())
        return fd;
    const std::string name = absolute(path);
    if (s.opens.count(name))
        s.descriptors[fd] = name;
    return fd;
}

// Counts `got` bytes read from `fd`, when it is a watched name's.
inline void readFrom(int fd, long long got)
{
    if (got <= 0)
        return;
    std::lock_guard<std::mutex> guard(lock());
    State& s = state();
    const auto found = s.descriptors.find(fd);
    if (found != s.descriptors.end())
        s.bytesRead[found->second] += static_cast<unsigned long long>(got);
}

inline void closing(int fd)
{
    std::lock_guard<std::mutex> guard(lock());
    state().descriptors.erase(fd);
}

inline bool needsMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using CheckedOpenFunction = int (*)(const char*, int);
using CheckedOpenAtFunction = int (*)(int, const char*, int);
using FopenFunction = FILE* (*)(const char*, const char*);
using FreopenFunction = FILE* (*)(const char*, const char*, FILE*);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);
using Pread64Function = ssize_t (*)(int, void*, size_t, off64_t);
using CloseFunction = int (*)(int);

inline int refuse()
{
    errno = ENXIO;
    return -1;
}

} // namespace FileOpenWatching

// Defined under the C library's names; declared under others, so that they
// meet none of the declarations of the system's headers.
#define BRIVANE_WATCHED extern "C" __attribute__((visibility("default")))
BRIVANE_WATCHED int watchedOpen(const char* path, int flags, ...) __asm__("open");
BRIVANE_WATCHED int watchedOpen64(const char* path, int flags, ...) __asm__("open64");
BRIVANE_WATCHED int watchedOpenAt(int dir, const char* path, int flags, ...) __asm__("openat");
BRIVANE_WATCHED int watchedOpenAt64(int dir, const char* path, int flags, ...) __asm__("openat64");
BRIVANE_WATCHED int watchedCheckedOpen(const char* path, int flags) __asm__("__open_2");
BRIVANE_WATCHED int watchedCheckedOpen64(const char* path, int flags) __asm__("__open64_2");
BRIVANE_WATCHED int watchedCheckedOpenAt(int dir, const char* path, int flags) __asm__("__openat_2");
BRIVANE_WATCHED int watchedCheckedOpenAt64(int dir, const char* path, int flags) __asm__("__openat64_2");
BRIVANE_WATCHED FILE* watchedFopen(const char* path, const char* mode) __asm__("fopen");
BRIVANE_WATCHED FILE* watchedFopen64(const char* path, const char* mode) __asm__("fopen64");
BRIVANE_WATCHED FILE* watchedFreopen(const char* path, const char* mode, FILE* stream) __asm__("freopen");
BRIVANE_WATCHED FILE* watchedFreopen64(const char* path, const char* mode, FILE* stream) __asm__("freopen64");
BRIVANE_WATCHED ssize_t watchedRead(int fd, void* out, size_t count) __asm__("read");
BRIVANE_WATCHED ssize_t watchedPread(int fd, void* out, size_t count, off_t offset) __asm__("pread");
BRIVANE_WATCHED ssize_t watchedPread64(int fd, void* out, size_t count, off64_t offset) __asm__("pread64");
BRIVANE_WATCHED int watchedClose(int fd) __asm__("close");
#undef BRIVANE_WATCHED

// The mode argument of an open that creates, read as the C library reads it.
#define BRIVANE_MODE_ARGUMENT(last)                                                                                    \
    int mode = 0;                                                                                                      \
    if (FileOpenWatching::needsMode(flags)) {                                                                          \
        va_list arguments;                                                                                             \
        va_start(arguments, last);                                                                                     \
        mode = va_arg(arguments, int);                                                                                 \
        va_end(arguments);                                                                                             \
    }

int watchedOpen(const char* path, int flags, ...)
{
    BRIVANE_MODE_ARGUMENT(flags)
    static const auto real = FileOpenWatching::next<FileOpenWatching::OpenFunction>("open");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK))
        ? FileOpenWatching::refuse()
        : FileOpenWatching::opened(path, real(path, flags, mode));
}

int watchedOpen64(const char* path, int flags, ...)
{
    BRIVANE_MODE_ARGUMENT(flags)
    static const auto real = FileOpenWatching::next<FileOpenWatching::OpenFunction>("open64");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK))
        ? FileOpenWatching::refuse()
        : FileOpenWatching::opened(path, real(path, flags, mode));
}

int watchedOpenAt(int dir, const char* path, int flags, ...)
{
    BRIVANE_MODE_ARGUMENT(flags)
    static const auto real = FileOpenWatching::next<FileOpenWatching::OpenAtFunction>("openat");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK))
        ? FileOpenWatching::refuse()
        : FileOpenWatching::opened(path, real(dir, path, flags, mode));
}

int watchedOpenAt64(int dir, const char* path, int flags, ...)
{
    BRIVANE_MODE_ARGUMENT(flags)
    static const auto real = FileOpenWatching::next<FileOpenWatching::OpenAtFunction>("openat64");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK))
        ? FileOpenWatching::refuse()
        : FileOpenWatching::opened(path, real(dir, path, flags, mode));
}
#undef BRIVANE_MODE_ARGUMENT

int watchedCheckedOpen(const char* path, int flags)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CheckedOpenFunction>("__open_2");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse()
                                                                    : FileOpenWatching::opened(path, real(path, flags));
}

int watchedCheckedOpen64(const char* path, int flags)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CheckedOpenFunction>("__open64_2");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse()
                                                                    : FileOpenWatching::opened(path, real(path, flags));
}

int watchedCheckedOpenAt(int dir, const char* path, int flags)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CheckedOpenAtFunction>("__openat_2");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK))
        ? FileOpenWatching::refuse()
        : FileOpenWatching::opened(path, real(dir, path, flags));
}

int watchedCheckedOpenAt64(int dir, const char* path, int flags)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CheckedOpenAtFunction>("__openat64_2");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK))
        ? FileOpenWatching::refuse()
        : FileOpenWatching::opened(path, real(dir, path, flags));
}

// A stream cannot be opened without waiting on a pipe.
FILE* watchedFopen(const char* path, const char* mode)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::FopenFunction>("fopen");
    return FileOpenWatching::wouldWait(path, true) ? (FileOpenWatching::refuse(), nullptr) : real(path, mode);
}

FILE* watchedFopen64(const char* path, const char* mode)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::FopenFunction>("fopen64");
    return FileOpenWatching::wouldWait(path, true) ? (FileOpenWatching::refuse(), nullptr) : real(path, mode);
}

FILE* watchedFreopen(const char* path, const char* mode, FILE* stream)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::FreopenFunction>("freopen");
    return FileOpenWatching::wouldWait(path, true) ? (FileOpenWatching::refuse(), nullptr) : real(path, mode, stream);
}

FILE* watchedFreopen64(const char* path, const char* mode, FILE* stream)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::FreopenFunction>("freopen64");
    return FileOpenWatching::wouldWait(path, true) ? (FileOpenWatching::refuse(), nullptr) : real(path, mode, stream);
}

ssize_t watchedRead(int fd, void* out, size_t count)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::ReadFunction>("read");
    const ssize_t got = real(fd, out, count);
    FileOpenWatching::readFrom(fd, got);
    return got;
}

ssize_t watchedPread(int fd, void* out, size_t count, off_t offset)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::PreadFunction>("pread");
    const ssize_t got = real(fd, out, count, offset);
    FileOpenWatching::readFrom(fd, got);
    return got;
}

ssize_t watchedPread64(int fd, void* out, size_t count, off64_t offset)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::Pread64Function>("pread64");
    const ssize_t got = real(fd, out, count, offset);
    FileOpenWatching::readFrom(fd, got);
    return got;
}

int watchedClose(int fd)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CloseFunction>("close");
    FileOpenWatching::closing(fd);
    return real(fd);
}

// Watches the opens of `paths` while the object lives.
class FileOpenWatch {
public:
    explicit FileOpenWatch(const QStringList& paths) { watch(paths, 0, QString()); }

    // Watches `path`, and at its `swapAt`-th open (2 or more) renames the
    // file at `replacement` over it before the open goes on.
    FileOpenWatch(const QString& path, int swapAt, const QString& replacement)
    {
        watch({path}, swapAt, replacement);
    }

    ~FileOpenWatch()
    {
        std::lock_guard<std::mutex> guard(FileOpenWatching::lock());
        FileOpenWatching::state() = FileOpenWatching::State();
    }

    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    // Opens of `path` (one of the watched ones) so far.
    int opens(const QString& path) const
    {
        std::lock_guard<std::mutex> guard(FileOpenWatching::lock());
        const auto& opens = FileOpenWatching::state().opens;
        const auto found = opens.find(FileOpenWatching::absolute(QFile::encodeName(path).constData()));
        return found == opens.end() ? -1 : found->second;
    }

    // Bytes read so far from the descriptors opens of `path` gave.
    unsigned long long bytesRead(const QString& path) const
    {
        std::lock_guard<std::mutex> guard(FileOpenWatching::lock());
        const auto& bytes = FileOpenWatching::state().bytesRead;
        const auto found = bytes.find(FileOpenWatching::absolute(QFile::encodeName(path).constData()));
        return found == bytes.end() ? 0 : found->second;
    }

    bool swapped() const
    {
        std::lock_guard<std::mutex> guard(FileOpenWatching::lock());
        return FileOpenWatching::state().swapped;
    }

    int waitsOnPipe() const
    {
        std::lock_guard<std::mutex> guard(FileOpenWatching::lock());
        return FileOpenWatching::state().waitsOnPipe;
    }

private:
    static void watch(const QStringList& paths, int swapAt, const QString& replacement)
    {
        std::lock_guard<std::mutex> guard(FileOpenWatching::lock());
        FileOpenWatching::State& s = FileOpenWatching::state();
        s = FileOpenWatching::State();
        for (const QString& path : paths)
            s.opens[FileOpenWatching::absolute(QFile::encodeName(path).constData())] = 0;
        if (swapAt > 0 && !paths.isEmpty()) {
            s.swapName = FileOpenWatching::absolute(QFile::encodeName(paths.first()).constData());
            s.swapAt = swapAt;
            s.replacement = QFile::encodeName(replacement).toStdString();
        }
    }
};

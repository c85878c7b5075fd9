#pragma once

// Watches the opens of given files by name, in a test program that stands in
// front of the C library's open functions: it defines open, open64, openat,
// openat64, their checked forms, fopen, fopen64, freopen and freopen64, and
// exports them (ENABLE_EXPORTS), so that the calls of the engine and of the
// libraries it uses land here first and are passed on. Include this header
// in one source file of such a program only: it defines those functions.
//
// While a FileOpenWatch lives, the opens of its files are counted (a
// relative name counts for the file it names from the current directory).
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
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse()
                                                                    : real(path, flags, mode);
}

int watchedOpen64(const char* path, int flags, ...)
{
    BRIVANE_MODE_ARGUMENT(flags)
    static const auto real = FileOpenWatching::next<FileOpenWatching::OpenFunction>("open64");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse()
                                                                    : real(path, flags, mode);
}

int watchedOpenAt(int dir, const char* path, int flags, ...)
{
    BRIVANE_MODE_ARGUMENT(flags)
    static const auto real = FileOpenWatching::next<FileOpenWatching::OpenAtFunction>("openat");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse()
                                                                    : real(dir, path, flags, mode);
}

int watchedOpenAt64(int dir, const char* path, int flags, ...)
{
    BRIVANE_MODE_ARGUMENT(flags)
    static const auto real = FileOpenWatching::next<FileOpenWatching::OpenAtFunction>("openat64");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse()
                                                                    : real(dir, path, flags, mode);
}
#undef BRIVANE_MODE_ARGUMENT

int watchedCheckedOpen(const char* path, int flags)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CheckedOpenFunction>("__open_2");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse() : real(path, flags);
}

int watchedCheckedOpen64(const char* path, int flags)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CheckedOpenFunction>("__open64_2");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse() : real(path, flags);
}

int watchedCheckedOpenAt(int dir, const char* path, int flags)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CheckedOpenAtFunction>("__openat_2");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse()
                                                                    : real(dir, path, flags);
}

int watchedCheckedOpenAt64(int dir, const char* path, int flags)
{
    static const auto real = FileOpenWatching::next<FileOpenWatching::CheckedOpenAtFunction>("__openat64_2");
    return FileOpenWatching::wouldWait(path, !(flags & O_NONBLOCK)) ? FileOpenWatching::refuse()
                                                                    : real(dir, path, flags);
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

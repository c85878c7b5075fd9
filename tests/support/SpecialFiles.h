#pragma once

// Things other than a regular file standing where a program reads one: a
// named pipe, a device (a link to /dev/null or /dev/zero, which a test may
// make without privileges) and a socket. A reader that opens a named pipe
// the ordinary way waits for a writer that never comes; readUnlessStuck()
// runs such a reader so that its test fails instead of hanging the suite.

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace SpecialFiles {

enum class Kind { Fifo, NullDevice, ZeroDevice, Socket };

inline const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Fifo: return "Fifo";
    case Kind::NullDevice: return "NullDevice";
    case Kind::ZeroDevice: return "ZeroDevice";
    case Kind::Socket: return "Socket";
    }
    return "";
}

// One row of a table of kinds, named after its kind.
struct Case {
    std::string name;
    Kind kind;
};

inline void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

inline std::vector<Case> cases(std::initializer_list<Kind> kinds)
{
    std::vector<Case> rows;
    for (const Kind kind : kinds)
        rows.push_back({kindName(kind), kind});
    return rows;
}

inline std::vector<Case> everyKind()
{
    return cases({Kind::Fifo, Kind::NullDevice, Kind::ZeroDevice, Kind::Socket});
}

// Makes `kind` at `path` (which must not exist); false on failure.
inline bool make(Kind kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Kind::NullDevice:
        return ::symlink("/dev/null", name.constData()) == 0;
    case Kind::ZeroDevice:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case Kind::Socket: {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // A socket's address holds at most 107 bytes, and a build folder
        // deep in a checkout gives longer paths: such a path is reached
        // through its folder's descriptor instead.
        QByteArray bound = name;
        int folder = -1;
        if (name.size() >= int(sizeof(address.sun_path))) {
            const int slash = name.lastIndexOf('/');
            folder = ::open(slash > 0 ? name.left(slash).constData() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0)
                return false;
            bound = "/proc/self/fd/" + QByteArray::number(folder) + "/" + name.mid(slash + 1);
        }
        bool made = false;
        if (bound.size() < int(sizeof(address.sun_path))) {
            std::memcpy(address.sun_path, bound.constData(), size_t(bound.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0) {
                // The socket's name stays in the folder after the socket is closed.
                made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
                ::close(fd);
            }
        }
        if (folder >= 0)
            ::close(folder);
        return made;
    }
    }
    return false;
}

// Runs `read` in a thread of its own and returns true when it returns by
// itself. A reader that waits to open a named pipe at `path` instead is let
// go after a generous wait: the pipe's writing end is opened and closed,
// which ends its wait and gives it an empty pipe, and the answer is false.
// A reader that is not let go by that ends the test program.
template <typename Read>
bool readUnlessStuck(const QString& path, Read&& read)
{
    // A reader that refuses the pipe returns at once; this only bounds one
    // that waits on it.
    constexpr std::chrono::seconds kGenerous(20);
    constexpr int kReleases = 60;
    std::future<void> done = std::async(std::launch::async, std::forward<Read>(read));
    if (done.wait_for(kGenerous) == std::future_status::ready) {
        done.get();
        return true;
    }
    const QByteArray name = QFile::encodeName(path);
    for (int i = 0; i < kReleases; ++i) {
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        if (done.wait_for(std::chrono::seconds(1)) == std::future_status::ready) {
            done.get();
            return false;
        }
    }
    std::fprintf(stderr, "a reader of %s is stuck\n", name.constData());
    std::abort();
}

} // namespace SpecialFiles

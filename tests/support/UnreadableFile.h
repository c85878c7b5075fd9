#pragma once

// A file its reader may not read, also where the tests run as root (as CI
// does). A file without permission bits stops every user but root, whose
// capabilities CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH read past them. On
// Linux capabilities belong to a thread, not to the process: the reader runs
// in a thread of its own that drops those two from its effective set first,
// so the rest of the test program keeps them. The thread checks that it
// really cannot open the file before it reads; where it still can (a file
// system that keeps no modes), the row says so and checks nothing, and its
// test skips.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace UnreadableFile {

// Writes `bytes` to a new file at `path` and takes every permission bit
// from it; false on failure.
inline bool make(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), 0) == 0;
}

// The calling thread without the capabilities that read past permission
// bits; a thread without them (any user but root) is left as it is. False
// when the system refuses.
inline bool dropReadOverride()
{
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0; // this thread
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned readOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if ((data[0].effective & readOverride) == 0)
        return true;
    data[0].effective &= ~readOverride;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs `read` in a thread of its own without those capabilities, once that
// thread has seen `path` refused with "Permission denied". The answer is
// empty when `read` ran; otherwise it says why it did not.
template <typename Read>
QString readWithoutOverride(const QString& path, Read&& read)
{
    QString why;
    std::thread reader([&] {
        if (!dropReadOverride()) {
            why = QStringLiteral("the capabilities that read past permission bits could not be dropped: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            why = QStringLiteral("%1 can be opened without permission bits (a file system that keeps no modes)")
                      .arg(path);
            return;
        }
        if (errno != EACCES) {
            why = QStringLiteral("%1 cannot be opened, but not for want of permission: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        read();
    });
    reader.join();
    return why;
}

} // namespace UnreadableFile

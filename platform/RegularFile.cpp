/*
 * Opens a path only when it leads to a regular file, and otherwise tells why not. The kind is
 * checked by name before the open and again on the descriptor after it, since the name may come to
 * mean something else in between. The QFile overload and notRegularFileReason go through the same
 * descriptor function and so keep its rules.
 */
#include "RegularFile.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// 0 for a regular file; why anything else is refused.
int kindRefusal(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : NotRegularFile;
}

// `failure` is passed by value, so an errno given here is fixed before any cleanup in the caller
// can change it.
Descriptor refuse(int failure, int* error)
{
    if (error)
        *error = failure;
    return Descriptor();
}

} // namespace

QString openErrorString(int error)
{
    if (error == NotRegularFile)
        return QStringLiteral("Not a regular file");
    return error ? qt_error_string(error) : QString();
}

Descriptor openRegularFile(const char* path, int* error, bool followLinks, std::uint64_t* size)
{
    struct stat named {};
    // Comes before the open because opening a device or a pipe can have effects of its own.
    if ((followLinks ? ::stat(path, &named) : ::lstat(path, &named)) != 0)
        return refuse(errno, error);
    // Only lstat can report a link. ELOOP is also what open gives with O_NOFOLLOW, so both ways of
    // meeting a link report the same error.
    if (S_ISLNK(named.st_mode))
        return refuse(ELOOP, error);
    if (const int refusal = kindRefusal(named.st_mode))
        return refuse(refusal, error);

    // Without waiting, should a pipe have taken the file's place since.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    Descriptor fd;
    do {
        fd = Descriptor(::open(path, flags));
    } while (!fd.valid() && errno == EINTR);
    if (!fd.valid())
        return refuse(errno, error);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return refuse(errno, error);
    // This is the check that binds: it looks at the opened file itself, which a later rename
    // cannot exchange.
    if (const int refusal = kindRefusal(opened.st_mode))
        return refuse(refusal, error);
    if (opened.st_size < 0)
        return refuse(EIO, error);
    // O_NONBLOCK was wanted for the open alone. It is cleared for the readers, and the other
    // status flags are kept.
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return refuse(errno, error);
    if (error)
        *error = 0;
    // Written on success only; after a refusal the caller's variable is as it was.
    if (size)
        *size = static_cast<std::uint64_t>(opened.st_size);
    return fd;
}

QString notRegularFileReason(const QString& path)
{
    int error = 0;
    openRegularFile(QFile::encodeName(path).constData(), &error);
    return isNotRegularFile(error) ? openErrorString(error) : QString();
}

bool openRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason)
{
    int error = 0;
    Descriptor fd = openRegularFile(QFile::encodeName(file.fileName()).constData(), &error);
    if (!fd.valid()) {
        if (reason)
            *reason = openErrorString(error);
        return false;
    }
    // ReadOnly is added whatever `mode` says, since the descriptor was opened for reading.
    if (!file.open(fd.get(), mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    // QFile closes the descriptor from here on. Letting go only after its open has succeeded
    // leaves exactly one owner on either path.
    fd.release();
    if (reason)
        reason->clear();
    return true;
}

} // namespace Platform

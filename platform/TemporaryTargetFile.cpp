#include "TemporaryTargetFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

std::atomic<bool> unnamedAllowed{true};

constexpr int RandomLength = 6;
constexpr int Attempts = 100;
const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// ".<name>." followed by six letters or digits: the pattern of our
// temporary files (and of the ones earlier versions left).
QByteArray siblingPrefix(const QByteArray& name)
{
    return '.' + name + '.';
}

bool isSibling(const char* entry, const QByteArray& prefix)
{
    if (std::strlen(entry) != static_cast<size_t>(prefix.size() + RandomLength)
        || std::strncmp(entry, prefix.constData(), static_cast<size_t>(prefix.size())) != 0)
        return false;
    for (const char* c = entry + prefix.size(); *c; ++c) {
        if (!std::strchr(Alphabet, *c))
            return false;
    }
    return true;
}

QByteArray randomSibling(const QByteArray& folder, const QByteArray& prefix)
{
    QByteArray path = folder + '/' + prefix;
    for (int i = 0; i < RandomLength; ++i)
        path += Alphabet[QRandomGenerator::global()->bounded(int(sizeof(Alphabet) - 1))];
    return path;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open at `fd`.
bool namesFile(const QByteArray& path, int fd)
{
    struct stat byName {};
    struct stat byFd {};
    return ::lstat(path.constData(), &byName) == 0 && ::fstat(fd, &byFd) == 0 && sameFile(byName, byFd);
}

// Whether `path`, links followed, leads to the file open at `fd`.
bool leadsTo(const QByteArray& path, int fd)
{
    struct stat byPath {};
    struct stat byFd {};
    return ::stat(path.constData(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && sameFile(byPath, byFd);
}

int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Removes the temporary siblings of `name` in `folder` that no live process
// holds: a process that owns one keeps it locked, and the lock dies with
// the process. Only regular files of this user are touched, and only while
// this process holds their lock and the name still leads to them.
void removeStaleSiblings(const QByteArray& folder, const QByteArray& name)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const QByteArray prefix = siblingPrefix(name);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isSibling(entry->d_name, prefix))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes the folder's new entries durable; best effort (some file systems
// cannot sync a folder).
void syncFolder(const QByteArray& folder)
{
    const int fd = openRetrying(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

} // namespace

TemporaryTargetFile::TemporaryTargetFile(const QString& target)
    : m_target(target)
{
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty())
        return;
    removeStaleSiblings(folder, name);

    if (unnamedAllowed.load()) {
        const int fd = openRetrying(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Writers open it by its /proc path: that must lead to it.
            if (leadsTo(procPath(fd), fd)) {
                ::flock(fd, LOCK_EX);
                m_fd = fd;
                m_unnamed = true;
                m_path = QFile::decodeName(procPath(fd));
                return;
            }
            ::close(fd);
        }
    }

    // Hidden and in the same folder, so that the rename stays on one file
    // system and a folder listing does not show the unfinished file.
    const QByteArray prefix = siblingPrefix(name);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QByteArray path = randomSibling(folder, prefix);
        const int fd = openRetrying(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        // Another process removing stale files may hold it for a moment
        // and take it away: then try another name.
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0 && namesFile(path, fd)) {
            m_fd = fd;
            m_path = QFile::decodeName(path);
            return;
        }
        ::close(fd);
    }
}

TemporaryTargetFile::~TemporaryTargetFile()
{
    if (m_fd < 0)
        return;
    // Ours while the lock is held: nobody else removes it meanwhile.
    if (!m_unnamed && !m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

QByteArray TemporaryTargetFile::bytes() const
{
    return QFile::encodeName(m_path);
}

bool TemporaryTargetFile::write(const QByteArray& bytes)
{
    return write(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TemporaryTargetFile::setPermissions(QFileDevice::Permissions permissions)
{
    struct Bit {
        QFileDevice::Permission permission;
        unsigned mode;
    };
    static const Bit bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    unsigned mode = 0;
    for (const Bit& bit : bits)
        if (permissions.testFlag(bit.permission))
            mode |= bit.mode;
    m_mode = mode;
}

bool TemporaryTargetFile::write(const char* data, size_t size)
{
    if (m_fd < 0 || m_path.isEmpty())
        return false;
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool TemporaryTargetFile::commit(const BeforeReplace& beforeReplace)
{
    if (m_fd < 0 || m_path.isEmpty())
        return false;
    if (beforeReplace && !beforeReplace(m_path))
        return false;
    // A temporary file is private to its owner; a saved document is not,
    // unless its writer says so.
    ::fchmod(m_fd, static_cast<mode_t>(m_mode));
    // The content reaches the disk before any name leads to it, so that a
    // crash of the system cannot leave an empty or cut-off target. A file
    // system that cannot sync says so with EINVAL.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return false;

    const QFileInfo info(m_target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    if (m_unnamed) {
        const QByteArray source = procPath(m_fd);
        // No target yet: the link itself makes it, complete.
        if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST)
                return false;
            // Replacing: a hidden name first, renamed over the target. A
            // kill between the two leaves the hidden name, locked by this
            // process until it dies, then removed by the next save.
            const QByteArray prefix = siblingPrefix(QFile::encodeName(info.fileName()));
            QByteArray linked;
            for (int attempt = 0; attempt < Attempts && linked.isEmpty(); ++attempt) {
                const QByteArray path = randomSibling(folder, prefix);
                if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0)
                    linked = path;
                else if (errno != EEXIST)
                    return false;
            }
            if (linked.isEmpty())
                return false;
            if (std::rename(linked.constData(), target.constData()) != 0) {
                ::unlink(linked.constData());
                return false;
            }
        }
    } else if (std::rename(QFile::encodeName(m_path).constData(), target.constData()) != 0) {
        return false;
    }
    syncFolder(folder);
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    return true;
}

bool TemporaryTargetFile::writeWhole(const QString& target, const QByteArray& bytes)
{
    TemporaryTargetFile file(target);
    return file.valid() && file.write(bytes) && file.commit();
}

void TemporaryTargetFile::setUnnamedFilesForTests(bool allowed)
{
    unnamedAllowed.store(allowed);
}

} // namespace Platform

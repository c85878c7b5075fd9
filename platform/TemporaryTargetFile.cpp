#include "TemporaryTargetFile.h"

#include "AccessControlList.h"
#include "Descriptor.h"
#include "FileHandOver.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Platform {

namespace {

std::atomic<bool> unnamedAllowed{true};
std::atomic<int> linkRefusedWith{0};
std::atomic<qint64> roomForTests{-1};
std::atomic<int> roomErrorForTests{ENOSPC};
std::atomic<int> syncFailureForTests{0};
std::atomic<int> accessListsRefusedWith{0};

// Not errnos (nor NotRegularFile): the file is another user's, who would
// lose her access to it; the file's group is not the user's, and its
// members would gain or lose access to it.
constexpr int FormerOwnerLockedOut = -2;
constexpr int FormerGroupChanged = -3;

constexpr int RandomLength = 6;
constexpr int Attempts = 100;
const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// What makes a name ours: ".<target name>.brivane-" and six letters or
// digits. Other programs' hidden siblings (rsync's ".<name>.XXXXXX", a
// user's ".<name>.backup") never carry it.
const char OwnMark[] = ".brivane-";
constexpr size_t OwnMarkLength = sizeof(OwnMark) - 1;

// A temporary file nobody has written for this long belongs to no save in
// progress, even where locks do not reach (a folder shared over the network).
constexpr time_t StaleSeconds = 5 * 60;

// The kernel's own bound on the links of one path.
constexpr int MaxLinks = 40;

// The folders this run has read for stale temporary files.
std::mutex foldersLock;
std::set<QByteArray> foldersRead;                             // guarded by foldersLock
std::function<void(const QString&)> folderReadObserver;       // guarded by foldersLock

QByteArray temporaryPrefix(const QByteArray& name)
{
    return '.' + name + OwnMark;
}

bool isOwnTemporaryName(const char* entry)
{
    const size_t length = std::strlen(entry);
    const size_t tail = OwnMarkLength + RandomLength;
    if (entry[0] != '.' || length <= tail + 1)
        return false;
    const char* mark = entry + length - tail;
    if (std::strncmp(mark, OwnMark, OwnMarkLength) != 0)
        return false;
    for (const char* c = mark + OwnMarkLength; *c; ++c) {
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

// The folder and the last name of an absolute path.
QByteArray folderPart(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray namePart(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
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

// One write(2) of `data`, or pwrite(2) at `offset` when it is not negative.
// Where a test has set the room of temporary files, bytes past it fail as
// on a full disk: the write that reaches it is cut short, the next fails.
ssize_t writeSome(int fd, const char* data, size_t size, off_t offset)
{
    const qint64 room = roomForTests.load();
    if (room >= 0) {
        const off_t at = offset >= 0 ? offset : ::lseek(fd, 0, SEEK_CUR);
        if (at < 0)
            return -1;
        if (at >= room) {
            errno = roomErrorForTests.load();
            return -1;
        }
        size = std::min<size_t>(size, size_t(room - at));
    }
    return offset >= 0 ? ::pwrite(fd, data, size, offset) : ::write(fd, data, size);
}

// Writes all of `data` at the file's offset, or at `offset` when it is not
// negative; false with errno at the first failed write.
bool writeAll(int fd, const char* data, size_t size, off_t offset = -1)
{
    while (size > 0) {
        const ssize_t n = writeSome(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO; // no progress and no cause: never loop on it
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

// errno of why the link at `link` must not be followed; 0 when it may. In a
// sticky folder that everybody may write, the kernel follows only the links
// of the follower or of the folder's owner (protected_symlinks): reading
// the link here must not get around that.
int followRefusal(const QByteArray& link, const struct stat& linkStatus)
{
    struct stat folder {};
    if (::stat(folderPart(link).constData(), &folder) != 0)
        return 0;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (shared && linkStatus.st_uid != ::geteuid() && linkStatus.st_uid != folder.st_uid)
        return EACCES;
    return 0;
}

// Follows the links at the last name of the absolute `path` (the chain of
// them) to the file a save replaces; errno when they cannot be followed. A
// link to nothing leads to the file it names, made by the save.
int followLinks(QByteArray& path)
{
    for (int hop = 0;; ++hop) {
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return 0;
        if (hop == MaxLinks)
            return ELOOP;
        if (const int refused = followRefusal(path, status))
            return refused;
        std::vector<char> to(size_t(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.constData(), to.data(), to.size());
        if (n < 0)
            return errno;
        if (size_t(n) >= to.size())
            return ENAMETOOLONG; // it grew since the lstat: changed under us
        const QByteArray next(to.data(), int(n));
        path = next.startsWith('/') ? next : folderPart(path) + '/' + next;
    }
}

// The status of the file at `path`: the file its links lead to, or with
// `followLinks` false the entry itself. False with errno when there is none.
bool targetStatus(const QByteArray& path, bool followLinks, struct stat* status)
{
    return (followLinks ? ::stat(path.constData(), status) : ::lstat(path.constData(), status)) == 0;
}

// errno of why the user may not replace the file at `path`; 0 when it may,
// or when there is none yet. A folder, a named pipe, a device or a socket
// is never replaced (nor opened: opening a pipe waits for its other end).
// Where links are not followed, a link is replaced like a missing file:
// what it leads to is never looked at.
int writeRefusal(const QByteArray& path, bool followLinks)
{
    struct stat status {};
    if (!targetStatus(path, followLinks, &status) || S_ISLNK(status.st_mode))
        return 0;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (!S_ISREG(status.st_mode))
        return NotRegularFile;
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return errno;
    // A privileged user may write anything; a file without any write bit
    // still says it is not to be changed.
    if (!(status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return EACCES;
    return 0;
}

// The process's umask. umask(2) only reads it by setting it, which would
// race with the files other threads make: read it from /proc; only where
// that is missing set it for a moment, to the private 077, so that a file
// made meanwhile is too private rather than too open.
mode_t currentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(value & 0777);
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Gives the file open at `fd` the owner and the group of the file whose
// status is `status`, where the process may: only a privileged one gives a
// file to another user, and a user gives it only the user's own groups.
void takeOwnership(int fd, const struct stat& status)
{
    struct stat own {};
    if (::fstat(fd, &own) != 0)
        return;
    if (own.st_uid != status.st_uid)
        (void)::fchown(fd, status.st_uid, static_cast<gid_t>(-1));
    if (own.st_gid != status.st_gid)
        (void)::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
}

// Extended attributes a copy does not take: the access list (taken with the
// permissions), records of the old content's integrity (IMA, EVM) that the
// new content would fail, file capabilities, which the kernel itself drops
// when a file's content changes, and what file systems keep for themselves.
bool isSkippedAttribute(const char* name)
{
    static const char* const skipped[] = {"system.posix_acl_access", "system.posix_acl_default", "security.ima",
                                          "security.evm", "security.capability", "security.NTACL"};
    for (const char* s : skipped)
        if (std::strcmp(name, s) == 0)
            return true;
    return std::strncmp(name, "trusted.SGI_", 12) == 0 || std::strncmp(name, "xfsroot.", 8) == 0;
}

// The names of the extended attributes of the file at `path` (links
// followed), one after another, each ended by a zero byte.
std::vector<char> attributeNames(const QByteArray& path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<size_t>(size));
        const ssize_t listed = ::listxattr(path.constData(), names.data(), names.size());
        if (listed >= 0) {
            names.resize(size_t(listed));
            return names;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

// Gives the file open at `to` the extended attributes of the file at `from`
// (links followed), but for those above. An attribute the process may not
// set (another program's security label, trusted.* without privilege) or
// the file system does not take is left out, as cp -a leaves it out.
void copyExtendedAttributes(const QByteArray& from, int to)
{
    const std::vector<char> names = attributeNames(from);
    std::vector<char> value;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (isSkippedAttribute(name))
            continue;
        const ssize_t size = ::getxattr(from.constData(), name, nullptr, 0);
        if (size < 0)
            continue;
        value.resize(size_t(size) + 1);
        const ssize_t read = ::getxattr(from.constData(), name, value.data(), value.size());
        if (read >= 0)
            (void)::fsetxattr(to, name, value.data(), size_t(read), 0);
    }
}

// Sets `list` on the file open at `fd`; false with errno.
bool setList(int fd, const AccessControlList& list)
{
    if (const int refused = accessListsRefusedWith.load()) {
        errno = refused;
        return false;
    }
    return list.applyTo(fd);
}

// Gives the file open at `fd` the access list `list`. Where it cannot be
// set, nobody may get more than the list gave: the file gets no list and
// the permission bits that give nobody more; false with errno when even
// that cannot be done.
bool giveList(int fd, const AccessControlList& list)
{
    if (setList(fd, list))
        return true;
    const int error = errno;
    if (!AccessControlList::removeFrom(fd)) {
        errno = error;
        return false;
    }
    ::fchmod(fd, list.narrowestMode());
    return true;
}

// Gives the file open at `fd` the permissions of the file at `from` (links
// followed) whose status is `status`: its permission bits and its access
// list, or no list where it has none (the temporary file may have one from
// its folder's default), as they are once the file has changed hands.
bool takePermissions(int fd, const QByteArray& from, const struct stat& status, FileHandOver& handOver)
{
    AccessControlList list = AccessControlList::ofPath(from, AccessControlList::Access);
    const bool listed = list.valid();
    if (!listed)
        list = AccessControlList::fromMode(status.st_mode);
    handOver.takeOver(list);
    ::fchmod(fd, list.narrowestMode());
    if (!listed && list.count() == 3)
        return AccessControlList::removeFrom(fd);
    return giveList(fd, list);
}

QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// The groups the user `uid` is in, as the user database lists them (her
// own group and those naming her); false when it cannot say (no such user,
// or a database that does not answer).
bool groupsOfUser(unsigned uid, std::vector<unsigned>* groups)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr)
        return false;
    std::vector<gid_t> gids(32);
    int n = int(gids.size());
    // A list longer than the space given says how long it is.
    for (int attempt = 0; ::getgrouplist(entry.pw_name, entry.pw_gid, gids.data(), &n) < 0; ++attempt) {
        if (attempt == 4 || n <= int(gids.size()))
            return false;
        gids.resize(size_t(n));
    }
    groups->assign(gids.begin(), gids.begin() + n);
    return true;
}

// The groups of the process, which the kernel asks for its access: the
// effective group and the supplementary ones.
std::vector<unsigned> groupsOfProcess()
{
    std::vector<gid_t> gids;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int count = ::getgroups(0, nullptr);
        gids.resize(size_t(count > 0 ? count : 0));
        const int n = ::getgroups(count, gids.data());
        if (n >= 0) {
            gids.resize(size_t(n));
            break;
        }
        gids.clear(); // grown meanwhile
    }
    std::vector<unsigned> groups(gids.begin(), gids.end());
    groups.push_back(::getegid());
    return groups;
}

// What changes hands when the file open at `fd` replaces the file whose
// status is `before`; false with errno when its own status cannot be read.
bool handOverOf(int fd, const struct stat& before, FileHandOver* handOver)
{
    struct stat own {};
    if (::fstat(fd, &own) != 0)
        return false;
    *handOver = FileHandOver(before.st_uid, (before.st_mode >> 6) & 7, before.st_gid, own.st_uid, own.st_gid);
    if (handOver->ownerChanged()) {
        std::vector<unsigned> groups;
        if (groupsOfUser(before.st_uid, &groups))
            handOver->setFormerOwnerGroups(std::move(groups));
        handOver->setOwnerGroups(groupsOfProcess());
    }
    return true;
}

// Adds to the access list of the file open at `fd` what those who had the
// file before it changed hands (`handOver`) need and it lacks. 0 when they
// keep their access; FormerOwnerLockedOut or FormerGroupChanged where the
// file system keeps no lists; else the errno of reading the file's list or
// of setting it (a full disk).
int keepAccessOf(int fd, const FileHandOver& handOver)
{
    if (!handOver.changesHands())
        return 0;
    struct stat own {};
    if (::fstat(fd, &own) != 0)
        return errno;
    errno = 0;
    AccessControlList list = AccessControlList::ofPath(procPath(fd), AccessControlList::Access);
    if (!list.valid()) {
        // A list that is there but cannot be read must not be taken for
        // none: the mode's group bits would then be given to the group.
        if (errno != ENODATA && errno != EOPNOTSUPP)
            return errno ? errno : EIO;
        list = AccessControlList::fromMode(own.st_mode);
    }
    const FileHandOver::Loser loser = handOver.keepAccess(list);
    if (loser == FileHandOver::Nobody || setList(fd, list))
        return 0;
    if (errno != EOPNOTSUPP)
        return errno;
    return loser == FileHandOver::FormerOwner ? FormerOwnerLockedOut : FormerGroupChanged;
}

// Makes and locks a new hidden temporary file for the file `name` in
// `folder`; its descriptor and `path`, or -1 with errno.
int createNamed(const QByteArray& folder, const QByteArray& name, QByteArray& path)
{
    // Hidden and in the same folder, so that the rename stays on one file
    // system and a folder listing does not show the unfinished file.
    const QByteArray prefix = temporaryPrefix(name);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QByteArray candidate = randomSibling(folder, prefix);
        const int fd = openRetrying(candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Another process removing stale files may hold it for a moment
        // and take it away: then try another name.
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0 && namesFile(candidate, fd)) {
            path = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporary files of this program in `folder` that nobody uses
// any more: what killed saves left behind. A file goes only when it has our
// name, is a regular file of this user, has not been written for some
// minutes, no live process holds its lock (an owner keeps it locked, and
// the lock dies with the process), and the name still leads to it. A
// folder is read once a run: a batch of saves into one folder lists it once
// (`key` names it: its path).
void removeStaleTemporaryFiles(const QByteArray& folder, const QByteArray& key)
{
    std::function<void(const QString&)> observer;
    {
        const std::lock_guard<std::mutex> lock(foldersLock);
        if (!foldersRead.insert(key).second)
            return;
        observer = folderReadObserver;
    }
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    if (observer)
        observer(QFile::decodeName(folder));
    const int dirFd = ::dirfd(dir);
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isOwnTemporaryName(entry->d_name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && now - opened.st_mtime >= StaleSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0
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

// A file system that cannot sync says so with EINVAL: nothing to wait for.
bool syncFile(int fd)
{
    if (const int failure = syncFailureForTests.load()) {
        errno = failure;
        return false;
    }
    return ::fsync(fd) == 0 || errno == EINVAL;
}

// errno of linking the unnamed file open at `fd` at `path`; 0 when linked.
int linkUnnamed(int fd, const QByteArray& path)
{
    if (const int refused = linkRefusedWith.load())
        return refused;
    return ::linkat(AT_FDCWD, procPath(fd).constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                                            : errno;
}

// Copies the whole content of the file open at `from` (whatever its
// offset) to the end of `to`.
bool copyContent(int from, int to)
{
    std::vector<char> buffer(size_t(1) << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!writeAll(to, buffer.data(), size_t(n)))
            return false;
        offset += n;
    }
}

} // namespace

TemporaryTargetFile::TemporaryTargetFile(const QString& target)
    : m_target(target)
{
    const QFileInfo info(target);
    if (info.fileName().isEmpty()) {
        m_error = EISDIR;
        return;
    }
    m_file = QFile::encodeName(info.absoluteFilePath());
    if (const int error = followLinks(m_file)) {
        m_error = error;
        return;
    }
    makeTemporary(folderPart(m_file));
}

TemporaryTargetFile::TemporaryTargetFile(int folder, const QString& name)
    : m_target(name)
    , m_followLinks(false)
{
    const QByteArray encoded = QFile::encodeName(name);
    struct stat status {};
    if (folder < 0 || ::fstat(folder, &status) != 0) {
        m_error = folder < 0 ? EBADF : errno;
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        m_error = ENOTDIR;
        return;
    }
    // One name in that folder, not a way to another.
    if (encoded.contains('/')) {
        m_error = EINVAL;
        return;
    }
    // The kernel resolves "/proc/self/fd/N" to the open folder itself,
    // wherever it lies now, so every step below stays in it.
    m_file = procPath(folder) + '/' + encoded;
    // Read for stale files once a run like a folder saved to by its path:
    // by where it lies, not by its descriptor's number, which another
    // folder may take later.
    const std::string real = Descriptor::pathOf(folder);
    makeTemporary(real.empty() ? folderPart(m_file) : QByteArray::fromStdString(real));
}

void TemporaryTargetFile::makeTemporary(const QByteArray& folderKey)
{
    const QByteArray folder = folderPart(m_file);
    const QByteArray name = namePart(m_file);
    if (name.isEmpty() || name == "." || name == "..") {
        m_error = EISDIR;
        return;
    }
    // Refused before anything is made or removed.
    if (const int refused = writeRefusal(m_file, m_followLinks)) {
        m_error = refused;
        return;
    }
    removeStaleTemporaryFiles(folder, folderKey);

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

    QByteArray path;
    const int fd = createNamed(folder, name, path);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    m_fd = fd;
    m_path = QFile::decodeName(path);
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

QString TemporaryTargetFile::errorString() const
{
    if (m_error == FormerOwnerLockedOut)
        return QStringLiteral("The file belongs to another user, who would lose access to it");
    if (m_error == FormerGroupChanged)
        return QStringLiteral("The file's group cannot be kept, and its members would gain or lose access to it");
    return openErrorString(m_error);
}

bool TemporaryTargetFile::fail(int error)
{
    m_error = error;
    return false;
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
    m_permissionsAsked = true;
}

bool TemporaryTargetFile::write(const char* data, size_t size)
{
    if (m_fd < 0 || m_path.isEmpty())
        return fail(EBADF);
    return writeAll(m_fd, data, size) || fail(errno);
}

bool TemporaryTargetFile::writeAt(qint64 offset, const char* data, size_t size)
{
    if (m_fd < 0 || m_path.isEmpty())
        return fail(EBADF);
    if (offset < 0)
        return fail(EINVAL);
    return writeAll(m_fd, data, size, static_cast<off_t>(offset)) || fail(errno);
}

qint64 TemporaryTargetFile::readAt(qint64 offset, char* data, size_t size)
{
    if (m_fd < 0 || m_path.isEmpty() || offset < 0) {
        fail(offset < 0 ? EINVAL : EBADF);
        return -1;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, data + done, size - done, static_cast<off_t>(offset) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(errno);
            return -1;
        }
        if (n == 0)
            break; // the end of the file
        done += size_t(n);
    }
    return qint64(done);
}

qint64 TemporaryTargetFile::size()
{
    struct stat status {};
    if (m_fd < 0 || m_path.isEmpty() || ::fstat(m_fd, &status) != 0) {
        fail(m_fd < 0 || m_path.isEmpty() ? EBADF : errno);
        return -1;
    }
    return qint64(status.st_size);
}

bool TemporaryTargetFile::applyAttributes()
{
    // A link that is not followed is no file to take anything from. (The
    // attributes below are read by the name: a regular file a moment ago.
    // Only reading could go through a link put there meanwhile.)
    struct stat old {};
    const bool replacing = targetStatus(m_file, m_followLinks, &old) && S_ISREG(old.st_mode);
    m_handOver = FileHandOver();
    if (replacing) {
        takeOwnership(m_fd, old);
        copyExtendedAttributes(m_file, m_fd);
        if (!handOverOf(m_fd, old, &m_handOver))
            return fail(errno);
    }
    const bool given = replacing && !m_permissionsAsked ? takePermissions(m_fd, m_file, old, m_handOver)
                                                        : giveNewPermissions(!m_handOver.groupChanged());
    if (!given)
        return fail(errno);
    // Where their access cannot be kept the save is refused, never written
    // in place: a write in place that fails halfway loses both contents.
    if (const int refusal = keepAccessOf(m_fd, m_handOver))
        return fail(refusal);
    return true;
}

bool TemporaryTargetFile::giveNewPermissions(bool groupKept)
{
    // A new file, or one whose writer asks for its permissions: what
    // open(2) with that mode would make. In a folder with a default access
    // list the file takes that list, limited by the mode, and the umask has
    // no say; elsewhere the mode less the umask (the writer's own mode as
    // it stands).
    const mode_t mode = m_permissionsAsked ? static_cast<mode_t>(m_mode) : 0666;
    AccessControlList inherited = AccessControlList::ofPath(folderPart(m_file), AccessControlList::Default);
    if (!inherited.valid()) {
        ::fchmod(m_fd, m_permissionsAsked ? mode : mode & ~currentUmask());
        return AccessControlList::removeFrom(m_fd);
    }
    inherited.limitTo(mode);
    if (!groupKept)
        inherited.giveOwningGroupOthersRights();
    return giveList(m_fd, inherited);
}

bool TemporaryTargetFile::renameInto(const QByteArray& from, const QByteArray& target)
{
    if (std::rename(from.constData(), target.constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(from.constData());
    return fail(error);
}

bool TemporaryTargetFile::placeThroughNamedCopy(const QByteArray& folder, const QByteArray& target)
{
    QByteArray named;
    const int fd = createNamed(folder, namePart(target), named);
    if (fd < 0)
        return fail(errno);
    // The copy takes the owner, group, attributes and permissions the
    // unnamed file was given.
    const QByteArray unnamed = procPath(m_fd);
    struct stat own {};
    bool copied = copyContent(m_fd, fd) && ::fstat(m_fd, &own) == 0;
    int error = errno;
    if (copied) {
        // Made by the same process in the same folder, the copy changes no
        // hands but where its group could not be given.
        takeOwnership(fd, own);
        copyExtendedAttributes(unnamed, fd);
        FileHandOver copyHands;
        copied = handOverOf(fd, own, &copyHands) && takePermissions(fd, unnamed, own, copyHands);
        error = errno;
        // Where the copy's list could not be set, what the file's former
        // hands need is added again, or the save refused.
        if (copied) {
            if (const int refusal = keepAccessOf(fd, m_handOver)) {
                copied = false;
                error = refusal;
            }
        }
        if (copied && !syncFile(fd)) {
            copied = false;
            error = errno;
        }
    }
    if (!copied) {
        ::unlink(named.constData());
        ::close(fd);
        return fail(error);
    }
    const bool renamed = renameInto(named, target);
    ::close(fd);
    return renamed;
}

bool TemporaryTargetFile::placeUnnamed(const QByteArray& folder, const QByteArray& target)
{
    // No target yet: the link itself makes it, complete.
    int error = linkUnnamed(m_fd, target);
    if (error == 0)
        return true;
    if (error == EEXIST) {
        // Replacing: a hidden name first, renamed over the target. A kill
        // between the two leaves the hidden name, locked by this process
        // until it dies, then removed by a later run once it is stale.
        const QByteArray prefix = temporaryPrefix(namePart(target));
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            const QByteArray hidden = randomSibling(folder, prefix);
            error = linkUnnamed(m_fd, hidden);
            if (error == 0)
                return renameInto(hidden, target);
            if (error != EEXIST)
                break;
        }
    }
    // Some sandboxes allow unnamed files but refuse to link them: the
    // content takes the named road instead of failing the save.
    return placeThroughNamedCopy(folder, target);
}

bool TemporaryTargetFile::commit(const BeforeReplace& beforeReplace)
{
    if (m_fd < 0 || m_path.isEmpty())
        return fail(m_error ? m_error : EBADF);
    if (beforeReplace && !beforeReplace(m_path))
        return fail(ECANCELED);
    // The target may have been made read-only since the save began.
    if (const int refused = writeRefusal(m_file, m_followLinks))
        return fail(refused);
    // A temporary file is private to its owner; a saved document is not,
    // unless its writer or the file it replaces says so.
    if (!applyAttributes())
        return false;
    // The content reaches the disk before any name leads to it, so that a
    // crash of the system cannot leave an empty or cut-off target.
    if (!syncFile(m_fd))
        return fail(errno);

    const QByteArray folder = folderPart(m_file);
    if (m_unnamed) {
        if (!placeUnnamed(folder, m_file))
            return false;
    } else if (std::rename(QFile::encodeName(m_path).constData(), m_file.constData()) != 0) {
        return fail(errno);
    }
    syncFolder(folder);
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_error = 0;
    return true;
}

bool TemporaryTargetFile::writeWhole(const QString& target, const QByteArray& bytes)
{
    TemporaryTargetFile file(target);
    return file.valid() && file.write(bytes) && file.commit();
}

bool TemporaryTargetFile::writeWhole(int folder, const QString& name, const QByteArray& bytes)
{
    TemporaryTargetFile file(folder, name);
    return file.valid() && file.write(bytes) && file.commit();
}

void TemporaryTargetFile::setUnnamedFilesForTests(bool allowed)
{
    unnamedAllowed.store(allowed);
}

void TemporaryTargetFile::setLinkRefusedForTests(int error)
{
    linkRefusedWith.store(error);
}

void TemporaryTargetFile::setRoomForTests(qint64 bytes, int error)
{
    roomErrorForTests.store(error);
    roomForTests.store(bytes);
}

void TemporaryTargetFile::setSyncFailureForTests(int error)
{
    syncFailureForTests.store(error);
}

void TemporaryTargetFile::setAccessListsRefusedForTests(int error)
{
    accessListsRefusedWith.store(error);
}

void TemporaryTargetFile::setFolderReadForTests(std::function<void(const QString& folder)> observer)
{
    const std::lock_guard<std::mutex> lock(foldersLock);
    folderReadObserver = std::move(observer);
}

} // namespace Platform

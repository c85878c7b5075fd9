/*
 * Keeps track of the files a run puts into the shared folder, so that they can be removed even
 * after the run was killed. recordNames must come before the files get their names;
 * removeRecorded, or removeLeftovers in a later run, then works from that list. The list is
 * replaced through writeWhole, so a killed write leaves the former list and a prefixed file that
 * the next cleanup finds. The folder has to be open first: otherwise the removals do nothing and
 * the writes fail.
 */
#include "DownloadFolder.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VersionFile.h"

namespace Updater {

namespace {

const char* const kFolderName = "download";

// The list of a run's names is a few lines: at most 16 patches of one run,
// two names each, each name shorter than the 2047 bytes a URL path holds.
constexpr off_t kMaxRecordBytes = 256 * 1024;

constexpr int kPartTries = 100;

bool isPlainFileName(const std::string& name)
{
    // The length 2 is needed to get the NUL into the set. A name holding one would be cut short at
    // the system call and mean another file.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool writeAll(int fd, const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked, so the rest is offered again; a result of 0 counts as
    // failure rather than looping forever.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file `name` of the folder `fd`, when it is a regular file (a link is
// not followed) of at most `limit` bytes.
bool readSmallFile(int folder, const char* name, off_t limit, std::string* bytes)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; so it opens at once and
    // the S_ISREG test refuses it.
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < bytes->size()) {
            const ssize_t n = ::read(fd, &(*bytes)[done], bytes->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // An end before the size fstat gave means the file shrank: the read fails, and the
            // bytes so far must not be used.
            ok = n > 0;
            if (ok)
                done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

DownloadFolder::DownloadFolder(const std::string& programFolder)
    : m_folder(programFolder, kFolderName)
{
}

bool DownloadFolder::isDownloadName(const std::string& name)
{
    return isPlainFileName(name) && !startsWith(name, kPartPrefix) && name != kRecordName;
}

void DownloadFolder::removeLeftovers()
{
    if (!m_folder.isOpen())
        return;
    bool allGone = true;
    const auto removeFile = [this, &allGone](const std::string& name) {
        const mode_t kind = m_folder.kindOf(name);
        if (kind == 0 || kind == S_IFDIR)
            return;
        // A file that vanished in the meantime counts as gone and does not hold the list back.
        if (!m_folder.remove(name) && errno != ENOENT)
            allGone = false;
    };

    // The names runs that did not end wrote down. Not the update check's
    // notes, whatever a list says.
    std::string record;
    if (readSmallFile(m_folder.fd(), kRecordName, kMaxRecordBytes, &record)) {
        for (std::size_t start = 0; start < record.size();) {
            std::size_t end = record.find('\n', start);
            if (end == std::string::npos)
                end = record.size();
            // The names come from disk and are checked again; an empty line is refused here as an
            // empty name.
            const std::string name = record.substr(start, end - start);
            if (isDownloadName(name) && !isReleaseNotesName(name))
                removeFile(name);
            start = end + 1;
        }
    }

    // Files a run was writing.
    std::vector<std::string> names;
    if (!m_folder.names(&names))
        return; // the list stays for the next run
    for (const std::string& name : names) {
        if (startsWith(name, kPartPrefix))
            removeFile(name);
    }

    // The list goes last, and only when every name on it is gone.
    if (allGone)
        removeFile(kRecordName);
}

bool DownloadFolder::recordNames(const std::vector<std::string>& names)
{
    // Works on a copy because writeWhole replaces the whole list: after a and b, adding c must
    // write all three. m_recorded changes only once that succeeded, so it keeps matching the disk.
    std::vector<std::string> recorded = m_recorded;
    recorded.insert(recorded.end(), names.begin(), names.end());
    std::string text;
    for (const std::string& name : recorded)
        text += name + "\n";
    if (!writeWhole(kRecordName, text))
        return false;
    m_recorded = std::move(recorded);
    return true;
}

void DownloadFolder::removeRecorded()
{
    if (m_recorded.empty() || !m_folder.isOpen())
        return;
    for (const std::string& name : m_recorded)
        remove(name);
    // Last, so that a run killed during the loop still leaves the names for the next cleanup.
    remove(kRecordName);
    m_recorded.clear();
}

int DownloadFolder::createPart(std::string* name)
{
    if (!m_folder.isOpen())
        return -1;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    // The bounds are inclusive: 62 characters and the NUL make sizeof 63, so the last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(letters) - 2);
    for (int attempt = 0; attempt < kPartTries; ++attempt) {
        std::string candidate = kPartPrefix;
        for (int i = 0; i < 6; ++i)
            candidate += letters[pick(random)];
        // O_EXCL refuses a name already taken, even by a link, so the descriptor belongs to a new
        // file.
        const int fd = ::openat(m_folder.fd(), candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        // Only a taken name is worth another try; other errors end the search.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool DownloadFolder::writeWhole(const std::string& name, const std::string& bytes)
{
    if (!m_folder.isOpen())
        return false;
    // This name is fixed, so O_TRUNC reuses what a killed write left, where O_EXCL would fail.
    const std::string temporary = kPartPrefix + name;
    const int fd = ::openat(m_folder.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    if (fd < 0)
        return false;
    // Synced before the rename, or a crash could leave the final name on incomplete contents.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // The rename is tried only after a full write and close, so on failure an earlier file of that
    // name stays as it was.
    if (!written || !closed || !rename(temporary, name)) {
        remove(temporary);
        return false;
    }
    return true;
}

} // namespace Updater

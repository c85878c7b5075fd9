#include "PatchJournal.h"

#include <cerrno>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PatchRecord.h"
#include "PathText.h"
#include "UpdateLog.h"

namespace Updater {

namespace {

const char* const kFirstLine = "brivane-update-journal 1";
constexpr std::size_t kMaxJournalSize = std::size_t(16) << 20;

std::string fileOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string encode(const std::string& name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (c <= 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool decode(const std::string& text, std::string* name)
{
    name->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *name += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0 || hi * 16 + lo == 0)
            return false; // a zero byte would cut the name short where the system reads it
        *name += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// "<folder of target>/<prefix><something>".
bool besideTarget(const std::string& name, const std::string& target, const char* prefix)
{
    const std::string file = fileOf(name);
    const std::string start(prefix);
    return folderOf(name) == folderOf(target) && file.size() > start.size() && file.compare(0, start.size(), start) == 0
        && (folderOf(name).empty() || isSafeRecordName(folderOf(name)));
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool removeFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool readSmallFile(const std::string& path, std::string* text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text->clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (text->size() + static_cast<std::size_t>(n) > kMaxJournalSize) {
            ok = false;
            break;
        }
        text->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// Syncs every folder in `folders` (relative names, "" for the top).
void syncFolders(const std::string& root, const std::set<std::string>& folders)
{
    for (const std::string& folder : folders)
        syncFolder(folder.empty() ? root : joinPath(root, folder));
}

} // namespace

std::string PatchJournal::format() const
{
    std::string text = std::string(kFirstLine) + "\n";
    text += "patch " + encode(patch) + "\n";
    for (const std::string& folder : folders)
        text += "folder " + encode(folder) + "\n";
    for (const File& file : files) {
        text += std::string("file ") + (file.existed ? "replace " : "new ") + encode(file.target) + " "
            + encode(file.staged) + " " + (file.existed ? encode(file.backup) : std::string("-")) + "\n";
    }
    text += "end\n";
    return text;
}

bool PatchJournal::parse(const std::string& text, PatchJournal* journal)
{
    *journal = PatchJournal();
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine)
        return false;
    bool patchSeen = false;
    bool ended = false;
    while (std::getline(lines, line)) {
        if (ended)
            return false; // nothing after "end"
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<std::string> fields;
        std::string word;
        while (words >> word) {
            std::string name;
            if (!decode(word, &name))
                return false;
            fields.push_back(name);
        }
        if (kind == "end" && fields.empty()) {
            ended = true;
        } else if (kind == "patch" && fields.size() == 1 && !patchSeen) {
            journal->patch = fields[0];
            patchSeen = true;
        } else if (kind == "folder" && fields.size() == 1 && isSafeRecordName(fields[0])) {
            journal->folders.push_back(fields[0]);
        } else if (kind == "file" && fields.size() == 4 && (fields[0] == "new" || fields[0] == "replace")) {
            File file;
            file.existed = fields[0] == "replace";
            file.target = fields[1];
            file.staged = fields[2];
            if (!isSafeRecordName(file.target) || !besideTarget(file.staged, file.target, kStagedPrefix))
                return false;
            if (file.existed) {
                file.backup = fields[3];
                if (!besideTarget(file.backup, file.target, kBackupPrefix))
                    return false;
            } else if (fields[3] != "-") {
                return false;
            }
            journal->files.push_back(file);
        } else {
            return false;
        }
    }
    return ended && patchSeen;
}

UpdateFolderLock::UpdateFolderLock(const std::string& programFolder)
{
    const int fd = ::open(programFolder.empty() ? "." : programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

UpdateFolderLock::~UpdateFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool syncFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool writeJournal(const std::string& programFolder, const PatchJournal& journal)
{
    const std::string path = joinPath(programFolder, kJournalName);
    const std::string temporary = path + ".tmp";
    const std::string text = journal.format();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return syncFolder(programFolder.empty() ? "." : programFolder);
}

Settled settleJournal(const std::string& programFolder, const PatchJournal& journal)
{
    const std::string& root = programFolder;
    std::set<std::string> touched;
    bool allPlaced = true;
    for (const PatchJournal::File& file : journal.files) {
        touched.insert(folderOf(file.target));
        if (exists(joinPath(root, file.staged)))
            allPlaced = false;
    }

    Settled outcome = Settled::RolledForward;
    if (allPlaced) {
        // Every new file is in place: only the backups are left to go.
        for (const PatchJournal::File& file : journal.files) {
            if (file.existed && !removeFile(joinPath(root, file.backup)))
                logLine("cannot remove the backup " + file.backup);
        }
    } else {
        outcome = Settled::RolledBack;
        // First every placed file goes back, and only then the staged files
        // go: while one staged file is left, a second settling (after a
        // crash in this one) still goes back.
        for (const PatchJournal::File& file : journal.files) {
            if (exists(joinPath(root, file.staged)))
                continue; // never placed: its target is the old one
            if (!file.existed) {
                removeFile(joinPath(root, file.target));
            } else if (exists(joinPath(root, file.backup))) {
                if (::rename(joinPath(root, file.backup).c_str(), joinPath(root, file.target).c_str()) != 0) {
                    logLine("cannot put back " + file.target + "; it is kept as " + file.backup);
                    syncFolders(root, touched);
                    return Settled::Failed;
                }
            }
            // Placed with its backup gone: an earlier settling put it back.
        }
        syncFolders(root, touched);
        for (const PatchJournal::File& file : journal.files) {
            if (file.existed)
                removeFile(joinPath(root, file.backup)); // a link or copy of the target, which is the old file
            removeFile(joinPath(root, file.staged));
        }
        for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
            ::rmdir(joinPath(root, *it).c_str()); // only when empty
            touched.insert(folderOf(*it));
        }
    }
    syncFolders(root, touched);

    if (!removeFile(joinPath(root, kJournalName))) {
        logLine("cannot remove the update journal");
        return Settled::Failed;
    }
    syncFolder(root.empty() ? "." : root);
    return outcome;
}

Recovery recoverUpdateJournal(const std::string& programFolder, const UpdateFolderLock& lock)
{
    if (!lock.held())
        return Recovery::Busy;
    const std::string path = joinPath(programFolder, kJournalName);
    ::unlink((path + ".tmp").c_str()); // a journal never finished: nothing was renamed after it
    if (!exists(path))
        return Recovery::NoJournal;
    std::string text;
    PatchJournal journal;
    if (!readSmallFile(path, &text) || !PatchJournal::parse(text, &journal)) {
        logLine("the update journal cannot be read; it is left in place");
        return Recovery::Failed;
    }
    switch (settleJournal(programFolder, journal)) {
    case Settled::RolledBack:
        logLine("the interrupted patch " + journal.patch + " was rolled back");
        return Recovery::RolledBack;
    case Settled::RolledForward:
        logLine("the interrupted patch " + journal.patch + " was completed");
        return Recovery::RolledForward;
    case Settled::Failed:
        break;
    }
    return Recovery::Failed;
}

Recovery finishInterruptedUpdate(const std::string& programFolder)
{
    UpdateFolderLock lock(programFolder);
    if (!lock.held()) {
        // Either an update runs now, or the folder cannot be opened.
        return exists(joinPath(programFolder, kJournalName)) ? Recovery::Busy : Recovery::NoJournal;
    }
    return recoverUpdateJournal(programFolder, lock);
}

} // namespace Updater

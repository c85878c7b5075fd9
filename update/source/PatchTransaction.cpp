/*
 * Replaces a set of program files as one unit, with a journal on disk that tells how far it got.
 * The calls run begin, stage for each record, commit. begin plans names and writes a Staging
 * journal, stage builds the new content in a file beside the target, and commit syncs those files,
 * writes a Commit journal and renames each over its target. Targets stay untouched until that
 * second journal is written. Before that point rollback removes what was made; after it
 * settleJournal takes over. m_files holds the plan and m_index finds a file in it by record name.
 */
#include "PatchTransaction.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PatchApplier.h"
#include "PathText.h"
#include "UpdateLog.h"

namespace fs = std::filesystem;

namespace Updater {

namespace {

// Closing can be the first call to report a failed write, so descriptors that were written to go
// through here and their result counts.
bool closeChecked(int fd)
{
    return ::close(fd) == 0;
}

bool writeAllAt(int fd, const unsigned char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write is no error: if 60 of 100 bytes went out, the next turn writes 40 at
        // offset + 60. Zero counts as failure, or the loop might never end.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Copies the file at `from` into the open, empty file `to`.
bool copyInto(const std::string& from, int to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    unsigned char buffer[65536];
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAllAt(to, buffer, static_cast<std::size_t>(n), offset)) {
            ok = false;
            break;
        }
        // pwrite does not move the position of `to`, so the offset is counted here.
        offset += n;
    }
    ::close(in); // read-only: nothing to lose
    return ok;
}

// Whether `path` lies inside `folder` (both canonical).
bool isWithin(const fs::path& path, const fs::path& folder)
{
    // Compares whole segments: against "/app", "/app/x" gives "x" and "/app" gives ".", while
    // "/apple" gives "../apple" and is refused, which a plain prefix test would let through.
    const fs::path relative = path.lexically_relative(folder);
    if (relative.empty())
        return false;
    const auto first = relative.begin();
    return first == relative.end() || *first != "..";
}

bool startsWithExecutableMark(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[4] = {0, 0, 0, 0};
    const ssize_t n = ::pread(fd, head, sizeof(head), 0);
    ::close(fd);
    // The literal is split because "\x7fE" would take the E as a further hex digit. The byte
    // counts keep a shorter file from matching.
    if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0)
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

// Whether the file at `path` has `size` bytes and the digest `digest`.
bool fileMatches(const std::string& path, std::uint64_t size, const Sha256Digest& digest)
{
    Sha256Digest actual {};
    std::uint64_t actualSize = 0;
    return sha256OfFile(path, &actual, &actualSize) && actualSize == size && actual == digest;
}

// The folders on the way to the record name `name`, outer first ("a/b/c"
// gives "a" and "a/b").
std::vector<std::string> foldersOnTheWay(const std::string& name)
{
    std::vector<std::string> folders;
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        folders.push_back(name.substr(0, slash));
    return folders;
}

// Letters that tell one transaction's staged names from another's.
std::string randomToken()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    // sizeof counts the closing zero and both bounds are inclusive: 62 letters give 63, so the
    // last index is 61.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(letters)) - 2);
    std::string token;
    for (int i = 0; i < 8; ++i)
        token += letters[pick(source)];
    return token;
}

} // namespace

PatchTransaction::PatchTransaction(std::string programFolder, std::string patchName, RenameFunction rename,
                                   AfterRename afterRename)
    : m_root(std::move(programFolder))
    , m_patchName(std::move(patchName))
    , m_rename(std::move(rename))
    , m_afterRename(std::move(afterRename))
{
    if (m_root.empty())
        m_root = ".";
    if (!m_rename) {
        // rename replaces an existing target in one step, so a reader finds either the old file or
        // the new one.
        m_rename = [](const std::string& from, const std::string& to) {
            return ::rename(from.c_str(), to.c_str()) == 0;
        };
    }
}

PatchTransaction::~PatchTransaction()
{
    // Leaving without a commit undoes the staging. Once the Commit journal stands, the staged
    // files belong to it, and removing them here would take away what it names. After an earlier
    // rollback there is nothing left to undo.
    if (!m_commitStarted)
        rollback();
}

std::string PatchTransaction::path(const std::string& relative) const
{
    // An empty name means the program folder itself, as for a target that lies directly in it.
    return relative.empty() ? m_root : joinPath(m_root, relative);
}

// The real location: the deepest existing folder on the way to the target,
// resolved with its links, and the target itself when it is a link.
bool PatchTransaction::insideProgramFolder(const std::string& name) const
{
    std::error_code error;
    const fs::path root = fs::canonical(m_root, error);
    if (error)
        return false;

    fs::path deepest = fs::path(m_root);
    fs::path walk = deepest;
    std::size_t start = 0;
    // For "a/b/c" with only "a" present, the walk stops at "a/b" and the real location of "a"
    // decides: folders made below it later lie inside it too.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        walk /= name.substr(start, slash - start);
        if (!fs::is_directory(walk, error))
            break;
        deepest = walk;
        start = slash + 1;
    }
    const fs::path realFolder = fs::canonical(deepest, error);
    if (error || !isWithin(realFolder, root))
        return false;

    const fs::path target = path(name);
    // The folder check says nothing about the last segment. If that is a link, copying the file to
    // modify would read through it, so its destination must lie inside as well. weakly_canonical
    // also resolves a destination that does not exist.
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        const fs::path realTarget = fs::weakly_canonical(target, error);
        if (error || !isWithin(realTarget, root))
            return false;
    }
    return true;
}

// The folders on the way to `name` that do not exist yet, outer first.
bool PatchTransaction::planFolders(const std::string& name)
{
    for (const std::string& folder : foldersOnTheWay(name)) {
        struct stat info {};
        if (::stat(path(folder).c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
        } else if (errno == ENOENT) {
            // Two files in one new folder plan it once. Any stat error but ENOENT, or a non-folder
            // in the way, fails the plan before anything is made.
            if (std::find(m_plannedFolders.begin(), m_plannedFolders.end(), folder) == m_plannedFolders.end())
                m_plannedFolders.push_back(folder);
            continue;
        }
        logLine("cannot create the folder " + folder);
        return false;
    }
    return true;
}

bool PatchTransaction::createFolders(const std::string& name)
{
    for (const std::string& folder : foldersOnTheWay(name)) {
        const bool planned
            = std::find(m_plannedFolders.begin(), m_plannedFolders.end(), folder) != m_plannedFolders.end();
        // Only planned folders are made, because only they are named in the Staging journal. One
        // counts as created only if this mkdir made it, so rollback leaves folders made by others
        // alone.
        if (planned && ::mkdir(path(folder).c_str(), 0755) == 0) {
            m_createdFolders.push_back(folder);
            continue;
        }
        struct stat info {};
        // EEXIST is expected when an earlier file of the same patch made the folder; stat then
        // confirms that it is one. An unplanned folder existed at planning time and must still be
        // there.
        if ((planned && errno != EEXIST) || ::stat(path(folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            logLine("cannot create the folder " + folder);
            return false;
        }
    }
    return true;
}

// Checks one target and names its staged file and backup; nothing is made.
bool PatchTransaction::planFile(const PatchRecord& record, const std::string& token)
{
    if (record.name == kJournalName || record.name == std::string(kJournalName) + ".tmp") {
        logLine("a record names the update journal");
        return false;
    }
    if (!insideProgramFolder(record.name)) {
        logLine("the target lies outside the program folder: " + record.name);
        return false;
    }
    StagedFile file;
    file.name = record.name;
    file.addsFile = record.type == PatchRecord::Type::Add;
    struct stat info {};
    if (::stat(path(file.name).c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            logLine("the target is not a file: " + record.name);
            return false;
        }
        file.existed = true;
        // Keeps the permission, set-id and sticky bits and drops the file type.
        file.mode = info.st_mode & 07777;
    } else if (record.type == PatchRecord::Type::Modify) {
        logLine("the file to modify does not exist: " + record.name);
        return false;
    }
    if (file.addsFile && !planFolders(record.name))
        return false;

    // Staged file and backup sit in the target's own folder, so that the rename does not have to
    // cross file systems. The file's index after the shared token keeps names apart within one
    // transaction.
    const std::string folder = folderOf(file.name);
    const std::string inFolder = folder.empty() ? std::string() : folder + "/";
    const std::string suffix = token + std::to_string(m_files.size());
    file.staged = inFolder + kStagedPrefix + suffix;
    file.backup = inFolder + kBackupPrefix + suffix;
    // Taken before push_back, so it is the place the new entry is about to get.
    m_index[record.name] = m_files.size();
    m_files.push_back(file);
    return true;
}

bool PatchTransaction::begin(const std::vector<PatchRecord>& records)
{
    const std::string token = randomToken();
    for (const PatchRecord& record : records) {
        // Several records may name one file. It is planned once, from the first of them, and they
        // all share its staged file.
        if (m_index.count(record.name) == 0 && !planFile(record, token)) {
            rollback();
            return false;
        }
    }
    // Written before anything is made: whatever a crash leaves from here on,
    // the next start finds it named. A write that failed after its rename
    // (the folder's sync) leaves a journal that the rollback removes.
    m_journalWritten = true;
    if (!writeJournal(m_root, journal(PatchJournal::Phase::Staging))) {
        logLine("cannot write the update journal");
        rollback();
        return false;
    }
    return true;
}

std::string PatchTransaction::stagedPath(const std::string& name) const
{
    const auto found = m_index.find(name);
    if (found == m_index.end() || !m_files[found->second].created)
        return std::string();
    return path(m_files[found->second].staged);
}

PatchTransaction::StagedFile* PatchTransaction::stagedFile(const PatchRecord& record)
{
    const auto found = m_index.find(record.name);
    if (!m_journalWritten || found == m_index.end()) {
        logLine("a record was not planned before staging: " + record.name);
        return nullptr;
    }
    StagedFile& file = m_files[found->second];
    // A later record for the same file goes on from what the earlier one left, not from a fresh
    // copy.
    if (file.created)
        return &file;

    if (file.addsFile && !createFolders(file.name))
        return nullptr;
    // O_EXCL refuses a name that is already taken, so no foreign file is overwritten. Mode 0600
    // holds until finishStagedFile sets the final bits.
    const int fd = ::open(path(file.staged).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        logLine("cannot create a staging file beside " + record.name);
        return nullptr;
    }
    // Set before the copy, so that rollback also removes a half-written file.
    file.created = true;
    bool ok = true;
    if (record.type == PatchRecord::Type::Modify && !copyInto(path(file.name), fd))
        ok = false;
    if (!closeChecked(fd))
        ok = false;
    if (!ok) {
        logLine("cannot copy the file to modify: " + record.name);
        return nullptr;
    }
    return &file;
}

bool PatchTransaction::stage(const PatchRecord& record, const unsigned char* payload)
{
    StagedFile* file = stagedFile(record);
    if (file == nullptr)
        return false;
    const std::string staged = path(file->staged);

    // A modify record changes one known file into another known file.
    if (record.type == PatchRecord::Type::Modify && !fileMatches(staged, record.sizeBefore, record.digestBefore)) {
        logLine("the file to modify is not the one the patch was made for: " + record.name);
        return false;
    }

    const int fd = ::open(staged.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        logLine("cannot open the staging file of " + record.name);
        return false;
    }
    bool ok;
    if (record.type == PatchRecord::Type::Modify) {
        // Chunks can only overwrite or extend, so a file that shrinks from 100 to 80 bytes needs
        // the cut.
        ok = applyModifyChunks(payload + record.dataOffset, record.dataLength, fd)
            && ::ftruncate(fd, static_cast<off_t>(record.newSize)) == 0;
    } else {
        // Emptied first, or the tail of longer content from an earlier record would remain.
        ok = ::ftruncate(fd, 0) == 0 && writeAllAt(fd, payload + record.dataOffset, record.dataLength, 0);
    }
    // closeChecked stands first so that the descriptor is closed even when writing failed.
    ok = closeChecked(fd) && ok;
    if (!ok) {
        logLine("cannot write the staging file of " + record.name);
        return false;
    }
    if (record.type == PatchRecord::Type::Modify) {
        // Reads the file back after closing it, so the digest covers the chunks and the final
        // length together.
        if (!fileMatches(staged, record.newSize, record.digestAfter)) {
            logLine("the modified file is not the one the patch announces: " + record.name);
            return false;
        }
        file->size = record.newSize;
        file->digest = record.digestAfter;
    } else {
        // An add record carries no digest, so one is taken from the payload for the Commit
        // journal.
        Sha256 hash;
        hash.update(payload + record.dataOffset, record.dataLength);
        file->size = record.dataLength;
        file->digest = hash.finish();
    }
    return true;
}

// Permission bits and durability before the file is put in place.
bool PatchTransaction::finishStagedFile(StagedFile& file)
{
    mode_t mode;
    // A replaced file with 0555 becomes 0755. A new file has no bits to inherit, so its first
    // bytes decide whether it is executable.
    if (file.existed)
        mode = file.mode | S_IWUSR; // the replaced file's bits, writable by its owner
    else
        mode = startsWithExecutableMark(path(file.staged)) ? 0755 : 0644;
    const int fd = ::open(path(file.staged).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // fsync comes after fchmod, so that the new bits reach the disk along with the content.
    const bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    return closeChecked(fd) && ok;
}

// The replaced file stays reachable under the backup name: a hard link, or
// a synced copy where the file system has none.
bool PatchTransaction::makeBackup(const StagedFile& file)
{
    const std::string target = path(file.name);
    const std::string backup = path(file.backup);
    // Both names then lead to the same file, and renaming over the target takes away only one of
    // them.
    if (::link(target.c_str(), backup.c_str()) == 0)
        return true;
    // The backup name is taken, so a copy could not be created under it either.
    if (errno == EEXIST)
        return false;
    const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file.mode | S_IWUSR);
    if (fd < 0)
        return false;
    const bool ok = copyInto(target, fd) && ::fsync(fd) == 0;
    return closeChecked(fd) && ok;
}

PatchJournal PatchTransaction::journal(PatchJournal::Phase phase) const
{
    PatchJournal journal;
    journal.patch = m_patchName;
    journal.phase = phase;
    // While staging, any planned folder may come to exist, so all are named. At commit only those
    // made here are, so that undoing does not claim others.
    journal.folders = phase == PatchJournal::Phase::Staging ? m_plannedFolders : m_createdFolders;
    for (const StagedFile& file : m_files) {
        PatchJournal::File entry;
        entry.existed = file.existed;
        entry.target = file.name;
        entry.staged = file.staged;
        entry.backup = file.existed ? file.backup : std::string();
        if (phase == PatchJournal::Phase::Commit) {
            // Size and digest are final only after staging, so a Staging journal leaves them out.
            entry.checked = true;
            entry.size = file.size;
            entry.digest = file.digest;
        }
        journal.files.push_back(entry);
    }
    return journal;
}

bool PatchTransaction::commit()
{
    for (StagedFile& file : m_files) {
        // A file that was planned but never staged fails the whole commit before any target is
        // replaced.
        if (!file.created || !finishStagedFile(file)) {
            logLine("cannot finish the staging file of " + file.name);
            rollback();
            return false;
        }
    }
    // The staged files' entries and the new folders' own entries reach the
    // disk before the journal that counts on them: otherwise a power cut
    // could lose a staged file the journal calls placed once it is gone.
    std::set<std::string> holding;
    for (const StagedFile& file : m_files)
        holding.insert(folderOf(file.name));
    // A folder's entry is stored in its parent: for a created "a/b" this syncs "a", and for "a"
    // the program folder.
    for (const std::string& folder : m_createdFolders)
        holding.insert(folderOf(folder));
    for (const std::string& folder : holding) {
        if (!syncFolder(path(folder))) {
            logLine("cannot sync the folder of the staged files " + (folder.empty() ? std::string(".") : folder));
            rollback();
            return false;
        }
    }

    const PatchJournal written = journal(PatchJournal::Phase::Commit);
    if (!writeJournal(m_root, written)) {
        logLine("cannot write the update journal");
        rollback();
        return false;
    }
    // From here on the journal says how to finish or undo the patch.
    m_commitStarted = true;
    std::size_t renames = 0;
    for (const StagedFile& file : m_files) {
        const std::string folder = path(folderOf(file.name));
        bool ok = !file.existed || makeBackup(file);
        if (!ok)
            logLine("cannot keep a backup of " + file.name);
        // The backup's entry must be on disk before the rename; otherwise a power cut could leave
        // the new file without a way back to the old one.
        if (ok && file.existed)
            ok = syncFolder(folder);
        if (ok && !m_rename(path(file.staged), path(file.name))) {
            logLine("cannot put in place " + file.name);
            ok = false;
        }
        if (!ok) {
            // rollback would not do here: it removes staged files but cannot bring back a target
            // that was already replaced. The journal names the backups for that.
            settleJournal(m_root, written);
            return false;
        }
        syncFolder(folder);
        ++renames;
        // Called with the number of files placed so far: 1, 2, 3 for three files.
        if (m_afterRename)
            m_afterRename(renames);
    }
    // Every staged file is in place: settling removes the backups and the
    // journal.
    if (settleJournal(m_root, written, Settle::AllPlaced) != Settled::RolledForward)
        logLine("the patch is in place, but its journal could not be removed");
    // Still a success when the journal could not be removed, because every file has been replaced.
    return true;
}

void PatchTransaction::rollback()
{
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        if (it->created)
            ::unlink(path(it->staged).c_str());
    }
    m_files.clear();
    m_index.clear();
    // Inner folders go before outer ones, and after the staged files, since rmdir removes only
    // empty folders. One that holds something else stays.
    for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it)
        ::rmdir(path(*it).c_str());
    m_createdFolders.clear();
    m_plannedFolders.clear();
    // Last: a crash before this leaves the journal that names what is left.
    if (m_journalWritten && !removeJournal(m_root))
        logLine("cannot remove the update journal");
    m_journalWritten = false;
}

} // namespace Updater

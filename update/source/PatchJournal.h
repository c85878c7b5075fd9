#pragma once

// The journal of a patch being put in place, so that a crash or a power cut
// at any point leaves every program file old or new, never missing, and
// nothing of the patch behind. The transaction (PatchTransaction.h) writes
// the journal twice:
//
// - before staging creates anything ("phase staging"): the folders it will
//   make and the staged file it will write for each target. Settling such a
//   journal always goes back: the staged files and the new (empty) folders
//   go; no target has been touched.
// - once every staged file and the folders holding them are synced ("phase
//   commit"), with each staged file's size and SHA-256; only then come the
//   backups and the renames. Settling goes forward when every target holds
//   its new content (the backups go), otherwise back (the backups return
//   over their targets, new files and staged files go, and so do the
//   folders the patch made).
//
// The next start of Update or of the program settles an unfinished journal,
// then removes it. The journal is "update.journal" in the program folder, a
// text file written through a temporary file and renamed into place:
//
//   brivane-update-journal 2
//   patch <patch file name>
//   phase staging|commit
//   folder <folder>                 one line per folder the patch makes, outer first
//   file new <target> <staged> - [<size> <sha256>]
//   file replace <target> <staged> <backup> [<size> <sha256>]
//   end
//
// Size (decimal) and SHA-256 (hexadecimal) of the staged file are given in
// the commit phase. Every name is relative to the program folder; bytes up to
// the blank, DEL and "%" are written as "%" and two hexadecimal digits, and a
// name holds no such byte unescaped. A staged file is "<target's
// folder>/.brivane-staged-<suffix>", its backup (a hard link to the replaced
// file, or a copy where links are not possible) "<target's
// folder>/.brivane-old-<suffix>". Journals of the first format (no phase
// line, no sizes or digests) are still settled, by whether the staged files
// are gone.
//
// Settling reaches every name from the program folder one folder at a time
// (ConfinedFolder.h): a journal naming anything whose folder lies outside the
// program folder is not followed at all. Neither is a journal that is not a
// plain file of this user that others cannot write.
//
// An update holds the program folder's lock (UpdateFolderLock) from before
// it settles a journal until it has finished; a process that cannot take the
// lock leaves the journal alone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Sha256.h"

namespace Updater {

inline const char* const kJournalName = "update.journal";
inline const char* const kStagedPrefix = ".brivane-staged-";
inline const char* const kBackupPrefix = ".brivane-old-";

// The journal is at most this big; a larger one is not read.
constexpr std::size_t kMaxJournalSize = std::size_t(16) << 20;

struct PatchJournal {
    enum class Phase { Staging, Commit };

    struct File {
        bool existed = false;  // "replace": the target existed and has a backup
        std::string target;
        std::string staged;
        std::string backup;    // empty for a new file
        bool checked = false;  // size and digest of the staged file are known
        std::uint64_t size = 0;
        Sha256Digest digest {};
    };

    std::string patch;
    Phase phase = Phase::Commit;
    std::vector<std::string> folders; // outer first
    std::vector<File> files;

    std::string format() const;
    // False for a text that is not a whole journal, or one whose names leave
    // the program folder by their text or do not follow the staged and
    // backup forms; `why` (may be null) then says what is wrong.
    static bool parse(const std::string& text, PatchJournal* journal, std::string* why = nullptr);
};

// The exclusive lock of one program folder (flock on the folder itself);
// held while the object lives. Not taken when another process, or another
// object of this process, holds it.
class UpdateFolderLock {
public:
    explicit UpdateFolderLock(const std::string& programFolder);
    ~UpdateFolderLock();
    UpdateFolderLock(const UpdateFolderLock&) = delete;
    UpdateFolderLock& operator=(const UpdateFolderLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Writes the journal into `programFolder` and syncs it and the folder.
bool writeJournal(const std::string& programFolder, const PatchJournal& journal);

// Removes the journal (after the transaction undid its own staging).
bool removeJournal(const std::string& programFolder);

enum class Settled {
    RolledBack,
    RolledForward,
    Failed,  // a backup cannot be put back (logged); the journal stays
    Refused, // the journal names a folder outside the program folder; nothing touched, the journal stays
};

enum class Settle {
    ByContent, // forward only when every target holds its new content
    AllPlaced, // the caller has put every staged file in place: forward
};

// Brings the files the journal names to one state (see above), syncing each
// folder it changes, and removes the journal.
Settled settleJournal(const std::string& programFolder, const PatchJournal& journal, Settle how = Settle::ByContent);

enum class Recovery {
    NoJournal,
    RolledBack,
    RolledForward,
    Busy,
    Failed,     // settling failed (logged); the journal stays for the next start
    Unreadable, // empty, cut short, over its cap or not a journal: kept as it is, nothing touched
    Untrusted,  // not this user's, writable by others, a link, or naming folders outside: kept, nothing touched
};

// Settles the journal an interrupted update left in `programFolder`, if
// any. The caller holds the folder's lock. `why` (may be null) receives
// what is wrong with an Unreadable or Untrusted journal.
Recovery recoverUpdateJournal(const std::string& programFolder, const UpdateFolderLock& lock,
                              std::string* why = nullptr);

// The same for a caller that does not hold the lock (the program at its
// start): Busy, and nothing touched, while another process holds it.
Recovery finishInterruptedUpdate(const std::string& programFolder);

// Syncs the folder at `path` (its entries). False when it cannot be opened
// or the sync fails; a file system that cannot sync a folder at all (some
// network and FUSE file systems refuse with EINVAL or ENOTSUP) counts as
// synced, and is logged once.
bool syncFolder(const std::string& path);
// The same for an open folder; `name` is for the log.
bool syncOpenFolder(int fd, const std::string& name);

// Tests: folder syncs go through `sync` (0, or -1 with errno set) instead of
// fsync; empty restores fsync. Not while an update runs.
void setFolderSyncForTests(std::function<int(int fd)> sync);

} // namespace Updater

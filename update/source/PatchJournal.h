#pragma once

// The journal of a patch being put in place, so that a crash in the middle
// leaves every program file old or new and never missing. The transaction
// (PatchTransaction.h) stages every new file beside its target, writes the
// journal and syncs it, and only then makes the backups and renames; the
// next start of Update or of the program settles an unfinished journal:
// forward when every staged file is in place (the backups go), otherwise
// back (the backups return over their targets, new files and staged files
// go, and so do the folders the patch made). Then the journal goes.
//
// The journal is "update.journal" in the program folder, a text file written
// through a temporary file and renamed into place:
//
//   brivane-update-journal 1
//   patch <patch file name>
//   folder <folder>                           one line per folder the patch made, outer first
//   file new <target> <staged> -              a file the patch adds
//   file replace <target> <staged> <backup>   a file the patch replaces
//   end
//
// Every name is relative to the program folder; bytes up to the blank, DEL
// and "%" are written as "%" and two hexadecimal digits. A staged file is
// "<target's folder>/.brivane-staged-<suffix>", its backup (a hard link to
// the replaced file, or a copy where links are not possible)
// "<target's folder>/.brivane-old-<suffix>".
//
// An update holds the program folder's lock (UpdateFolderLock) from before
// it settles a journal until it has finished; a process that cannot take the
// lock leaves the journal alone.

#include <string>
#include <vector>

namespace Updater {

inline const char* const kJournalName = "update.journal";
inline const char* const kStagedPrefix = ".brivane-staged-";
inline const char* const kBackupPrefix = ".brivane-old-";

struct PatchJournal {
    struct File {
        bool existed = false;  // "replace": the target existed and has a backup
        std::string target;
        std::string staged;
        std::string backup;    // empty for a new file
    };

    std::string patch;
    std::vector<std::string> folders; // outer first
    std::vector<File> files;

    std::string format() const;
    // False for a text that is not a whole journal, or one whose names leave
    // the program folder or do not follow the staged and backup forms.
    static bool parse(const std::string& text, PatchJournal* journal);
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

enum class Settled { RolledBack, RolledForward, Failed };

// Brings the files the journal names to one state (see above), syncing each
// folder it changes, and removes the journal. Failed (logged) when a backup
// cannot be put back; the journal then stays for the next start.
Settled settleJournal(const std::string& programFolder, const PatchJournal& journal);

enum class Recovery { NoJournal, RolledBack, RolledForward, Busy, Failed };

// Settles the journal an interrupted update left in `programFolder`, if
// any. The caller holds the folder's lock. Failed also for a journal that
// cannot be read (it is left in place).
Recovery recoverUpdateJournal(const std::string& programFolder, const UpdateFolderLock& lock);

// The same for a caller that does not hold the lock (the program at its
// start): Busy, and nothing touched, while another process holds it.
Recovery finishInterruptedUpdate(const std::string& programFolder);

// Syncs the folder at `path` (its entries); false when it cannot be opened.
bool syncFolder(const std::string& path);

} // namespace Updater

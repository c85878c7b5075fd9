#pragma once

// Applies the records of one patch as one unit. Staging writes every record
// into a temporary file in its target's folder (a modify record first copies
// the target there; later records for the same file work on the same copy)
// and creates the folders add records need. Commit moves each existing
// target aside into the backup folder and renames its staged file over it
// (same folder, so each rename is atomic). Any failure, or destruction
// before commit, undoes everything: staged files removed, targets put back,
// new folders removed. Every write, seek, resize and close is checked.
// Used from one thread.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

#include "PatchRecord.h"

namespace Updater {

class PatchTransaction {
public:
    // The renames of the commit go through this (tests inject failures);
    // false means the rename failed.
    using RenameFunction = std::function<bool(const std::string& from, const std::string& to)>;

    // `programFolder` holds the targets; `backupFolder` receives the files a
    // commit replaces until it has finished.
    PatchTransaction(std::string programFolder, std::string backupFolder, RenameFunction rename = RenameFunction());
    ~PatchTransaction();
    PatchTransaction(const PatchTransaction&) = delete;
    PatchTransaction& operator=(const PatchTransaction&) = delete;

    // Stages one record whose bytes lie in `payload`. False (logged) when the
    // target's real location leaves the program folder, a modify target does
    // not exist, or any file operation fails.
    bool stage(const PatchRecord& record, const unsigned char* payload);

    // Puts every staged file in place, or nothing (false, logged).
    bool commit();

    // Undoes whatever staging or a failed commit did. Called by the
    // destructor unless the commit succeeded.
    void rollback();

    // Whether a record of this patch named the file.
    bool wrote(const std::string& name) const { return m_index.count(name) != 0; }

private:
    struct StagedFile {
        enum class Progress { Staged, MovedAside, Placed };
        std::string target;
        std::string temp;
        std::string backup;
        bool existed = false;
        mode_t mode = 0;
        Progress progress = Progress::Staged;
    };

    std::string targetPath(const std::string& name) const;
    bool insideProgramFolder(const std::string& name) const;
    bool createFolders(const std::string& name);
    StagedFile* stagedFile(const PatchRecord& record);
    bool finishStagedFile(StagedFile& file);
    bool createBackupFolder();
    void removeBackupFolder();

    std::string m_root;
    std::string m_backupFolder;
    RenameFunction m_rename;
    std::vector<StagedFile> m_files;
    std::map<std::string, std::size_t> m_index; // record name -> m_files
    std::vector<std::string> m_createdFolders;  // in creation order
    std::vector<std::string> m_createdBackupFolders;
    bool m_committed = false;
};

} // namespace Updater

#pragma once

// Applies the records of one patch as one unit. Beginning names, in the
// journal (PatchJournal.h), every folder and staged file staging will make,
// before it makes any. Staging writes every record into a staged file in its
// target's folder (a modify record first copies the target there, checks it
// against the record's size and digest before, applies the chunks and checks
// the size and digest after; later records for the same file work on the
// same copy) and creates the folders add records need. Commit syncs the
// staged files and every folder that holds one, writes and syncs the journal
// again with each staged file's size and digest, keeps each replaced file as
// a backup (a hard link, so the target never goes missing), renames each
// staged file over its target and syncs the folder after each rename; then
// the backups and the journal go. Any failure, or destruction before commit,
// undoes everything: staged files removed, targets put back, new folders and
// the journal removed. Every write, seek, resize and close is checked. The
// caller holds the program folder's lock (UpdateFolderLock). Used from one
// thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

#include "PatchJournal.h"
#include "PatchRecord.h"

namespace Updater {

class PatchTransaction {
public:
    // The renames that put staged files in place go through this (tests
    // inject failures); false means the rename failed.
    using RenameFunction = std::function<bool(const std::string& from, const std::string& to)>;
    // Called after each such rename and the sync of its folder, with the
    // number of renames done; tests end the process there to stand for a
    // crash.
    using AfterRename = std::function<void(std::size_t renamesDone)>;

    // `programFolder` holds the targets and the journal; `patchName` names
    // the patch in the journal.
    PatchTransaction(std::string programFolder, std::string patchName, RenameFunction rename = RenameFunction(),
                     AfterRename afterRename = AfterRename());
    ~PatchTransaction();
    PatchTransaction(const PatchTransaction&) = delete;
    PatchTransaction& operator=(const PatchTransaction&) = delete;

    // Plans the files and folders of `records` and writes them to the
    // journal. False (logged, nothing made) when a target's real location
    // leaves the program folder, a target is the journal or not a file, a
    // modify target does not exist, a folder cannot be made where it must
    // be, or the journal cannot be written.
    bool begin(const std::vector<PatchRecord>& records);

    // Stages one record of those begun with, whose bytes lie in `payload`.
    // False (logged) when a modify target does not match the record's check
    // (before or after), or any file operation fails.
    bool stage(const PatchRecord& record, const unsigned char* payload);

    // The staged file of `name` (a full path), empty when no record wrote it.
    std::string stagedPath(const std::string& name) const;

    // Puts every staged file in place, or nothing (false, logged).
    bool commit();

    // Undoes whatever staging did. Called by the destructor unless the
    // commit ran; a failed commit undoes its own work through the journal.
    void rollback();

    // Whether a record of this patch named the file.
    bool wrote(const std::string& name) const { return m_index.count(name) != 0; }

private:
    struct StagedFile {
        std::string name;   // relative to the program folder
        std::string staged; // relative
        std::string backup; // relative; the name it would have
        bool existed = false;
        bool addsFile = false; // its first record adds the file: its folders may be made
        mode_t mode = 0;
        bool created = false;  // the staged file exists
        std::uint64_t size = 0;   // of the staged content, once a record wrote it
        Sha256Digest digest {};
    };

    std::string path(const std::string& relative) const;
    bool insideProgramFolder(const std::string& name) const;
    bool planFile(const PatchRecord& record, const std::string& token);
    bool planFolders(const std::string& name);
    bool createFolders(const std::string& name);
    StagedFile* stagedFile(const PatchRecord& record);
    bool finishStagedFile(StagedFile& file);
    bool makeBackup(const StagedFile& file);
    PatchJournal journal(PatchJournal::Phase phase) const;

    std::string m_root;
    std::string m_patchName;
    RenameFunction m_rename;
    AfterRename m_afterRename;
    std::vector<StagedFile> m_files;
    std::map<std::string, std::size_t> m_index; // record name -> m_files
    std::vector<std::string> m_plannedFolders;  // relative, outer first: add records need them and they do not exist
    std::vector<std::string> m_createdFolders;  // relative, in creation order
    bool m_journalWritten = false;
    bool m_commitStarted = false;
};

} // namespace Updater

#pragma once

// A temporary file for a target path, for writers that must never leave a
// half-written target: the writer fills the temporary file, and only a
// complete file, synced to the disk, replaces the target; the target's
// folder is synced after. The target is always either the old file or the
// new one.
//
// The target is the file the path leads to: a symbolic link (or a chain of
// them) at the path is followed, the file it ends at is replaced in its own
// folder, and the link stays as it was. A target the user may not write
// (a read-only file) is refused before anything is written, and so are a
// folder, a named pipe, a device and a socket: these are never opened.
//
// A target may also be a name in a folder the caller holds open (a folder
// reached without leaving the program folder, ConfinedSubfolder): every
// step then goes through that folder's descriptor, never through a path
// that could lead elsewhere, and a link at the name is not followed: the
// commit replaces the link itself, and what it leads to stays untouched.
//
// Where the file system offers it, the temporary file has no name at all
// (O_TMPFILE in the target's folder): writers reach it through
// "/proc/self/fd/N", and a process killed at any point leaves nothing
// behind. The commit links it into place: straight at the target's name
// when there is none, or else at a hidden name beside the target that is
// then renamed over it (rename(2) within one folder is atomic). Where the
// link is refused (some sandboxes allow unnamed files but not their link),
// the content is copied into a named temporary file instead.
//
// Elsewhere it is ".<target name>.brivane-XXXXXX" beside the target. Every
// temporary file, named or linked for a moment, is locked (flock) by its
// owner while it lives; the lock dies with the process. The first temporary
// file of a run in a folder removes the files of that pattern there that are
// the user's, that no live process holds and that have not been written for
// some minutes: what killed saves left behind. Nothing else in the folder is
// touched, and a folder is read once a run, not at every save.
//
// The committed file gets a saved document's permissions: a replaced file
// keeps its own mode and access list (ACL), its extended attributes, and
// its owner and group where the process may give them (only a privileged
// one gives a file to another user; a user gives only the user's own
// groups). A new file gets what a shell's redirection would make: its
// folder's default access list limited to rw-rw-rw-, or without one
// rw-rw-rw- less the umask. A writer may ask for other permissions
// (setPermissions), as open(2) with that mode would make them. An access
// list that cannot be set never leaves a wider file: the file then has the
// permission bits that give nobody more than the list did. The temporary
// file is readable by its owner only until then.
//
// A user who replaces another user's file (one the user may write) becomes
// its owner, with the rights she had in it; a file whose group the user is
// not in takes the user's group. Nobody gets more than before, and those
// who had the file keep what they had (FileHandOver): its former owner
// just what she had as its owner (her read, write and execute bits, though
// no longer the right to change its mode), the members of its former group
// what that group had, each through an entry in the new file's access list
// where it does not give them just that already (root needs none). The
// mask is widened only as far as the former owner's entry needs, and is
// never left empty beside such an entry, which the kernel would then not
// read. Where such an
// entry cannot be set (a file system that keeps no access lists), the
// commit is refused and the file stays as it was; it is never written in
// place, which a failed write would leave cut off.
//
// Failures are told by the results (valid(), write(), commit()) with the
// system's text for the cause in errorString() ("Not a regular file" for a
// pipe, a device or a socket at the target; "The file belongs to another
// user, who would lose access to it" and "The file's group cannot be kept,
// and its members would gain or lose access to it" for the refusals
// above).
// An object belongs to one thread at a time; objects may live in several
// threads at once.

#include "FileHandOver.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <cerrno>
#include <cstddef>
#include <functional>

namespace Platform {

class TemporaryTargetFile {
public:
    // Called with the complete temporary file just before it replaces the
    // target; returning false makes the commit fail there (the target stays
    // as it was). Lets tests stand for a failure at the last step.
    using BeforeReplace = std::function<bool(const QString& temporaryPath)>;

    // Makes the temporary file for `target`; valid() is false when that
    // fails (missing or read-only folder, a target the user may not write,
    // a loop of links).
    explicit TemporaryTargetFile(const QString& target);
    // The same for the file `name` (one name, no "/") in the folder open at
    // `folder`, a link at `name` not followed. The caller keeps `folder`
    // open while the object lives.
    TemporaryTargetFile(int folder, const QString& name);
    ~TemporaryTargetFile();
    TemporaryTargetFile(const TemporaryTargetFile&) = delete;
    TemporaryTargetFile& operator=(const TemporaryTargetFile&) = delete;

    bool valid() const { return m_fd >= 0; }
    // Whether the temporary file has no name in the folder.
    bool unnamed() const { return m_unnamed; }
    // The path writers open the temporary file by (truncating it is fine);
    // empty once committed.
    QString path() const { return m_path; }
    // The same in the file system's encoding, for C libraries.
    QByteArray bytes() const;
    // The system's text for the last failure ("Permission denied"); empty
    // while nothing failed.
    QString errorString() const;

    // The permissions the committed file gets (the owner's, group's and
    // others' read, write and execute bits), in place of a saved document's.
    void setPermissions(QFileDevice::Permissions permissions);

    // Appends `bytes` through the object's own descriptor; false on a
    // failed write.
    bool write(const QByteArray& bytes);
    bool write(const char* data, size_t size);
    // The same at `offset` of the file, for writers that go back (a TIFF
    // writer fills in its header last); the file's own offset stays.
    bool writeAt(qint64 offset, const char* data, size_t size);
    // Reads up to `size` bytes at `offset`: how many (fewer at the end of
    // the file), or -1 on a failure.
    qint64 readAt(qint64 offset, char* data, size_t size);
    // The size of the temporary file; -1 on a failure.
    qint64 size();

    // Replaces the target with the temporary file. False, target untouched,
    // when the object is not valid, `beforeReplace` refuses, the target
    // became one the user may not write, the permissions cannot be given
    // (an access list that can neither be set nor taken away), the file
    // cannot be synced, the former owner's or group's access cannot be kept
    // (see above) or the link or rename fails; the temporary file is then
    // removed with the object.
    bool commit(const BeforeReplace& beforeReplace = BeforeReplace());

    // `bytes` as the whole new content of `target`, or nothing changed.
    static bool writeWhole(const QString& target, const QByteArray& bytes);
    static bool writeWhole(int folder, const QString& name, const QByteArray& bytes);

    // Tests: false makes new objects take the named road, as on a file
    // system without unnamed files.
    static void setUnnamedFilesForTests(bool allowed);
    // Tests: a non-zero errno makes every link of an unnamed file fail
    // with it, as in a sandbox that refuses them; 0 lets them through.
    static void setLinkRefusedForTests(int error);
    // Tests: the room of temporary files, as on a nearly full disk: a write
    // that reaches past `bytes` bytes of a temporary file is cut short
    // there, and the next fails with `error`. A negative `bytes` lifts it.
    static void setRoomForTests(qint64 bytes, int error = ENOSPC);
    // Tests: a non-zero errno makes every sync of a temporary file fail
    // with it; 0 lets them through.
    static void setSyncFailureForTests(int error);
    // Tests: a non-zero errno makes every access list set on a temporary
    // file fail with it, as on a file system that keeps none; 0 lets them
    // through.
    static void setAccessListsRefusedForTests(int error);
    // Tests: called with each folder as it is read for stale temporary
    // files; an empty function stops the calls.
    static void setFolderReadForTests(std::function<void(const QString& folder)> observer);

private:
    void makeTemporary(const QByteArray& folderKey);
    bool fail(int error);
    bool applyAttributes();
    bool giveNewPermissions(bool groupKept);
    bool placeUnnamed(const QByteArray& folder, const QByteArray& target);
    bool placeThroughNamedCopy(const QByteArray& folder, const QByteArray& target);
    bool renameInto(const QByteArray& from, const QByteArray& target);

    QString m_target;
    // The file a save replaces: m_target with its links followed, or
    // "/proc/self/fd/<folder>/<name>" for a name in an open folder, whose
    // link is not followed (m_followLinks false).
    QByteArray m_file;
    bool m_followLinks = true;
    QString m_path;    // empty when none was made or it was committed
    int m_fd = -1;     // open (and locked) until committed or destroyed
    bool m_unnamed = false;
    bool m_permissionsAsked = false;
    unsigned m_mode = 0;
    // Who had the file replaced, and who has the new one.
    FileHandOver m_handOver;
    int m_error = 0;
};

} // namespace Platform

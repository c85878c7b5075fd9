#pragma once

// A temporary file for a target path, for writers that must never leave a
// half-written target: the writer fills the temporary file, and only a
// complete file, synced to the disk, replaces the target; the target's
// folder is synced after. The target is always either the old file or the
// new one.
//
// Where the file system offers it, the temporary file has no name at all
// (O_TMPFILE in the target's folder): writers reach it through
// "/proc/self/fd/N", and a process killed at any point leaves nothing
// behind. The commit links it into place: straight at the target's name
// when there is none, or else at a hidden name beside the target that is
// then renamed over it (rename(2) within one folder is atomic).
//
// Elsewhere it is ".<target name>.XXXXXX" beside the target. Every
// temporary file, named or linked for a moment, is locked (flock) by its
// owner while it lives; the lock dies with the process. Each new
// temporary file first removes the siblings of that pattern that no live
// process holds: what killed saves left behind.
//
// The committed file gets the usual permissions of a saved document
// (rw-r--r--) unless the writer asks for others (setPermissions): the
// temporary file was created readable by its owner only.
// An object belongs to one thread at a time.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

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
    // fails (missing or read-only folder).
    explicit TemporaryTargetFile(const QString& target);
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

    // The permissions the committed file gets (the owner's, group's and
    // others' read, write and execute bits; rw-r--r-- unless set).
    void setPermissions(QFileDevice::Permissions permissions);

    // Appends `bytes` through the object's own descriptor; false on a
    // failed write.
    bool write(const QByteArray& bytes);
    bool write(const char* data, size_t size);

    // Replaces the target with the temporary file. False, target untouched,
    // when the object is not valid, `beforeReplace` refuses, the file
    // cannot be synced or the link or rename fails; the temporary file is
    // then removed with the object.
    bool commit(const BeforeReplace& beforeReplace = BeforeReplace());

    // `bytes` as the whole new content of `target`, or nothing changed.
    static bool writeWhole(const QString& target, const QByteArray& bytes);

    // Tests: false makes new objects take the named road, as on a file
    // system without unnamed files.
    static void setUnnamedFilesForTests(bool allowed);

private:
    QString m_target;
    QString m_path; // empty when none was made or it was committed
    int m_fd = -1;  // open (and locked) until committed or destroyed
    bool m_unnamed = false;
    unsigned m_mode = 0644;
};

} // namespace Platform

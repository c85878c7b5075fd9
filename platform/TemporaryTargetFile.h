#pragma once

// A temporary file beside a target path, for writers that must never leave a
// half-written target: the writer fills the temporary file, and only a
// complete file replaces the target (rename(2) within one folder is atomic;
// QFile::rename refuses an existing target). The temporary file is removed
// unless it replaced the target.
//
// The committed file gets the usual permissions of a saved document
// (rw-r--r--): the temporary file was created readable by its owner only.
// An object belongs to one thread at a time.

#include <QByteArray>
#include <QString>

#include <functional>

namespace Platform {

class TemporaryTargetFile {
public:
    // Called with the complete temporary file just before it replaces the
    // target; returning false makes the commit fail there (the target stays
    // as it was). Lets tests stand for a failure at the last step.
    using BeforeReplace = std::function<bool(const QString& temporaryPath)>;

    // Creates ".<target name>.XXXXXX" in the target's folder; valid() is
    // false when that fails (missing or read-only folder).
    explicit TemporaryTargetFile(const QString& target);
    ~TemporaryTargetFile();
    TemporaryTargetFile(const TemporaryTargetFile&) = delete;
    TemporaryTargetFile& operator=(const TemporaryTargetFile&) = delete;

    bool valid() const { return !m_path.isEmpty(); }
    // The temporary file's path; empty once committed.
    QString path() const { return m_path; }
    // The same in the file system's encoding, for C libraries.
    QByteArray bytes() const;

    // Replaces the target with the temporary file. False, target untouched,
    // when the object is not valid, `beforeReplace` refuses or the rename
    // fails; the temporary file is then removed with the object.
    bool commit(const BeforeReplace& beforeReplace = BeforeReplace());

private:
    QString m_target;
    QString m_path; // empty when none was made or it was committed
};

} // namespace Platform

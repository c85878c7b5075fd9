#pragma once

// What the tests of files replaced whole share: reading and writing small
// files, listing a folder with its hidden entries, and choosing the road
// (unnamed or named temporary file) for a test's life.

#include "TemporaryTargetFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

#include <sys/stat.h>

// Texts in failure messages as text (found through QString's namespace).
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace TargetFolder {

inline bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

inline QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of the folder, hidden ones included, sorted by name.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The permission bits of a file (links followed), or -1 when there is none.
inline int modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

enum class Road { Unnamed, Named };

// Chooses the road for the test's life. `available` is false for the
// unnamed road where the temporary folder's file system has none; the probe
// uses a folder of its own, as the first file made in a folder reads it.
class RoadChoice {
public:
    explicit RoadChoice(Road road)
    {
        Platform::TemporaryTargetFile::setUnnamedFilesForTests(road == Road::Unnamed);
        if (road == Road::Unnamed)
            available = Platform::TemporaryTargetFile(QDir(probeFolder.path()).filePath(QStringLiteral("probe")))
                            .unnamed();
    }
    ~RoadChoice() { Platform::TemporaryTargetFile::setUnnamedFilesForTests(true); }
    RoadChoice(const RoadChoice&) = delete;
    RoadChoice& operator=(const RoadChoice&) = delete;

    bool available = true;

private:
    QTemporaryDir probeFolder;
};

} // namespace TargetFolder

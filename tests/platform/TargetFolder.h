#pragma once

// What the tests of files replaced whole share: reading and writing small
// files, listing a folder with its hidden entries, choosing the road
// (unnamed or named temporary file) for a test's life and naming a case by
// its road, and a disk that fails the temporary files' writes or syncs.

#include "TemporaryTargetFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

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

// A fixture for a table of cases tried on both roads: the road is chosen
// for the test's life, and a case on the unnamed road is skipped where the
// temporary folder's file system has no unnamed files.
template <typename Case>
class CaseOnRoad : public ::testing::TestWithParam<std::tuple<Case, Road>> {
protected:
    void SetUp() override
    {
        if (!road.available)
            GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
    }
    const Case& testCase() const { return std::get<0>(this->GetParam()); }

    RoadChoice road{std::get<1>(this->GetParam())};
};

// The name of a case of a table tried on both roads: "<case>_Unnamed",
// "<case>_Named".
template <typename Case>
std::string caseOnRoadName(const ::testing::TestParamInfo<std::tuple<Case, Road>>& info)
{
    return std::string(std::get<0>(info.param).name)
        + (std::get<1>(info.param) == Road::Unnamed ? "_Unnamed" : "_Named");
}

// The room of temporary files and the sync failure, lifted when a case ends.
struct DiskFailure {
    DiskFailure(qint64 room, int error, int syncError)
    {
        Platform::TemporaryTargetFile::setRoomForTests(room, error);
        Platform::TemporaryTargetFile::setSyncFailureForTests(syncError);
    }
    ~DiskFailure()
    {
        Platform::TemporaryTargetFile::setRoomForTests(-1);
        Platform::TemporaryTargetFile::setSyncFailureForTests(0);
    }
    DiskFailure(const DiskFailure&) = delete;
    DiskFailure& operator=(const DiskFailure&) = delete;
};

} // namespace TargetFolder

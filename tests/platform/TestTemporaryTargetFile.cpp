// The temporary file for a target: only a committed, complete file replaces
// the target, with a saved document's permissions, and nothing is left
// behind either way: not when the save is given up, not when its process is
// killed. Both roads are tried: the unnamed file where the file system
// offers it, and the hidden named sibling elsewhere. The files around the
// target are the user's: links are written through, read-only files are
// refused, and only this program's own stale temporary files are removed.

#include "TargetFolder.h"
#include "TemporaryTargetFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::TemporaryTargetFile;
using namespace TargetFolder;

namespace {

// Sets a file's times `seconds` into the past, as a file left there long ago.
bool age(const QString& path, int seconds)
{
    struct timeval times[2] {};
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
    return ::lutimes(QFile::encodeName(path).constData(), times) == 0;
}

constexpr int AnHour = 60 * 60;

class TemporaryTarget : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        if (!road.available)
            GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " has no unnamed files";
    }

    QString target() const { return folder.filePath("picture.jpg"); }

    RoadChoice road{GetParam()};
    QTemporaryDir folder;
};

std::string roadName(const ::testing::TestParamInfo<Road>& info)
{
    return info.param == Road::Unnamed ? "Unnamed" : "Named";
}

} // namespace

TEST_P(TemporaryTarget, CommitReplacesTheTargetKeepingItsPermissions)
{
    ASSERT_TRUE(writeText(target(), "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target()).constData(), 0644), 0);
    {
        TemporaryTargetFile temporary(target());
        ASSERT_TRUE(temporary.valid());
        EXPECT_EQ(temporary.unnamed(), GetParam() == Road::Unnamed);
        if (temporary.unnamed()) {
            // Nothing in the folder until it is complete.
            EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
        } else {
            // Hidden beside the target until it is complete.
            const QFileInfo info(temporary.path());
            EXPECT_EQ(info.absoluteDir(), QDir(folder.path()));
            EXPECT_TRUE(info.fileName().startsWith(".picture.jpg.brivane-"));
        }
        ASSERT_TRUE(writeText(temporary.path(), "new"));
        EXPECT_EQ(readText(target()), "old");
        ASSERT_TRUE(temporary.commit());
        EXPECT_TRUE(temporary.path().isEmpty());
        EXPECT_FALSE(temporary.commit());
    }
    EXPECT_EQ(readText(target()), "new");
    const QFile::Permissions expected =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions basic = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(target()) & basic, expected);
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

TEST_P(TemporaryTarget, TheCommittedFileTakesThePermissionsItsWriterAsksFor)
{
    const QFile::Permissions basic = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const struct {
        const char* name;
        QFile::Permissions asked;
    } cases[] = {
        {"owner only", QFile::ReadOwner | QFile::WriteOwner},
        {"group writes too", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup},
        {"everybody runs it", basic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryTargetFile temporary(target());
        temporary.setPermissions(c.asked);
        ASSERT_TRUE(temporary.write(c.name));
        ASSERT_TRUE(temporary.commit());
        EXPECT_EQ(readText(target()), c.name);
        EXPECT_EQ(QFile::permissions(target()) & basic, c.asked);
    }
}

TEST_P(TemporaryTarget, CommitMakesAMissingTargetAndWriteWholeWritesThroughTheFile)
{
    {
        TemporaryTargetFile temporary(target());
        ASSERT_TRUE(temporary.write("first "));
        ASSERT_TRUE(temporary.write("and second"));
        ASSERT_TRUE(temporary.commit());
    }
    EXPECT_EQ(readText(target()), "first and second");
    EXPECT_TRUE(TemporaryTargetFile::writeWhole(target(), "whole"));
    EXPECT_EQ(readText(target()), "whole");
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});

    // A folder in place of the target is not replaced.
    const QString inPlace = folder.filePath("folder.jpg");
    ASSERT_TRUE(QDir().mkdir(inPlace));
    EXPECT_FALSE(TemporaryTargetFile::writeWhole(inPlace, "x"));
    EXPECT_TRUE(QFileInfo(inPlace).isDir());
    EXPECT_EQ(entries(folder.path()), (QStringList{"folder.jpg", "picture.jpg"}));
}

// The ways a save ends without replacing the target: the earlier file stays
// as it was and no temporary file is left.
TEST_P(TemporaryTarget, AnUnfinishedSaveLeavesTheTargetAndNoTemporaryFile)
{
    for (const bool commits : {false, true}) {
        SCOPED_TRACE(commits ? "refused at the last step" : "never committed");
        ASSERT_TRUE(writeText(target(), "old"));
        QString seen;
        {
            TemporaryTargetFile temporary(target());
            ASSERT_TRUE(temporary.valid());
            ASSERT_TRUE(writeText(temporary.path(), "half"));
            if (commits) {
                const bool committed = temporary.commit([&](const QString& path) {
                    seen = path;
                    return readText(path) != "half";
                });
                EXPECT_FALSE(committed);
                EXPECT_EQ(seen, temporary.path());
            }
        }
        EXPECT_EQ(readText(target()), "old");
        EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
    }
}

TEST_P(TemporaryTarget, AHookThatAgreesLetsTheCommitThrough)
{
    TemporaryTargetFile temporary(target());
    ASSERT_TRUE(writeText(temporary.path(), "new"));
    EXPECT_TRUE(temporary.commit([](const QString& path) { return QFileInfo(path).size() == 3; }));
    EXPECT_EQ(readText(target()), "new");
}

TEST_P(TemporaryTarget, AFolderThatDoesNotExistGivesNoFileAndNoCommit)
{
    TemporaryTargetFile temporary(folder.filePath("missing/picture.jpg"));
    EXPECT_FALSE(temporary.valid());
    EXPECT_TRUE(temporary.bytes().isEmpty());
    EXPECT_FALSE(temporary.write("x"));
    EXPECT_FALSE(temporary.commit());
    EXPECT_FALSE(QFile::exists(folder.filePath("missing/picture.jpg")));
}

// A save killed before its commit: the unnamed file goes with the process;
// a named one stays until a later run finds it held by nobody and no
// longer written, and removes it.
TEST_P(TemporaryTarget, ASaveKilledHalfWayLeavesNothingForLong)
{
    ASSERT_TRUE(writeText(target(), "old"));
    const QByteArray targetBytes = QFile::encodeName(target());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only plain calls here: the child ends by the kill, never by a return.
        TemporaryTargetFile temporary(QFile::decodeName(targetBytes));
        temporary.write(QByteArray(1 << 16, 'x'));
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readText(target()), "old");

    const QStringList left = entries(folder.path());
    if (GetParam() == Road::Unnamed) {
        EXPECT_EQ(left, QStringList{"picture.jpg"});
    } else {
        ASSERT_EQ(left.size(), 2);
        EXPECT_TRUE(left.first().startsWith(".picture.jpg.brivane-"));
        ASSERT_TRUE(age(folder.filePath(left.first()), AnHour));
    }
    EXPECT_TRUE(TemporaryTargetFile::writeWhole(target(), "new"));
    EXPECT_EQ(readText(target()), "new");
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Roads, TemporaryTarget, ::testing::Values(Road::Unnamed, Road::Named), roadName);

// Which files of a folder the first save there removes: only temporary
// files of this program (of any target in the folder) that are the user's,
// that no live process holds and that nobody wrote for some minutes.
// Everything else is somebody's: rsync's files in flight, a user's backups.
TEST(TemporaryTargetSiblings, OnlyTheProgramsOwnStaleTemporaryFilesAreRemoved)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("picture.jpg");
    ASSERT_TRUE(writeText(target, "old"));
    const QStringList stale{".picture.jpg.brivane-AbC123", ".other.jpg.brivane-zzzzzz"};
    const QStringList kept{
        ".picture.jpg.brivane-held00", // held by a live owner (below)
        ".picture.jpg.brivane-AbC12",  // five characters
        ".picture.jpg.brivane-AbC1234", // seven
        ".picture.jpg.brivane-AbC-23", // not a letter or digit
        "picture.jpg.brivane-AbC123",  // not hidden
        ".brivane-AbC123",             // no target name
        ".picture.jpg.AbC123",         // rsync's file in flight, or one of earlier versions
        ".picture.jpg.zzzzzz",
        ".picture.jpg.backup",         // the user's
        ".picture.jpg.bak",
    };
    for (const QString& name : stale + kept) {
        ASSERT_TRUE(writeText(folder.filePath(name), "left over"));
        ASSERT_TRUE(age(folder.filePath(name), AnHour));
    }
    // Ours by name, but written a moment ago: a save in progress where locks
    // do not reach.
    ASSERT_TRUE(writeText(folder.filePath(".picture.jpg.brivane-Fresh1"), "in progress"));
    // A folder and a link of the pattern are no temporary files of ours.
    ASSERT_TRUE(QDir(folder.path()).mkdir(".picture.jpg.brivane-dir000"));
    ASSERT_TRUE(QFile::link(target, folder.filePath(".picture.jpg.brivane-link00")));
    ASSERT_TRUE(age(folder.filePath(".picture.jpg.brivane-dir000"), AnHour));
    ASSERT_TRUE(age(folder.filePath(".picture.jpg.brivane-link00"), AnHour));
    QStringList alsoKept{".picture.jpg.brivane-Fresh1", ".picture.jpg.brivane-dir000", ".picture.jpg.brivane-link00"};
    // Another user's, where this user may make one.
    if (::geteuid() == 0) {
        const QString foreign = folder.filePath(".picture.jpg.brivane-other0");
        ASSERT_TRUE(writeText(foreign, "someone else's"));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        ASSERT_TRUE(age(foreign, AnHour));
        alsoKept << QStringLiteral(".picture.jpg.brivane-other0");
    }

    const int held = ::open(QFile::encodeName(folder.filePath(".picture.jpg.brivane-held00")).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        TemporaryTargetFile temporary(target);
        ASSERT_TRUE(temporary.valid());
        const QStringList now = entries(folder.path());
        for (const QString& name : stale)
            EXPECT_FALSE(now.contains(name)) << name.toStdString();
        for (const QString& name : kept + alsoKept)
            EXPECT_TRUE(now.contains(name)) << name.toStdString();
    }
    ::close(held);
    EXPECT_EQ(readText(target), "old");
}

// A batch of saves into one folder reads the folder once, not once a save.
TEST(TemporaryTargetSiblings, ABatchOfSavesReadsItsFolderOnce)
{
    QTemporaryDir batch;
    QTemporaryDir other;
    ASSERT_TRUE(batch.isValid());
    ASSERT_TRUE(other.isValid());
    QStringList read;
    TemporaryTargetFile::setFolderReadForTests([&read](const QString& folder) { read << folder; });
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(TemporaryTargetFile::writeWhole(batch.filePath(QStringLiteral("out_%1.jpg").arg(i)), "picture"));
    EXPECT_TRUE(TemporaryTargetFile::writeWhole(other.filePath(QStringLiteral("out.jpg")), "picture"));
    EXPECT_TRUE(TemporaryTargetFile::writeWhole(batch.filePath(QStringLiteral("out_0.jpg")), "again"));
    TemporaryTargetFile::setFolderReadForTests({});
    EXPECT_EQ(read, (QStringList{batch.path(), other.path()}));
    EXPECT_EQ(entries(batch.path()).size(), 20);
}

// Two temporary files of one target at once (two saves in one process):
// neither removes the other's, and the last commit wins whole.
TEST(TemporaryTargetSiblings, TwoSavesOfOneTargetKeepTheirOwnFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("picture.jpg");
    TemporaryTargetFile::setUnnamedFilesForTests(false);
    TemporaryTargetFile first(target);
    TemporaryTargetFile second(target);
    TemporaryTargetFile::setUnnamedFilesForTests(true);
    ASSERT_TRUE(first.valid());
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(first.write("first"));
    ASSERT_TRUE(second.write("second"));
    EXPECT_TRUE(QFileInfo::exists(first.path()));
    ASSERT_TRUE(first.commit());
    ASSERT_TRUE(second.commit());
    EXPECT_EQ(readText(target), "second");
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

namespace {

// The folders of one case, and the process-wide settings it changes (the
// umask, links refused), put back when it ends.
struct CaseFolders {
    CaseFolders() { originalUmask = ::umask(022); }
    ~CaseFolders()
    {
        ::umask(originalUmask);
        TemporaryTargetFile::setLinkRefusedForTests(0);
    }
    CaseFolders(const CaseFolders&) = delete;
    CaseFolders& operator=(const CaseFolders&) = delete;

    QString inFolder(const char* name) const { return folder.filePath(QLatin1String(name)); }
    QString inElsewhere(const char* name) const { return elsewhere.filePath(QLatin1String(name)); }

    QTemporaryDir folder;    // where the writer's path is
    QTemporaryDir elsewhere; // where a link leads
    mode_t originalUmask = 0;
};

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A save of "new" to the path `arrange` gives, as a writer does it. The
// case tells what the user and the user's tools expect to find afterwards.
struct SaveCase {
    const char* name;
    QString (*arrange)(CaseFolders&); // the folders as the save finds them; the writer's path
    bool asksOwnerOnly;               // the writer asks for rw------- (the sharing photo)
    int refusal;                      // 0: saved; else the errno whose text the refusal carries
    void (*check)(const CaseFolders&, const QString& path);
};

void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

const SaveCase saveCases[] = {
    {"NewFileUnderUmask077",
     [](CaseFolders& f) {
         ::umask(077);
         return f.inFolder("picture.jpg");
     },
     false, 0,
     [](const CaseFolders&, const QString& path) { EXPECT_EQ(modeOf(path), 0600); }},
    {"ReplacedFileKeepsMode0600",
     [](CaseFolders& f) {
         const QString path = f.inFolder("picture.jpg");
         EXPECT_TRUE(writeText(path, "old") && setMode(path, 0600));
         return path;
     },
     false, 0,
     [](const CaseFolders&, const QString& path) { EXPECT_EQ(modeOf(path), 0600); }},
    {"ExplicitModeWinsOverTheReplacedFiles",
     [](CaseFolders& f) {
         const QString path = f.inFolder("Photo.jpg");
         EXPECT_TRUE(writeText(path, "old") && setMode(path, 0664));
         return path;
     },
     true, 0,
     [](const CaseFolders&, const QString& path) { EXPECT_EQ(modeOf(path), 0600); }},
    {"SymlinkedTargetIsReplacedAndTheLinksStay",
     [](CaseFolders& f) {
         // picture.jpg -> <elsewhere>/middle.jpg -> real.jpg (relative)
         const QString real = f.inElsewhere("real.jpg");
         EXPECT_TRUE(writeText(real, "old") && setMode(real, 0640));
         EXPECT_EQ(::symlink("real.jpg", QFile::encodeName(f.inElsewhere("middle.jpg")).constData()), 0);
         EXPECT_TRUE(QFile::link(f.inElsewhere("middle.jpg"), f.inFolder("picture.jpg")));
         return f.inFolder("picture.jpg");
     },
     false, 0,
     [](const CaseFolders& f, const QString& path) {
         EXPECT_EQ(QFileInfo(path).symLinkTarget(), f.inElsewhere("middle.jpg"));
         EXPECT_TRUE(QFileInfo(f.inElsewhere("middle.jpg")).isSymLink());
         EXPECT_EQ(readText(f.inElsewhere("real.jpg")), "new");
         EXPECT_EQ(modeOf(f.inElsewhere("real.jpg")), 0640);
         // No temporary file left in either folder.
         EXPECT_EQ(entries(f.folder.path()), QStringList{"picture.jpg"});
         EXPECT_EQ(entries(f.elsewhere.path()), (QStringList{"middle.jpg", "real.jpg"}));
     }},
    {"ReadOnlyTargetIsRefusedAndKept",
     [](CaseFolders& f) {
         const QString path = f.inFolder("picture.jpg");
         EXPECT_TRUE(writeText(path, "old") && setMode(path, 0444));
         return path;
     },
     false, EACCES,
     [](const CaseFolders& f, const QString& path) {
         EXPECT_EQ(readText(path), "old");
         EXPECT_EQ(modeOf(path), 0444);
         EXPECT_EQ(entries(f.folder.path()), QStringList{"picture.jpg"});
     }},
    {"OtherProgramsHiddenSiblingsAreKept",
     [](CaseFolders& f) {
         // rsync's file in flight, and a backup the user made long ago.
         EXPECT_TRUE(writeText(f.inFolder(".picture.jpg.AbC123"), "in flight"));
         EXPECT_TRUE(writeText(f.inFolder(".picture.jpg.backup"), "kept"));
         EXPECT_TRUE(age(f.inFolder(".picture.jpg.backup"), 30 * 24 * AnHour));
         return f.inFolder("picture.jpg");
     },
     false, 0,
     [](const CaseFolders& f, const QString&) {
         EXPECT_EQ(entries(f.folder.path()), (QStringList{".picture.jpg.AbC123", ".picture.jpg.backup", "picture.jpg"}));
     }},
    {"StaleOwnTemporaryFileIsRemoved",
     [](CaseFolders& f) {
         EXPECT_TRUE(writeText(f.inFolder(".picture.jpg.brivane-AbC123"), "left by a killed save"));
         EXPECT_TRUE(age(f.inFolder(".picture.jpg.brivane-AbC123"), AnHour));
         return f.inFolder("picture.jpg");
     },
     false, 0,
     [](const CaseFolders& f, const QString&) { EXPECT_EQ(entries(f.folder.path()), QStringList{"picture.jpg"}); }},
    {"LinkRefusedReplacesThroughANamedFile",
     [](CaseFolders& f) {
         TemporaryTargetFile::setLinkRefusedForTests(EPERM);
         const QString path = f.inFolder("picture.jpg");
         EXPECT_TRUE(writeText(path, "old") && setMode(path, 0600));
         return path;
     },
     false, 0,
     [](const CaseFolders& f, const QString& path) {
         EXPECT_EQ(modeOf(path), 0600);
         EXPECT_EQ(entries(f.folder.path()), QStringList{"picture.jpg"});
     }},
    {"LinkRefusedMakesANewFileThroughANamedFile",
     [](CaseFolders& f) {
         TemporaryTargetFile::setLinkRefusedForTests(EOPNOTSUPP);
         ::umask(027);
         return f.inFolder("picture.jpg");
     },
     false, 0,
     [](const CaseFolders& f, const QString& path) {
         EXPECT_EQ(modeOf(path), 0640);
         EXPECT_EQ(entries(f.folder.path()), QStringList{"picture.jpg"});
     }},
};

class SaveAsUsersExpect : public CaseOnRoad<SaveCase> {};

} // namespace

TEST_P(SaveAsUsersExpect, Case)
{
    const SaveCase& c = testCase();
    CaseFolders folders;
    ASSERT_TRUE(folders.folder.isValid());
    ASSERT_TRUE(folders.elsewhere.isValid());
    const QString path = c.arrange(folders);

    bool saved = false;
    QString error;
    {
        TemporaryTargetFile file(path);
        if (c.asksOwnerOnly)
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        saved = file.valid() && file.write("new") && file.commit();
        error = file.errorString();
    }
    ::umask(022);
    if (c.refusal) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(c.refusal)));
    } else {
        EXPECT_TRUE(saved) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(readText(path), "new");
    }
    c.check(folders, path);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAsUsersExpect,
                         ::testing::Combine(::testing::ValuesIn(saveCases),
                                            ::testing::Values(Road::Unnamed, Road::Named)),
                         caseOnRoadName<SaveCase>);

// A replaced file keeps its group where the user may give it that group.
TEST(TemporaryTargetGroup, AReplacedFileKeepsItsGroup)
{
    gid_t other = 0;
    if (::geteuid() == 0) {
        other = 65534;
    } else {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count && !other; ++i)
            if (groups[i] != ::getegid())
                other = groups[i];
        if (!other)
            GTEST_SKIP() << "this user belongs to no second group";
    }
    for (const Road r : {Road::Unnamed, Road::Named}) {
        RoadChoice road(r);
        if (!road.available)
            continue;
        SCOPED_TRACE(r == Road::Unnamed ? "unnamed" : "named");
        QTemporaryDir folder;
        const QString path = folder.filePath("shared.jpg");
        ASSERT_TRUE(writeText(path, "old"));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), other), 0);
        ASSERT_TRUE(setMode(path, 0660));
        EXPECT_TRUE(TemporaryTargetFile::writeWhole(path, "new"));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_gid, other);
        EXPECT_EQ(status.st_mode & 07777, 0660u);
    }
}

namespace {

constexpr int NewSize = 4096;

// A save of NewSize bytes over an earlier file on a disk that fails it.
struct FullDiskCase {
    const char* name;
    qint64 room; // bytes of the temporary file the disk has room for; -1: all
    int error;   // what the write past the room fails with
    int syncError;
};

void PrintTo(const FullDiskCase& c, std::ostream* out)
{
    *out << c.name;
}

const FullDiskCase fullDiskCases[] = {
    {"NoRoomAtAll", 0, ENOSPC, 0},
    {"RoomForAFewBytes", 300, ENOSPC, 0},
    {"RoomForHalf", NewSize / 2, ENOSPC, 0},
    {"OneByteShort", NewSize - 1, ENOSPC, 0},
    {"InputOutputErrorMidFile", NewSize / 2 + 100, EIO, 0},
    {"SyncFails", -1, 0, EIO},
    {"QuotaExceededAtSync", -1, 0, EDQUOT},
};

class FullDisk : public CaseOnRoad<FullDiskCase> {};

// A save of NewSize bytes over the earlier "picture.jpg" of `folder`, through
// the temporary file `make` gives, on the disk of case `c`.
void expectFailedSave(const FullDiskCase& c, const QTemporaryDir& folder,
                      const std::function<std::unique_ptr<TemporaryTargetFile>()>& make)
{
    const QString target = folder.filePath("picture.jpg");
    const QByteArray earlier(10000, 'o');
    ASSERT_TRUE(writeText(target, earlier));
    const QByteArray content(NewSize, 'n');

    bool written = false;
    bool committed = false;
    QString error;
    {
        DiskFailure failure(c.room, c.error, c.syncError);
        const std::unique_ptr<TemporaryTargetFile> file = make();
        ASSERT_TRUE(file->valid());
        // The first half appended, the second at its offset.
        written = file->write(content.constData(), NewSize / 2)
            && file->writeAt(NewSize / 2, content.constData() + NewSize / 2, NewSize / 2);
        committed = written && file->commit();
        error = file->errorString();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(written, c.room < 0);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(c.room < 0 ? c.syncError : c.error)));
    EXPECT_EQ(readText(target), earlier);
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

} // namespace

// The helper's own writes, appended and at an offset, and its sync: a
// failure is told with the system's text, and the earlier file stays with
// nothing left beside it.
TEST_P(FullDisk, TheSaveFailsAndTheEarlierFileStays)
{
    const FullDiskCase& c = testCase();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    expectFailedSave(c, folder, [&folder] {
        return std::make_unique<TemporaryTargetFile>(folder.filePath("picture.jpg"));
    });
}

// The same for a name in a folder held open.
TEST_P(FullDisk, ANameInAHeldFolderFailsTheSameWay)
{
    const FullDiskCase& c = testCase();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const int held = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    expectFailedSave(c, folder, [held] {
        return std::make_unique<TemporaryTargetFile>(held, QStringLiteral("picture.jpg"));
    });
    ::close(held);
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk,
                         ::testing::Combine(::testing::ValuesIn(fullDiskCases),
                                            ::testing::Values(Road::Unnamed, Road::Named)),
                         caseOnRoadName<FullDiskCase>);

// Where the unnamed file cannot be linked, its content is copied into a
// named one: a disk too full for the copy fails the save as well, and the
// copy goes.
TEST(TemporaryTargetFullDisk, ACopyIntoANamedFileThatFindsNoRoomFailsAndGoes)
{
    RoadChoice road(Road::Unnamed);
    if (!road.available)
        GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("picture.jpg");
    ASSERT_TRUE(writeText(target, "old"));
    TemporaryTargetFile::setLinkRefusedForTests(EPERM);
    QString error;
    {
        TemporaryTargetFile file(target);
        ASSERT_TRUE(file.write(QByteArray(NewSize, 'n')));
        DiskFailure failure(NewSize - 1, ENOSPC, 0); // the unnamed file is whole; its copy is not
        EXPECT_FALSE(file.commit());
        error = file.errorString();
    }
    TemporaryTargetFile::setLinkRefusedForTests(0);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

// Reading back what was written, at any offset; the end of the file ends a
// read short.
TEST(TemporaryTargetPositions, WritesAtOffsetsReadBackAndTheSizeFollows)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TemporaryTargetFile file(folder.filePath("picture.tif"));
    ASSERT_TRUE(file.write("header--"));
    ASSERT_TRUE(file.writeAt(16, "tail", 4));
    ASSERT_TRUE(file.writeAt(4, "HEAD", 4)); // back into what was written
    EXPECT_EQ(file.size(), 20);
    char buffer[32] = {};
    EXPECT_EQ(file.readAt(0, buffer, sizeof buffer), 20);
    EXPECT_EQ(QByteArray(buffer, 8), "headHEAD");
    EXPECT_EQ(QByteArray(buffer + 8, 8), QByteArray(8, '\0')); // the gap reads as zeros
    EXPECT_EQ(file.readAt(18, buffer, 4), 2);
    EXPECT_EQ(file.readAt(40, buffer, 4), 0);
    EXPECT_EQ(file.readAt(-1, buffer, 4), -1);
    EXPECT_FALSE(file.writeAt(-1, "x", 1));
    // Appending goes on where the descriptor's own offset was.
    ASSERT_TRUE(file.write("!"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readText(folder.filePath("picture.tif")), QByteArray("headHEAD!\0\0\0\0\0\0\0tail", 20));
}

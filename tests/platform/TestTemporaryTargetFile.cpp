// The temporary file for a target: only a committed, complete file replaces
// the target, with a saved document's permissions, and nothing is left
// behind either way: not when the save is given up, not when its process is
// killed. Both roads are tried: the unnamed file where the file system
// offers it, and the hidden named sibling elsewhere.

#include "TemporaryTargetFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::TemporaryTargetFile;

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of the folder, hidden ones included, sorted by name.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

enum class Road { Unnamed, Named };

class TemporaryTarget : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        TemporaryTargetFile::setUnnamedFilesForTests(GetParam() == Road::Unnamed);
        if (GetParam() == Road::Unnamed && !TemporaryTargetFile(target()).unnamed())
            GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " has no unnamed files";
    }
    void TearDown() override { TemporaryTargetFile::setUnnamedFilesForTests(true); }

    QString target() const { return folder.filePath("picture.jpg"); }

    QTemporaryDir folder;
};

std::string roadName(const ::testing::TestParamInfo<Road>& info)
{
    return info.param == Road::Unnamed ? "Unnamed" : "Named";
}

} // namespace

TEST_P(TemporaryTarget, CommitReplacesTheTargetWithReadablePermissions)
{
    ASSERT_TRUE(writeText(target(), "old"));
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
            EXPECT_TRUE(info.fileName().startsWith(".picture.jpg."));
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
// a named one stays until the next temporary file of that target, which
// finds it held by nobody and removes it.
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
        EXPECT_TRUE(left.first().startsWith(".picture.jpg."));
    }
    EXPECT_TRUE(TemporaryTargetFile::writeWhole(target(), "new"));
    EXPECT_EQ(readText(target()), "new");
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Roads, TemporaryTarget, ::testing::Values(Road::Unnamed, Road::Named), roadName);

// Which siblings a new temporary file removes: only files of the exact
// temporary pattern of its own target that no live process holds.
TEST(TemporaryTargetSiblings, OnlyStaleTemporaryFilesOfTheTargetAreRemoved)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath("picture.jpg");
    ASSERT_TRUE(writeText(target, "old"));
    const QStringList stale{".picture.jpg.AbC123", ".picture.jpg.zzzzzz"};
    const QStringList kept{
        ".picture.jpg.held00",  // held by a live owner (below)
        ".picture.jpg.AbC12",   // five characters
        ".picture.jpg.AbC1234", // seven
        ".picture.jpg.AbC-23",  // not a letter or digit
        "picture.jpg.AbC123",   // not hidden
        ".other.jpg.AbC123",    // another target's
        ".picture.jpg.bak",
    };
    for (const QString& name : stale + kept)
        ASSERT_TRUE(writeText(folder.filePath(name), "left over"));
    // A folder and a link of the pattern are no temporary files of ours.
    ASSERT_TRUE(QDir(folder.path()).mkdir(".picture.jpg.dir000"));
    ASSERT_TRUE(QFile::link(target, folder.filePath(".picture.jpg.link00")));

    const int held = ::open(QFile::encodeName(folder.filePath(".picture.jpg.held00")).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        TemporaryTargetFile temporary(target);
        ASSERT_TRUE(temporary.valid());
        const QStringList now = entries(folder.path());
        for (const QString& name : stale)
            EXPECT_FALSE(now.contains(name)) << name.toStdString();
        for (const QString& name : kept + QStringList{".picture.jpg.dir000", ".picture.jpg.link00"})
            EXPECT_TRUE(now.contains(name)) << name.toStdString();
    }
    ::close(held);
    // Once its owner is gone, the held one is stale too.
    TemporaryTargetFile again(target);
    EXPECT_FALSE(entries(folder.path()).contains(".picture.jpg.held00"));
    EXPECT_EQ(readText(target), "old");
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

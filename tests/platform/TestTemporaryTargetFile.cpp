// The temporary file beside a target: only a committed, complete file
// replaces the target, with a saved document's permissions, and nothing is
// left behind either way.

#include "TemporaryTargetFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// Every entry of the folder, hidden ones included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

class TemporaryTarget : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString target() const { return folder.filePath("picture.jpg"); }
};

} // namespace

TEST_F(TemporaryTarget, CommitReplacesTheTargetWithReadablePermissions)
{
    ASSERT_TRUE(writeText(target(), "old"));
    {
        TemporaryTargetFile temporary(target());
        ASSERT_TRUE(temporary.valid());
        // Hidden beside the target until it is complete.
        const QFileInfo info(temporary.path());
        EXPECT_EQ(info.absoluteDir(), QDir(folder.path()));
        EXPECT_TRUE(info.fileName().startsWith(".picture.jpg."));
        ASSERT_TRUE(writeText(temporary.path(), "new"));
        EXPECT_EQ(readText(target()), "old");
        ASSERT_TRUE(temporary.commit());
        EXPECT_TRUE(temporary.path().isEmpty());
    }
    EXPECT_EQ(readText(target()), "new");
    const QFile::Permissions expected =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions basic = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
        QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(target()) & basic, expected);
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

// The ways a save ends without replacing the target: the earlier file stays
// as it was and no temporary file is left.
struct UnfinishedCase {
    const char* name;
    bool commits;      // commit is called at all
    bool refuseAtLast; // the last-step hook refuses
};

class UnfinishedSave : public TemporaryTarget, public ::testing::WithParamInterface<UnfinishedCase> { };

TEST_P(UnfinishedSave, LeavesTheTargetAndNoTemporaryFile)
{
    ASSERT_TRUE(writeText(target(), "old"));
    QString seen;
    {
        TemporaryTargetFile temporary(target());
        ASSERT_TRUE(temporary.valid());
        ASSERT_TRUE(writeText(temporary.path(), "half"));
        if (GetParam().commits) {
            const bool committed = temporary.commit([&](const QString& path) {
                seen = path;
                return !GetParam().refuseAtLast;
            });
            EXPECT_FALSE(committed);
            EXPECT_EQ(seen, temporary.path());
        }
    }
    EXPECT_EQ(readText(target()), "old");
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Ends, UnfinishedSave,
                         ::testing::Values(UnfinishedCase{"NeverCommitted", false, false},
                                           UnfinishedCase{"RefusedAtTheLastStep", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemporaryTarget, AHookThatAgreesLetsTheCommitThrough)
{
    TemporaryTargetFile temporary(target());
    ASSERT_TRUE(writeText(temporary.path(), "new"));
    EXPECT_TRUE(temporary.commit([](const QString&) { return true; }));
    EXPECT_EQ(readText(target()), "new");
}

TEST_F(TemporaryTarget, AFolderThatDoesNotExistGivesNoFileAndNoCommit)
{
    TemporaryTargetFile temporary(folder.filePath("missing/picture.jpg"));
    EXPECT_FALSE(temporary.valid());
    EXPECT_TRUE(temporary.bytes().isEmpty());
    EXPECT_FALSE(temporary.commit());
    EXPECT_FALSE(QFile::exists(folder.filePath("missing/picture.jpg")));
}

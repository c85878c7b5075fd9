// A named pipe or a device where the presets file should be: every
// operation refuses it at once as a file that cannot be read, says why, and
// leaves it as it is.

#include "CaseName.h"
#include "MessageCapture.h"
#include "PresetFile.h"
#include "SpecialFiles.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

#include <sys/stat.h>

namespace {

// Puts a special file at the presets path, runs the five operations on it and checks that each
// reports it unreadable. The fixture records the file's metadata before the test body runs, and
// the body compares it afterwards to show that nothing was replaced.
class SpecialPresetsFile : public ::testing::TestWithParam<SpecialFiles::Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("parameterValues.xml"));
        ASSERT_TRUE(SpecialFiles::make(GetParam().kind, path));
        // lstat does not follow a symbolic link, so the record describes the entry at the path
        // itself.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
    }

    QTemporaryDir dir;
    QString path;
    struct stat before {};
};

TEST_P(SpecialPresetsFile, IsRefusedAtOnceByEveryOperation)
{
    PresetFile file(path);
    // Starts filled, so the later emptiness check proves that a failed listing clears the caller's
    // list.
    QStringList names{QStringLiteral("stale")};
    PresetFile::Preset preset;
    // Each status starts as Ok, so an operation that never ran cannot pass for a refusal.
    PresetFile::Status listed = PresetFile::Status::Ok;
    PresetFile::Status loaded = PresetFile::Status::Ok;
    PresetFile::Status saved = PresetFile::Status::Ok;
    PresetFile::Status removed = PresetFile::Status::Ok;
    PresetFile::Status allRemoved = PresetFile::Status::Ok;
    MessageCapture log;
    // A plain open of a pipe for reading blocks until a writer appears, so the operations run
    // under a guard, and the results are checked only if it succeeds.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(path, [&] {
        listed = file.list(&names);
        loaded = file.load(QStringLiteral("a"), &preset);
        saved = file.save(QStringLiteral("a"), ParameterValues{}, {{0, 150}, {150, 0}, {150, 150}}, true);
        removed = file.remove(QStringLiteral("a"));
        allRemoved = file.removeAll();
    }));
    EXPECT_EQ(listed, PresetFile::Status::Unreadable);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(loaded, PresetFile::Status::Unreadable);
    EXPECT_EQ(saved, PresetFile::Status::Unreadable);
    EXPECT_EQ(removed, PresetFile::Status::Unreadable);
    EXPECT_EQ(allRemoved, PresetFile::Status::Unreadable);
    // Each operation says why on the warning channel, the program's log.
    EXPECT_EQ(log.messages().size(), 5);
    for (const QString& message : log.messages())
        EXPECT_EQ(message, QStringLiteral("The presets file %1 is not read: %2")
                               .arg(path, QStringLiteral("Not a regular file")));

    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
    // Writing a new file and renaming it over the path would change the inode number.
    EXPECT_EQ(after.st_ino, before.st_ino) << "left in its place";
    // The mode holds the file type as well as the permissions.
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// The kinds differ for a plain reader: a pipe can block, the null device reads as empty, and the
// zero device never ends.
INSTANTIATE_TEST_SUITE_P(Kinds, SpecialPresetsFile,
                         ::testing::ValuesIn(SpecialFiles::cases({SpecialFiles::Kind::Fifo,
                                                                  SpecialFiles::Kind::NullDevice,
                                                                  SpecialFiles::Kind::ZeroDevice})),
                         caseName<SpecialFiles::Case>);

} // namespace

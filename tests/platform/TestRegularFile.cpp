// Opening a file for reading only when it is a regular file: a named pipe,
// a device, a socket and a folder are refused at once with the reason, and
// a regular file reads as ever, through a link too unless links are refused.

#include "CaseName.h"
#include "ReadOnlyFile.h"
#include "RegularFile.h"
#include "SpecialFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using Platform::openErrorString;
using Platform::openRegularFile;
using SpecialFiles::Kind;

namespace {

// Tests openRegularFile in its two forms, one that returns a descriptor for an encoded path and
// one that opens a QFile the caller made, along with ReadOnlyFile's byte reads. QString paths go
// through this helper for the descriptor form, while the QFile form takes the path from the file
// object. Failures come back as an error number or as a reason text, and the tests check that both
// tell the same story. Each test builds its files in its own temporary folder, so the tests share
// no state and run in any order.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

class RefusedSpecialFile : public ::testing::TestWithParam<SpecialFiles::Case> {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test opens a path that was
        // never made.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("input"));
        ASSERT_TRUE(SpecialFiles::make(GetParam().kind, path));
    }

    QTemporaryDir dir;
    QString path;
};

TEST_P(RefusedSpecialFile, AtOnceWithTheReason)
{
    int error = 0;
    // Starts as true so that only an open that really ran and was refused can satisfy the check
    // below.
    bool opened = true;
    // A plain open of a named pipe for reading waits for a writer. The first open therefore runs
    // under readUnlessStuck, and the assertion ends the test before the unguarded opens that
    // follow.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(path, [&] { opened = openRegularFile(encoded(path)).valid(); }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(openRegularFile(encoded(path), &error).get(), -1);
    EXPECT_EQ(error, Platform::NotRegularFile);
    EXPECT_TRUE(Platform::isNotRegularFile(error));
    EXPECT_EQ(openErrorString(error), QStringLiteral("Not a regular file"));

    QFile file(path);
    QString reason;
    EXPECT_FALSE(openRegularFile(file, QIODevice::ReadOnly, &reason));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(reason, QStringLiteral("Not a regular file"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedSpecialFile, ::testing::ValuesIn(SpecialFiles::everyKind()),
                         caseName<SpecialFiles::Case>);

TEST(RegularFile, AFolderIsRefusedAsAFolder)
{
    QTemporaryDir dir;
    int error = 0;
    EXPECT_FALSE(openRegularFile(encoded(dir.path()), &error).valid());
    // A folder keeps its own errno instead of NotRegularFile, yet isNotRegularFile must accept
    // both.
    EXPECT_EQ(error, EISDIR);
    EXPECT_TRUE(Platform::isNotRegularFile(error));
}

TEST(RegularFile, AMissingFileGivesTheSystemsReason)
{
    QTemporaryDir dir;
    int error = 0;
    QString reason;
    QFile file(dir.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(openRegularFile(encoded(file.fileName()), &error).valid());
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(Platform::isNotRegularFile(error));
    EXPECT_FALSE(openRegularFile(file, QIODevice::ReadOnly, &reason));
    EXPECT_EQ(reason, openErrorString(ENOENT));
    // Without this, two empty texts would pass the comparison above.
    EXPECT_FALSE(reason.isEmpty());
}

// The descriptor reads in the ordinary blocking way, closes on exec, and a
// QFile takes it in the mode asked for.
TEST(RegularFile, ARegularFileReadsAsEver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write("one\r\ntwo\n"), 9);
    }
    // A value that success must overwrite: the 0 expected below shows that the error is also set
    // when the open works.
    int error = -2;
    const Platform::Descriptor fd = openRegularFile(encoded(path), &error);
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(error, 0);
    const int status = ::fcntl(fd.get(), F_GETFL);
    EXPECT_EQ(status & O_NONBLOCK, 0);
    // The access mode is a field and not a single flag, so it is masked out and compared whole.
    EXPECT_EQ(status & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    char head[3] = {};
    EXPECT_EQ(::read(fd.get(), head, sizeof head), 3);
    EXPECT_EQ(std::string(head, 3), "one");

    QFile text(path);
    QString reason = QStringLiteral("stale");
    ASSERT_TRUE(openRegularFile(text, QIODevice::ReadOnly | QIODevice::Text, &reason));
    EXPECT_TRUE(reason.isEmpty());
    // Text mode turns "\r\n" into "\n", so 8 bytes are read, while size() still counts the 9 on
    // disk.
    EXPECT_EQ(text.readAll(), QByteArray("one\ntwo\n"));
    EXPECT_EQ(text.size(), 9);
}

// The bytes a reader asks for as a byte array come whole or not at all,
// and nothing is allocated for a count the file cannot hold.
TEST(ReadOnlyFile, ReadBytesGivesAllOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bytes"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write("0123456789"), 10);
    }
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::open(path);
    ASSERT_TRUE(file.isOpen());
    // From offset 7 of 10 bytes, 3 fit and 4 do not, which gives nothing rather than a short
    // "789". In the last case offset plus count wraps around to 1, so a bounds check that simply
    // adds them would let it through.
    const struct {
        std::uint64_t at;
        std::uint64_t count;
        const char* bytes;
    } cases[] = {
        {0, 10, "0123456789"}, {7, 3, "789"}, {7, 4, ""}, {10, 1, ""}, {11, 0, ""}, {3, 0, ""},
        {2, std::uint64_t(1) << 40, ""}, {UINT64_MAX, 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file.readBytes(c.at, c.count), QByteArray(c.bytes)) << c.at << " " << c.count;
    // A reader that was never opened answers with an empty array too.
    EXPECT_TRUE(Platform::ReadOnlyFile().readBytes(0, 1).isEmpty());
}

TEST(RegularFile, ALinkIsFollowedUnlessRefused)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link"));
    {
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::symlink(encoded(target).constData(), encoded(link).constData()), 0);
    EXPECT_TRUE(openRegularFile(encoded(link)).valid());
    int error = 0;
    EXPECT_FALSE(openRegularFile(encoded(link), &error, false).valid());
    EXPECT_EQ(error, ELOOP);
    // With links still refused, the target opens by its own name: only the link itself is turned
    // away.
    EXPECT_TRUE(openRegularFile(encoded(target), &error, false).valid());
}

} // namespace

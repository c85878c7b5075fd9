// A file replaced whole by its name in a folder held open: the road is the
// one of any target (a complete, synced file or nothing; a new file's
// permissions; a replaced file's mode), but every step stays in the held
// folder and a link at the name is replaced itself, never followed. A
// folder elsewhere, holding files, stands for someone else's: it must stay
// as it was, byte for byte.

#include "CaseName.h"
#include "TargetFolder.h"
#include "TemporaryTargetFile.h"
#include "TreeSnapshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using Platform::TemporaryTargetFile;
using namespace TargetFolder;
namespace fs = std::filesystem;

namespace {

const QString kName = QStringLiteral("notes.txt");

// The folder a test writes in, held open as a ConfinedSubfolder holds it,
// and a folder elsewhere with files of its own.
struct HeldFolder {
    HeldFolder()
    {
        writeText(outsidePath("theirs.txt"), "someone else's");
        QDir(outside.path()).mkdir(QStringLiteral("theirs"));
        fd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~HeldFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    QString path(const QString& name) const { return folder.filePath(name); }
    QString outsidePath(const QString& name) const { return outside.filePath(name); }
    QByteArray encoded(const QString& name) const { return QFile::encodeName(path(name)); }

    QTemporaryDir folder;
    QTemporaryDir outside;
    int fd = -1;
};

mode_t kindAt(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// The umask for one case, put back when it ends.
struct Umask {
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
    mode_t previous;
};

// What is at the name before the file is written, and what the file then is.
struct InFolderCase {
    const char* name;
    std::function<void(const HeldFolder&)> arrange;
    int mode; // the written file's permission bits under the umask 027
};

void PrintTo(const InFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

const InFolderCase inFolderCases[] = {
    {"NewFileGetsTheModeOfARedirection", [](const HeldFolder&) {}, 0640},
    {"ReplacedFileKeepsItsMode",
     [](const HeldFolder& f) {
         writeText(f.path(kName), "earlier");
         ::chmod(f.encoded(kName).constData(), 0604);
     },
     0604},
    {"LinkToAFileOutsideIsReplacedNotFollowed",
     [](const HeldFolder& f) { QFile::link(f.outsidePath("theirs.txt"), f.path(kName)); }, 0640},
    {"LinkToNothingOutsideIsReplacedNotFollowed",
     [](const HeldFolder& f) { QFile::link(f.outsidePath("made.txt"), f.path(kName)); }, 0640},
    {"LinkToAFolderOutsideIsReplacedNotFollowed",
     [](const HeldFolder& f) { QFile::link(f.outsidePath("theirs"), f.path(kName)); }, 0640},
};

class InFolder : public CaseOnRoad<InFolderCase> {
protected:
    void SetUp() override
    {
        CaseOnRoad<InFolderCase>::SetUp();
        ASSERT_GE(held.fd, 0);
    }

    HeldFolder held;
};

} // namespace

// Whatever was at the name, a regular file of the new content is there
// after, and nothing beside it; nothing outside changed.
TEST_P(InFolder, TheNameHoldsTheNewFile)
{
    const InFolderCase& c = testCase();
    c.arrange(held);
    const auto outsideBefore = treeSnapshot(held.outside.path().toStdString());
    {
        Umask mask(027);
        EXPECT_TRUE(TemporaryTargetFile::writeWhole(held.fd, kName, "new notes"));
    }
    EXPECT_EQ(kindAt(held.path(kName)), mode_t(S_IFREG));
    EXPECT_EQ(readText(held.path(kName)), "new notes");
    EXPECT_EQ(modeOf(held.path(kName)), c.mode);
    EXPECT_EQ(entries(held.folder.path()), QStringList{kName});
    EXPECT_EQ(treeSnapshot(held.outside.path().toStdString()), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, InFolder,
                         ::testing::Combine(::testing::ValuesIn(inFolderCases),
                                            ::testing::Values(Road::Unnamed, Road::Named)),
                         caseOnRoadName<InFolderCase>);

namespace {

// What is refused before anything is written, with the cause.
struct RefusedCase {
    const char* name;
    QString target;
    std::function<void(const HeldFolder&)> arrange;
    int error;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

const RefusedCase refusedCases[] = {
    {"AFolderOfThatName", kName, [](const HeldFolder& f) { QDir(f.folder.path()).mkdir(kName); }, EISDIR},
    // Opening a pipe would wait for its other end: it is never opened.
    {"APipeOfThatName", kName, [](const HeldFolder& f) { ::mkfifo(f.encoded(kName).constData(), 0644); }, -1},
    {"AReadOnlyFile", kName,
     [](const HeldFolder& f) {
         writeText(f.path(kName), "earlier");
         ::chmod(f.encoded(kName).constData(), 0444);
     },
     EACCES},
    {"ANameThatIsAWay", QStringLiteral("sub/notes.txt"),
     [](const HeldFolder& f) { QDir(f.folder.path()).mkdir(QStringLiteral("sub")); }, EINVAL},
    {"TheFolderItself", QStringLiteral("."), [](const HeldFolder&) {}, EISDIR},
    {"TheFolderAbove", QStringLiteral(".."), [](const HeldFolder&) {}, EISDIR},
    {"NoName", QString(), [](const HeldFolder&) {}, EISDIR},
};

class InFolderRefused : public ::testing::TestWithParam<RefusedCase> {
protected:
    void SetUp() override { ASSERT_GE(held.fd, 0); }

    HeldFolder held;
};

} // namespace

TEST_P(InFolderRefused, NothingIsWritten)
{
    const RefusedCase& c = GetParam();
    c.arrange(held);
    const auto before = treeSnapshot(held.folder.path().toStdString());
    TemporaryTargetFile file(held.fd, c.target);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(file.errorString(), c.error < 0 ? QStringLiteral("Not a regular file")
                                              : QString::fromLocal8Bit(std::strerror(c.error)));
    EXPECT_FALSE(TemporaryTargetFile::writeWhole(held.fd, c.target, "new notes"));
    EXPECT_EQ(treeSnapshot(held.folder.path().toStdString()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, InFolderRefused, ::testing::ValuesIn(refusedCases), caseName<RefusedCase>);

// A descriptor that is no folder's gives no file.
TEST(InFolderDescriptor, AClosedOrFileDescriptorIsRefused)
{
    EXPECT_FALSE(TemporaryTargetFile(-1, kName).valid());
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(writeText(file, "x"));
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TemporaryTargetFile onFile(fd, kName);
    EXPECT_FALSE(onFile.valid());
    EXPECT_EQ(onFile.errorString(), QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    ::close(fd);
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("plain")});
}

// The held folder takes the file even when its path has since been moved
// away and a link out put in its place.
TEST(InFolderDescriptor, TheHeldFolderTakesTheFileWhateverItsPathBecomes)
{
    HeldFolder held;
    ASSERT_GE(held.fd, 0);
    QTemporaryDir parent;
    const QString moved = parent.filePath(QStringLiteral("moved"));
    ASSERT_EQ(::rename(QFile::encodeName(held.folder.path()).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_TRUE(QFile::link(held.outside.path(), held.folder.path()));
    const auto outsideBefore = treeSnapshot(held.outside.path().toStdString());
    for (Road road : {Road::Unnamed, Road::Named}) {
        RoadChoice choice(road);
        EXPECT_TRUE(TemporaryTargetFile::writeWhole(held.fd, kName, "new notes"));
        EXPECT_EQ(readText(moved + "/" + kName), "new notes");
    }
    EXPECT_EQ(treeSnapshot(held.outside.path().toStdString()), outsideBefore);
    ::unlink(QFile::encodeName(held.folder.path()).constData());
    ::rename(QFile::encodeName(moved).constData(), QFile::encodeName(held.folder.path()).constData());
}

// Stale temporary files of killed saves go from a folder reached through a
// descriptor too, and the folder is read once however many descriptors
// reach it.
TEST(InFolderDescriptor, StaleTemporaryFilesGoAndTheFolderIsReadOnce)
{
    HeldFolder held;
    ASSERT_GE(held.fd, 0);
    const QString stale = QStringLiteral(".notes.txt.brivane-AbC123");
    ASSERT_TRUE(writeText(held.path(stale), "left over"));
    struct timeval times[2] {};
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - 60 * 60;
    ASSERT_EQ(::lutimes(held.encoded(stale).constData(), times), 0);
    const int second = ::open(QFile::encodeName(held.folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(second, 0);

    int reads = 0;
    TemporaryTargetFile::setFolderReadForTests([&reads](const QString&) { ++reads; });
    EXPECT_TRUE(TemporaryTargetFile::writeWhole(held.fd, kName, "one"));
    EXPECT_TRUE(TemporaryTargetFile::writeWhole(second, kName, "two"));
    TemporaryTargetFile::setFolderReadForTests({});
    ::close(second);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(entries(held.folder.path()), QStringList{kName});
    EXPECT_EQ(readText(held.path(kName)), "two");
}

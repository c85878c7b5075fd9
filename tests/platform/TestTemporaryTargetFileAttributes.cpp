// What a replaced file keeps besides its mode: its access list (ACL), its
// extended attributes and its owner, or where another user saves it, its
// former owner's access; what a new file gets in a folder with a default
// access list (what a shell's redirection gives); and the targets that are
// never replaced nor opened: named pipes, devices and sockets.
// Each road is tried: the unnamed file, the named one, and the unnamed file
// copied into a named one where its link is refused. Cases the file system
// or the user cannot stage are skipped with the reason.

#include "AccessControlList.h"
#include "ForeignSave.h"
#include "TargetFolder.h"
#include "TemporaryTargetFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using Platform::AccessControlList;
using Platform::TemporaryTargetFile;
using namespace ForeignSave;
using namespace TargetFolder;

namespace {

// Ids nobody on a test machine uses, for entries and owners; 65534 is
// "nobody", who may read what the lists below give others.
constexpr unsigned Reader = 65534;
constexpr unsigned OtherUser = 4321;
constexpr unsigned OtherGroup = 4322;

bool keepsUserAttributes(const QString& folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral(".probe"));
    const bool kept = writeText(probe, "x") && ::setxattr(bytesOf(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return kept;
}

QByteArray attribute(const QString& path, const char* name)
{
    char value[256];
    const ssize_t n = ::getxattr(bytesOf(path).constData(), name, value, sizeof value);
    return n >= 0 ? QByteArray(value, int(n)) : QByteArray();
}

// Whether the user `uid` in the group `gid` (and no other) may open the
// file for reading: a child takes that identity and tries. Only root may
// take another identity.
bool mayRead(const QString& path, uid_t uid, gid_t gid)
{
    const QByteArray file = bytesOf(path);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        const int fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ReplacedFile : public ::testing::TestWithParam<Commit> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        if (!road.available)
            GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " has no unnamed files";
        if (GetParam() == Commit::CopiedWhereTheLinkIsRefused)
            TemporaryTargetFile::setLinkRefusedForTests(EPERM);
        originalUmask = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(originalUmask);
        TemporaryTargetFile::setLinkRefusedForTests(0);
    }

    QString target() const { return folder.filePath("picture.jpg"); }
    bool save(const QByteArray& content = "new") { return TemporaryTargetFile::writeWhole(target(), content); }

    RoadChoice road{GetParam() == Commit::Named ? Road::Named : Road::Unnamed};
    QTemporaryDir folder;
    mode_t originalUmask = 0;
};

} // namespace

// A file 0600 that also lets one user read it shows 0640 (the group bits
// stand for the list's mask). The save keeps the list: that user still
// reads, and the file's group, which had nothing, still has nothing; it is
// not turned into "group may read".
TEST_P(ReplacedFile, KeepsItsAccessListWithoutWideningTheGroup)
{
    if (!keepsAccessLists(folder.path()))
        GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " keeps no access lists";
    ASSERT_TRUE(writeText(target(), "old"));
    AccessControlList list = AccessControlList::fromMode(0600);
    list.append(AccessControlList::User, 4, Reader);
    list.append(AccessControlList::Mask, 4);
    ASSERT_TRUE(setList(target(), list, AccessControlList::Access));
    ASSERT_EQ(modeOf(target()), 0640);

    ASSERT_TRUE(save());
    EXPECT_EQ(readText(target()), "new");
    const AccessControlList kept = accessList(target());
    ASSERT_TRUE(kept.valid()) << "the list is gone";
    EXPECT_EQ(kept.permissions(AccessControlList::User, Reader), 4);
    EXPECT_EQ(kept.permissions(AccessControlList::OwningGroup), 0);
    EXPECT_EQ(kept.permissions(AccessControlList::Mask), 4);
    EXPECT_EQ(kept.permissions(AccessControlList::Others), 0);
    EXPECT_EQ(modeOf(target()), 0640);
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});

    if (isRoot()) {
        // As the users themselves see it.
        ASSERT_EQ(::chmod(bytesOf(folder.path()).constData(), 0711), 0);
        struct stat status {};
        ASSERT_EQ(::stat(bytesOf(target()).constData(), &status), 0);
        EXPECT_TRUE(mayRead(target(), Reader, Reader));
        EXPECT_FALSE(mayRead(target(), OtherUser, status.st_gid)) << "a member of the file's group reads it";
    }
}

TEST_P(ReplacedFile, KeepsItsExtendedAttributes)
{
    if (!keepsUserAttributes(folder.path()))
        GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " keeps no user attributes";
    ASSERT_TRUE(writeText(target(), "old"));
    ASSERT_EQ(::setxattr(bytesOf(target()).constData(), "user.comment", "taken at dawn", 13, 0), 0);
    ASSERT_EQ(::setxattr(bytesOf(target()).constData(), "user.empty", "", 0, 0), 0);
    ASSERT_TRUE(save());
    EXPECT_EQ(attribute(target(), "user.comment"), "taken at dawn");
    EXPECT_EQ(::getxattr(bytesOf(target()).constData(), "user.empty", nullptr, 0), 0);
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

// Only a privileged process gives a file to another user: saved as root,
// the user's file stays the user's, so that the user's next save is not
// refused.
TEST_P(ReplacedFile, KeepsItsOwnerWhenSavedAsRoot)
{
    if (!isRoot())
        GTEST_SKIP() << "only root may give a file to another user";
    ASSERT_TRUE(writeText(target(), "old"));
    ASSERT_EQ(::chown(bytesOf(target()).constData(), OtherUser, OtherGroup), 0);
    ASSERT_EQ(::chmod(bytesOf(target()).constData(), 0640), 0);
    ASSERT_TRUE(save());
    struct stat status {};
    ASSERT_EQ(::stat(bytesOf(target()).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, OtherUser);
    EXPECT_EQ(status.st_gid, OtherGroup);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(readText(target()), "new");
}

// A file without a list in a folder whose default list names a user: the
// temporary file took that list when it was made, the replaced file had
// none and gets none.
TEST_P(ReplacedFile, WithoutAListTakesNoneFromItsFolder)
{
    if (!keepsAccessLists(folder.path()))
        GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " keeps no access lists";
    ASSERT_TRUE(writeText(target(), "old"));
    ASSERT_EQ(::chmod(bytesOf(target()).constData(), 0640), 0);
    AccessControlList defaults = AccessControlList::fromMode(0755);
    defaults.append(AccessControlList::User, 7, Reader);
    defaults.append(AccessControlList::Mask, 7);
    ASSERT_TRUE(setList(folder.path(), defaults, AccessControlList::Default));

    ASSERT_TRUE(save());
    EXPECT_FALSE(accessList(target()).valid());
    EXPECT_EQ(modeOf(target()), 0640);
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

// A new file in a folder with a default list gets what a shell's
// redirection (open with rw-rw-rw-) gets there, whatever the umask; a
// writer that asks for rw------- gets what open with rw------- gets.
TEST_P(ReplacedFile, NewFileInAFolderWithADefaultListGetsWhatARedirectionGets)
{
    if (!keepsAccessLists(folder.path()))
        GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " keeps no access lists";
    AccessControlList defaults = AccessControlList::fromMode(0755);
    defaults.append(AccessControlList::User, 7, Reader);
    defaults.append(AccessControlList::Group, 6, OtherGroup);
    defaults.append(AccessControlList::Mask, 7);
    ASSERT_TRUE(setList(folder.path(), defaults, AccessControlList::Default));
    ::umask(077);

    for (const mode_t asked : {mode_t(0666), mode_t(0600), mode_t(0644)}) {
        SCOPED_TRACE(asked);
        const QString reference = folder.filePath(QStringLiteral("redirected-%1").arg(asked, 0, 8));
        const int fd = ::open(bytesOf(reference).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, asked);
        ASSERT_GE(fd, 0);
        ::close(fd);
        const QString saved = folder.filePath(QStringLiteral("saved-%1").arg(asked, 0, 8));
        TemporaryTargetFile file(saved);
        if (asked != 0666) {
            QFileDevice::Permissions permissions;
            if (asked & S_IRUSR)
                permissions |= QFileDevice::ReadOwner;
            if (asked & S_IWUSR)
                permissions |= QFileDevice::WriteOwner;
            if (asked & S_IRGRP)
                permissions |= QFileDevice::ReadGroup;
            if (asked & S_IROTH)
                permissions |= QFileDevice::ReadOther;
            file.setPermissions(permissions);
        }
        ASSERT_TRUE(file.write("new") && file.commit());
        EXPECT_EQ(modeOf(saved), modeOf(reference));
        EXPECT_EQ(accessList(saved).bytes().toHex(), accessList(reference).bytes().toHex());
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ReplacedFile,
                         ::testing::Values(Commit::Unnamed, Commit::Named, Commit::CopiedWhereTheLinkIsRefused),
                         [](const ::testing::TestParamInfo<Commit>& info) { return commitName(info.param); });

namespace {

// What the owner, the member and the stranger may do with the file, as
// "owner rw member -w stranger --".
std::string accessOfOthers(const QString& path)
{
    return accessOf(path, {&FileOwner, &Member, &Stranger});
}

// A file of the owner's in the shared group that the saver may write.
struct ForeignCase {
    const char* name;
    mode_t mode;
    bool saverNamed;      // the file's list gives the saver rw-; else the group
    int listsRefusedWith; // errno of setting a list: EOPNOTSUPP as on a file
                          // system that keeps none, ENOSPC as on a full one
    const char* refusal;  // the failure's text when lists are refused
};

void PrintTo(const ForeignCase& c, std::ostream* out)
{
    *out << c.name;
}

const ForeignCase foreignCases[] = {
    {"OwnerOnlyWithTheSaverNamed", 0600, true, 0, nullptr},
    {"GroupMayOnlyWrite", 0620, false, 0, nullptr},
    // The owner keeps her access even where the group is not hers.
    {"GroupMayReadAndWrite", 0660, false, 0, nullptr},
    {"GroupMayOnlyWriteWithoutAccessLists", 0620, false, EOPNOTSUPP,
     "The file belongs to another user, who would lose access to it"},
    {"GroupMayOnlyWriteOnAFullDisk", 0620, false, ENOSPC, "No space left on device"},
};

class ForeignFile : public ::testing::TestWithParam<std::tuple<ForeignCase, Commit>> {
protected:
    void SetUp() override
    {
        const std::string reason = shared.unavailable();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    const ForeignCase& testCase() const { return std::get<0>(GetParam()); }
    QString target() const { return shared.target(); }

    SharedFolder shared{std::get<1>(GetParam()), std::get<0>(GetParam()).listsRefusedWith};
};

} // namespace

// The saver becomes the file's owner (only root gives a file to another
// user); its former owner still reads and writes it, and nobody else gains
// anything. Where her access cannot be kept, the save is refused and the
// file stays as it was.
TEST_P(ForeignFile, ItsOwnerKeepsHerAccess)
{
    const ForeignCase& c = testCase();
    ASSERT_TRUE(writeText(target(), "old"));
    ASSERT_EQ(::chown(bytesOf(target()).constData(), FileOwner.uid, SharedGroup), 0);
    ASSERT_EQ(::chmod(bytesOf(target()).constData(), c.mode), 0);
    if (c.saverNamed) {
        AccessControlList list = AccessControlList::fromMode(c.mode);
        list.append(AccessControlList::User, 6, Saver.uid);
        list.append(AccessControlList::Mask, 6);
        ASSERT_TRUE(setList(target(), list, AccessControlList::Access));
    }
    struct stat before {};
    ASSERT_EQ(::stat(bytesOf(target()).constData(), &before), 0);
    const std::string access = accessOfOthers(target());
    ASSERT_EQ(access.substr(0, 8), "owner rw");

    const SaveOutcome outcome = saveAs(Saver, target());
    struct stat after {};
    ASSERT_EQ(::stat(bytesOf(target()).constData(), &after), 0);
    if (c.listsRefusedWith) {
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.error, c.refusal);
        EXPECT_EQ(readText(target()), "old");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, FileOwner.uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
    } else {
        EXPECT_TRUE(outcome.saved) << outcome.error.toStdString();
        EXPECT_EQ(readText(target()), "new");
        EXPECT_EQ(after.st_uid, Saver.uid);
    }
    EXPECT_EQ(accessOfOthers(target()), access);
    EXPECT_EQ(entries(shared.path()), QStringList{"picture.jpg"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFile,
    ::testing::Combine(::testing::ValuesIn(foreignCases),
                       ::testing::Values(Commit::Unnamed, Commit::Named, Commit::CopiedWhereTheLinkIsRefused)),
    [](const ::testing::TestParamInfo<std::tuple<ForeignCase, Commit>>& info) {
        return std::string(std::get<0>(info.param).name) + '_'
            + commitName(std::get<1>(info.param));
    });

namespace {

class ForeignFileOfAGroupMember : public ForeignFile {};

} // namespace

// A file 0660 of an owner who, as the user database says, is in the file's
// group: the group gives her what she had, so the save needs no entry of
// hers, and goes through also where the file system keeps no lists.
TEST_P(ForeignFileOfAGroupMember, NeedsNoEntryOfHers)
{
    Identity owner{};
    if (!knownOwner(&owner))
        GTEST_SKIP() << "no user \"daemon\" in the user database";
    const Identity saver{"saver", Saver.uid, Saver.gid, {owner.gid}};
    ASSERT_TRUE(writeText(target(), "old"));
    ASSERT_EQ(::chown(bytesOf(target()).constData(), owner.uid, owner.gid), 0);
    ASSERT_EQ(::chmod(bytesOf(target()).constData(), 0660), 0);

    const SaveOutcome outcome = saveAs(saver, target());
    EXPECT_TRUE(outcome.saved) << outcome.error.toStdString();
    EXPECT_EQ(readText(target()), "new");
    EXPECT_EQ(modeOf(target()), 0660);
    EXPECT_FALSE(accessList(target()).valid()) << "an entry of hers was added";
    const QByteArray file = bytesOf(target());
    EXPECT_TRUE(asUser(owner, [&] {
        const int fd = ::open(file.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 && ::close(fd) == 0;
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFileOfAGroupMember,
    ::testing::Combine(::testing::Values(ForeignCase{"WithAccessLists", 0660, false, 0, nullptr},
                                         ForeignCase{"WithoutAccessLists", 0660, false, EOPNOTSUPP, nullptr}),
                       ::testing::Values(Commit::Unnamed, Commit::Named, Commit::CopiedWhereTheLinkIsRefused)),
    [](const ::testing::TestParamInfo<std::tuple<ForeignCase, Commit>>& info) {
        return std::string(std::get<0>(info.param).name) + '_'
            + commitName(std::get<1>(info.param));
    });

namespace {

// A node that is no regular file, made at `path`; false with a reason when
// it cannot be made here.
struct SpecialCase {
    const char* name;
    bool (*make)(const QString& path, std::string& reason);
};

void PrintTo(const SpecialCase& c, std::ostream* out)
{
    *out << c.name;
}

const SpecialCase specialCases[] = {
    {"NamedPipe",
     [](const QString& path, std::string& reason) {
         reason = "no named pipe can be made";
         return ::mkfifo(bytesOf(path).constData(), 0666) == 0;
     }},
    {"Socket",
     [](const QString& path, std::string& reason) {
         sockaddr_un address {};
         address.sun_family = AF_UNIX;
         const QByteArray name = bytesOf(path);
         reason = "the socket's path is too long";
         if (size_t(name.size()) >= sizeof address.sun_path)
             return false;
         std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         if (fd >= 0)
             ::close(fd); // the node stays
         reason = "no socket can be bound";
         return bound;
     }},
    {"CharacterDevice",
     [](const QString& path, std::string& reason) {
         // The null device's numbers: nothing is lost if it were written.
         reason = "only a privileged user may make a device node";
         return ::mknod(bytesOf(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     }},
};

class SpecialTarget : public ::testing::TestWithParam<SpecialCase> {};

} // namespace

// Refused like a folder, before anything is made, and never opened: a
// writer that opened a pipe would wait for a reader forever. Through a link
// to it as well.
TEST_P(SpecialTarget, IsRefusedWithoutBeingOpened)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString node = folder.filePath("picture.jpg");
    std::string reason;
    if (!GetParam().make(node, reason))
        GTEST_SKIP() << reason << ": " << std::strerror(errno);
    ASSERT_TRUE(QFile::link(node, folder.filePath("link.jpg")));
    struct stat before {};
    ASSERT_EQ(::lstat(bytesOf(node).constData(), &before), 0);
    // A pipe's reader that does not wait: whatever a writer sent would be
    // here, and a writer's open would not wait either.
    const int reader = S_ISFIFO(before.st_mode) ? ::open(bytesOf(node).constData(), O_RDONLY | O_NONBLOCK) : -1;

    for (const char* path : {"picture.jpg", "link.jpg"}) {
        SCOPED_TRACE(path);
        TemporaryTargetFile file(folder.filePath(path));
        EXPECT_FALSE(file.valid());
        EXPECT_EQ(file.errorString(), "Not a regular file");
        EXPECT_FALSE(file.write("new"));
        EXPECT_FALSE(file.commit());
        EXPECT_FALSE(TemporaryTargetFile::writeWhole(folder.filePath(path), "new"));
    }
    struct stat after {};
    ASSERT_EQ(::lstat(bytesOf(node).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_TRUE(QFileInfo(folder.filePath("link.jpg")).isSymLink());
    EXPECT_EQ(entries(folder.path()), (QStringList{"link.jpg", "picture.jpg"}));
    if (reader >= 0) {
        char byte = 0;
        EXPECT_EQ(::read(reader, &byte, 1), 0) << "something was written into the pipe";
        ::close(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Nodes, SpecialTarget, ::testing::ValuesIn(specialCases),
                         [](const ::testing::TestParamInfo<SpecialCase>& info) { return info.param.name; });

// A folder at the target is refused the same way, before anything is made.
TEST(SpecialTargetFolder, IsRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir("picture.jpg"));
    TemporaryTargetFile file(folder.filePath("picture.jpg"));
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(file.errorString(), QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_TRUE(QFileInfo(folder.filePath("picture.jpg")).isDir());
    EXPECT_EQ(entries(folder.path()), QStringList{"picture.jpg"});
}

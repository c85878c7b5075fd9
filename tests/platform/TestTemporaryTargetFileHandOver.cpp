// A save over a file that changes hands, as the users see it: the saver
// cannot give the file back to its owner (only root may) nor, where she is
// not in it, to its group. Whoever had the file may do with it what they
// could before and nothing more; the saver, now its owner, what she could,
// so that her next save goes through. Where that cannot be kept (a file
// system without access lists), the save is refused and the file stays.
// Each case on each commit road; skipped where users cannot be taken on.

#include "AccessControlList.h"
#include "ForeignSave.h"
#include "TargetFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <tuple>

#include <sys/stat.h>

using Platform::AccessControlList;
using namespace ForeignSave;
using namespace TargetFolder;

namespace {

enum class Owner { Unknown, Daemon, Root };

// What the file's list says beside its mode: nothing (it has none), that
// the saver may read and write, or that the saver's group and the group she
// is not in may do nothing, with an empty mask (which the kernel does not
// read, so that everybody may do what others may).
enum class Listed { Nothing, SaverMayReadAndWrite, GroupsDeniedBesideAnEmptyMask };

// A file the saver may write: its owner (one the user database does not
// know, "daemon", whom it does, or root), its group (the shared one, which
// the saver is in, one she is not in, or the owner's own), its mode, and
// what its list says.
struct HandOverCase {
    const char* name;
    Owner owner;
    gid_t group;
    mode_t mode;
    Listed listed;
    int listsRefusedWith; // errno of setting a list on the new file
    const char* refusal;  // the failure's text; null where the save goes through
    // What everybody may do after the save where it is not what they could
    // before; null where it is.
    const char* accessAfter = nullptr;
};

void PrintTo(const HandOverCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr const char* GroupRefusal = "The file's group cannot be kept, and its members would gain or lose access to it";
constexpr const char* OwnerRefusal = "The file belongs to another user, who would lose access to it";

constexpr Listed Unlisted = Listed::Nothing;
constexpr Listed SaverNamed = Listed::SaverMayReadAndWrite;

const HandOverCase handOverCases[] = {
    // The members of a group that was denied what everybody may do do not
    // become everybody.
    {"NotSaversGroupDeniedOthersMayRead", Owner::Unknown, NotSaversGroup, 0604, SaverNamed, 0, nullptr},
    {"NotSaversGroupDeniedOthersMayReadAndWrite", Owner::Unknown, NotSaversGroup, 0606, Unlisted, 0, nullptr},
    {"NotSaversGroupMayReadOthersMayReadAndWrite", Owner::Daemon, NotSaversGroup, 0646, Unlisted, 0, nullptr},
    // Nor do they lose what the group had.
    {"NotSaversGroupMayReadAndWriteOthersNothing", Owner::Unknown, NotSaversGroup, 0660, SaverNamed, 0, nullptr},
    {"NotSaversGroupMayReadOthersMayReadAndWriteWithoutAccessLists", Owner::Daemon, NotSaversGroup, 0646, Unlisted,
     EOPNOTSUPP, GroupRefusal},
    // Root may do anything with any file: she needs no entry.
    {"RootsFile", Owner::Root, SharedGroup, 0600, SaverNamed, 0, nullptr},
    {"RootsFileWithoutAccessLists", Owner::Root, SharedGroup, 0600, SaverNamed, EOPNOTSUPP, nullptr},
    // Her entry gave the saver more than the owner had.
    {"OwnerMayOnlyReadTheSaverNamed", Owner::Unknown, SharedGroup, 0400, SaverNamed, 0, nullptr},
    // The usual owner, whom the user database knows and whose rights
    // everybody has, needs no entry; the group's denial must still be read.
    {"KnownOwnersFileNotSaversGroupDeniedOthersMayReadAndWrite", Owner::Daemon, NotSaversGroup, 0606, Unlisted, 0,
     nullptr},
    {"RootsFileNotSaversGroupDeniedOthersMayReadAndWrite", Owner::Root, NotSaversGroup, 0606, Unlisted, 0, nullptr},
    // An owner who had nothing does not get what everybody may do, nor
    // what the group may, where the file keeps its group; without access
    // lists that cannot be had.
    {"KnownOwnerHadNothingOthersMayReadAndWrite", Owner::Daemon, NotSaversGroup, 0006, Unlisted, 0, nullptr},
    {"KnownOwnerHadNothingGroupAndOthersMayReadAndWrite", Owner::Daemon, SharedGroup, 0066, Unlisted, 0, nullptr},
    {"KnownOwnerHadNothingGroupAndOthersMayReadAndWriteWithoutAccessLists", Owner::Daemon, SharedGroup, 0066,
     Unlisted, EOPNOTSUPP, OwnerRefusal},
    // The kernel did not read the list: the groups it names had what
    // everybody has, and keep it. A member of the saver's group that the
    // file's group denies, though, loses it with the file's group: the
    // members of the saver's group cannot be told apart.
    {"GroupsDeniedBesideAnEmptyMaskOthersMayReadAndWrite", Owner::Unknown, FileOwner.gid, 0606,
     Listed::GroupsDeniedBesideAnEmptyMask, 0, nullptr,
     "owner rw member rw other-member rw member-of-both -- stranger rw"},
};

class FileChangingHands : public ::testing::TestWithParam<std::tuple<HandOverCase, Commit>> {
protected:
    void SetUp() override
    {
        const std::string reason = shared.unavailable();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        switch (testCase().owner) {
        case Owner::Unknown: owner = FileOwner; break;
        case Owner::Root: owner = Root; break;
        case Owner::Daemon:
            if (!knownOwner(&owner))
                GTEST_SKIP() << "no user \"daemon\" in the user database";
            break;
        }
    }

    const HandOverCase& testCase() const { return std::get<0>(GetParam()); }
    QString target() const { return shared.target(); }
    std::string accessOfEverybody() const
    {
        return accessOf(target(), {&owner, &Member, &OtherMember, &MemberOfBoth, &Stranger});
    }

    SharedFolder shared{std::get<1>(GetParam()), std::get<0>(GetParam()).listsRefusedWith};
    Identity owner = FileOwner;
};

} // namespace

TEST_P(FileChangingHands, NobodyGainsOrLosesAndTheSaverKeepsHerRights)
{
    const HandOverCase& c = testCase();
    ASSERT_TRUE(writeText(target(), "old"));
    ASSERT_EQ(::chown(bytesOf(target()).constData(), owner.uid, c.group), 0);
    ASSERT_EQ(::chmod(bytesOf(target()).constData(), c.mode), 0);
    if (c.listed != Listed::Nothing) {
        AccessControlList list = AccessControlList::fromMode(c.mode);
        if (c.listed == Listed::SaverMayReadAndWrite) {
            list.append(AccessControlList::User, 6, Saver.uid);
            list.append(AccessControlList::Mask, 6);
        } else {
            list.append(AccessControlList::Group, 0, SaversGroup);
            list.append(AccessControlList::Group, 0, NotSaversGroup);
            list.append(AccessControlList::Mask, 0);
        }
        ASSERT_TRUE(setList(target(), list));
    }
    struct stat before {};
    ASSERT_EQ(::stat(bytesOf(target()).constData(), &before), 0);
    const std::string access = accessOfEverybody();
    const std::string saversAccess = accessOf(target(), {&Saver});
    ASSERT_EQ(saversAccess.substr(saversAccess.size() - 1), "w");

    const SaveOutcome outcome = saveAs(Saver, target());
    struct stat after {};
    ASSERT_EQ(::stat(bytesOf(target()).constData(), &after), 0);
    EXPECT_EQ(accessOfEverybody(), c.accessAfter ? c.accessAfter : access) << "before: " << access;
    EXPECT_EQ(entries(shared.path()), QStringList{"picture.jpg"});
    if (c.refusal) {
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.error, c.refusal);
        EXPECT_EQ(readText(target()), "old");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        return;
    }
    EXPECT_TRUE(outcome.saved) << outcome.error.toStdString();
    EXPECT_EQ(readText(target()), "new");
    EXPECT_EQ(after.st_uid, Saver.uid);
    EXPECT_EQ(accessOf(target(), {&Saver}), saversAccess);
    EXPECT_EQ(accessList(target()).permissions(AccessControlList::User, 0), -1) << "an entry for root";

    // Hers now, the file takes her next save as her own file would.
    const SaveOutcome again = saveAs(Saver, target());
    EXPECT_TRUE(again.saved) << again.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileChangingHands,
    ::testing::Combine(::testing::ValuesIn(handOverCases),
                       ::testing::Values(Commit::Unnamed, Commit::Named, Commit::CopiedWhereTheLinkIsRefused)),
    [](const ::testing::TestParamInfo<std::tuple<HandOverCase, Commit>>& info) {
        return std::string(std::get<0>(info.param).name) + '_' + commitName(std::get<1>(info.param));
    });

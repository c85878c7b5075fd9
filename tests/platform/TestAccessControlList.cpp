// The access list in the kernel's bytes: what a new file takes from its
// folder's default list, what a file that could not keep its group gives
// that group, and the permission bits a file gets when its list cannot be
// set, which must give nobody more than the list did. No file system
// needed.

#include "AccessControlList.h"

#include <gtest/gtest.h>

#include <ostream>

using Platform::AccessControlList;

namespace {

constexpr unsigned Bob = 1001;
constexpr unsigned Photos = 2001;

// u::rw- u:bob:r-- g::--- g:photos:rw- m::rw- o::--- (shows as 0660).
AccessControlList sharedList()
{
    AccessControlList list = AccessControlList::fromMode(0600);
    list.append(AccessControlList::User, 4, Bob);
    list.append(AccessControlList::Group, 6, Photos);
    list.append(AccessControlList::Mask, 6);
    return list;
}

struct NarrowCase {
    const char* name;
    AccessControlList (*list)();
    mode_t narrowest;
};

void PrintTo(const NarrowCase& c, std::ostream* out)
{
    *out << c.name;
}

const NarrowCase narrowCases[] = {
    // Named entries are not kept, and the group bits are the owning
    // group's own entry, not the mask that covers bob and photos.
    {"NamedEntriesGiveTheGroupNothing", sharedList, 0600},
    {"PlainModeStaysAsItIs", [] { return AccessControlList::fromMode(0754); }, 0754},
    {"MaskLimitsTheOwningGroup",
     [] {
         AccessControlList list = AccessControlList::fromMode(0670);
         list.append(AccessControlList::Mask, 4);
         return list;
     },
     0640},
};

class NarrowestMode : public ::testing::TestWithParam<NarrowCase> {};

} // namespace

TEST_P(NarrowestMode, GivesNobodyMoreThanTheList)
{
    EXPECT_EQ(GetParam().list().narrowestMode(), GetParam().narrowest);
}

INSTANTIATE_TEST_SUITE_P(Lists, NarrowestMode, ::testing::ValuesIn(narrowCases),
                         [](const ::testing::TestParamInfo<NarrowCase>& info) { return info.param.name; });

// As the kernel makes a file with `mode` in a folder with a default list:
// the mask (or, without one, the owning group) is limited, named entries
// stay as they are.
TEST(AccessControlListLimit, TheModeLimitsOwnerMaskAndOthers)
{
    AccessControlList defaults = AccessControlList::fromMode(0775);
    defaults.append(AccessControlList::User, 7, Bob);
    defaults.append(AccessControlList::Mask, 7);
    defaults.limitTo(0666);
    EXPECT_EQ(defaults.permissions(AccessControlList::Owner), 6);
    EXPECT_EQ(defaults.permissions(AccessControlList::User, Bob), 7);
    EXPECT_EQ(defaults.permissions(AccessControlList::OwningGroup), 7);
    EXPECT_EQ(defaults.permissions(AccessControlList::Mask), 6);
    EXPECT_EQ(defaults.permissions(AccessControlList::Others), 4);

    AccessControlList plain = AccessControlList::fromMode(0775);
    plain.limitTo(0600);
    EXPECT_EQ(plain.narrowestMode(), mode_t(0600));
}

// A file that could not be given its group is in the saver's group, which
// must not get what the file's group had: it gets what everybody gets.
TEST(AccessControlListGroup, TheOwningGroupGetsWhatOthersGet)
{
    AccessControlList list = AccessControlList::fromMode(0674);
    list.append(AccessControlList::Group, 6, Photos);
    list.append(AccessControlList::Mask, 6);
    list.giveOwningGroupOthersRights();
    EXPECT_EQ(list.permissions(AccessControlList::OwningGroup), 4);
    EXPECT_EQ(list.permissions(AccessControlList::Group, Photos), 6);
    EXPECT_EQ(list.narrowestMode(), mode_t(0644));
}

TEST(AccessControlListBytes, RoundTripAndRefusals)
{
    const AccessControlList list = sharedList();
    EXPECT_EQ(list.count(), 6);
    const AccessControlList again = AccessControlList::fromBytes(list.bytes());
    ASSERT_TRUE(again.valid());
    EXPECT_EQ(again.bytes(), list.bytes());
    EXPECT_EQ(again.permissions(AccessControlList::User, Bob), 4);
    EXPECT_EQ(again.permissions(AccessControlList::User, Bob + 1), -1);
    // The version and the first entry (owner, rw-) as the kernel lays them.
    EXPECT_EQ(list.bytes().left(12).toHex(), QByteArray("0200000001000600ffffffff"));

    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"empty", QByteArray()},
        {"header only, cut", QByteArray::fromHex("020000")},
        {"version 1", QByteArray::fromHex("01000000" "01000600ffffffff")},
        {"a cut entry", QByteArray::fromHex("02000000" "01000600ffff")},
        {"an unknown tag", QByteArray::fromHex("02000000" "40000600ffffffff")},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(AccessControlList::fromBytes(c.bytes).valid()) << c.name;
}

// The access list in the kernel's bytes: what a new file takes from its
// folder's default list, what a file that could not keep its group gives
// that group, the permission bits a file gets when its list cannot be
// set, which must give nobody more than the list did, and the entry that
// keeps a file's former owner her access while giving nobody else more.
// No file system needed.

#include "AccessControlList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using Platform::AccessControlList;

namespace {

constexpr unsigned Bob = 1001;
constexpr unsigned Alice = 1002;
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

namespace {

// A list and what the user alice, who does not own the file, is to get;
// whether the list gives her that, and just that, whatever her groups.
struct AliceCase {
    const char* name;
    AccessControlList (*list)();
    unsigned permissions;
    bool alreadyGiven;
    bool alreadyGivenExactly;
    AccessControlList (*given)(); // the list once her entry is in
};

void PrintTo(const AliceCase& c, std::ostream* out)
{
    *out << c.name;
}

AccessControlList modeList(mode_t mode, unsigned mask)
{
    AccessControlList list = AccessControlList::fromMode(mode);
    list.append(AccessControlList::Mask, mask);
    return list;
}

const AliceCase aliceCases[] = {
    {"EverybodyHasThem", [] { return AccessControlList::fromMode(0666); }, 6, true, true, nullptr},
    // She may be in the file's group, which gets less than everybody.
    {"OthersHaveThemButNotTheGroup", [] { return AccessControlList::fromMode(0604); }, 4, false, false,
     [] {
         AccessControlList list = modeList(0604, 4);
         list.append(AccessControlList::User, 4, Alice);
         return list;
     }},
    {"AGroupEntryMaskedBelowThem",
     [] {
         AccessControlList list = modeList(0666, 4);
         list.append(AccessControlList::Group, 6, Photos);
         return list;
     },
     6, false, false,
     [] {
         AccessControlList list = modeList(0646, 6);
         list.append(AccessControlList::Group, 4, Photos);
         list.append(AccessControlList::User, 6, Alice);
         return list;
     }},
    // The mask grows by her write bit; bob, photos and the owning group
    // lose the write bit it hid from them, and keep what it still hides.
    {"TheWiderMaskLetsNobodyElseThrough",
     [] {
         AccessControlList list = modeList(0660, 4);
         list.append(AccessControlList::User, 7, Bob);
         list.append(AccessControlList::Group, 7, Photos);
         return list;
     },
     6, false, false,
     [] {
         AccessControlList list = modeList(0640, 6);
         list.append(AccessControlList::User, 5, Bob);
         list.append(AccessControlList::Group, 5, Photos);
         list.append(AccessControlList::User, 6, Alice);
         return list;
     }},
    {"HerOwnEntryThroughTheMask",
     [] {
         AccessControlList list = modeList(0600, 6);
         list.append(AccessControlList::User, 6, Alice);
         return list;
     },
     6, true, true, nullptr},
    {"HerOwnEntryIsWhatSheHad",
     [] {
         AccessControlList list = modeList(0600, 4);
         list.append(AccessControlList::User, 7, Alice);
         return list;
     },
     2, false, false,
     [] {
         AccessControlList list = modeList(0600, 6);
         list.append(AccessControlList::User, 2, Alice);
         return list;
     }},
    // Everybody may write, which she could not: she gets her entry.
    {"EverybodyHasMoreThanHers", [] { return AccessControlList::fromMode(0666); }, 4, true, false,
     [] {
         AccessControlList list = modeList(0666, 6);
         list.append(AccessControlList::User, 4, Alice);
         return list;
     }},
    // The mask added covers the owning group's entry as it stands.
    {"APlainModeGetsAMask", [] { return AccessControlList::fromMode(0620); }, 6, false, false,
     [] {
         AccessControlList list = modeList(0620, 6);
         list.append(AccessControlList::User, 6, Alice);
         return list;
     }},
};

class FormerOwnerEntry : public ::testing::TestWithParam<AliceCase> {};

} // namespace

TEST_P(FormerOwnerEntry, GivesHerWhatSheHadAndNobodyElseMore)
{
    const AliceCase& c = GetParam();
    AccessControlList list = c.list();
    EXPECT_EQ(list.surelyGives(Alice, c.permissions), c.alreadyGiven);
    EXPECT_EQ(list.givesExactly(Alice, c.permissions), c.alreadyGivenExactly);
    if (c.alreadyGivenExactly)
        return;
    list.giveUser(Alice, c.permissions);
    EXPECT_EQ(list.bytes().toHex(), c.given().bytes().toHex());
    EXPECT_TRUE(list.surelyGives(Alice, c.permissions));
    EXPECT_TRUE(list.givesExactly(Alice, c.permissions));
}

INSTANTIATE_TEST_SUITE_P(Lists, FormerOwnerEntry, ::testing::ValuesIn(aliceCases),
                         [](const ::testing::TestParamInfo<AliceCase>& info) { return info.param.name; });

namespace {

// The groups the user database says alice is in, and what she may do:
// whether the list gives her those permissions, and whether it gives her
// just those.
struct MemberCase {
    const char* name;
    AccessControlList (*list)();
    std::vector<unsigned> groups; // hers
    unsigned permissions;
    bool given;
    bool givenExactly;
};

void PrintTo(const MemberCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr unsigned FileGroup = 2002;

const MemberCase memberCases[] = {
    {"InTheFilesGroup", [] { return AccessControlList::fromMode(0660); }, {FileGroup}, 6, true, true},
    // A group of hers that gives nothing is what counts, not the others.
    {"InTheFilesGroupThatGivesLessThanOthers", [] { return AccessControlList::fromMode(0606); }, {FileGroup}, 6,
     false, false},
    {"InNoGroupOfTheFile", [] { return AccessControlList::fromMode(0664); }, {Photos}, 6, false, false},
    {"InNoGroupOthersGive", [] { return AccessControlList::fromMode(0606); }, {Photos}, 6, true, true},
    {"InANamedGroup",
     [] {
         AccessControlList list = modeList(0600, 6);
         list.append(AccessControlList::Group, 6, Photos);
         return list;
     },
     {Photos}, 6, true, true},
    {"InANamedGroupMaskedBelow",
     [] {
         AccessControlList list = modeList(0600, 4);
         list.append(AccessControlList::Group, 6, Photos);
         return list;
     },
     {Photos}, 6, false, false},
    // Any one of her groups may give them.
    {"InTwoGroupsOneGives",
     [] {
         AccessControlList list = modeList(0600, 6);
         list.append(AccessControlList::Group, 6, Photos);
         return list;
     },
     {FileGroup, Photos}, 6, true, true},
    // More than hers: write through her group, everything through others.
    {"InTheFilesGroupThatGivesMore", [] { return AccessControlList::fromMode(0660); }, {FileGroup}, 4, true, false},
    {"InNoGroupWhereOthersGiveWhatSheHadNot", [] { return AccessControlList::fromMode(0006); }, {Photos}, 0, true,
     false},
    // Beside an empty mask the kernel reads neither her group's entry nor
    // her own: she has what others have.
    {"InANamedGroupBesideAnEmptyMask",
     [] {
         AccessControlList list = modeList(0606, 0);
         list.append(AccessControlList::Group, 0, Photos);
         return list;
     },
     {Photos}, 6, true, true},
    {"NamedBesideAnEmptyMask",
     [] {
         AccessControlList list = modeList(0604, 0);
         list.append(AccessControlList::User, 6, Alice);
         return list;
     },
     {Photos}, 4, true, true},
};

class FormerOwnerGroups : public ::testing::TestWithParam<MemberCase> {};

} // namespace

TEST_P(FormerOwnerGroups, CountAsTheKernelCountsThem)
{
    const MemberCase& c = GetParam();
    EXPECT_EQ(c.list().surelyGives(Alice, c.permissions, &c.groups, FileGroup), c.given);
    EXPECT_EQ(c.list().givesExactly(Alice, c.permissions, &c.groups, FileGroup), c.givenExactly);
}

INSTANTIATE_TEST_SUITE_P(Lists, FormerOwnerGroups, ::testing::ValuesIn(memberCases),
                         [](const ::testing::TestParamInfo<MemberCase>& info) { return info.param.name; });

namespace {

// An entry given, or the owning group moved, where the kernel would not
// read the list: the entries go with a mask it reads, which lets nothing
// through where none of them gives anything; a list it did not read is
// first the one it stood for.
struct ReadCase {
    const char* name;
    AccessControlList (*list)();
    void (*change)(AccessControlList&);
    AccessControlList (*changed)();
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

const ReadCase readCases[] = {
    {"NothingForHerWhereThereWasNoMask", [] { return AccessControlList::fromMode(0606); },
     [](AccessControlList& list) { list.giveUser(Alice, 0); },
     [] {
         AccessControlList list = modeList(0606, 4);
         list.append(AccessControlList::User, 0, Alice);
         return list;
     }},
    {"NothingForAGroupWhereThereWasNoMask", [] { return AccessControlList::fromMode(0604); },
     [](AccessControlList& list) { list.giveGroup(Photos, 0); },
     [] {
         AccessControlList list = modeList(0604, 4);
         list.append(AccessControlList::Group, 0, Photos);
         return list;
     }},
    // The entries of bob and photos were not read: they go, and bob and
    // the members of photos keep what others have.
    {"HerEntryBesideEntriesNotRead",
     [] {
         AccessControlList list = modeList(0646, 0);
         list.append(AccessControlList::User, 6, Bob);
         list.append(AccessControlList::Group, 0, Photos);
         return list;
     },
     [](AccessControlList& list) { list.giveUser(Alice, 2); },
     [] {
         AccessControlList list = modeList(0606, 2);
         list.append(AccessControlList::User, 2, Alice);
         return list;
     }},
    {"TheFormerGroupsNothingWhereTheListWasNotRead", [] { return modeList(0606, 0); },
     [](AccessControlList& list) { list.moveOwningGroup(FileGroup, FileGroup + 1); },
     [] {
         AccessControlList list = modeList(0606, 4);
         list.append(AccessControlList::Group, 0, FileGroup);
         return list;
     }},
    {"TheFormerGroupsNothingWhereNothingElseGives", [] { return AccessControlList::fromMode(0606); },
     [](AccessControlList& list) { list.moveOwningGroup(FileGroup, FileGroup + 1); },
     [] {
         AccessControlList list = modeList(0606, 4);
         list.append(AccessControlList::Group, 0, FileGroup);
         return list;
     }},
};

class EntriesTheKernelReads : public ::testing::TestWithParam<ReadCase> {};

} // namespace

TEST_P(EntriesTheKernelReads, GoWithAMaskThatIsNotEmpty)
{
    const ReadCase& c = GetParam();
    AccessControlList list = c.list();
    c.change(list);
    EXPECT_EQ(list.bytes().toHex(), c.changed().bytes().toHex());
}

INSTANTIATE_TEST_SUITE_P(Lists, EntriesTheKernelReads, ::testing::ValuesIn(readCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

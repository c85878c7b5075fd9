// The access list a file gets when it changes hands, on lists alone: a few
// lists written out, then the rule behind them tried on seeded random
// lists. For every user of a small world (one for each set of the groups
// that lists name, the former owner and the saver), what she may open the
// file for before and after the save is worked out here as the kernel
// decides it (a list beside an empty mask included, which it does not
// read), from the list's bytes, apart from the code under test.
// No file system needed.

#include "AccessControlList.h"
#include "FileHandOver.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using Platform::AccessControlList;
using Platform::FileHandOver;

namespace {

// Ids of the world: the file's former owner and the user who saves it,
// the file's group and the saver's own group, and three other groups.
constexpr unsigned FormerOwnerId = 1000;
constexpr unsigned SaverId = 1001;
constexpr unsigned FormerGid = 500;
constexpr unsigned SaversGid = 600;
constexpr unsigned PhotosGid = 701;
const std::vector<unsigned> groupPool{FormerGid, SaversGid, PhotosGid, 702, 703};

struct Entry {
    unsigned tag;
    unsigned permissions;
    unsigned id;
};

// The entries in the kernel's layout: a 4-byte version, then 8-byte entries
// of a 16-bit tag, 16-bit permissions and a 32-bit id, little-endian.
std::vector<Entry> entriesOf(const AccessControlList& list)
{
    const QByteArray& bytes = list.bytes();
    auto field = [&bytes](int at, int size) {
        unsigned value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
        return value;
    };
    std::vector<Entry> entries;
    for (int at = 4; at + 8 <= bytes.size(); at += 8)
        entries.push_back({field(at, 2), field(at + 2, 2), field(at + 4, 4)});
    return entries;
}

// As getfacl shows a list, on one line.
std::string text(const AccessControlList& list)
{
    std::string shown;
    for (const Entry& e : entriesOf(list)) {
        std::string tag;
        switch (e.tag) {
        case AccessControlList::Owner: tag = "user:"; break;
        case AccessControlList::User: tag = "user:" + std::to_string(e.id); break;
        case AccessControlList::OwningGroup: tag = "group:"; break;
        case AccessControlList::Group: tag = "group:" + std::to_string(e.id); break;
        case AccessControlList::Mask: tag = "mask:"; break;
        default: tag = "other:"; break;
        }
        shown += std::string(shown.empty() ? "" : " ") + tag + ':' + (e.permissions & 4 ? 'r' : '-')
            + (e.permissions & 2 ? 'w' : '-') + (e.permissions & 1 ? 'x' : '-');
    }
    return shown;
}

// Whether the list is one the kernel takes: entries in the order of their
// tags, named ones in the order of their ids and each once, one owner,
// owning group and others entry, and a mask wherever a user or group is
// named.
bool kernelTakes(const AccessControlList& list)
{
    const std::vector<Entry> entries = entriesOf(list);
    int owners = 0, owningGroups = 0, masks = 0, others = 0, named = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.permissions > 7)
            return false;
        if (i > 0) {
            const Entry& previous = entries[i - 1];
            if (e.tag < previous.tag || (e.tag == previous.tag && e.id <= previous.id))
                return false;
        }
        switch (e.tag) {
        case AccessControlList::Owner: ++owners; break;
        case AccessControlList::OwningGroup: ++owningGroups; break;
        case AccessControlList::Mask: ++masks; break;
        case AccessControlList::Others: ++others; break;
        default: ++named; break;
        }
    }
    return owners == 1 && owningGroups == 1 && others == 1 && masks <= 1 && (named == 0 || masks == 1);
}

struct Person {
    unsigned uid;
    std::vector<unsigned> groups;
    bool in(unsigned gid) const { return std::find(groups.begin(), groups.end(), gid) != groups.end(); }
};

// Whether `who` (not root) may open for `want` (rwx as 4, 2, 1) the file
// of `owner` in `group` with the list `entries`, as the kernel's check
// goes: the owner's entry. The kernel reads the rest of the list only while
// the file's group bits (the mask, or without one the owning group's
// entry) are not all clear; while they are, the permission bits decide:
// the owning group's members get nothing, everybody else the others entry.
// Else her own entry through the mask; else the first entry of a group of
// hers that holds them decides, through the mask; in no group of the list,
// the others entry.
bool opens(const std::vector<Entry>& entries, unsigned owner, unsigned group, const Person& who, unsigned want)
{
    unsigned mask = 7;
    bool masked = false;
    unsigned groupBits = 0;
    unsigned others = 0;
    for (const Entry& e : entries) {
        if (e.tag == AccessControlList::Mask) {
            mask = e.permissions;
            masked = true;
        } else if (e.tag == AccessControlList::OwningGroup) {
            groupBits = e.permissions;
        } else if (e.tag == AccessControlList::Others) {
            others = e.permissions;
        }
    }
    if ((masked ? mask : groupBits) == 0) {
        for (const Entry& e : entries)
            if (e.tag == AccessControlList::Owner && who.uid == owner)
                return (e.permissions & want) == want;
        return !who.in(group) && (others & want) == want;
    }
    bool inAGroup = false;
    for (const Entry& e : entries) {
        const bool holds = (e.permissions & want) == want;
        switch (e.tag) {
        case AccessControlList::Owner:
            if (who.uid == owner)
                return holds;
            break;
        case AccessControlList::User:
            if (who.uid == e.id)
                return (e.permissions & mask & want) == want;
            break;
        case AccessControlList::OwningGroup:
        case AccessControlList::Group:
            if (who.in(e.tag == AccessControlList::OwningGroup ? group : e.id)) {
                inAGroup = true;
                if (holds)
                    return (e.permissions & mask & want) == want;
            }
            break;
        case AccessControlList::Others: return !inAGroup && holds;
        default: break;
        }
    }
    return false;
}

// The ways `who` may open the file: bit `want` for each want 1 to 7.
unsigned waysOf(const std::vector<Entry>& entries, unsigned owner, unsigned group, const Person& who)
{
    unsigned ways = 0;
    for (unsigned want = 1; want <= 7; ++want)
        if (opens(entries, owner, group, who, want))
            ways |= 1u << want;
    return ways;
}

// The ways of a holder of the rwx bits `bits`: every want within them.
unsigned waysWithin(unsigned bits)
{
    unsigned ways = 0;
    for (unsigned want = 1; want <= 7; ++want)
        if ((want & ~bits) == 0)
            ways |= 1u << want;
    return ways;
}

// A save over the file `before` of `formerOwner` in FormerGid by `saver`;
// the file is then in FormerGid where she is in it, else in her own group.
struct Save {
    AccessControlList before;
    Person formerOwner;
    bool formerOwnerKnown; // her groups, as the user database lists them
    Person saver;

    unsigned newGroup() const { return saver.in(FormerGid) ? FormerGid : SaversGid; }
    FileHandOver handOver() const
    {
        FileHandOver handOver(formerOwner.uid, unsigned(before.permissions(AccessControlList::Owner)), FormerGid,
                              saver.uid, newGroup());
        if (formerOwnerKnown)
            handOver.setFormerOwnerGroups(formerOwner.groups);
        handOver.setOwnerGroups(saver.groups);
        return handOver;
    }
};

// The list the file ends with where lists are kept: the one taken over,
// with what the former owner and group need added.
AccessControlList listKept(const Save& save)
{
    FileHandOver handOver = save.handOver();
    AccessControlList list = save.before;
    handOver.takeOver(list);
    handOver.keepAccess(list);
    return list;
}

// One user in each set of the pool's groups.
std::vector<Person> everySetOfGroups()
{
    std::vector<Person> people;
    for (unsigned set = 0; set < (1u << groupPool.size()); ++set) {
        Person p{3000 + set, {}};
        for (size_t i = 0; i < groupPool.size(); ++i)
            if (set & (1u << i))
                p.groups.push_back(groupPool[i]);
        people.push_back(p);
    }
    return people;
}

const std::vector<Person> world = everySetOfGroups();

// Why `who`, in the world's list, may lose `lost` in a save where lists are
// kept; null where she may not. What cannot be kept: the saver's group is
// given no more than every group of the list and everybody had, as its
// members are not known, so one of them who was in no group of the list
// (and had what everybody has) may lose what the groups lacked; and where
// the list named the former group with rights that neither hold nor are
// held by the owning group's, its members keep the named entry's only.
// The named entries count only where the kernel reads them: see opens().
const char* mayLose(const Save& save, const Person& who)
{
    const bool moved = save.newGroup() != FormerGid;
    const unsigned mask = save.before.permissions(AccessControlList::Mask) >= 0
        ? unsigned(save.before.permissions(AccessControlList::Mask))
        : 7;
    const bool read = (save.before.permissions(AccessControlList::Mask) >= 0
                           ? mask
                           : unsigned(save.before.permissions(AccessControlList::OwningGroup)))
        != 0;
    bool inAGroup = who.in(FormerGid);
    bool named = false;
    for (const Entry& e : entriesOf(save.before)) {
        inAGroup = inAGroup || (read && e.tag == AccessControlList::Group && who.in(e.id));
        named = named || (read && e.tag == AccessControlList::User && e.id == who.uid);
    }
    if (moved && who.in(save.newGroup()) && !inAGroup && !named)
        return "in the saver's group and in no group of the list";
    const int namedFormer = save.before.permissions(AccessControlList::Group, FormerGid);
    if (moved && read && who.in(FormerGid) && namedFormer >= 0) {
        const unsigned owning = unsigned(save.before.permissions(AccessControlList::OwningGroup)) & mask;
        const unsigned entry = unsigned(namedFormer) & mask;
        if ((owning & entry) != owning && (owning & entry) != entry)
            return "in the former group, named apart";
    }
    return nullptr;
}

std::string describe(const Save& save, const AccessControlList& after, const Person& who, const char* what)
{
    return std::string(what) + " user " + std::to_string(who.uid) + "; before (owner "
        + std::to_string(save.formerOwner.uid) + "): " + text(save.before) + "; after: " + text(after);
}

// What each user of the world, the former owner and the saver may do after
// the save, against before; the problems found.
std::vector<std::string> problemsOf(const Save& save, const AccessControlList& after, bool listsKept)
{
    std::vector<std::string> problems;
    const unsigned newGroup = save.newGroup();
    const std::vector<Entry> was = entriesOf(save.before);
    const std::vector<Entry> is = entriesOf(after);
    for (const Person& who : world) {
        const unsigned before = waysOf(was, save.formerOwner.uid, FormerGid, who);
        const unsigned now = waysOf(is, SaverId, newGroup, who);
        if (now & ~before)
            problems.push_back(describe(save, after, who, "gains:"));
        if ((before & ~now) && !(listsKept && mayLose(save, who)))
            problems.push_back(describe(save, after, who, "loses:"));
    }
    // As the owner she had her owner entry's rights, whatever her groups or
    // everybody had: she keeps just those (she could give herself anything
    // then, no longer). Root needs nothing.
    const unsigned owned = waysWithin(unsigned(save.before.permissions(AccessControlList::Owner)));
    const unsigned formerOwnersNow = waysOf(is, SaverId, newGroup, save.formerOwner);
    if (save.formerOwner.uid != 0 && (owned & ~formerOwnersNow))
        problems.push_back(describe(save, after, save.formerOwner, "former owner loses:"));
    if (save.formerOwner.uid != 0 && (formerOwnersNow & ~owned))
        problems.push_back(describe(save, after, save.formerOwner, "former owner gains:"));
    // The owner may give herself anything: only her losses count.
    const unsigned saverBefore = waysOf(was, save.formerOwner.uid, FormerGid, save.saver);
    if (saverBefore & ~waysOf(is, SaverId, newGroup, save.saver))
        problems.push_back(describe(save, after, save.saver, "saver loses:"));
    if (!kernelTakes(after))
        problems.push_back("a list the kernel refuses: " + text(after));
    return problems;
}

struct NamedCase {
    const char* name;
    AccessControlList (*before)();
    Person formerOwner;
    bool formerOwnerKnown;
    std::vector<unsigned> saverGroups;
    const char* after;
};

void PrintTo(const NamedCase& c, std::ostream* out)
{
    *out << c.name;
}

AccessControlList withSaver(mode_t mode)
{
    AccessControlList list = AccessControlList::fromMode(mode);
    list.append(AccessControlList::User, 6, SaverId);
    list.append(AccessControlList::Mask, 6);
    return list;
}

const Person Nowhere{FormerOwnerId, {}};

const NamedCase namedCases[] = {
    // Its members had nothing, everybody rw-: the former group keeps its
    // nothing, and the saver's group gets what every group of the list and
    // everybody had, which is nothing.
    {"FormerGroupDeniedWhatOthersMay", [] { return AccessControlList::fromMode(0606); }, {FormerOwnerId, {}}, false,
     {SaversGid},
     "user::rw- user:1000:rw- group::--- group:500:--- mask::rw- other::rw-"},
    {"FormerGroupHadWhatOthersHadNot", [] { return withSaver(0660); }, Nowhere, true, {SaversGid},
     "user::rw- user:1000:rw- user:1001:rw- group::--- group:500:rw- mask::rw- other::---"},
    // Its members, now among everybody, have what they had: no list.
    {"FormerGroupLikeEverybodyNeedsNoEntry", [] { return AccessControlList::fromMode(0666); }, Nowhere, true,
     {SaversGid}, "user::rw- group::rw- other::rw-"},
    // All its members had what the list's entry of it gave.
    {"SaversGroupNamedKeepsItsEntrysRights",
     [] {
         AccessControlList list = withSaver(0604);
         list.append(AccessControlList::Group, 4, SaversGid);
         return list;
     },
     Nowhere, true, {SaversGid},
     "user::rw- user:1000:rw- user:1001:rw- group::r-- group:500:--- group:600:r-- mask::rw- other::r--"},
    {"RootNeedsNoEntry", [] { return withSaver(0600); }, {0, {0}}, true, {FormerGid, SaversGid},
     "user::rw- user:1001:rw- group::--- mask::rw- other::---"},
    {"SaverGetsWhatHerEntryGave", [] { return withSaver(0400); }, Nowhere, true, {FormerGid, SaversGid},
     "user::rw- user:1000:r-- user:1001:rw- group::--- mask::rw- other::---"},
    // Reading through the file's group, writing through another.
    {"SaverGetsWhatHerGroupsGave",
     [] {
         AccessControlList list = AccessControlList::fromMode(0440);
         list.append(AccessControlList::Group, 2, PhotosGid);
         list.append(AccessControlList::Mask, 6);
         return list;
     },
     Nowhere, true, {FormerGid, SaversGid, PhotosGid},
     "user::rw- user:1000:r-- group::r-- group:701:-w- mask::rw- other::---"},
    {"SaverGetsNoMoreThanHerRights", [] { return AccessControlList::fromMode(0760); }, Nowhere, true,
     {FormerGid, SaversGid}, "user::rw- user:1000:rwx group::rw- mask::rwx other::---"},
    // The kernel reads named entries only through a mask that is not
    // empty: the former group's nothing goes with one that lets nothing
    // through the entries, where the former owner needs no entry of hers
    // (the user database says she is in no group) ...
    {"KnownOwnerFormerGroupDeniedWhatOthersMay", [] { return AccessControlList::fromMode(0606); }, Nowhere, true,
     {SaversGid}, "user::rw- group::--- group:500:--- mask::r-- other::rw-"},
    {"RootsFileFormerGroupDeniedWhatOthersMay", [] { return AccessControlList::fromMode(0606); }, {0, {0}}, true,
     {SaversGid}, "user::rw- group::--- group:500:--- mask::r-- other::rw-"},
    // ... or where she had nothing, so that everybody's rights are not hers.
    {"KnownOwnerWhoHadNothing", [] { return AccessControlList::fromMode(0006); }, Nowhere, true, {SaversGid},
     "user::rw- user:1000:--- group::--- group:500:--- mask::r-- other::rw-"},
    // A list whose mask is empty is not read: the groups it names, the
    // saver's among them, had what everybody had, and keep it.
    {"EmptyMaskHidTheNamedGroups",
     [] {
         AccessControlList list = AccessControlList::fromMode(0606);
         list.append(AccessControlList::Group, 0, SaversGid);
         list.append(AccessControlList::Group, 0, 702);
         list.append(AccessControlList::Mask, 0);
         return list;
     },
     Nowhere, false, {SaversGid, 702}, "user::rw- user:1000:rw- group::--- group:500:--- mask::rw- other::rw-"},
};

class ChangeOfHands : public ::testing::TestWithParam<NamedCase> {};

} // namespace

TEST_P(ChangeOfHands, GivesTheList)
{
    const NamedCase& c = GetParam();
    const Save save{c.before(), c.formerOwner, c.formerOwnerKnown, {SaverId, c.saverGroups}};
    const AccessControlList after = listKept(save);
    EXPECT_EQ(text(after), c.after) << "before: " << text(save.before);
    std::string problems;
    for (const std::string& problem : problemsOf(save, after, true))
        problems += "\n  " + problem;
    EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(Lists, ChangeOfHands, ::testing::ValuesIn(namedCases),
                         [](const ::testing::TestParamInfo<NamedCase>& info) { return info.param.name; });

namespace {

// Seeded, so that a failure comes back.
class RandomSaves {
public:
    explicit RandomSaves(unsigned seed)
        : m_random(seed)
    {
    }

    // A save the saver may make (her rights hold write); where `plain`, of
    // a file without a list, as on a file system that keeps none. Where
    // `foreign`, of another user's file, one the user database knows, in a
    // group the saver is not in.
    Save next(bool plain, bool foreign = false)
    {
        for (;;) {
            Save save;
            save.saver = {SaverId, someGroups({PhotosGid, 702, 703})};
            save.saver.groups.push_back(SaversGid);
            if (!foreign && chance(4))
                save.saver.groups.push_back(FormerGid);
            // Root's file, another user's, or the saver's own in a group
            // she is not in.
            const unsigned whose = foreign ? 7 : bits(7);
            save.formerOwner = whose == 0 ? Person{0, {0}}
                : whose == 1              ? save.saver
                                          : Person{FormerOwnerId, someGroups(groupPool)};
            save.formerOwnerKnown = foreign || !chance(4);
            save.before = plain ? AccessControlList::fromMode(bits(0777)) : randomList(save);
            if (waysOf(entriesOf(save.before), save.formerOwner.uid, FormerGid, save.saver) & (1u << 2))
                return save;
        }
    }

private:
    bool chance(unsigned oneIn) { return m_random() % oneIn == 0; }
    unsigned bits(unsigned range) { return unsigned(m_random() % (range + 1)); }
    std::vector<unsigned> someGroups(const std::vector<unsigned>& from)
    {
        std::vector<unsigned> groups;
        for (unsigned gid : from)
            if (chance(2))
                groups.push_back(gid);
        return groups;
    }
    AccessControlList randomList(const Save& save)
    {
        AccessControlList list = AccessControlList::fromMode(bits(0777));
        bool named = false;
        for (const Person& p : world) {
            if (chance(12)) {
                list.append(AccessControlList::User, bits(7), p.uid);
                named = true;
            }
        }
        for (unsigned uid : {save.formerOwner.uid, SaverId}) {
            if (list.permissions(AccessControlList::User, uid) < 0 && chance(3)) {
                list.append(AccessControlList::User, bits(7), uid);
                named = true;
            }
        }
        for (unsigned gid : groupPool) {
            if (chance(3)) {
                list.append(AccessControlList::Group, bits(7), gid);
                named = true;
            }
        }
        if (named || chance(4))
            list.append(AccessControlList::Mask, bits(7));
        return list;
    }

    std::mt19937 m_random;

};

constexpr int Saves = 1000;

// Tries `problemsOfSave` on Saves seeded random saves (of files without a
// list where `plain`, by a stranger to the file where `foreign`); expects
// none, and shows the first few in full.
void expectNoProblems(unsigned seed, bool plain,
                      const std::function<std::vector<std::string>(const Save&)>& problemsOfSave,
                      bool foreign = false)
{
    RandomSaves saves(seed);
    std::vector<std::string> problems;
    int savesWithProblems = 0;
    for (int i = 0; i < Saves; ++i) {
        const std::vector<std::string> found = problemsOfSave(saves.next(plain, foreign));
        savesWithProblems += found.empty() ? 0 : 1;
        problems.insert(problems.end(), found.begin(), found.end());
    }
    std::string shown;
    for (size_t i = 0; i < problems.size() && i < 5; ++i)
        shown += "\n  " + problems[i];
    EXPECT_TRUE(problems.empty()) << savesWithProblems << " of " << Saves << " saves:" << shown;
}

// Where lists are kept nobody gains a right, and nobody loses one but for
// what cannot be kept (mayLose); the list is one the kernel takes, and
// nothing more is needed once it is set.
std::vector<std::string> problemsWhereListsAreKept(const Save& save)
{
    FileHandOver handOver = save.handOver();
    AccessControlList after = save.before;
    handOver.takeOver(after);
    handOver.keepAccess(after);
    std::vector<std::string> problems = problemsOf(save, after, true);
    AccessControlList again = after;
    if (handOver.keepAccess(again) != FileHandOver::Nobody)
        problems.push_back("more needed once set: " + text(after));
    return problems;
}

} // namespace

TEST(ChangeOfHandsProperty, WhereListsAreKeptNobodyGainsAndNobodyLoses)
{
    expectNoProblems(20240611, false, problemsWhereListsAreKept);
}

// The same on the usual save over another user's file: the user database
// knows its owner, and the saver is not in its group, so that the group
// changes.
TEST(ChangeOfHandsProperty, ByAStrangerToTheFilesGroupNobodyGainsAndNobodyLoses)
{
    expectNoProblems(20240613, false, problemsWhereListsAreKept, true);
}

// Where the file system keeps no lists, a file has only its mode: it gets
// the narrowest mode of the list it was to have, and where the former
// owner or group would then need an entry the save is refused. A save that
// goes through changes nobody's access; one that is refused would have
// changed somebody's (where the former owner's groups are known).
TEST(ChangeOfHandsProperty, WhereNoListsAreKeptTheSaveIsRefusedOrNobodysAccessChanges)
{
    expectNoProblems(20240612, true, [](const Save& save) {
        FileHandOver handOver = save.handOver();
        AccessControlList taken = save.before;
        handOver.takeOver(taken);
        const AccessControlList mode = AccessControlList::fromMode(taken.narrowestMode());
        AccessControlList needed = mode;
        const std::vector<std::string> problems = problemsOf(save, mode, false);
        if (handOver.keepAccess(needed) == FileHandOver::Nobody)
            return problems;
        if (save.formerOwnerKnown && problems.empty())
            return std::vector<std::string>{"refused though nobody's access would change: " + text(save.before)};
        return std::vector<std::string>{};
    });
}

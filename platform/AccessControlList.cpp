/*
 * Holds a list as the raw attribute bytes and does all work on them by byte offset: find() and
 * findNamed() give an entry's offset or -1, field() and setField() read and write numbers there.
 * Lists come from a file, from bytes, from a mode or from append(), are changed in place, and
 * reach a file through applyTo(). The questions about a user's rights first swap a list with an
 * empty mask for its asRead() form. giveNamed() and moveOwningGroup() do the same with
 * dropUnreadEntries() and finish with keepEntriesRead(), since their own changes can leave the
 * mask empty. An offset holds only until append() inserts before it.
 */
#include "AccessControlList.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace Platform {

namespace {

constexpr unsigned Version = 2;
constexpr int HeaderSize = 4;
// Entry i starts at HeaderSize + i * EntrySize, with its tag at +0, its permissions at +2 and its
// id at +4. A list of three entries takes 4 + 3 * 8 = 28 bytes.
constexpr int EntrySize = 8;
// Bounds a list to what the kernel itself takes in one attribute.
constexpr int MaxEntries = 8191;

const char* attributeName(AccessControlList::Kind kind)
{
    return kind == AccessControlList::Access ? "system.posix_acl_access" : "system.posix_acl_default";
}

bool isKnownTag(unsigned tag)
{
    switch (tag) {
    case AccessControlList::Owner:
    case AccessControlList::User:
    case AccessControlList::OwningGroup:
    case AccessControlList::Group:
    case AccessControlList::Mask:
    case AccessControlList::Others: return true;
    default: return false;
    }
}

bool isNamed(unsigned tag)
{
    return tag == AccessControlList::User || tag == AccessControlList::Group;
}

} // namespace

AccessControlList AccessControlList::ofPath(const QByteArray& path, Kind kind)
{
    // Asked for its size first; a list that grows meanwhile is asked again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.constData(), attributeName(kind), nullptr, 0);
        // Zero and failure end alike in a list that is not valid(); errno tells a reason only for
        // the failure.
        if (size <= 0)
            return AccessControlList();
        std::vector<char> buffer(static_cast<size_t>(size));
        // The attribute may have changed since its size was asked: a shorter one is cut to the
        // `read` bytes below, a longer one fails with ERANGE and goes round again with a new size.
        const ssize_t read = ::getxattr(path.constData(), attributeName(kind), buffer.data(), buffer.size());
        if (read >= 0)
            return fromBytes(QByteArray(buffer.data(), int(read)));
        if (errno != ERANGE)
            return AccessControlList();
    }
    return AccessControlList();
}

// Checks the length, the version and the tags, but not the order of entries, repeated ones or the
// permission bits. A bare header passes, as a valid list with a count of 0.
AccessControlList AccessControlList::fromBytes(const QByteArray& bytes)
{
    AccessControlList list;
    if (bytes.size() < HeaderSize || (bytes.size() - HeaderSize) % EntrySize != 0
        || (bytes.size() - HeaderSize) / EntrySize > MaxEntries)
        return list;
    // Set before the remaining checks because field() and count() read m_bytes; a check that fails
    // returns a fresh empty list instead of this one.
    list.m_bytes = bytes;
    if (list.field(0, 4) != Version)
        return AccessControlList();
    for (int i = 0; i < list.count(); ++i) {
        if (!isKnownTag(list.field(HeaderSize + i * EntrySize, 2)))
            return AccessControlList();
    }
    return list;
}

// Mode 0640 becomes owner 6, owning group 4 and others 0, with no mask. The header is written
// first, so append() finds a valid list and adds to it.
AccessControlList AccessControlList::fromMode(mode_t mode)
{
    AccessControlList list;
    list.m_bytes = QByteArray(HeaderSize, '\0');
    list.setField(0, 4, Version);
    list.append(Owner, (mode >> 6) & 7);
    list.append(OwningGroup, (mode >> 3) & 7);
    list.append(Others, mode & 7);
    return list;
}

int AccessControlList::count() const
{
    return valid() ? (m_bytes.size() - HeaderSize) / EntrySize : 0;
}

// Goes from the highest byte down, so 02 00 00 00 reads as 2. The cast to unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the others. The caller must pass an offset
// inside the list and a size of at most 4.
unsigned AccessControlList::field(int offset, int size) const
{
    unsigned value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(m_bytes.at(offset + i));
    return value;
}

// Writes the lowest byte first, the mirror of field(). Writing through the non-const operator[]
// detaches the QByteArray, so copies of the list keep their bytes.
void AccessControlList::setField(int offset, int size, unsigned value)
{
    for (int i = 0; i < size; ++i, value >>= 8)
        m_bytes[offset + i] = static_cast<char>(value & 0xff);
}

// Gives the byte offset of the first entry with the tag, not its index. For User and Group that is
// whichever named entry stands first; findNamed() picks one by id.
int AccessControlList::find(Tag tag) const
{
    for (int i = 0; i < count(); ++i) {
        if (field(HeaderSize + i * EntrySize, 2) == tag)
            return HeaderSize + i * EntrySize;
    }
    return -1;
}

int AccessControlList::findNamed(Tag tag, unsigned id) const
{
    for (int i = 0; i < count(); ++i) {
        const int entry = HeaderSize + i * EntrySize;
        if (field(entry, 2) == tag && field(entry + 4, 4) == id)
            return entry;
    }
    return -1;
}

// Without a mask entry the answer is 7, which limits nothing when ANDed with an entry's bits.
unsigned AccessControlList::maskBits() const
{
    const int mask = find(Mask);
    return mask >= 0 ? field(mask + 2, 2) : 7;
}

bool AccessControlList::unread() const
{
    const int mask = find(Mask);
    return mask >= 0 && field(mask + 2, 2) == 0;
}

// The mask is 0 here, so narrowestMode() clears the group bits. A list with owner rw-, user 1000
// r--, owning group r--, mask --- and others r-- gives 0604, and becomes those three entries with
// neither named entries nor a mask.
void AccessControlList::dropUnreadEntries()
{
    if (!unread())
        return;
    AccessControlList read = fromMode(narrowestMode());
    m_bytes = read.m_bytes;
}

AccessControlList AccessControlList::asRead() const
{
    AccessControlList read = *this;
    read.dropUnreadEntries();
    return read;
}

// Entries are cleared before the mask is raised, since r-- in the mask would otherwise let their
// old read bits through. With no named entry the mask stays empty, and only the owning group's
// entry is cleared.
void AccessControlList::keepEntriesRead()
{
    const int mask = find(Mask);
    if (mask < 0 || field(mask + 2, 2) != 0)
        return;
    bool named = false;
    for (int i = 0; i < count(); ++i) {
        const int entry = HeaderSize + i * EntrySize;
        const unsigned tag = field(entry, 2);
        named = named || isNamed(tag);
        // What the empty mask let through of them: nothing.
        if (isNamed(tag) || tag == OwningGroup)
            setField(entry + 2, 2, 0);
    }
    // Read: the bit that says least of the file (root may run a file with
    // any execute bit set).
    if (named)
        setField(mask + 2, 2, 4);
}

// Gives the stored bits as they stand, not limited by the mask; `id` is ignored for tags that are
// not named.
int AccessControlList::permissions(Tag tag, unsigned id) const
{
    for (int i = 0; i < count(); ++i) {
        const int entry = HeaderSize + i * EntrySize;
        if (field(entry, 2) == tag && (!isNamed(tag) || field(entry + 4, 4) == id))
            return int(field(entry + 2, 2));
    }
    return -1;
}

// Turns an invalid list into an empty one with a header first, so a list can be built from
// nothing. It does not look for an entry with the same tag and id: a second one goes behind the
// first, where find() and findNamed() do not reach it.
void AccessControlList::append(Tag tag, unsigned permissions, unsigned id)
{
    if (!valid()) {
        m_bytes = QByteArray(HeaderSize, '\0');
        setField(0, 4, Version);
    }
    // The kernel takes entries only in the order of their tags, and named
    // ones in the order of their ids.
    const unsigned entryId = isNamed(tag) ? id : unsigned(-1);
    // Passes every entry that sorts before or equal to the new one. Adding user 700 to users 500
    // and 1000 stops at 1000, as the tags are equal and 1000 > 700.
    int entry = HeaderSize;
    while (entry < m_bytes.size()) {
        const unsigned otherTag = field(entry, 2);
        if (otherTag > tag || (otherTag == tag && field(entry + 4, 4) > entryId))
            break;
        entry += EntrySize;
    }
    // Moves all later entries back by 8 bytes, so offsets a caller took beyond this point must be
    // looked up again.
    m_bytes.insert(entry, QByteArray(EntrySize, '\0'));
    setField(entry, 2, tag);
    setField(entry + 2, 2, permissions & 7);
    setField(entry + 4, 4, entryId);
}

void AccessControlList::setPermissions(Tag tag, unsigned permissions)
{
    const int entry = find(tag);
    // Named tags are refused because find() knows no id and would change whichever user or group
    // stands first.
    if (entry >= 0 && !isNamed(tag))
        setField(entry + 2, 2, permissions & 7);
}

// With mode 0640, a mask of rwx becomes r-- and the owning group's own entry stays untouched
// behind it. Bits are only ever cleared, and entries the list lacks are not added.
void AccessControlList::limitTo(mode_t mode)
{
    auto limit = [this](int entry, unsigned bits) {
        if (entry >= 0)
            setField(entry + 2, 2, field(entry + 2, 2) & bits);
    };
    limit(find(Owner), (mode >> 6) & 7);
    const int mask = find(Mask);
    limit(mask >= 0 ? mask : find(OwningGroup), (mode >> 3) & 7);
    limit(find(Others), mode & 7);
}

// Without an others entry the owning group gets nothing. The mask is left alone and still limits
// the result.
void AccessControlList::giveOwningGroupOthersRights()
{
    const int group = find(OwningGroup);
    const int others = find(Others);
    if (group >= 0)
        setField(group + 2, 2, others >= 0 ? field(others + 2, 2) : 0);
}

// With owner rw-, owning group rwx, mask r-x and others r-- the result is 0654, as 7 & 5 = 5. A
// missing entry counts as no rights, but a missing mask limits nothing.
mode_t AccessControlList::narrowestMode() const
{
    auto bits = [this](Tag tag) {
        const int entry = find(tag);
        return entry >= 0 ? field(entry + 2, 2) & 7 : 0;
    };
    unsigned group = bits(OwningGroup);
    if (find(Mask) >= 0)
        group &= bits(Mask);
    return static_cast<mode_t>((bits(Owner) << 6) | (group << 3) | bits(Others));
}

bool AccessControlList::surelyGives(unsigned uid, unsigned permissions, const std::vector<unsigned>* groups,
                                    unsigned fileGroup) const
{
    // asRead() returns a list without a mask, which is never unread(), so this calls itself once
    // at most.
    if (unread())
        return asRead().surelyGives(uid, permissions, groups, fileGroup);
    permissions &= 7;
    const int maskEntry = find(Mask);
    const unsigned mask = maskEntry >= 0 ? field(maskEntry + 2, 2) : 7;
    // One entry must hold all the bits asked for, after its limit. Asked for rw-, an entry of rwx
    // under a mask of r-- fails: 7 & 4 & 6 = 4, not 6.
    auto gives = [&](int entry, unsigned limit) { return (field(entry + 2, 2) & limit & permissions) == permissions; };
    auto isHers = [groups](unsigned gid) {
        return groups == nullptr || std::find(groups->begin(), groups->end(), gid) != groups->end();
    };
    // The kernel looks at her own entry first; without one, at the entries
    // of the groups she is in, any of which may give them; only when she is
    // in none of them, at the others entry. Not knowing her groups, every
    // group entry counts as one she may be in, and the others entry too.
    bool inAGroup = false;
    bool aGroupGives = false;
    // Starts true so that a list without group entries leaves the answer to the others entry.
    bool everyGroupGives = true;
    // Without an others entry nothing is given, which is enough only when nothing is asked for.
    bool othersGive = permissions == 0;
    for (int i = 0; i < count(); ++i) {
        const int entry = HeaderSize + i * EntrySize;
        const unsigned tag = field(entry, 2);
        switch (tag) {
        case User:
            if (field(entry + 4, 4) == uid)
                return gives(entry, mask);
            break;
        case OwningGroup:
        case Group:
            if (isHers(tag == OwningGroup ? fileGroup : field(entry + 4, 4))) {
                inAGroup = true;
                aGroupGives = aGroupGives || gives(entry, mask);
                everyGroupGives = everyGroupGives && gives(entry, mask);
            }
            break;
        case Others: othersGive = gives(entry, 7); break;
        default: break;
        }
    }
    if (groups == nullptr)
        return everyGroupGives && othersGive;
    // Once she is in a listed group the others entry no longer counts, even if it gives more.
    // Groups giving r-- and -w- apart do not give rw-.
    return inAGroup ? aGroupGives : othersGive;
}

// surelyGives() rules out too little, the rest rules out too much. Asked for r-- with groups that
// give r-- and -w- apart, the first test passes, but rightsOf() is 6 and 6 & ~4 leaves 2, so the
// answer is false.
bool AccessControlList::givesExactly(unsigned uid, unsigned permissions, const std::vector<unsigned>* groups,
                                     unsigned fileGroup) const
{
    if (!surelyGives(uid, permissions, groups, fileGroup))
        return false;
    if (groups != nullptr)
        return (rightsOf(uid, *groups, fileGroup) & ~(permissions & 7)) == 0;
    // Her groups not known: whichever entry counts for her, none may give
    // more.
    const AccessControlList read = asRead();
    const unsigned mask = read.maskBits();
    // The bits she must not have: for r-- that is ~4 & 7 = 3, write and execute.
    const unsigned more = ~(permissions & 7) & 7;
    for (int i = 0; i < read.count(); ++i) {
        const int entry = HeaderSize + i * EntrySize;
        const unsigned tag = read.field(entry, 2);
        const unsigned bits = read.field(entry + 2, 2);
        // Her own entry decides alone. This counts on the order of tags, which puts User entries
        // before the group and others entries that could return false.
        if (tag == User && read.field(entry + 4, 4) == uid)
            return (bits & mask & more) == 0;
        if ((tag == OwningGroup || tag == Group) && (bits & mask & more) != 0)
            return false;
        if (tag == Others && (bits & more) != 0)
            return false;
    }
    return true;
}

// Takes the same path as surelyGives() with known groups, but collects bits instead of testing
// them: r-- and -w- from two groups under a mask of rw- make 6. A group entry that gives nothing
// still sets inAGroup and so shuts out the others entry.
unsigned AccessControlList::rightsOf(unsigned uid, const std::vector<unsigned>& groups, unsigned fileGroup) const
{
    if (unread())
        return asRead().rightsOf(uid, groups, fileGroup);
    const unsigned mask = maskBits();
    auto isHers = [&groups](unsigned gid) { return std::find(groups.begin(), groups.end(), gid) != groups.end(); };
    bool inAGroup = false;
    unsigned fromGroups = 0;
    unsigned others = 0;
    for (int i = 0; i < count(); ++i) {
        const int entry = HeaderSize + i * EntrySize;
        const unsigned tag = field(entry, 2);
        const unsigned bits = field(entry + 2, 2) & 7;
        switch (tag) {
        case User:
            if (field(entry + 4, 4) == uid)
                return bits & mask;
            break;
        case OwningGroup:
        case Group:
            if (isHers(tag == OwningGroup ? fileGroup : field(entry + 4, 4))) {
                inAGroup = true;
                fromGroups |= bits & mask;
            }
            break;
        case Others: others = bits; break;
        default: break;
        }
    }
    return inAGroup ? fromGroups : others;
}

// Works in three steps whose order matters: the former group's entry, then the owning group's new
// bits, then the mask. Moving a 0640 list from group 100 to 200 adds group 100 with r--, leaves
// the owning group 0 & 4 = 0, and adds a mask of r--. Returns false with no change when there is
// no owning group entry.
bool AccessControlList::moveOwningGroup(unsigned formerGroup, unsigned group)
{
    if (find(OwningGroup) < 0)
        return false;
    dropUnreadEntries();
    // Read after dropUnreadEntries(), which may have removed the mask; the mask to be added below
    // depends on this.
    const bool masked = find(Mask) >= 0;
    const unsigned mask = maskBits();
    const unsigned former = field(find(OwningGroup) + 2, 2) & mask;
    const unsigned others = find(Others) >= 0 ? field(find(Others) + 2, 2) & 7 : 0;
    bool namesGroups = false;
    for (int i = 0; i < count(); ++i)
        namesGroups = namesGroups || field(HeaderSize + i * EntrySize, 2) == Group;
    // Another named group makes an entry necessary even when the rights equal the others entry's,
    // since a member of both would otherwise be judged by that group alone.
    const bool needed = namesGroups || former != others;
    if (needed) {
        const int named = findNamed(Group, formerGroup);
        const unsigned namedBits = named >= 0 ? field(named + 2, 2) & mask : 0;
        if (named < 0)
            append(Group, former, formerGroup);
        else if ((former & namedBits) == namedBits)
            setField(named + 2, 2, former);
    }

    // Starts from the others entry and is narrowed by each named group, including the former
    // group's entry just written. Others r-- with groups rw- and r-x gives 4 & 6 & 5 = 4.
    unsigned bits = others & mask;
    const int ownNamed = findNamed(Group, group);
    if (ownNamed >= 0) {
        bits = field(ownNamed + 2, 2);
    } else {
        for (int i = 0; i < count(); ++i) {
            const int entry = HeaderSize + i * EntrySize;
            if (field(entry, 2) == Group)
                bits &= field(entry + 2, 2);
        }
    }
    setField(find(OwningGroup) + 2, 2, bits);
    // A list with a named entry needs a mask; one that lets every group
    // entry through as it stands (a list without one had only the owning
    // group's).
    if (needed && !masked) {
        unsigned through = 0;
        for (int i = 0; i < count(); ++i) {
            const int entry = HeaderSize + i * EntrySize;
            const unsigned tag = field(entry, 2);
            if (tag == User || tag == OwningGroup || tag == Group)
                through |= field(entry + 2, 2);
        }
        append(Mask, through);
    }
    // A new mask can be empty: for 0604 the former group has 0, the owning group gets 4 & 0 = 0,
    // and so the mask is 0. Raised to r--, it has the kernel read the former group's entry, whose
    // members would otherwise get the others entry's r--.
    keepEntriesRead();
    return needed;
}

void AccessControlList::giveUser(unsigned uid, unsigned permissions)
{
    giveNamed(User, uid, permissions);
}

void AccessControlList::giveGroup(unsigned gid, unsigned permissions)
{
    giveNamed(Group, gid, permissions);
}

// Under a mask of r--, giving user B rw- sets newlyLetThrough to 6 & ~4 = 2 and the mask to 6.
// User A's entry of rw-, which had given only r--, is cut to 6 & ~2 = 4, so A still only reads.
void AccessControlList::giveNamed(Tag tag, unsigned id, unsigned permissions)
{
    permissions &= 7;
    dropUnreadEntries();
    // Without a mask nothing limits the group class: the mask added lets
    // all of it through, as before.
    const bool masked = find(Mask) >= 0;
    const unsigned maskBefore = masked ? field(find(Mask) + 2, 2) : 7;
    const unsigned newlyLetThrough = permissions & ~maskBefore;
    // Without a mask this starts from the new permissions and the loop adds the bits of every
    // other group-class entry, so that none of them loses anything.
    unsigned mask = masked ? maskBefore | permissions : permissions;
    bool own = false;
    for (int i = 0; i < count(); ++i) {
        const int entry = HeaderSize + i * EntrySize;
        const unsigned entryTag = field(entry, 2);
        if (entryTag == tag && field(entry + 4, 4) == id) {
            setField(entry + 2, 2, permissions);
            own = true;
        } else if (entryTag == User || entryTag == OwningGroup || entryTag == Group) {
            if (masked)
                setField(entry + 2, 2, field(entry + 2, 2) & ~newlyLetThrough);
            else
                mask |= field(entry + 2, 2);
        }
    }
    if (!own)
        append(tag, permissions, id);
    // The mask is looked up again because an entry added before it has moved it by 8 bytes.
    if (masked)
        setField(find(Mask) + 2, 2, mask);
    else
        append(Mask, mask);
    // Giving a user nothing on a 0604 list makes an empty mask, under which the others entry would
    // let that user read; raising it to r-- makes the user's entry count.
    keepEntriesRead();
}

// An invalid list is refused before the system call, so the file keeps what it has. The flags of 0
// create the attribute or replace the one there.
bool AccessControlList::applyTo(int fd, Kind kind) const
{
    if (!valid()) {
        errno = EINVAL;
        return false;
    }
    return ::fsetxattr(fd, attributeName(kind), m_bytes.constData(), size_t(m_bytes.size()), 0) == 0;
}

// ENODATA means the file has no such list and EOPNOTSUPP that the file system keeps none; both
// leave the file as wanted, so they count as success.
bool AccessControlList::removeFrom(int fd)
{
    return ::fremovexattr(fd, attributeName(Access)) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

} // namespace Platform

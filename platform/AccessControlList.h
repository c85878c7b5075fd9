#pragma once

// A POSIX access control list in the form the kernel reads and writes it
// through the extended attributes "system.posix_acl_access" (a file's) and
// "system.posix_acl_default" (what a folder gives the files made in it):
// a 4-byte version (2), then 8-byte entries of a 16-bit tag, 16-bit
// permissions and a 32-bit user or group id, all little-endian.
//
// Read and written as these raw bytes, as cp and GLib copy a list, rather
// than through libacl: a list is copied whole, and the few changes made to
// it (its owner, owning group, mask and others entries, a user's or a
// group's entry added) need nothing of libacl but its byte layout.
//
// The kernel reads a list's named entries and its owning group's entry
// only while the file's group bits, the mask, are not all clear; while
// they are, the permission bits alone decide: the owning group's members
// get nothing, everybody else what the others entry gives, whatever the
// list names. The questions below take a list as the kernel reads it, and
// the entries added to one are read: its mask is never left empty beside
// them (where none of them gives anything, the mask is r--, which lets
// nothing through them).
//
// Failures are told by the results (a list that is not valid(), false) with
// errno set by the system call. A value type: no shared state.

#include <QByteArray>

#include <vector>

#include <sys/types.h>

namespace Platform {

class AccessControlList {
public:
    enum Kind { Access, Default };
    // The kernel's tags of the entries.
    enum Tag : unsigned { Owner = 0x01, User = 0x02, OwningGroup = 0x04, Group = 0x08, Mask = 0x10, Others = 0x20 };

    // The list of that kind the file at `path` has (links followed); not
    // valid when it has none, the file system keeps none or
    // the bytes are not a list.
    static AccessControlList ofPath(const QByteArray& path, Kind kind);
    // The list in `bytes`; not valid when they are not one.
    static AccessControlList fromBytes(const QByteArray& bytes);
    // A list of the three entries that stand for the permission bits of
    // `mode`.
    static AccessControlList fromMode(mode_t mode);

    bool valid() const { return !m_bytes.isEmpty(); }
    const QByteArray& bytes() const { return m_bytes; }
    int count() const;
    // The permissions (rwx as 4, 2, 1) of the first entry with `tag` and,
    // for named entries, `id`; -1 when there is none.
    int permissions(Tag tag, unsigned id = unsigned(-1)) const;
    // Adds an entry in its place (tests build lists with it).
    void append(Tag tag, unsigned permissions, unsigned id = unsigned(-1));
    // Sets the permissions of the entry with `tag` (Owner, OwningGroup, Mask
    // or Others), where there is one.
    void setPermissions(Tag tag, unsigned permissions);

    // As the kernel gives a new file made with `mode` the default list of
    // its folder: the owner, the mask (the owning group where there is no
    // mask) and the others keep no more than `mode` gives them.
    void limitTo(mode_t mode);
    // The owning group gets what everybody gets: for a file that could not
    // be given its group, so that the process's own group gains nothing
    // that the file's group had.
    void giveOwningGroupOthersRights();
    // The permission bits that give nobody more than the list does: the
    // owner's, the owning group's as the mask limits them, and the others';
    // what named users and groups had is not kept.
    mode_t narrowestMode() const;

    // Whether the user `uid`, who does not own the file, has at least
    // `permissions` (rwx as 4, 2, 1), as the kernel decides it: her own
    // entry through the mask; without one, any entry of a group she is in
    // (`groups`, with the file's group `fileGroup`) through the mask; in
    // none of them, the others entry. Where her groups are not known (null),
    // whatever groups she is in: every group entry and the others entry
    // must give them.
    bool surelyGives(unsigned uid, unsigned permissions, const std::vector<unsigned>* groups = nullptr,
                     unsigned fileGroup = 0) const;
    // The same, where she is to have `permissions` and nothing more: what
    // counts for her gives neither less nor more; where her groups are not
    // known, no entry that may count for her gives more.
    bool givesExactly(unsigned uid, unsigned permissions, const std::vector<unsigned>* groups = nullptr,
                      unsigned fileGroup = 0) const;
    // The permissions the user `uid`, who does not own the file and is in
    // `groups` (the file's group is `fileGroup`), has as the kernel decides
    // them: those of her own entry through the mask; without one, those of
    // every entry of a group she is in through the mask, together (two
    // groups that give read and write apart let her read and write, though
    // not in one open); in none of them, the others entry's.
    unsigned rightsOf(unsigned uid, const std::vector<unsigned>& groups, unsigned fileGroup) const;
    // Gives the user `uid` `permissions` through an entry of her own, the
    // mask widened only as far as that needs. Nobody else gets more: an
    // entry of a named user or group, or the owning group's, that the wider
    // mask would let more through is narrowed to what it had. A list the
    // kernel does not read (its mask is empty) is first turned into the one
    // it stands for: the owner's and the others entries, and the owning
    // group's with nothing.
    void giveUser(unsigned uid, unsigned permissions);
    // The same for the group `gid`.
    void giveGroup(unsigned gid, unsigned permissions);
    // For a file that could not keep its owning group `formerGroup` and is
    // in `group` now; whether the former group needed an entry of its own.
    // Its members, who now fall to the others entry, keep what it had
    // through such an entry, unless the others entry gives them just that
    // and no other group entry counts for them instead. Where the list
    // names the former group already, that entry takes the owning group's
    // rights where those hold its own; where neither holds the other it
    // stays as it is, as their union would let the members do in one open
    // what they could only do apart. The new group's members are not known:
    // its entry gives what the list's entry of that group gave, or else no
    // more than the others entry and every group entry give, so that none
    // of them gains (a member in none of those groups may lose what
    // everybody gets). A list the kernel does not read is taken as the one
    // it stands for, as above.
    bool moveOwningGroup(unsigned formerGroup, unsigned group);

    // Sets the list on the file open at `fd` (its permission bits follow it).
    bool applyTo(int fd, Kind kind = Access) const;
    // Removes the file's access list, keeping its permission bits; true
    // when it has none.
    static bool removeFrom(int fd);

private:
    unsigned field(int offset, int size) const;
    void setField(int offset, int size, unsigned value);
    int find(Tag tag) const;
    int findNamed(Tag tag, unsigned id) const;
    unsigned maskBits() const;
    void giveNamed(Tag tag, unsigned id, unsigned permissions);
    // Whether the kernel does not read the list: its mask is empty.
    bool unread() const;
    // Where the kernel does not read the list, turns it into the one it
    // stands for: the owner's entry, the owning group's with nothing and
    // the others entry.
    void dropUnreadEntries();
    AccessControlList asRead() const;
    // Where the list names users or groups beside an empty mask, has the
    // kernel read them: the mask lets read through, and each entry of the
    // group class gives what the empty mask let through of it, nothing.
    void keepEntriesRead();

    QByteArray m_bytes;
};

} // namespace Platform

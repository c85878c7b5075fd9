#pragma once

// Who may do what with a saved file that changes hands. Only a privileged
// process gives a file to another user, and a user gives a file only her
// own groups: a user who saves over another user's file becomes its owner,
// and a file whose group she is not in takes her group. What the file's
// former owner and everybody else could do with it is kept through its
// access list, and nobody gets more than before:
// - the new owner gets the rights she had (through her own entry, her
//   groups or the others entry); as the owner she may change them anyway;
// - the former owner keeps the rights she had as its owner, no more and no
//   fewer: an entry of hers, unless the list gives her just those already
//   (through the groups the user database says she is in, or, where it
//   cannot say, whatever groups she is in); root needs none;
// - the members of the former group keep what it had: an entry of that
//   group's, unless the others entry, which they now fall to, gives them
//   the same;
// - the new group, whose members are not known, gets no more than any of
//   them surely had (AccessControlList::moveOwningGroup).
// Lists are taken as the kernel reads them (AccessControlList): one whose
// mask is empty stands for its permission bits alone, and an entry added
// that gives nothing goes with a mask the kernel reads. Where the file
// system keeps no access lists and the former owner or the former group
// needs an entry, the file cannot change hands: the caller refuses the
// save.
//
// Pure: it only turns lists into lists (the caller reads and sets them). A
// value type: no shared state.

#include <vector>

namespace Platform {

class AccessControlList;

class FileHandOver {
public:
    // Who would lose access to the file were an entry added for them not
    // kept (a file system that keeps no access lists).
    enum Loser { Nobody, FormerOwner, FormerGroup };

    // Nothing changes hands.
    FileHandOver() = default;
    // The file of `formerOwner` (with the rwx bits `formerOwnerBits`, 4, 2,
    // 1) in `formerGroup` becomes `owner`'s in `group`.
    FileHandOver(unsigned formerOwner, unsigned formerOwnerBits, unsigned formerGroup, unsigned owner,
                 unsigned group);

    // The groups the former owner is in, as the user database lists them;
    // unknown until set.
    void setFormerOwnerGroups(std::vector<unsigned> groups);
    // The groups the new owner is in: the saving process's.
    void setOwnerGroups(std::vector<unsigned> groups);

    bool ownerChanged() const { return m_owner != m_formerOwner; }
    bool groupChanged() const { return m_group != m_formerGroup; }
    bool changesHands() const { return ownerChanged() || groupChanged(); }

    // Turns `list`, the replaced file's (or the one its mode stands for),
    // into the new file's: the new owner's rights and the groups'. Called
    // once, before keepAccess.
    void takeOver(AccessControlList& list);
    // Adds to `list`, the one the new file has (its mode's where no list
    // could be set), the entries it lacks that the former owner or the
    // former group needs; who needs the entries added (the former owner
    // before the group; Nobody when none was).
    Loser keepAccess(AccessControlList& list) const;

private:
    unsigned m_formerOwner = 0;
    unsigned m_formerOwnerBits = 0;
    unsigned m_formerGroup = 0;
    unsigned m_owner = 0;
    unsigned m_group = 0;
    bool m_formerOwnerGroupsKnown = false;
    std::vector<unsigned> m_formerOwnerGroups;
    std::vector<unsigned> m_ownerGroups;
    // The former group's entry, where its members need one; what it gives
    // through the mask.
    bool m_formerGroupNeedsEntry = false;
    unsigned m_formerGroupBits = 0;
};

} // namespace Platform

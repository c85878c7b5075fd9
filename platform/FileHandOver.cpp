#include "FileHandOver.h"

#include "AccessControlList.h"

#include <utility>

namespace Platform {

FileHandOver::FileHandOver(unsigned formerOwner, unsigned formerOwnerBits, unsigned formerGroup, unsigned owner,
                           unsigned group)
    : m_formerOwner(formerOwner)
    , m_formerOwnerBits(formerOwnerBits & 7)
    , m_formerGroup(formerGroup)
    , m_owner(owner)
    , m_group(group)
{
}

void FileHandOver::setFormerOwnerGroups(std::vector<unsigned> groups)
{
    m_formerOwnerGroups = std::move(groups);
    m_formerOwnerGroupsKnown = true;
}

void FileHandOver::setOwnerGroups(std::vector<unsigned> groups)
{
    m_ownerGroups = std::move(groups);
}

void FileHandOver::takeOver(AccessControlList& list)
{
    // Read before the group moves: what she had in the file as it was.
    const unsigned ownersRights = ownerChanged() ? list.rightsOf(m_owner, m_ownerGroups, m_formerGroup) : 0;
    m_formerGroupNeedsEntry = groupChanged() && list.moveOwningGroup(m_formerGroup, m_group);
    if (m_formerGroupNeedsEntry) {
        const int mask = list.permissions(AccessControlList::Mask);
        m_formerGroupBits = unsigned(list.permissions(AccessControlList::Group, m_formerGroup))
            & (mask >= 0 ? unsigned(mask) : 7u);
    }
    if (ownerChanged())
        list.setPermissions(AccessControlList::Owner, ownersRights);
}

FileHandOver::Loser FileHandOver::keepAccess(AccessControlList& list) const
{
    Loser loser = Nobody;
    // Lost with the rest of the list where none could be set.
    if (m_formerGroupNeedsEntry && list.permissions(AccessControlList::Group, m_formerGroup) < 0) {
        list.giveGroup(m_formerGroup, m_formerGroupBits);
        loser = FormerGroup;
    }
    // Root may read and write any file, and change its mode: she needs no
    // entry.
    if (!ownerChanged() || m_formerOwner == 0)
        return loser;
    const std::vector<unsigned>* groups = m_formerOwnerGroupsKnown ? &m_formerOwnerGroups : nullptr;
    if (list.givesExactly(m_formerOwner, m_formerOwnerBits, groups, m_group))
        return loser;
    list.giveUser(m_formerOwner, m_formerOwnerBits);
    return FormerOwner;
}

} // namespace Platform

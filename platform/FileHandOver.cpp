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
    // The new group must not gain what the former one had.
    if (groupChanged())
        list.giveOwningGroupOthersRights();
}

FileHandOver::Loser FileHandOver::keepAccess(AccessControlList& list) const
{
    if (!ownerChanged())
        return Nobody;
    const std::vector<unsigned>* groups = m_formerOwnerGroupsKnown ? &m_formerOwnerGroups : nullptr;
    if (list.surelyGives(m_formerOwner, m_formerOwnerBits, groups, m_group))
        return Nobody;
    list.giveUser(m_formerOwner, m_formerOwnerBits);
    return FormerOwner;
}

} // namespace Platform

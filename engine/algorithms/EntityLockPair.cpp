/*
 * Locks in argument order and unlocks in reverse; a second entity equal to the first is stored as
 * null, so both ends skip it.
 */
#include "algorithms/EntityLockPair.h"

#include "scene/CImageEntity.h"

namespace Vesk {

EntityLockPair::EntityLockPair(CImageEntity* first, CImageEntity* second)
    : m_first(first)
    , m_second(second != first ? second : nullptr)
{
    if (m_first)
        m_first->lock();
    if (m_second)
        m_second->lock();
}

EntityLockPair::~EntityLockPair()
{
    if (m_second)
        m_second->unlock();
    if (m_first)
        m_first->unlock();
}

} // namespace Vesk

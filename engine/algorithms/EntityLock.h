#pragma once

// Holds the locks of a node's entities for the length of its processing, in
// the order they are taken (source first), released in the reverse order.
// An entity's lock is recursive, so an entity named twice (source and target
// the same) is simply locked twice. Null entities are skipped.

#include "scene/CImageEntity.h"

#include <array>

namespace Vesk {

class EntityLock {
public:
    explicit EntityLock(CImageEntity* first, CImageEntity* second = nullptr, CImageEntity* third = nullptr)
        : m_entities{first, second, third}
    {
        for (CImageEntity* entity : m_entities)
            if (entity)
                entity->lock();
    }
    ~EntityLock()
    {
        for (auto it = m_entities.rbegin(); it != m_entities.rend(); ++it)
            if (*it)
                (*it)->unlock();
    }
    EntityLock(const EntityLock&) = delete;
    EntityLock& operator=(const EntityLock&) = delete;

private:
    std::array<CImageEntity*, 3> m_entities;
};

} // namespace Vesk

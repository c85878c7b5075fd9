#pragma once

// Holds the locks of two image entities for a scope, the first one taken
// first; an entity named twice (or a null second) is locked once. The nodes
// that write one entity from another keep both locked for the whole
// operation, so another thread never sees a half-written picture, and every
// node takes them in the same order (source before target).

#include "core/VeskExport.h"

namespace Vesk {

class CImageEntity;

class VESK_EXPORT EntityLockPair {
public:
    EntityLockPair(CImageEntity* first, CImageEntity* second);
    ~EntityLockPair();
    EntityLockPair(const EntityLockPair&) = delete;
    EntityLockPair& operator=(const EntityLockPair&) = delete;

private:
    CImageEntity* m_first;
    CImageEntity* m_second;
};

} // namespace Vesk

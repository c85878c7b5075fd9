#include "core/CSignalConnection.h"

namespace Vesk {

CSignalConnection::CSignalConnection(const CSignalConnection& other)
{
    // A record that nobody uses is not shared.
    if (other.m_slot && other.m_slot->useCount > 0) {
        m_slot = other.m_slot;
        ++m_slot->useCount;
    }
}

CSignalConnection& CSignalConnection::operator=(const CSignalConnection& other)
{
    if (m_slot == other.m_slot)
        return *this;
    release(disconnectsOnRelease());
    if (other.m_slot && other.m_slot->useCount > 0) {
        m_slot = other.m_slot;
        ++m_slot->useCount;
    }
    return *this;
}

CSignalConnection::~CSignalConnection()
{
    // Only counts down: the function stays connected. (A scoped handle has
    // already released its record in its own destructor.)
    release(false);
}

void CSignalConnection::disconnect()
{
    release(true);
}

void CSignalConnection::attach(SSignalSlot* slot)
{
    release(true);
    m_slot = slot;
    if (m_slot)
        ++m_slot->useCount;
}

void CSignalConnection::release(bool disconnectIt)
{
    SSignalSlot* slot = m_slot;
    if (!slot)
        return;
    m_slot = nullptr;
    --slot->useCount;
    if (disconnectIt)
        slot->connected = false;
    SSignalSlot::freeIfUnused(slot);
}

CSignalScopedConnection& CSignalScopedConnection::operator=(const CSignalScopedConnection& other)
{
    CSignalConnection::operator=(other);
    return *this;
}

CSignalScopedConnection::~CSignalScopedConnection()
{
    release(true);
}

} // namespace Vesk

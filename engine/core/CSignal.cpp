/*
 * Calls receivers by walking the live record list by index, so they may connect or disconnect
 * meanwhile. The destructor reports to a running emission through a flag on that emission's stack.
 * Records still held by a handle outlive the signal, marked disconnected.
 */
#include "core/CSignal.h"

namespace Vesk {

void SSignalSlot::freeIfUnused(SSignalSlot* slot)
{
    if (slot && !slot->listed && slot->useCount < 1)
        delete slot;
}

CSignal::~CSignal()
{
    if (m_destroyedFlag)
        *m_destroyedFlag = true;
    for (SSignalSlot* slot : qAsConst(m_slots)) {
        slot->connected = false;
        slot->listed = false;
        SSignalSlot::freeIfUnused(slot);
    }
    m_slots.clear();
}

SSignalSlot* CSignal::append(const CSignalFunction& function)
{
    auto* slot = new SSignalSlot;
    slot->object = function.object;
    slot->function = function.function;
    m_slots.append(slot);
    return slot;
}

void CSignal::emitSignal(const IPropertyBase* sender, const CAny& value)
{
    bool destroyed = false;
    bool* outerFlag = m_destroyedFlag;
    m_destroyedFlag = &destroyed;

    // The length is read again before every step: receivers may append.
    for (int i = 0; i < m_slots.size();) {
        SSignalSlot* slot = m_slots[i];
        // Removal shifts the next record into index i, so i stays put: with [A, B, C] and B
        // disconnected, C is called at i = 1.
        if (!slot->connected) {
            m_slots.remove(i);
            slot->listed = false;
            SSignalSlot::freeIfUnused(slot);
            continue;
        }
        if (slot->function)
            slot->function(slot->object, sender, value);
        if (destroyed)
            break;
        ++i;
    }

    if (destroyed) {
        // The signal is gone; tell an enclosing emission of it too.
        if (outerFlag)
            *outerFlag = true;
        // No member may be touched from here on, m_destroyedFlag included.
        return;
    }
    m_destroyedFlag = outerFlag;
}

} // namespace Vesk

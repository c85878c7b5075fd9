#pragma once

// Handles on one connection record of a property's change signal.
//
// CSignalConnection only counts its use of the record: destroying it leaves
// the function connected. CSignalScopedConnection disconnects the function
// when it goes away (or when it is reused for another connection).
// Not thread-safe: a handle belongs to the engine instance of its signal.

#include "core/CSignal.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CSignalConnection {
public:
    CSignalConnection() = default;
    CSignalConnection(const CSignalConnection& other);
    CSignalConnection& operator=(const CSignalConnection& other);
    virtual ~CSignalConnection();

    // Whether the handle refers to a record whose function is still connected.
    bool isConnected() const { return m_slot && m_slot->connected; }
    // Disconnects the function and lets go of the record.
    void disconnect();

    // Makes the handle refer to a freshly appended record. A record the handle
    // held before is disconnected and released first.
    void attach(SSignalSlot* slot);

    const SSignalSlot* getSlot() const { return m_slot; }

protected:
    // Gives up this handle's use of the record; with `disconnectIt` the
    // function is disconnected as well.
    void release(bool disconnectIt);
    // How this handle lets go of its record when it is destroyed or
    // overwritten: plain handles keep the function connected.
    virtual bool disconnectsOnRelease() const { return false; }

    SSignalSlot* m_slot = nullptr;
};

class VESK_EXPORT CSignalScopedConnection : public CSignalConnection {
public:
    CSignalScopedConnection() = default;
    CSignalScopedConnection(const CSignalScopedConnection& other) = default;
    CSignalScopedConnection& operator=(const CSignalScopedConnection& other);
    ~CSignalScopedConnection() override;

protected:
    bool disconnectsOnRelease() const override { return true; }
};

} // namespace Vesk

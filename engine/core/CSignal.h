#pragma once

// The change signal every property carries: an ordered list of connection
// records. Receivers are plain functions with an untyped receiver pointer;
// member functions are reached through small static adapters.
//
// Record ownership: a record is referred to by the signal's list while it is
// listed and by the connection handles counted in its use count. It is freed
// exactly when both are over (not listed and no user). A disconnected record
// stays listed until the next emission sweeps it or the signal dies.
//
// Not thread-safe: a signal belongs to one engine instance. Receivers may
// connect or disconnect on the same signal while it is being emitted.

#include "core/CAny.h"
#include "core/VeskExport.h"

#include <QVector>

namespace Vesk {

class IPropertyBase;

using SignalFunction = void (*)(void* object, const IPropertyBase* sender, CAny value);

// What is called: the receiver and the function that is handed it.
struct VESK_EXPORT CSignalFunction {
    void* object = nullptr;
    SignalFunction function = nullptr;

    CSignalFunction() = default;
    CSignalFunction(void* o, SignalFunction f) : object(o), function(f) {}
};

// One connection record.
struct VESK_EXPORT SSignalSlot {
    void* object = nullptr;
    SignalFunction function = nullptr;
    int useCount = 0;     // handles that refer to the record
    bool connected = true;
    bool listed = true;   // still in its signal's list

    // Frees the record when neither the list nor a handle refers to it.
    static void freeIfUnused(SSignalSlot* slot);
};

class VESK_EXPORT CSignal {
public:
    CSignal() = default;
    ~CSignal();
    CSignal(const CSignal&) = delete;
    CSignal& operator=(const CSignal&) = delete;

    // Appends a new connected record with use count 0; the caller's handle
    // takes it at once.
    SSignalSlot* append(const CSignalFunction& function);

    // Calls every connected record in connection order, each with its own copy
    // of the value, and sweeps disconnected records. Records connected during
    // the emission are called in the same emission. (Named so because Qt
    // defines `emit` as a keyword macro.)
    void emitSignal(const IPropertyBase* sender, const CAny& value);

    // Number of listed records, swept or not: for diagnostics and tests.
    int getSlotCount() const { return m_slots.size(); }

private:
    QVector<SSignalSlot*> m_slots;
    // Set while an emission runs, so that a receiver destroying the signal
    // ends the emission instead of walking freed memory.
    bool* m_destroyedFlag = nullptr;
};

} // namespace Vesk

/*
 * Drives the change signal of an int property through setValue and checks which receivers run, in
 * what order, and when a record leaves the signal's list. Receivers are static functions connected
 * together with a raw object pointer; they note each call, and a Receiver may also run an action
 * in the middle of the emission. The signal and the connection handles refer to the same record,
 * so letting go of a scoped handle only disconnects it, and the next emission that reaches the
 * record removes it. The last tests vary which side dies first, the handles or the property.
 */
#include "core/CPropertyDef.h"
#include "core/TProperty.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Vesk;

namespace {

// A receiver that records the values it hears and may run an action while it
// is being called.
struct Receiver {
    std::vector<int> heard;
    std::function<void()> onCall;

    static void receive(void* object, const IPropertyBase*, CAny value)
    {
        auto* self = static_cast<Receiver*>(object);
        // Recorded before the action runs, so nested changes are listed in the order they were
        // made: 1, 2, 3 and not 3, 2, 1.
        self->heard.push_back(any_cast<int>(value));
        if (self->onCall)
            self->onCall();
    }
    // Carries the bare address of this receiver, which must therefore stay in place for as long as
    // a change can still reach it.
    CSignalFunction function() { return CSignalFunction(this, &Receiver::receive); }
};

// Records the order in which receivers are called.
struct OrderLog {
    std::vector<int> calls;
};
struct Tagged {
    OrderLog* log;
    int tag;
    static void receive(void* object, const IPropertyBase*, CAny)
    {
        auto* self = static_cast<Tagged*>(object);
        self->log->calls.push_back(self->tag);
    }
};

class SignalTest : public ::testing::Test {
protected:
    // Declared before the property, which is built from its address and is thus destroyed first.
    CPropertyDef def{"gain", "Gain", "", PT_INT, true, true, true};
    TProperty<int> property{&def, 0};
};

} // namespace

TEST_F(SignalTest, CallsInConnectionOrderAndTwiceWhenConnectedTwice)
{
    property.setValue(1); // nothing connected: nothing to call, nothing breaks

    OrderLog log;
    Tagged first{&log, 1}, second{&log, 2};
    // Declared after the log and the receivers, so the handles disconnect before the objects
    // behind their functions are gone.
    CSignalScopedConnection a, b, c;
    property.connect(CSignalFunction(&first, &Tagged::receive), a);
    property.connect(CSignalFunction(&second, &Tagged::receive), b);
    property.connect(CSignalFunction(&first, &Tagged::receive), c);

    property.setValue(2);
    property.setValue(3);
    // Each change gives 1, 2, 1: the first receiver has two records and is called at both places
    // in the list.
    EXPECT_EQ(log.calls, (std::vector<int>{1, 2, 1, 1, 2, 1}));
}

TEST_F(SignalTest, ScopedConnectionDisconnectsAndIsSweptAtNextChange)
{
    Receiver r;
    {
        CSignalScopedConnection connection;
        property.connect(r.function(), connection);
        property.setValue(1);
    }
    EXPECT_EQ(property.getSignalSlotCount(), 1); // disconnected, still listed
    property.setValue(2);
    EXPECT_EQ(r.heard, std::vector<int>{1});
    EXPECT_EQ(property.getSignalSlotCount(), 0);
}

TEST_F(SignalTest, PlainConnectionLeavesFunctionConnected)
{
    Receiver r;
    {
        CSignalConnection connection;
        property.connect(r.function(), connection);
    }
    property.setValue(5);
    property.setValue(6);
    EXPECT_EQ(r.heard, (std::vector<int>{5, 6}));
}

TEST_F(SignalTest, ReconnectingThroughOneHandleDropsTheFirstFunction)
{
    Receiver first, second;
    CSignalConnection handle; // a plain handle too lets go of its old record
    property.connect(first.function(), handle);
    property.connect(second.function(), handle);
    // The first record is disconnected but still listed; the change below passes over it and
    // removes it, which leaves 1.
    EXPECT_EQ(property.getSignalSlotCount(), 2);
    property.setValue(1);
    EXPECT_TRUE(first.heard.empty());
    EXPECT_EQ(second.heard, std::vector<int>{1});
    EXPECT_EQ(property.getSignalSlotCount(), 1);
}

TEST_F(SignalTest, ReceiverDestroyingItsOwnConnectionDuringEmission)
{
    Receiver self, next;
    // Held by pointer so that the receiver can destroy the handle while its own function is still
    // running.
    auto own = std::make_unique<CSignalScopedConnection>();
    CSignalScopedConnection nextConnection;
    property.connect(self.function(), *own);
    property.connect(next.function(), nextConnection);
    self.onCall = [&] { own.reset(); };

    property.setValue(1);
    EXPECT_EQ(self.heard, std::vector<int>{1});
    EXPECT_EQ(next.heard, std::vector<int>{1}); // the emission went on

    property.setValue(2);
    EXPECT_EQ(self.heard, std::vector<int>{1});
    EXPECT_EQ(next.heard, (std::vector<int>{1, 2}));
    EXPECT_EQ(property.getSignalSlotCount(), 1);
}

TEST_F(SignalTest, DisconnectingALaterReceiverDuringEmissionSkipsIt)
{
    Receiver first, later;
    CSignalScopedConnection firstConnection;
    auto laterConnection = std::make_unique<CSignalScopedConnection>();
    property.connect(first.function(), firstConnection);
    property.connect(later.function(), *laterConnection);
    // The later record is disconnected before the walk gets to it, so this same emission removes
    // it without a call.
    first.onCall = [&] { laterConnection.reset(); };

    property.setValue(1);
    EXPECT_TRUE(later.heard.empty());
    EXPECT_EQ(property.getSignalSlotCount(), 1); // swept when it was reached
}

TEST_F(SignalTest, ReceiverConnectedDuringEmissionIsCalledInTheSameEmission)
{
    Receiver first, added;
    CSignalScopedConnection firstConnection, addedConnection;
    property.connect(first.function(), firstConnection);
    first.onCall = [&] {
        // Connects on the first change only; at the change to 8 the handle is still connected and
        // keeps its record.
        if (!addedConnection.isConnected())
            property.connect(added.function(), addedConnection);
    };
    property.setValue(7);
    EXPECT_EQ(added.heard, std::vector<int>{7});
    property.setValue(8);
    EXPECT_EQ(added.heard, (std::vector<int>{7, 8}));
}

TEST_F(SignalTest, NestedEmissionsOfOneSignal)
{
    // A receiver that sets the property again: the inner change is announced
    // to everybody before the outer emission goes on.
    OrderLog log;
    Receiver bumper;
    Tagged after{&log, 9};
    CSignalScopedConnection a, b;
    property.connect(bumper.function(), a);
    property.connect(CSignalFunction(&after, &Tagged::receive), b);
    bumper.onCall = [&] {
        // The bound ends the recursion: 1 sets 2, 2 sets 3, and 3 sets nothing. Each of the three
        // emissions then goes on to the second receiver, hence three calls in the log.
        if (property.getValue() < 3)
            property.setValue(property.getValue() + 1);
    };
    property.setValue(1);
    EXPECT_EQ(bumper.heard, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(property.getValue(), 3);
}

TEST(SignalLifetime, RecordOutlivingItsSignalIsFreedOnce)
{
    CPropertyDef def{"v", "", "", PT_INT, true, true, true};
    Receiver r;
    // Both handles are declared outside the block, so they outlive the property and its signal.
    CSignalScopedConnection scoped;
    CSignalConnection plain;
    {
        TProperty<int> property(&def, 0);
        property.connect(r.function(), scoped);
        property.connect(r.function(), plain);
    }
    // The handles still refer to the records the dead signal released.
    EXPECT_FALSE(scoped.isConnected());
    EXPECT_FALSE(plain.isConnected());
    // Leaving scope frees each record exactly once (the sanitizer checks).
}

TEST(SignalLifetime, CopiedScopedHandlesReleasedBeforeTheSweep)
{
    CPropertyDef def{"v", "", "", PT_INT, true, true, true};
    TProperty<int> property(&def, 0);
    Receiver r;
    {
        CSignalScopedConnection original;
        property.connect(r.function(), original);
        CSignalScopedConnection copy(original);
        CSignalScopedConnection assigned;
        assigned = copy;
        // The three handles alone make up this count; the signal's own listing is not in it. A
        // count of zero therefore must not free a record that is still listed.
        EXPECT_EQ(copy.getSlot()->useCount, 3);
    }
    // All three handles are gone while the record is still listed: the
    // emission must find it intact, sweep it and free it.
    EXPECT_EQ(property.getSignalSlotCount(), 1);
    property.setValue(1);
    EXPECT_TRUE(r.heard.empty());
    EXPECT_EQ(property.getSignalSlotCount(), 0);
}

TEST(SignalLifetime, ReceiverDestroyingTheSenderEndsTheEmission)
{
    CPropertyDef def{"v", "", "", PT_INT, true, true, true};
    auto property = std::make_unique<TProperty<int>>(&def, 0);
    Receiver killer, after;
    CSignalConnection a, b;
    property->connect(killer.function(), a);
    property->connect(after.function(), b);
    killer.onCall = [&] { property.reset(); };
    // The unique_ptr becomes null while setValue is still running, so the call goes through a raw
    // pointer, which dangles once it returns.
    TProperty<int>* raw = property.get();
    raw->setValue(1);
    EXPECT_EQ(property, nullptr);
    EXPECT_TRUE(after.heard.empty());
}

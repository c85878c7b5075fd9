// The gate of a clearing of the client's entities: who passes, and when.

#include "EntityClearing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using Vesk::EntityClearing;

namespace {

// Spins until `done` holds; false after a minute (a stuck waiter).
template <typename F> bool eventually(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(EntityClearing, AWaiterPassesOnlyOnceTheStepsHaveRun)
{
    std::atomic<bool> stepsRan{false};
    EntityClearing gate([&] { stepsRan = true; });
    EXPECT_FALSE(gate.isOpen());
    std::atomic<bool> sawSteps{false};
    std::thread waiter([&] {
        gate.wait();
        sawSteps = stepsRan.load();
    });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    gate.run();
    waiter.join();
    EXPECT_TRUE(sawSteps.load());
    EXPECT_TRUE(gate.isOpen());
    EXPECT_EQ(gate.waiting(), 0);
    // An open gate lets everybody through at once.
    gate.wait();
    EXPECT_TRUE(gate.waitUnless([] { return true; }));
}

TEST(EntityClearing, AWokenWaiterLeavesOnlyWhenItsFlagSaysSo)
{
    EntityClearing gate(nullptr);
    std::atomic<bool> abandon{false};
    auto left = std::async(std::launch::async, [&] { return gate.waitUnless([&] { return abandon.load(); }); });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    // A wake with the flag down changes nothing.
    gate.wake();
    ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
    abandon = true;
    gate.wake();
    EXPECT_FALSE(left.get());
    EXPECT_FALSE(gate.isOpen());
}

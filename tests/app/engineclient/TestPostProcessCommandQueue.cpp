// The post-process worker's command queue, driven by a real worker thread and
// a recording executor: queueing, coalescing into the latest-request slot,
// the skip of a repeated request, blocking posts and stopping.

#include "PostProcessCommandQueue.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace Vesk {
namespace {

PipelineCommand valueCommand(int pid, int value, int cmdId, bool coalesce)
{
    PipelineCommand c;
    c.pid = pid;
    c.params.value = value;
    c.cmdId = cmdId;
    c.coalesce = coalesce;
    return c;
}

// ---- identity --------------------------------------------------------------

struct IdentityCase {
    const char* name;
    std::function<void(PipelineCommand&)> change;
};

class CommandIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(CommandIdentity, OneChangedFieldMakesCommandsDiffer)
{
    PipelineCommand a = valueCommand(9, 10, 3, true);
    a.params.ints = {1, 2};
    a.params.doubles = {0.5, 0.25};
    a.params.points << QPoint(1, 2) << QPoint(3, 4);
    a.params.text = QStringLiteral("x.jpg");
    a.params.flag = true;
    PipelineCommand b = a;
    EXPECT_EQ(a, b);
    GetParam().change(b);
    EXPECT_NE(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CommandIdentity,
    ::testing::Values(
        IdentityCase{"pid", [](PipelineCommand& c) { c.pid = 10; }},
        IdentityCase{"value", [](PipelineCommand& c) { c.params.value = 11; }},
        IdentityCase{"intsLength", [](PipelineCommand& c) { c.params.ints.append(0); }},
        IdentityCase{"intsOrder", [](PipelineCommand& c) { c.params.ints = {2, 1}; }},
        IdentityCase{"doublesLastBit",
                     [](PipelineCommand& c) { c.params.doubles[1] = std::nextafter(0.25, 1.0); }},
        IdentityCase{"doublesLength", [](PipelineCommand& c) { c.params.doubles.removeLast(); }},
        IdentityCase{"pointMoved", [](PipelineCommand& c) { c.params.points[1] = QPoint(3, 5); }},
        IdentityCase{"text", [](PipelineCommand& c) { c.params.text = QStringLiteral("x.JPG"); }},
        IdentityCase{"flag", [](PipelineCommand& c) { c.params.flag = false; }},
        IdentityCase{"cmdId", [](PipelineCommand& c) { c.cmdId = 4; }},
        IdentityCase{"coalesce", [](PipelineCommand& c) { c.coalesce = false; }}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

TEST(CommandIdentityDefaults, EmptyCommandHasNoValueAndNoId)
{
    PipelineCommand c;
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(c.params.value, -1);
    EXPECT_EQ(c.cmdId, -1);
    EXPECT_FALSE(c.coalesce);
    EXPECT_FALSE(c.params.flag);
}

// ---- the queue under a real worker thread ---------------------------------

// A worker thread over a queue. Commands with pid kLong block in the executor
// until release() (so the test knows the worker is busy), every other command
// is recorded and returns at once.
class QueueWorker {
public:
    static constexpr int kLong = 32;

    QueueWorker()
        : m_thread([this] {
            while (m_queue.runPass([this](const PipelineCommand& c, int id) { execute(c, id); })) {
            }
            m_loopEnded.release();
        })
    {
    }
    ~QueueWorker()
    {
        m_gate.release(100);
        m_queue.requestStop();
        m_thread.join();
    }

    PostProcessCommandQueue& queue() { return m_queue; }
    void waitUntilLongStarted() { m_started.acquire(); }
    // Whether a long command has started within `ms` milliseconds.
    bool longStartsWithin(int ms) { return m_started.tryAcquire(1, ms); }
    void release() { m_gate.release(); }
    // Blocks until n commands have completed.
    void waitForExecuted(int n) { m_done.acquire(n); }
    std::vector<std::pair<PipelineCommand, int>> executed()
    {
        QMutexLocker lock(&m_recordMutex);
        return m_executed;
    }
    bool longFinished() const { return m_longFinished.load(); }
    // Whether the worker's loop has returned within `ms` milliseconds.
    bool loopEndsWithin(int ms) { return m_loopEnded.tryAcquire(1, ms); }

private:
    void execute(const PipelineCommand& c, int id)
    {
        if (c.pid == kLong) {
            m_started.release();
            m_gate.acquire();
            m_longFinished.store(true);
        }
        {
            QMutexLocker lock(&m_recordMutex);
            m_executed.emplace_back(c, id);
        }
        m_done.release();
    }

    PostProcessCommandQueue m_queue;
    QSemaphore m_started;
    QSemaphore m_gate;
    QSemaphore m_done;
    QMutex m_recordMutex;
    std::vector<std::pair<PipelineCommand, int>> m_executed; // guarded by m_recordMutex
    std::atomic<bool> m_longFinished{false};
    QSemaphore m_loopEnded;
    std::thread m_thread; // last: starts after every other member exists
};

TEST(PostProcessCommandQueue, PostToIdleWorkerIsQueuedAndRunWithItsId)
{
    QueueWorker worker;
    EXPECT_TRUE(worker.queue().post(valueCommand(9, 10, 7, true)));
    worker.waitForExecuted(1);
    const auto runs = worker.executed();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first.params.value, 10);
    EXPECT_EQ(runs[0].second, 7);
}

TEST(PostProcessCommandQueue, QueuedCommandsRunInOrder)
{
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 1, 1, false)));
    worker.waitUntilLongStarted();
    // Non-coalescible posts block while the worker is busy, so post them from
    // another thread and let the long command end.
    std::thread poster([&] {
        worker.queue().post(valueCommand(9, 2, 2, false));
        worker.queue().post(valueCommand(10, 3, 3, false));
    });
    worker.release();
    poster.join();
    worker.waitForExecuted(3);
    const auto runs = worker.executed();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].second, 1);
    EXPECT_EQ(runs[1].second, 2);
    EXPECT_EQ(runs[2].second, 3);
}

TEST(PostProcessCommandQueue, BurstOfCoalescedPostsRunsOnlyTheNewestOnce)
{
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 100, 0, false)));
    worker.waitUntilLongStarted();
    int busyNotices = 0;
    for (int i = 1; i <= 10; ++i)
        EXPECT_FALSE(worker.queue().post(valueCommand(9, i, i, true), [&] { ++busyNotices; })) << i;
    EXPECT_EQ(busyNotices, 10);
    worker.release();
    worker.waitForExecuted(2);
    // Nothing else may run: a further post to the now idle worker must be
    // the third command executed.
    ASSERT_TRUE(worker.queue().post(valueCommand(11, 0, 99, false)));
    worker.waitForExecuted(1);
    const auto runs = worker.executed();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].first.params.value, 10);
    EXPECT_EQ(runs[1].second, 10);
    EXPECT_EQ(runs[2].second, 99);
}

TEST(PostProcessCommandQueue, CoalescedPostsOfTwoParametersKeepTheNewestOfEach)
{
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 100, 0, false)));
    worker.waitUntilLongStarted();
    // Brightness moves, then contrast once, then brightness again: each
    // slider's newest value runs, brightness first (it came first).
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(worker.queue().post(valueCommand(9, i, i, true))) << i;
    EXPECT_FALSE(worker.queue().post(valueCommand(10, 7, 6, true)));
    EXPECT_FALSE(worker.queue().post(valueCommand(9, 8, 7, true)));
    worker.release();
    worker.waitForExecuted(3);
    ASSERT_TRUE(worker.queue().post(valueCommand(11, 0, 99, false)));
    worker.waitForExecuted(1);
    const auto runs = worker.executed();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].first.pid, 9);
    EXPECT_EQ(runs[1].first.params.value, 8);
    EXPECT_EQ(runs[1].second, 7);
    EXPECT_EQ(runs[2].first.pid, 10);
    EXPECT_EQ(runs[2].first.params.value, 7);
    EXPECT_EQ(runs[3].second, 99);
}

TEST(PostProcessCommandQueue, CoalescedRepeatOfTheTakenCommandIsSkipped)
{
    QueueWorker worker;
    const PipelineCommand longCommand = valueCommand(QueueWorker::kLong, 100, 5, true);
    ASSERT_TRUE(worker.queue().post(longCommand));
    worker.waitUntilLongStarted();
    EXPECT_FALSE(worker.queue().post(longCommand));
    worker.release();
    worker.waitForExecuted(1);
    ASSERT_TRUE(worker.queue().post(valueCommand(11, 0, 99, false)));
    worker.waitForExecuted(1);
    const auto runs = worker.executed();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].second, 99);
}

TEST(PostProcessCommandQueue, ARequestBackToTheTakenCommandRunsAfterAnotherValue)
{
    // Zoom 50, 100, then 50 again within one pass: the last 50 is not a
    // repeat of what the view shows (100), so it runs.
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 50, 1, true)));
    worker.waitUntilLongStarted();
    EXPECT_FALSE(worker.queue().post(valueCommand(QueueWorker::kLong, 100, 1, true)));
    worker.release();
    worker.waitUntilLongStarted(); // 100 runs from the slot
    EXPECT_FALSE(worker.queue().post(valueCommand(QueueWorker::kLong, 50, 1, true)));
    worker.release();
    ASSERT_TRUE(worker.longStartsWithin(60000)) << "the second 50 was dropped as a repeat";
    worker.release();
    worker.waitForExecuted(3);
    const auto runs = worker.executed();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first.params.value, 50);
    EXPECT_EQ(runs[1].first.params.value, 100);
    EXPECT_EQ(runs[2].first.params.value, 50);
}

TEST(PostProcessCommandQueue, CoalescedRequestDifferingOnlyInIdStillRuns)
{
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 100, 5, true)));
    worker.waitUntilLongStarted();
    PipelineCommand again = valueCommand(QueueWorker::kLong, 100, 6, true);
    EXPECT_FALSE(worker.queue().post(again));
    worker.release();
    worker.release(); // the repeat is a long command too
    worker.waitForExecuted(2);
    const auto runs = worker.executed();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].second, 6);
}

TEST(PostProcessCommandQueue, NonCoalescedPostToBusyWorkerReturnsAfterThePass)
{
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 100, 1, false)));
    worker.waitUntilLongStarted();
    std::atomic<bool> longDoneWhenPostReturned{false};
    std::atomic<bool> postResult{false};
    std::thread poster([&] {
        postResult = worker.queue().post(valueCommand(9, 1, 2, false));
        longDoneWhenPostReturned = worker.longFinished();
    });
    worker.release();
    poster.join();
    EXPECT_TRUE(postResult.load());
    EXPECT_TRUE(longDoneWhenPostReturned.load());
    worker.waitForExecuted(2);
}

TEST(PostProcessCommandQueue, StopDuringACommandWaitsForItsEnd)
{
    std::atomic<bool> finishedBeforeStopReturned{false};
    {
        QueueWorker worker;
        ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 100, 1, false)));
        worker.waitUntilLongStarted();
        std::thread releaser([&] { worker.release(); });
        worker.queue().requestStop();
        finishedBeforeStopReturned = worker.longFinished();
        releaser.join();
    }
    EXPECT_TRUE(finishedBeforeStopReturned.load());
}

TEST(PostProcessCommandQueue, AStopTriedDuringACommandReturnsAtOnceAndTheLoopEndsAfterThePass)
{
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 100, 1, false)));
    worker.waitUntilLongStarted();
    // The slot's request belongs to the running pass and still runs.
    EXPECT_FALSE(worker.queue().post(valueCommand(9, 5, 2, true)));
    EXPECT_FALSE(worker.queue().tryRequestStop());
    EXPECT_FALSE(worker.longFinished());
    EXPECT_TRUE(worker.queue().stopRequested());
    worker.release();
    ASSERT_TRUE(worker.loopEndsWithin(60000));
    const auto executed = worker.executed();
    ASSERT_EQ(executed.size(), 2u);
    EXPECT_EQ(executed[0].second, 1);
    EXPECT_EQ(executed[1].second, 2);
}

TEST(PostProcessCommandQueue, AStopTriedOnASleepingWorkerWakesItAndEndsTheLoop)
{
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(9, 1, 1, false)));
    worker.waitForExecuted(1);
    // Asked again until it is sure to be seen: a worker that had just taken
    // the lock to sleep makes the first try fail.
    int tries = 1;
    while (!worker.queue().tryRequestStop() && tries < 100000) {
        ++tries;
        std::this_thread::yield();
    }
    EXPECT_TRUE(worker.loopEndsWithin(60000)) << tries << " tries";
}

TEST(PostProcessCommandQueue, StopBeforeTheFirstPassEndsTheLoop)
{
    PostProcessCommandQueue queue;
    queue.requestStop();
    int runs = 0;
    EXPECT_FALSE(queue.runPass([&](const PipelineCommand&, int) { ++runs; }));
    EXPECT_EQ(runs, 0);
}

TEST(PostProcessCommandQueue, WhileIdleNeverOverlapsACommand)
{
    QueueWorker worker;
    ASSERT_TRUE(worker.queue().post(valueCommand(QueueWorker::kLong, 100, 1, false)));
    worker.waitUntilLongStarted();
    std::atomic<bool> sawFinished{false};
    std::thread changer([&] { worker.queue().whileIdle([&] { sawFinished = worker.longFinished(); }); });
    worker.release();
    changer.join();
    EXPECT_TRUE(sawFinished.load());
}

// A worker that starts only after the posts, as one woken for a queued
// command it has not yet taken when the others come. Its loop is stopped once
// `atLeast` commands have run and it sleeps; the ids of every command run.
std::vector<int> runWorker(PostProcessCommandQueue& queue, int atLeast)
{
    std::vector<int> ids;
    QMutex idsMutex;
    QSemaphore ran;
    std::thread pass([&] {
        while (queue.runPass([&](const PipelineCommand&, int id) {
            {
                QMutexLocker lock(&idsMutex);
                ids.push_back(id);
            }
            ran.release();
        })) {
        }
    });
    // The stop waits for the worker to drain its queue and its slot (it
    // holds the queue lock until it sleeps), so a command run beyond those
    // expected is seen too.
    ran.acquire(atLeast);
    queue.requestStop();
    pass.join();
    QMutexLocker lock(&idsMutex);
    return ids;
}

TEST(PostProcessCommandQueue, CoalescedPostsToAWakingWorkerJoinTheSlot)
{
    PostProcessCommandQueue queue;
    // The first post finds the worker idle; the worker has not taken it when
    // the others come, so they are coalesced.
    EXPECT_TRUE(queue.post(valueCommand(9, 1, 1, true)));
    int notices = 0;
    for (int i = 2; i <= 5; ++i)
        EXPECT_FALSE(queue.post(valueCommand(9, i, i, true), [&] { ++notices; })) << i;
    EXPECT_EQ(notices, 4);
    EXPECT_EQ(runWorker(queue, 2), (std::vector<int>{1, 5}));
}

TEST(PostProcessCommandQueue, ANonCoalescedPostKeepsTheOrderOfAWaitingSlotRequest)
{
    PostProcessCommandQueue queue;
    EXPECT_TRUE(queue.post(valueCommand(9, 1, 1, true)));
    EXPECT_FALSE(queue.post(valueCommand(9, 2, 2, true)));
    EXPECT_TRUE(queue.post(valueCommand(10, 3, 3, false)));
    EXPECT_EQ(runWorker(queue, 3), (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace Vesk

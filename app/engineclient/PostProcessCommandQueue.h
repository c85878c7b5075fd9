#pragma once

// The command queue of a post-process worker: an ordered queue, a
// latest-request slot (one request per parameter) for requests posted while
// the worker is busy, and the worker's loop pass that drains both.
//
// Threads: post(), whileIdle() and requestStop() run in the posting (GUI)
// thread, runPass() in the worker thread. Lock order: m_queueMutex, then
// m_latestMutex. The worker holds m_queueMutex for a whole pass, from taking
// a command until it waits, so a post finds it free only while the worker is
// idle; a coalescible post made while the worker is busy takes m_latestMutex
// alone and never blocks on a running command.

#include "PipelineCommand.h"

#include <QMutex>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <functional>

namespace Vesk {

class PostProcessCommandQueue {
public:
    // Runs one command; the second argument is the command id that every
    // answer of the command carries.
    using Executor = std::function<void(const PipelineCommand& command, int cmdId)>;

    PostProcessCommandQueue() = default;
    PostProcessCommandQueue(const PostProcessCommandQueue&) = delete;
    PostProcessCommandQueue& operator=(const PostProcessCommandQueue&) = delete;

    // Queues the command and wakes the worker (true), or, when the worker is
    // busy (running a pass, or woken for a queued command it has not yet
    // taken) and the command may be coalesced, stores the command in the
    // latest-request slot over any earlier one of the same parameter (one of
    // another parameter stays beside it) and calls onCoalesced
    // (false). A non-coalescible post to a busy worker blocks until the
    // worker waits; one to an idle worker first queues a request left in the
    // slot, so that requests run in posting order. A coalescible request
    // never waits in the slot for a worker that has already served it for the
    // last time before sleeping: it is queued then.
    bool post(const PipelineCommand& command, const std::function<void()>& onCoalesced = {});

    // One pass of the worker loop: takes the first queued command and runs
    // it; once the queue is empty, runs the slot's requests (each unless it
    // repeats the last command this pass ran for its parameter), again while
    // newer requests arrived meanwhile;
    // then waits for work unless a stop was requested. Returns false once a
    // stop has been requested.
    bool runPass(const Executor& execute);

    // Asks the worker to stop after its current pass and wakes it.
    void requestStop();
    // The same without waiting for a running pass: false when the worker held
    // the queue lock, which it may have taken to sleep without seeing the
    // request; the caller then tries again later (true once it is sure the
    // worker sees the request or has been woken for it).
    bool tryRequestStop();
    bool stopRequested() const { return m_stopRequested.load(); }

    // Runs f while no pass runs (the GUI thread's direct changes of the
    // worker's scene go through here, so they never overlap a command).
    void whileIdle(const std::function<void()>& f);

    // The command id of the command being run, -1 when none. Read by the
    // worker thread's log forwarding.
    int currentCmdId() const { return m_currentCmdId.load(); }

private:
    void storeLatest(const PipelineCommand& command);
    void storeLatestLocked(const PipelineCommand& command);

    QMutex m_queueMutex;
    QMutex m_latestMutex;
    QWaitCondition m_wakeCondition;
    QVector<PipelineCommand> m_queue;  // guarded by m_queueMutex
    QVector<int> m_queuedCmdIds;       // guarded by m_queueMutex, in step with m_queue
    // The newest request of each parameter, in the order the parameters
    // first came; guarded by m_latestMutex.
    QVector<PipelineCommand> m_latestRequests;
    // Set once a pass has emptied the slot for the last time, cleared when
    // the next pass starts; guarded by m_latestMutex.
    bool m_slotClosed = true;
    std::atomic<int> m_currentCmdId{-1};
    std::atomic<bool> m_stopRequested{false};
};

} // namespace Vesk

#pragma once

// One emptying of the engine client's image entities, run away from the GUI
// thread, and the gate that the work started after it waits at.
//
// The client's entities are locked by the post-process workers for the
// length of a command: a clearing that the GUI thread made itself would wait
// for the last command of the workers it has just replaced. The client hands
// the steps to run() in another thread instead, and every worker that may
// touch those entities afterwards (the new post-process workers, the new
// source import) waits for the gate to open at the start of its run, so that
// it never sees a picture of the previous load and its pictures are never
// emptied by an earlier clearing.
//
// Threads: run() in the clearing thread, once; the waits and wake() in any
// thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Vesk {

class EntityClearing {
public:
    explicit EntityClearing(std::function<void()> steps);
    EntityClearing(const EntityClearing&) = delete;
    EntityClearing& operator=(const EntityClearing&) = delete;

    // Runs the steps, then opens the gate.
    void run();

    bool isOpen() const { return m_open.load(); }
    // Until the gate is open.
    void wait();
    // Until the gate is open (true), or until `abandon` answers true when
    // the waiter is woken by wake() (false): a worker that is cancelled or
    // stopped while it waits does not wait for a clearing whose entities it
    // will not touch.
    bool waitUnless(const std::function<bool()>& abandon);
    // Wakes the waiters of waitUnless to read their flag again.
    void wake();
    // How many threads wait at the gate now (what a test holds a worker by).
    int waiting() const { return m_waiting.load(); }

private:
    std::function<void()> m_steps;
    std::atomic<bool> m_open{false};
    std::atomic<int> m_waiting{0};
    std::mutex m_mutex;
    std::condition_variable m_opened;
};

} // namespace Vesk

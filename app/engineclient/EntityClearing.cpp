#include "EntityClearing.h"

#include <utility>

namespace Vesk {

EntityClearing::EntityClearing(std::function<void()> steps)
    : m_steps(std::move(steps))
{
}

void EntityClearing::run()
{
    if (m_steps)
        m_steps();
    // What the steps captured (pictures among them) goes here, not in the
    // thread that drops the last reference to the gate.
    m_steps = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open.store(true);
    }
    m_opened.notify_all();
}

void EntityClearing::wait()
{
    waitUnless([] { return false; });
}

bool EntityClearing::waitUnless(const std::function<bool()>& abandon)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    ++m_waiting;
    m_opened.wait(guard, [&] { return m_open.load() || abandon(); });
    --m_waiting;
    return m_open.load();
}

void EntityClearing::wake()
{
    {
        // Taken so that a waiter between its test and its sleep sees the
        // notification.
        std::lock_guard<std::mutex> guard(m_mutex);
    }
    m_opened.notify_all();
}

} // namespace Vesk

#include "PostProcessCommandQueue.h"

namespace Vesk {

namespace {

// The command of `command`'s parameter in `commands`, or null.
PipelineCommand* ofParameter(QVector<PipelineCommand>& commands, const PipelineCommand& command)
{
    for (PipelineCommand& kept : commands) {
        if (kept.pid == command.pid)
            return &kept;
    }
    return nullptr;
}

// Keeps one command per parameter: `command` takes the place of its
// parameter's, another parameter's is kept beside it.
void keepNewestOfParameter(QVector<PipelineCommand>& commands, const PipelineCommand& command)
{
    if (PipelineCommand* kept = ofParameter(commands, command))
        *kept = command;
    else
        commands.append(command);
}

} // namespace

bool PostProcessCommandQueue::post(const PipelineCommand& command, const std::function<void()>& onCoalesced)
{
    if (m_queueMutex.tryLock()) {
        // Woken for a queued command but not running it yet: the worker is
        // as good as busy, and a burst of slider posts would otherwise queue
        // (and run) one command each. The slot is written under the queue
        // lock, so the pass that takes the queued command sees it.
        if (command.coalesce && !m_queue.isEmpty()) {
            storeLatest(command);
            m_queueMutex.unlock();
            if (onCoalesced)
                onCoalesced();
            return false;
        }
    } else {
        if (command.coalesce) {
            QMutexLocker latest(&m_latestMutex);
            // Once the worker has served the slot for the last time before it
            // sleeps, a request left there would wait for the next post: queue
            // it instead (the worker is about to wait, so this is short).
            if (!m_slotClosed) {
                storeLatestLocked(command);
                latest.unlock();
                if (onCoalesced)
                    onCoalesced();
                return false;
            }
        }
        // Busy and not coalescible: wait until the worker has drained its
        // queue and its slot and sleeps.
        m_queueMutex.lock();
    }
    if (!command.coalesce) {
        // A request coalesced while the worker was waking was posted first.
        QMutexLocker latest(&m_latestMutex);
        for (const PipelineCommand& request : qAsConst(m_latestRequests)) {
            m_queue.append(request);
            m_queuedCmdIds.append(request.cmdId);
        }
        m_latestRequests.clear();
    }
    m_queue.append(command);
    m_queuedCmdIds.append(command.cmdId);
    m_queueMutex.unlock();
    m_wakeCondition.wakeAll();
    return true;
}

void PostProcessCommandQueue::storeLatest(const PipelineCommand& command)
{
    QMutexLocker latest(&m_latestMutex);
    storeLatestLocked(command);
}

void PostProcessCommandQueue::storeLatestLocked(const PipelineCommand& command)
{
    keepNewestOfParameter(m_latestRequests, command);
}

bool PostProcessCommandQueue::runPass(const Executor& execute)
{
    if (m_stopRequested.load())
        return false;
    QMutexLocker queueLock(&m_queueMutex);
    {
        QMutexLocker latest(&m_latestMutex);
        m_slotClosed = false;
    }

    // The last command this pass ran for each parameter: a slot request
    // that repeats it has nothing new to show.
    QVector<PipelineCommand> ran;
    const auto repeatsLastRun = [&ran](const PipelineCommand& command) {
        const PipelineCommand* last = ofParameter(ran, command);
        return last && *last == command;
    };

    PipelineCommand current;
    if (!m_queue.isEmpty()) {
        current = m_queue.takeFirst();
        m_currentCmdId.store(m_queuedCmdIds.takeFirst());
    }
    if (!current.isEmpty()) {
        execute(current, m_currentCmdId.load());
        keepNewestOfParameter(ran, current);
    }

    if (m_queue.isEmpty()) {
        for (;;) {
            QVector<PipelineCommand> copies;
            {
                QMutexLocker latest(&m_latestMutex);
                copies = m_latestRequests;
            }
            for (const PipelineCommand& copy : qAsConst(copies)) {
                m_currentCmdId.store(copy.cmdId);
                if (!repeatsLastRun(copy)) {
                    execute(copy, copy.cmdId);
                    keepNewestOfParameter(ran, copy);
                }
            }
            QMutexLocker latest(&m_latestMutex);
            for (const PipelineCommand& copy : qAsConst(copies)) {
                const int served = m_latestRequests.indexOf(copy);
                if (served >= 0)
                    m_latestRequests.remove(served);
            }
            if (m_latestRequests.isEmpty()) {
                m_slotClosed = true;
                break;
            }
            // Newer requests arrived while the copies ran: serve them too.
        }
    }
    m_currentCmdId.store(-1);

    // A stop requested before this pass took the mutex must not be slept
    // through: its wake came while nobody waited.
    if (m_queue.isEmpty() && !m_stopRequested.load())
        m_wakeCondition.wait(&m_queueMutex);
    return !m_stopRequested.load();
}

void PostProcessCommandQueue::requestStop()
{
    m_queueMutex.lock();
    m_stopRequested.store(true);
    m_queueMutex.unlock();
    m_wakeCondition.wakeAll();
}

bool PostProcessCommandQueue::tryRequestStop()
{
    m_stopRequested.store(true);
    if (!m_queueMutex.tryLock())
        return false;
    // The worker sleeps or is between passes: woken now, or it reads the
    // request before it would sleep again.
    m_queueMutex.unlock();
    m_wakeCondition.wakeAll();
    return true;
}

void PostProcessCommandQueue::whileIdle(const std::function<void()>& f)
{
    QMutexLocker queueLock(&m_queueMutex);
    f();
}

} // namespace Vesk

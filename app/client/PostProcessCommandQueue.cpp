#include "PostProcessCommandQueue.h"

namespace Vesk {

bool PostProcessCommandQueue::post(const PipelineCommand& command, const std::function<void()>& onCoalesced)
{
    if (!m_queueMutex.tryLock()) {
        if (command.coalesce) {
            if (onCoalesced)
                onCoalesced();
            QMutexLocker latest(&m_latestMutex);
            m_latestRequest = command;
            m_latestCmdId = command.cmdId;
            return false;
        }
        // Busy and not coalescible: wait until the worker has drained its
        // queue and its slot and sleeps.
        m_queueMutex.lock();
    }
    m_queue.append(command);
    m_queuedCmdIds.append(command.cmdId);
    m_queueMutex.unlock();
    m_wakeCondition.wakeAll();
    return true;
}

bool PostProcessCommandQueue::runPass(const Executor& execute)
{
    if (m_stopRequested.load())
        return false;
    QMutexLocker queueLock(&m_queueMutex);

    PipelineCommand current;
    if (!m_queue.isEmpty()) {
        current = m_queue.takeFirst();
        m_currentCmdId.store(m_queuedCmdIds.takeFirst());
    }
    if (!current.isEmpty())
        execute(current, m_currentCmdId.load());

    if (m_queue.isEmpty()) {
        for (;;) {
            PipelineCommand copy;
            {
                QMutexLocker latest(&m_latestMutex);
                copy = m_latestRequest;
                m_currentCmdId.store(m_latestCmdId);
            }
            if (!copy.isEmpty() && copy != current)
                execute(copy, m_currentCmdId.load());
            QMutexLocker latest(&m_latestMutex);
            if (m_latestRequest == copy) {
                m_latestRequest.pid = -1;
                m_latestCmdId = -1;
                break;
            }
            // A newer request arrived while the copy ran: serve it too.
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

void PostProcessCommandQueue::whileIdle(const std::function<void()>& f)
{
    QMutexLocker queueLock(&m_queueMutex);
    f();
}

} // namespace Vesk

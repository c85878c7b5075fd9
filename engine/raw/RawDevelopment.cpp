/*
 * Keeps one owning pointer to a context behind a mutex; each function holds the lock for its whole
 * body, so a cancel sets its flag either before the context is freed or not at all.
 */
#include "raw/RawDevelopment.h"

#include "raw/RawDevelopContext.h"

#include <mutex>

namespace Vesk {

namespace {

std::mutex& recordLock()
{
    static std::mutex lock;
    return lock;
}

RawDevelopContext* s_inProgress = nullptr; // guarded by recordLock()

} // namespace

void beginRawDevelopment(RawDevelopContext* context)
{
    std::lock_guard<std::mutex> guard(recordLock());
    // Recording the same context again must keep it, not free it; a null record deletes
    // harmlessly.
    if (s_inProgress != context)
        deleteRawDevelopContext(s_inProgress);
    s_inProgress = context;
}

RawDevelopContext* rawDevelopmentInProgress()
{
    std::lock_guard<std::mutex> guard(recordLock());
    return s_inProgress;
}

void endRawDevelopment()
{
    std::lock_guard<std::mutex> guard(recordLock());
    deleteRawDevelopContext(s_inProgress);
    s_inProgress = nullptr;
}

bool cancelRawDevelopment()
{
    std::lock_guard<std::mutex> guard(recordLock());
    if (!s_inProgress)
        return false;
    s_inProgress->cancel.store(true);
    return true;
}

} // namespace Vesk

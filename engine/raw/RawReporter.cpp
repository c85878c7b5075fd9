/*
 * Holds one process-wide reporter behind a mutex; setting and reading both copy the whole struct
 * under the lock.
 */
#include "raw/RawReporter.h"

#include <mutex>

namespace Vesk {

namespace {

struct DefaultReporter {
    std::mutex lock;
    RawReporter reporter;
};

DefaultReporter& defaultReporter()
{
    // Built once, on the first call, even when threads race.
    static DefaultReporter instance;
    return instance;
}

} // namespace

void setDefaultRawReporter(const RawReporter& reporter)
{
    DefaultReporter& d = defaultReporter();
    const std::lock_guard<std::mutex> guard(d.lock);
    d.reporter = reporter;
}

RawReporter defaultRawReporter()
{
    DefaultReporter& d = defaultReporter();
    const std::lock_guard<std::mutex> guard(d.lock);
    return d.reporter;
}

} // namespace Vesk

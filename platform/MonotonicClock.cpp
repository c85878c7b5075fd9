/*
 * Turns monotonic seconds and nanoseconds into whole milliseconds, dropping the rest: 2 s and
 * 5999999 ns give 2005.
 */
#include "MonotonicClock.h"

#include <time.h>

namespace Platform {

std::int64_t monotonicMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace Platform

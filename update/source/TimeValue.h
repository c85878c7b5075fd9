#pragma once

// A time as (seconds, microseconds), microseconds kept in 0..999,999: the
// unit of the HTTP client's budgets and waits.

#include <cstdint>

namespace Updater {

struct TimeValue {
    std::int64_t seconds = 0;
    std::int64_t microseconds = 0;

    // The tick count in milliseconds, split into seconds and microseconds.
    static TimeValue now();
    static TimeValue fromMilliseconds(std::int64_t ms);

    std::int64_t toMilliseconds() const { return seconds * 1000 + microseconds / 1000; }
};

// Borrows and carries so the result stays normalised.
TimeValue operator-(const TimeValue& a, const TimeValue& b);
// Seconds first, then microseconds.
bool operator<(const TimeValue& a, const TimeValue& b);

} // namespace Updater

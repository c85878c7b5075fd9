/*
 * Splits millisecond ticks into seconds and microseconds and keeps differences in the same
 * normalised form, on which the field-by-field comparison relies.
 */
#include "TimeValue.h"

#include "MonotonicClock.h"

namespace Updater {

TimeValue TimeValue::now()
{
    return fromMilliseconds(Platform::monotonicMilliseconds());
}

TimeValue TimeValue::fromMilliseconds(std::int64_t ms)
{
    TimeValue t;
    t.seconds = ms / 1000;
    t.microseconds = (ms % 1000) * 1000;
    // Division rounds towards zero: -1 ms gives 0 s and -1,000 µs, which becomes -1 s and 999,000
    // µs.
    if (t.microseconds < 0) {
        t.microseconds += 1000000;
        t.seconds -= 1;
    }
    return t;
}

TimeValue operator-(const TimeValue& a, const TimeValue& b)
{
    TimeValue d;
    d.seconds = a.seconds - b.seconds;
    d.microseconds = a.microseconds - b.microseconds;
    // 5 s 200,000 µs minus 3 s 700,000 µs gives 2 s and -500,000 µs, borrowed to 1 s 500,000 µs.
    if (d.microseconds < 0) {
        d.microseconds += 1000000;
        d.seconds -= 1;
    } else if (d.microseconds >= 1000000) {
        d.microseconds -= 1000000;
        d.seconds += 1;
    }
    return d;
}

bool operator<(const TimeValue& a, const TimeValue& b)
{
    if (a.seconds != b.seconds)
        return a.seconds < b.seconds;
    return a.microseconds < b.microseconds;
}

} // namespace Updater

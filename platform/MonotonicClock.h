#pragma once

// The system tick count: milliseconds of CLOCK_MONOTONIC, which never jumps
// with the wall clock.

#include <cstdint>

namespace Platform {

std::int64_t monotonicMilliseconds();

} // namespace Platform

#pragma once

// Small pieces shared by the development steps (demosaic, output stage).

#include "raw/RawDevelopContext.h"

#include <atomic>
#include <cstdint>

namespace Vesk {
namespace rawsteps {

// Colour of (row, column) under a pattern word; negative offsets wrap through
// two's complement as the word's 8 x 2 layout expects.
inline unsigned patternColour(std::uint32_t pattern, int row, int column)
{
    const unsigned r = static_cast<unsigned>(row) & 7u;
    const unsigned c = static_cast<unsigned>(column) & 1u;
    return (pattern >> ((r * 2 + c) * 2)) & 3u;
}

// Double to a sample: truncated, 0 at or below 0 (and for NaN), 65535 at or
// above 65535.
inline std::uint16_t clipDouble(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 65535)
        return 65535;
    return static_cast<std::uint16_t>(v);
}

// A failure (memory) inside a parallel region must not leave it: it is
// recorded and thrown again in the calling thread.
template <class Step> void runGuarded(std::atomic<bool>& failed, Step&& step)
{
    try {
        step();
    } catch (...) {
        failed.store(true);
    }
}

inline bool cancelled(const RawDevelopContext& context)
{
    return context.cancel.load(std::memory_order_relaxed);
}

} // namespace rawsteps
} // namespace Vesk

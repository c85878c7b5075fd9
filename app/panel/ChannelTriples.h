#pragma once

// Per-bin bar heights of the three histogram channels, ordered: for every
// bin the highest, the middle and the lowest of the three heights.

#include <array>
#include <cstdint>

struct ChannelTriples {
    int count = 0;
    std::array<int64_t, 256> high{};
    std::array<int64_t, 256> mid{};
    std::array<int64_t, 256> low{};

    // Sorts the three heights and appends them at index `count`.
    void appendSortedTriple(int64_t a, int64_t b, int64_t c);
    // Appends the three values in the given order.
    void appendTriple(int64_t h, int64_t m, int64_t l);
};

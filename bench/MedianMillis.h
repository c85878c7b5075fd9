#pragma once

// The median wall time of a piece of work run a few times, in milliseconds,
// for the benches that print one figure a case.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

inline double millis(const std::function<void()>& work, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

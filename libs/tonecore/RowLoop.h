#pragma once

// The one parallel pattern of the tone mappers: rows split across OpenMP
// threads in a single parallel region (every barrier costs a thread wake-up
// on a busy machine), with progress reported by the calling thread only: it is
// the team's thread 0, and it reports after each block of rows it finishes.

#include <algorithm>
#include <atomic>
#include <new>

#include <omp.h>

namespace ToneCore {

class Progress {
public:
    using Func = void (*)(int);
    explicit Progress(Func f) : m_func(f) {}

    // Reports whole percentages, each at most once and never going back.
    // Only the thread that called the library calls this.
    void report(int percent)
    {
        percent = std::clamp(percent, 0, 100);
        if (m_func && percent > m_last) {
            m_last = percent;
            m_func(percent);
        }
    }

private:
    Func m_func;
    int m_last = 0;
};

// No exception may leave an OpenMP region (the program would end): work
// inside one runs through guard(), and the failure is raised again after
// the region by rethrow(). The only exception the pixel code can meet is
// std::bad_alloc from a buffer.
class RegionGuard {
public:
    template <typename Fn>
    void guard(Fn&& fn) noexcept
    {
        try {
            fn();
        } catch (...) {
            m_failed.store(true, std::memory_order_relaxed);
        }
    }
    void rethrow() const
    {
        if (m_failed.load(std::memory_order_relaxed))
            throw std::bad_alloc();
    }

private:
    std::atomic<bool> m_failed{false};
};

// Calls fn(y) for every y in [0, height), in parallel over rows; progress
// moves linearly from `from` to `to` as rows complete.
template <typename Fn>
void forEachRow(int height, Progress& progress, int from, int to, Fn&& fn)
{
    constexpr int kBlock = 8;
    std::atomic<int> done{0};
    RegionGuard failure;
#pragma omp parallel
    {
        const bool caller = omp_get_thread_num() == 0;
#pragma omp for schedule(dynamic, 1) nowait
        for (int block = 0; block < (height + kBlock - 1) / kBlock; ++block) {
            const int y1 = std::min(height, (block + 1) * kBlock);
            failure.guard([&] {
                for (int y = block * kBlock; y < y1; ++y)
                    fn(y);
            });
            const int finished = done.fetch_add(y1 - block * kBlock, std::memory_order_relaxed) + (y1 - block * kBlock);
            if (caller)
                progress.report(from + static_cast<int>(static_cast<long long>(to - from) * finished / height));
        }
    }
    failure.rethrow();
    progress.report(to);
}

} // namespace ToneCore

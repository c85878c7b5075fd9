#include "picturefiles/ByteRangeUnion.h"

#include <algorithm>

namespace Vesk {

ByteRangeUnion::ByteRangeUnion(std::size_t maximumKept)
    : m_maximumKept(std::max<std::size_t>(2, maximumKept))
{
    m_batch.reserve(kBatch);
}

void ByteRangeUnion::add(std::uint64_t at, std::uint64_t length)
{
    if (length == 0)
        return;
    std::uint64_t end = 0;
    if (__builtin_add_overflow(at, length, &end))
        end = UINT64_MAX;
    m_batch.push_back({at, end});
    if (m_batch.size() == kBatch)
        mergeBatch();
}

std::uint64_t ByteRangeUnion::bytes()
{
    mergeBatch();
    std::uint64_t sum = 0;
    for (const Range& r : m_kept)
        sum += r.end - r.begin; // disjoint ranges below 2^64: no overflow
    return sum;
}

void ByteRangeUnion::mergeBatch()
{
    if (m_batch.empty())
        return;
    const auto byBegin = [](const Range& a, const Range& b) { return a.begin < b.begin; };
    std::sort(m_batch.begin(), m_batch.end(), byBegin);
    // One pass over both sorted lists, taking the lower start each time.
    m_scratch.clear();
    m_scratch.reserve(m_kept.size() + m_batch.size());
    auto kept = m_kept.cbegin();
    auto batch = m_batch.cbegin();
    while (kept != m_kept.cend() || batch != m_batch.cend()) {
        const Range next
            = batch == m_batch.cend() || (kept != m_kept.cend() && kept->begin <= batch->begin) ? *kept++ : *batch++;
        if (!m_scratch.empty() && next.begin <= m_scratch.back().end)
            m_scratch.back().end = std::max(m_scratch.back().end, next.end);
        else
            m_scratch.push_back(next);
    }
    m_kept.swap(m_scratch);
    m_batch.clear();
    if (m_kept.size() > m_maximumKept)
        joinClosest();
}

void ByteRangeUnion::joinClosest()
{
    // Join the smallest gaps until half the maximum is left: the least
    // counted that the ranges do not cover.
    const std::size_t target = m_maximumKept / 2;
    const std::size_t joins = m_kept.size() - target;
    std::vector<std::uint64_t> gaps(m_kept.size() - 1);
    for (std::size_t i = 0; i + 1 < m_kept.size(); ++i)
        gaps[i] = m_kept[i + 1].begin - m_kept[i].end;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(joins - 1), gaps.end());
    const std::uint64_t widest = gaps[joins - 1];
    // Every gap below the widest joined, and of those as wide as it only as
    // many as are still needed.
    std::size_t equalJoins = joins - std::size_t(std::count_if(gaps.begin(), gaps.end(),
                                                                [&](std::uint64_t g) { return g < widest; }));
    m_scratch.clear();
    m_scratch.push_back(m_kept.front());
    for (std::size_t i = 1; i < m_kept.size(); ++i) {
        const std::uint64_t gap = m_kept[i].begin - m_scratch.back().end;
        const bool join = gap < widest || (gap == widest && equalJoins > 0);
        if (join) {
            equalJoins -= gap == widest;
            m_scratch.back().end = m_kept[i].end;
        } else {
            m_scratch.push_back(m_kept[i]);
        }
    }
    m_kept.swap(m_scratch);
    m_exact = false;
}

} // namespace Vesk

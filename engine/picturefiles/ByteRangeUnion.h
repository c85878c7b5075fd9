#pragma once

// How many bytes of a file a set of ranges covers, each byte counted once
// however many ranges hold it: the bytes a TIFF file's strips or tiles hold,
// when its tables may point any number of them at the same data.
//
// Ranges come in any order. They are gathered in batches, each batch sorted
// by its start and merged into the ranges kept so far, which stay sorted and
// disjoint (ranges that overlap or touch become one): n ranges cost
// n log n, not n^2. The memory is bounded whatever n is: when more than
// `maximumKept` disjoint ranges are kept, the closest neighbours are joined
// with the gap between them, until half as many are left. The count then
// grows by those gaps, bytes of the file that lie between ranges, so it may
// be more than the ranges cover (exact() says so), never less, and never more
// than the span from the lowest start to the highest end. A caller that
// refuses what holds too few bytes thus errs towards reading.
//
// Thread use: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vesk {

class ByteRangeUnion {
public:
    static constexpr std::size_t kBatch = 4096;
    static constexpr std::size_t kMaximumKept = 16384;

    // `maximumKept` at least 2.
    explicit ByteRangeUnion(std::size_t maximumKept = kMaximumKept);

    // The range of `length` bytes at `at` (an empty one adds nothing; one
    // that passes 2^64 ends there).
    void add(std::uint64_t at, std::uint64_t length);

    // The bytes the ranges added so far cover, each once (or more, when not
    // exact(): the gaps joined as well).
    std::uint64_t bytes();

    // Whether bytes() counts only what the ranges cover: no gap was joined.
    bool exact() const { return m_exact; }

private:
    struct Range {
        std::uint64_t begin;
        std::uint64_t end;
    };

    void mergeBatch();
    void joinClosest();

    std::size_t m_maximumKept;
    std::vector<Range> m_batch; // at most kBatch, in the order added
    std::vector<Range> m_kept;  // sorted, disjoint, not touching
    std::vector<Range> m_scratch;
    bool m_exact = true;
};

} // namespace Vesk

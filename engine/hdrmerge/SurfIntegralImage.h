#pragma once

// Summed-area table of an 8-bit grey picture, the one data structure every
// SURF filter reads: any axis-aligned box sum costs four reads.
// Entry (r, c) holds the sum of the pixels above row r and left of column c,
// so the table is one larger than the picture in each direction and box
// corners are whole numbers in "edge" coordinates (pixel p spans edges p and
// p + 1). Entries are unsigned 32-bit and wrap on very large pictures: a box
// sum taken as the usual four-term difference is still exact as long as the
// box itself sums to less than 2^32, which every filter here does by far.
// Read-only after build(); may be read from several threads.

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vesk {

class SurfIntegralImage {
public:
    // Throws std::bad_alloc when the table does not fit in memory.
    void build(const cv::Mat& grey);

    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t stride() const { return m_stride; }
    const uint32_t* row(int r) const { return m_table.get() + static_cast<size_t>(r) * m_stride; }

    // Sum over rows [r0, r1) and columns [c0, c1); corners must lie in the table.
    int boxSum(int r0, int r1, int c0, int c1) const
    {
        const uint32_t* top = row(r0);
        const uint32_t* bottom = row(r1);
        return static_cast<int>(bottom[c1] - bottom[c0] - top[c1] + top[c0]);
    }

    // The same over the part of the box inside the picture; `area` receives
    // the number of pixels summed (0 when the box lies wholly outside).
    int clippedBoxSum(int r0, int r1, int c0, int c1, int& area) const;

private:
    int m_width = 0;
    int m_height = 0;
    size_t m_stride = 0;
    std::unique_ptr<uint32_t[]> m_table;
};

} // namespace Vesk

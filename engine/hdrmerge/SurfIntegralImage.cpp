#include "hdrmerge/SurfIntegralImage.h"

#include <algorithm>

namespace Vesk {

void SurfIntegralImage::build(const cv::Mat& grey)
{
    m_width = grey.cols;
    m_height = grey.rows;
    m_stride = static_cast<size_t>(m_width) + 1;
    // Left uninitialised: every entry is written below, the first row and
    // column as zeros.
    m_table.reset(new uint32_t[m_stride * (static_cast<size_t>(m_height) + 1)]);
    std::fill(m_table.get(), m_table.get() + m_stride, 0u);

    // Running sums along each row first (rows are independent), then down the
    // columns, a row at a time so that the inner loop runs along memory.
    const int height = m_height;
    const int width = m_width;
#pragma omp parallel for schedule(dynamic, 16)
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = grey.ptr<uint8_t>(y);
        uint32_t* dst = m_table.get() + (static_cast<size_t>(y) + 1) * m_stride;
        uint32_t sum = 0;
        dst[0] = 0;
        for (int x = 0; x < width; ++x) {
            sum += src[x];
            dst[x + 1] = sum;
        }
    }

    // Then blocks of 64 columns (a few cache lines wide), each walked downwards.
    const int blocks = std::max(1, (width + 1 + 63) / 64);
#pragma omp parallel for schedule(dynamic, 1)
    for (int b = 0; b < blocks; ++b) {
        const int c0 = b * 64;
        const int c1 = std::min(width + 1, c0 + 64);
        for (int y = 2; y <= height; ++y) {
            const uint32_t* above = m_table.get() + static_cast<size_t>(y - 1) * m_stride;
            uint32_t* cur = m_table.get() + static_cast<size_t>(y) * m_stride;
            for (int c = c0; c < c1; ++c)
                cur[c] += above[c];
        }
    }
}

int SurfIntegralImage::clippedBoxSum(int r0, int r1, int c0, int c1, int& area) const
{
    r0 = std::clamp(r0, 0, m_height);
    r1 = std::clamp(r1, 0, m_height);
    c0 = std::clamp(c0, 0, m_width);
    c1 = std::clamp(c1, 0, m_width);
    if (r1 <= r0 || c1 <= c0) {
        area = 0;
        return 0;
    }
    area = (r1 - r0) * (c1 - c0);
    return boxSum(r0, r1, c0, c1);
}

} // namespace Vesk

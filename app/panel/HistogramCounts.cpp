#include "HistogramCounts.h"

#include <omp.h>

#include <algorithm>

namespace {

// Two interleaved counter sets per channel: runs of equal bytes (flat sky,
// black borders) otherwise make each increment wait for the last one.
// 32 bits suffice per thread: a QImage holds fewer than 2^31 bytes.
struct LocalCounts {
    uint32_t c[2][3][256];
};

void countRows(const QImage& picture, int y0, int y1, LocalCounts& local)
{
    const int width = picture.width();
    for (int y = y0; y < y1; ++y) {
        const uchar* p = picture.constScanLine(y);
        int x = 0;
        for (; x + 1 < width; x += 2, p += 6) {
            ++local.c[0][0][p[0]];
            ++local.c[0][1][p[1]];
            ++local.c[0][2][p[2]];
            ++local.c[1][0][p[3]];
            ++local.c[1][1][p[4]];
            ++local.c[1][2][p[5]];
        }
        if (x < width) {
            ++local.c[0][0][p[0]];
            ++local.c[0][1][p[1]];
            ++local.c[0][2][p[2]];
        }
    }
}

void addInto(HistogramCounts& counts, const LocalCounts& local)
{
    for (int v = 0; v < 256; ++v) {
        counts.red[v] += int64_t(local.c[0][0][v]) + local.c[1][0][v];
        counts.green[v] += int64_t(local.c[0][1][v]) + local.c[1][1][v];
        counts.blue[v] += int64_t(local.c[0][2][v]) + local.c[1][2][v];
    }
}

} // namespace

HistogramCounts countChannels(const QImage& picture)
{
    HistogramCounts counts;
    if (picture.format() != QImage::Format_RGB888 || picture.width() <= 0 || picture.height() <= 0)
        return counts;
    const int height = picture.height();
    const int64_t pixels = int64_t(picture.width()) * height;

    // Below about a quarter megapixel, waking threads costs more than the count.
    const int threads = pixels < (1 << 18) ? 1 : std::min(omp_get_max_threads(), 8);
    if (threads == 1) {
        LocalCounts local{};
        countRows(picture, 0, height, local);
        addInto(counts, local);
        return counts;
    }
#pragma omp parallel num_threads(threads)
    {
        LocalCounts local{};
        const int team = omp_get_num_threads();
        const int t = omp_get_thread_num();
        const int y0 = int(int64_t(height) * t / team);
        const int y1 = int(int64_t(height) * (t + 1) / team);
        countRows(picture, y0, y1, local);
#pragma omp critical(brivane_histogram_merge)
        addInto(counts, local);
    }
    return counts;
}

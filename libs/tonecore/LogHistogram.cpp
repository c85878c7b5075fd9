/*
 * Gathers statistics of a picture whose rows come from a RowSource callback. Threads share out the
 * rows, each with its own scratch buffer and partial result, and the partial results are merged at
 * the end. The percentile and mean queries then work on the merged bins alone, so build has to run
 * first and the picture is not read again.
 */
#include "LogHistogram.h"

#include <algorithm>
#include <cmath>

#include <omp.h>

namespace ToneCore {

void LogHistogram::build(int width, int height, const RowSource& rows, float lo, float hi, bool dropBelow)
{
    m_lo = lo;
    m_hi = hi > lo + 1e-3f ? hi : lo + 1e-3f; // a flat picture still gets a usable bin width
    m_step = (m_hi - m_lo) / kBins;
    m_bins.assign(kBins, 0.0);
    const float scale = kBins / (m_hi - m_lo);

    // Every buffer is made before the parallel region: nothing inside it can
    // fail, and no thread can miss the loop the others wait at.
    const int threads = omp_get_max_threads();
    std::vector<std::vector<double>> local(threads, std::vector<double>(kBins, 0.0));
    std::vector<std::vector<int>> localRow(threads, std::vector<int>(kBins, 0));
    std::vector<std::vector<float>> localScratch(threads, std::vector<float>(width));
#pragma omp parallel
    {
        const int t = omp_get_thread_num();
        std::vector<double>& bins = local[t];
        std::vector<int>& rowBins = localRow[t];
        float* scratch = localScratch[t].data();
#pragma omp for schedule(static)
        for (int y = 0; y < height; ++y) {
            const float* row = rows(y, scratch);
            for (int x = 0; x < width; ++x) {
                // Dropped samples don't enter m_total either, so percentiles and means refer to
                // the remaining samples only.
                if (dropBelow && row[x] < m_lo)
                    continue;
                // Clamped while still a float: no out-of-range conversion.
                const float f = (row[x] - m_lo) * scale;
                ++rowBins[static_cast<int>(f > 0.0f ? (f < kBins - 1.0f ? f : kBins - 1.0f) : 0.0f)];
            }
            // Flush per row so the int counters never overflow on huge rows.
            for (int b = 0; b < kBins; ++b)
                if (rowBins[b]) {
                    bins[b] += rowBins[b];
                    rowBins[b] = 0;
                }
        }
    }
    // The bins hold whole counts, which double adds exactly, so the result doesn't depend on how
    // rows were split among threads.
    for (const auto& bins : local)
        for (int b = 0; b < kBins; ++b)
            m_bins[b] += bins[b];
    m_total = 0.0;
    for (double c : m_bins)
        m_total += c;
}

// Walks the bins until the running count reaches q of the total, then interpolates inside that bin
// as if its samples were spread evenly. With 10 samples in bin 0, 30 in bin 1 and q = 0.5, the
// target is 20, frac is (20 - 10) / 30, and the result is m_lo + 1.33 steps.
float LogHistogram::percentile(double q) const
{
    if (m_total <= 0.0)
        return m_lo;
    const double target = std::clamp(q, 0.0, 1.0) * m_total;
    double acc = 0.0;
    for (int b = 0; b < kBins; ++b) {
        const double next = acc + m_bins[b];
        // Empty bins are passed over, which avoids a division by zero and makes q = 0 give the
        // lower edge of the first filled bin.
        if (next >= target && m_bins[b] > 0.0) {
            const double frac = (target - acc) / m_bins[b];
            return static_cast<float>(m_lo + (b + frac) * m_step);
        }
        acc = next;
    }
    return m_hi;
}

// Each sample counts as its bin's centre, so it is off by at most about half a step. lo must not
// exceed hi.
float LogHistogram::clampedMean(float lo, float hi) const
{
    if (m_total <= 0.0)
        return 0.5f * (lo + hi);
    double sum = 0.0;
    for (int b = 0; b < kBins; ++b) {
        if (m_bins[b] <= 0.0)
            continue;
        const float centre = m_lo + (b + 0.5f) * m_step;
        sum += m_bins[b] * std::clamp(centre, lo, hi);
    }
    return static_cast<float>(sum / m_total);
}

void valueRange(int width, int height, const RowSource& rows, float& lo, float& hi, float floor)
{
    float mn = 3.4e38f, mx = -3.4e38f;
    std::vector<std::vector<float>> localScratch(omp_get_max_threads(), std::vector<float>(width));
#pragma omp parallel reduction(min : mn) reduction(max : mx)
    {
        float* scratch = localScratch[omp_get_thread_num()].data();
#pragma omp for schedule(static)
        for (int y = 0; y < height; ++y) {
            const float* row = rows(y, scratch);
            for (int x = 0; x < width; ++x) {
                // The floor restricts only the minimum; the maximum is taken over all values.
                mn = row[x] > floor ? std::min(mn, row[x]) : mn;
                mx = std::max(mx, row[x]);
            }
        }
    }
    lo = mn;
    hi = mx;
}

} // namespace ToneCore

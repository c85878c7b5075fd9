#include "BilateralGrid.h"

#include <algorithm>
#include <cmath>

#include <omp.h>

namespace ToneCore {

namespace {
// Cells beyond the picture on every side, so the 5-tap blur needs no edge cases.
constexpr int kPad = 2;
} // namespace

void BilateralGrid::build(int width, int height, const RowSource& rows, float sigmaS, float sigmaR, float lo, float hi)
{
    m_width = width;
    m_height = height;
    sigmaS = std::max(sigmaS, 1.0f);
    sigmaR = std::max(sigmaR, 1e-3f);
    m_invSigmaS = 1.0f / sigmaS;
    m_invSigmaR = 1.0f / sigmaR;
    m_lo = lo;
    m_hi = std::max(hi, lo);
    m_nx = static_cast<int>(std::ceil((width - 1) * m_invSigmaS)) + 1 + 2 * kPad;
    m_ny = static_cast<int>(std::ceil((height - 1) * m_invSigmaS)) + 1 + 2 * kPad;
    m_nz = static_cast<int>(std::ceil((m_hi - m_lo) * m_invSigmaR)) + 1 + 2 * kPad;
    const std::size_t rowCells = static_cast<std::size_t>(m_nx) * m_nz;
    m_cells.assign(rowCells * m_ny * 2, 0.0f);

    m_colCell.resize(width);
    m_colFrac.resize(width);
    for (int x = 0; x < width; ++x) {
        const float fx = x * m_invSigmaS + kPad;
        const int ix = std::min(static_cast<int>(fx), m_nx - 2);
        m_colCell[x] = ix;
        m_colFrac[x] = fx - ix;
    }

    // Picture rows that fall (nearest) into each grid row: each grid row is
    // filled by one thread, so no two threads ever write the same cell.
    std::vector<int> firstRow(m_ny + 1, height);
    for (int y = height - 1; y >= 0; --y)
        firstRow[static_cast<int>(y * m_invSigmaS + 0.5f) + kPad] = y;
    for (int g = m_ny - 1; g >= 0; --g)
        firstRow[g] = std::min(firstRow[g], firstRow[g + 1]);

    // Buffers are made before the parallel region, so nothing in it can fail.
    std::vector<std::vector<float>> localScratch(omp_get_max_threads(), std::vector<float>(width));
#pragma omp parallel
    {
        float* scratch = localScratch[omp_get_thread_num()].data();
#pragma omp for schedule(dynamic, 1)
        for (int gy = 0; gy < m_ny; ++gy) {
            float* cellRow = m_cells.data() + rowCells * 2 * gy;
            for (int y = firstRow[gy]; y < firstRow[gy + 1]; ++y) {
                const float* v = rows(y, scratch);
                for (int x = 0; x < width; ++x) {
                    const int ix = static_cast<int>(x * m_invSigmaS + 0.5f) + kPad;
                    const float val = std::clamp(v[x], m_lo, m_hi);
                    const float fz = (val - m_lo) * m_invSigmaR + kPad;
                    const int iz = std::min(static_cast<int>(fz), m_nz - 2);
                    const float tz = fz - iz;
                    float* c = cellRow + (static_cast<std::size_t>(ix) * m_nz + iz) * 2;
                    c[0] += (1.0f - tz) * val;
                    c[1] += 1.0f - tz;
                    c[2] += tz * val;
                    c[3] += tz;
                }
            }
        }
    }

    blurAxis(2);
    blurAxis(0);
    blurAxis(1);

    m_totals.assign(static_cast<std::size_t>(m_nx) * m_ny, 0.0f);
    for (std::size_t xy = 0; xy < m_totals.size(); ++xy) {
        const float* c = m_cells.data() + xy * m_nz * 2;
        float t = 0.0f;
        for (int z = 0; z < m_nz; ++z)
            t += c[2 * z + 1];
        m_totals[xy] = t;
    }
}

// Binomial [1 4 6 4 1] / 16 along one axis (0: x, 1: y, 2: value), in place:
// each line of cells along the axis is copied out, then written back blurred.
void BilateralGrid::blurAxis(int axis)
{
    const std::ptrdiff_t strideZ = 2, strideX = static_cast<std::ptrdiff_t>(m_nz) * 2,
                         strideY = static_cast<std::ptrdiff_t>(m_nx) * m_nz * 2;
    const std::ptrdiff_t step = axis == 0 ? strideX : (axis == 1 ? strideY : strideZ);
    const int n = axis == 0 ? m_nx : (axis == 1 ? m_ny : m_nz);
    // Lines are numbered by the two other axes.
    const int na = axis == 1 ? m_nx : m_ny;
    const int nb = axis == 2 ? m_nx : m_nz;
    const std::ptrdiff_t stepA = axis == 1 ? strideX : strideY;
    const std::ptrdiff_t stepB = axis == 2 ? strideX : strideZ;
    const long lines = static_cast<long>(na) * nb;
    float* cells = m_cells.data();
    // Small grids (the usual case) are cheaper blurred by one thread than
    // woken up for. Line buffers are made before the region.
    const bool parallel = m_cells.size() > (std::size_t(1) << 19);
    std::vector<std::vector<float>> lineBuffers(parallel ? omp_get_max_threads() : 1,
                                                std::vector<float>(2 * static_cast<std::size_t>(n + 4), 0.0f));
#pragma omp parallel if (parallel)
    {
        std::vector<float>& line = lineBuffers[omp_get_thread_num()];
#pragma omp for schedule(static)
        for (long l = 0; l < lines; ++l) {
            float* base = cells + (l / nb) * stepA + (l % nb) * stepB;
            // line[2 .. n+1] holds the cells, two zero cells pad each end.
            for (int i = 0; i < n; ++i) {
                line[2 * (i + 2)] = base[i * step];
                line[2 * (i + 2) + 1] = base[i * step + 1];
            }
            for (int i = 0; i < n; ++i) {
                const float* c = &line[2 * (i + 2)];
                base[i * step] = (c[-4] + 4.0f * c[-2] + 6.0f * c[0] + 4.0f * c[2] + c[4]) * (1.0f / 16.0f);
                base[i * step + 1] = (c[-3] + 4.0f * c[-1] + 6.0f * c[1] + 4.0f * c[3] + c[5]) * (1.0f / 16.0f);
            }
        }
    }
}

void BilateralGrid::sliceRow(int y, const float* values, float* out, float* support) const
{
    const float fy = y * m_invSigmaS + kPad;
    const int iy = std::min(static_cast<int>(fy), m_ny - 2);
    const float ty = fy - iy;
    const std::size_t rowCells = static_cast<std::size_t>(m_nx) * m_nz * 2;
    const float* r0 = m_cells.data() + rowCells * iy;
    const float* r1 = r0 + rowCells;
    const std::ptrdiff_t sx = static_cast<std::ptrdiff_t>(m_nz) * 2;
    for (int x = 0; x < m_width; ++x) {
        const float v = values[x];
        const float val = std::clamp(v, m_lo, m_hi);
        const float fz = (val - m_lo) * m_invSigmaR + kPad;
        const int iz = std::min(static_cast<int>(fz), m_nz - 2);
        const float tz = fz - iz;
        const int ix = m_colCell[x];
        const float tx = m_colFrac[x];
        const std::ptrdiff_t o = ix * sx + iz * 2;
        const float* a = r0 + o;
        const float* b = r1 + o;
        // Bilinear in x and y at both value cells, then linear in value.
        const float w00 = (1.0f - tx) * (1.0f - ty), w10 = tx * (1.0f - ty), w01 = (1.0f - tx) * ty, w11 = tx * ty;
        const float s0 = w00 * a[0] + w10 * a[sx] + w01 * b[0] + w11 * b[sx];
        const float n0 = w00 * a[1] + w10 * a[sx + 1] + w01 * b[1] + w11 * b[sx + 1];
        const float s1 = w00 * a[2] + w10 * a[sx + 2] + w01 * b[2] + w11 * b[sx + 2];
        const float n1 = w00 * a[3] + w10 * a[sx + 3] + w01 * b[3] + w11 * b[sx + 3];
        const float s = (1.0f - tz) * s0 + tz * s1;
        const float n = (1.0f - tz) * n0 + tz * n1;
        out[x] = n > 1e-6f ? s / n : val;
        if (support) {
            const float* t0 = m_totals.data() + static_cast<std::size_t>(iy) * m_nx + ix;
            const float* t1 = t0 + m_nx;
            const float total = w00 * t0[0] + w10 * t0[1] + w01 * t1[0] + w11 * t1[1];
            support[x] = total > 1e-6f ? n / total : 0.0f;
        }
    }
}

} // namespace ToneCore

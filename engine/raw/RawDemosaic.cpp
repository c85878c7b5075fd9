/*
 * Estimates a green value per pixel of a mosaic frame by two separate routes, which read the
 * samples in context.result and leave their output in context.greenPlane. The first measures how
 * unevenly samples vary down the columns and along the rows, turns the two measures into a
 * direction code per pixel, then averages green guesses taken along that direction. Its passes
 * must run in that order, since each reads the map filled before it. The second spreads the
 * samples over a four-channel image, fills the gaps bilinearly, refines them from the neighbours
 * with low gradients and averages channels 1 and 3. Both look at the cancel flag between stages
 * and simply return when it is set.
 */
#include "raw/RawDemosaic.h"

#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopSteps.h"
#include "raw/RawLargeBlocks.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace Vesk {

namespace {

using rawsteps::cancelled;
using rawsteps::clipDouble;
using rawsteps::patternColour;
using rawsteps::runGuarded;

// Halving rounded toward minus infinity (an arithmetic shift).
inline int half(int v)
{
    // Differs from division by two for odd negative values: -3 gives -2 here, while -3 / 2 gives
    // -1.
    return v >> 1;
}

// Mean and deviation of nine consecutive directional differences, and the
// projected value at the centre from its two neighbours' statistics.
inline void nineStatistics(const float* d, float& mean, float& deviation)
{
    double sum = 0;
    for (int k = 0; k < 9; ++k)
        sum += d[k];
    mean = static_cast<float>(sum / 9);
    double squares = 0;
    for (int k = 0; k < 9; ++k) {
        const double e = static_cast<double>(d[k]) - mean;
        squares += e * e;
    }
    // This is the mean squared distance from the mean; no square root is taken. The floor below
    // keeps it positive, because projected() divides by the sum of two such values, which would
    // otherwise be zero over a flat stretch.
    deviation = static_cast<float>(squares / 9);
    if (deviation < 0.001f)
        deviation = 0.001f;
}

// Blends the two neighbouring means, leaning toward the side with the smaller deviation. With
// means 10 and 20 and deviations 1 and 3 the result is 10 + 10 * 1 / 4 = 12.5. The deviations at i
// - 1 and i + 1 must be positive.
inline float projected(const float* m, const float* v, int i)
{
    return m[i - 1] + (m[i + 1] - m[i - 1]) * v[i - 1] / (v[i - 1] + v[i + 1]);
}

// The five-tap antisymmetric difference along a line of samples, as an
// integer sum (the caller divides by 100).
inline int lineDifference(int a5, int b5, int a4, int b4, int a3, int b3, int a2, int b2, int a1, int b1)
{
    // Each pair lies at equal distance on both sides of the centre, so a constant line gives 0,
    // and so does an even ramp: 5 - 8 * 4 + 27 * 3 - 48 * 2 + 42 = 0. Only bends and edges count;
    // a step from 0 to 100 at the centre gives -1400. For 16-bit samples the sum stays within 126
    // * 65535, which fits an int.
    return (a5 - b5) - 8 * (a4 - b4) + 27 * (a3 - b3) - 48 * (a2 - b2) + 42 * (a1 - b1);
}

} // namespace

// Writes one float per pixel for rows 5 to H - 6 of the given columns, in three steps per block:
// absolute line differences, nine-row mean and deviation, then the blend of the rows above and
// below. It touches no column outside its range, so calls on disjoint ranges can share one map.
void hphdVerticalPass(RawDevelopContext& context, float* heterogeneity, int firstColumn, int endColumn)
{
    const RawDecoderResult& res = context.result;
    const int W = res.width;
    const int H = res.height;
    if (H <= 11)
        return;
    firstColumn = std::max(firstColumn, 0);
    endColumn = std::min(endColumn, W);
    // Columns are taken in blocks and every step walks the block row by row,
    // so reads and writes follow memory; each column's arithmetic is its own
    // and in the same order as along a single column.
    const int block = 64;
    // Rows 0 to 4 and H - 5 to H - 1 of d are never written, so they hold their initial zeros for
    // every block. The nine-row windows near the top and bottom rely on that.
    std::vector<float> d(static_cast<std::size_t>(H) * block, 0.0f);
    std::vector<float> m(static_cast<std::size_t>(H) * block, 0.0f);
    std::vector<float> v(static_cast<std::size_t>(H) * block, 0.0f);
    std::vector<double> sums(block);
    for (int first = firstColumn; first < endColumn; first += block) {
        // The last block may be narrower than 64. The columns of the work arrays beyond n then
        // still hold values of the block before, so every inner loop has to stop at n.
        const int n = std::min(block, endColumn - first);
        for (int y = 5; y < H - 5; ++y) {
            const std::uint16_t* u5 = res.rows[y - 5] + first;
            const std::uint16_t* u4 = res.rows[y - 4] + first;
            const std::uint16_t* u3 = res.rows[y - 3] + first;
            const std::uint16_t* u2 = res.rows[y - 2] + first;
            const std::uint16_t* u1 = res.rows[y - 1] + first;
            const std::uint16_t* d1 = res.rows[y + 1] + first;
            const std::uint16_t* d2 = res.rows[y + 2] + first;
            const std::uint16_t* d3 = res.rows[y + 3] + first;
            const std::uint16_t* d4 = res.rows[y + 4] + first;
            const std::uint16_t* d5 = res.rows[y + 5] + first;
            float* out = &d[static_cast<std::size_t>(y) * block];
            for (int k = 0; k < n; ++k) {
                const int sum = lineDifference(u5[k], d5[k], u4[k], d4[k], u3[k], d3[k], u2[k], d2[k], u1[k], d1[k]);
                // The division is done in floating point here, so a sum of 250 gives 2.5, where
                // the horizontal pass gets 2.
                out[k] = std::fabs(static_cast<float>(sum / 100.0));
            }
        }
        // Starts one row earlier and ends one row later than the differences, because the blend
        // below reads the statistics of rows y - 1 and y + 1. The arithmetic follows
        // nineStatistics, including the rounding of the mean to float before the squares; a change
        // in one of them shifts the balance between the two directions.
        for (int y = 4; y < H - 4; ++y) {
            float* mean = &m[static_cast<std::size_t>(y) * block];
            float* deviation = &v[static_cast<std::size_t>(y) * block];
            std::fill(sums.begin(), sums.end(), 0.0);
            for (int i = 0; i < 9; ++i) {
                const float* di = &d[static_cast<std::size_t>(y - 4 + i) * block];
                for (int k = 0; k < n; ++k)
                    sums[k] += di[k];
            }
            for (int k = 0; k < n; ++k)
                mean[k] = static_cast<float>(sums[k] / 9);
            std::fill(sums.begin(), sums.end(), 0.0);
            for (int i = 0; i < 9; ++i) {
                const float* di = &d[static_cast<std::size_t>(y - 4 + i) * block];
                for (int k = 0; k < n; ++k) {
                    const double e = static_cast<double>(di[k]) - mean[k];
                    sums[k] += e * e;
                }
            }
            for (int k = 0; k < n; ++k) {
                const float dev = static_cast<float>(sums[k] / 9);
                deviation[k] = dev < 0.001f ? 0.001f : dev;
            }
        }
        // Same formula as projected(), with the neighbours one row up and down. The floor of 0.001
        // on both deviations keeps the divisor above zero.
        for (int y = 5; y < H - 5; ++y) {
            const float* mu = &m[static_cast<std::size_t>(y - 1) * block];
            const float* md = &m[static_cast<std::size_t>(y + 1) * block];
            const float* vu = &v[static_cast<std::size_t>(y - 1) * block];
            const float* vd = &v[static_cast<std::size_t>(y + 1) * block];
            float* out = heterogeneity + static_cast<std::size_t>(y) * W + first;
            for (int k = 0; k < n; ++k)
                out[k] = mu[k] + (md[k] - mu[k]) * vu[k] / (vu[k] + vd[k]);
        }
    }
}

// Computes the row-wise counterpart of the vertical measure and compares the two to fill
// decisionMap. The vertical pass must have finished for all columns of these rows. Pixels within
// five columns of either side are not written and keep the 0 set by the caller, as does the whole
// row when W is 11 or less.
void hphdHorizontalPass(RawDevelopContext& context, const float* heterogeneity, int firstRow, int endRow)
{
    const RawDecoderResult& res = context.result;
    const int W = res.width;
    const int H = res.height;
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, H);
    if (W <= 11)
        return;
    // The first and last five entries of d are never assigned and stay zero for every row, so the
    // nine-sample windows at the row ends read zeros and not leftovers of the previous row.
    std::vector<float> d(W, 0.0f), mean(W, 0.0f), deviation(W, 0.0f);
    for (int y = firstRow; y < endRow; ++y) {
        const std::uint16_t* s = res.rows[y];
        for (int x = 5; x < W - 5; ++x) {
            const int sum = lineDifference(s[x - 5], s[x + 5], s[x - 4], s[x + 4], s[x - 3], s[x + 3], s[x - 2],
                                           s[x + 2], s[x - 1], s[x + 1]);
            // Along the row the sum is divided as an integer first.
            d[x] = std::fabs(static_cast<float>(sum / 100));
        }
        for (int x = 4; x < W - 4; ++x)
            nineStatistics(&d[x - 4], mean[x], deviation[x]);
        std::uint8_t* decision = &context.decisionMap[static_cast<std::size_t>(y) * W];
        const float* vertical = heterogeneity + static_cast<std::size_t>(y) * W;
        for (int x = 5; x < W - 5; ++x) {
            const double h = projected(mean.data(), deviation.data(), x);
            const double V = vertical[x];
            // The direction with the clearly smaller measure wins, by a margin of 20 percent. For
            // h = 10, V = 7 gives 2 because 8 > 7, V = 13 gives 1 because 10.4 > 10, and V = 9
            // passes neither test and gives 0. Equal values, zeros included, also give 0.
            decision[x] = 0.8 * h > V ? 2 : (0.8 * V > h ? 1 : 0);
        }
    }
}

// Interpolates green where the pattern has another colour, following the decision map. It reads
// only raw samples and decisions, never green values it has written, so rows can be done in any
// order and by several threads.
void hphdGreenRows(int firstRow, int endRow, RawDevelopContext& context)
{
    const RawDecoderResult& res = context.result;
    const int W = res.width;
    const int H = res.height;
    const std::uint32_t cfa = res.cfaPattern;
    // The weights read samples three rows and three columns away, so rows and columns nearer to
    // the edge than that are left out and keep what the caller put there.
    firstRow = std::max(firstRow, 3);
    endRow = std::min(endRow, H - 3);
    for (int y = firstRow; y < endRow; ++y) {
        const std::uint16_t* C = res.rows[y];
        const std::uint16_t* U1 = res.rows[y - 1];
        const std::uint16_t* U2 = res.rows[y - 2];
        const std::uint16_t* U3 = res.rows[y - 3];
        const std::uint16_t* D1 = res.rows[y + 1];
        const std::uint16_t* D2 = res.rows[y + 2];
        const std::uint16_t* D3 = res.rows[y + 3];
        const std::uint8_t* decision = &context.decisionMap[static_cast<std::size_t>(y) * W];
        std::uint16_t* green = &context.greenPlane[static_cast<std::size_t>(y) * W];
        for (int x = 3; x < W - 3; ++x) {
            if (patternColour(cfa, y, x) == 1) {
                green[x] = C[x];
                continue;
            }
            const int c = C[x];
            // Each guess is the adjacent green plus half the change in the pixel's own colour over
            // two steps. With U1 = 100, c = 60 and U2 = 50, gU is 100 + 5 = 105.
            const int gU = U1[x] + half(c - U2[x]);
            const int gR = C[x + 1] + half(c - C[x + 2]);
            const int gD = D1[x] + half(c - D2[x]);
            const int gL = C[x - 1] + half(c - C[x - 2]);
            const int dx = C[x + 1] - C[x - 1];
            const int dy = D1[x] - U1[x];
            double g;
            const int dir = decision[x];
            if (dir == 1) {
                // A weight is the inverse of the activity met on that side, and the 1 in the
                // divisor covers a perfectly flat side. With activities 0 and 9 the weights are 1
                // and 0.1, so guesses of 200 and 100 average to 210 / 1.1, about 191. The terms
                // taken from the adjacent lines are halved, so they count less.
                const double eR = 1.0 / (1 + std::abs(dx) + std::abs(C[x + 3] - C[x + 1]) + std::abs(C[x + 2] - c)
                                         + std::abs(half(U1[x + 2] - U1[x])) + std::abs(half(D1[x + 2] - D1[x])));
                const double eL = 1.0 / (1 + std::abs(dx) + std::abs(C[x - 3] - C[x - 1]) + std::abs(C[x - 2] - c)
                                         + std::abs(half(U1[x - 2] - U1[x])) + std::abs(half(D1[x - 2] - D1[x])));
                g = (eR * gR + eL * gL) / (eR + eL);
            } else if (dir == 2) {
                const double eU = 1.0 / (1 + std::abs(dy) + std::abs(U1[x] - U3[x]) + std::abs(c - U2[x])
                                         + std::abs(half(C[x - 1] - U2[x - 1])) + std::abs(half(C[x + 1] - U2[x + 1])));
                const double eD = 1.0 / (1 + std::abs(dy) + std::abs(D1[x] - D3[x]) + std::abs(c - D2[x])
                                         + std::abs(half(C[x - 1] - D2[x - 1])) + std::abs(half(C[x + 1] - D2[x + 1])));
                g = (eU * gU + eD * gD) / (eU + eD);
            } else {
                const double eU = 1.0 / (1 + std::abs(dy) + std::abs(U1[x] - U3[x]) + std::abs(c - U2[x])
                                         + std::abs(half(C[x - 1] - U2[x - 1])) + std::abs(half(C[x + 1] - U2[x + 1])));
                const double eD = 1.0 / (1 + std::abs(dy) + std::abs(D1[x] - D3[x]) + std::abs(c - D2[x])
                                         + std::abs(half(C[x - 1] - D2[x - 1])) + std::abs(half(C[x + 1] - D2[x + 1])));
                const double eR = 1.0 / (1 + std::abs(dx) + std::abs(C[x + 3] - C[x + 1]) + std::abs(C[x + 2] - c)
                                         + std::abs(half(U1[x + 2] - U1[x])) + std::abs(half(D1[x + 2] - D1[x])));
                const double eL = 1.0 / (1 + std::abs(dx) + std::abs(C[x - 3] - C[x - 1]) + std::abs(C[x - 2] - c)
                                         + std::abs(half(U1[x - 2] - U1[x])) + std::abs(half(D1[x - 2] - D1[x])));
                g = (eU * gU + eR * gR + eD * gD + eL * gL) / (eU + eR + eD + eL);
            }
            // The guesses can leave the 16-bit range (U1 = 0, c = 0 and U2 = 100 give gU = -50),
            // so the average is clipped before it is stored.
            green[x] = clipDouble(g);
        }
    }
}

// Runs the three passes in order and owns the heterogeneity map between the first two. Each
// parallel region ends with a barrier, which matters here: a row of the map is written by several
// threads, and the horizontal pass needs that row complete.
void demosaicHphd(RawDevelopContext& context)
{
    const RawDecoderResult& res = context.result;
    const int W = res.width;
    const int H = res.height;
    const std::size_t pixels = static_cast<std::size_t>(W) * H;
    // Rows 5 .. H - 6 are written whole by the vertical pass; only the rows
    // outside them need their zeros.
    std::unique_ptr<float[]> heterogeneity(new float[pixels]);
    prepareLargeBlock(heterogeneity.get(), pixels * sizeof(float));
    const std::size_t edgeRows = static_cast<std::size_t>(std::min(5, H));
    std::fill(heterogeneity.get(), heterogeneity.get() + edgeRows * W, 0.0f);
    if (H > 5) {
        const std::size_t tail = static_cast<std::size_t>(std::max(5, H - 5));
        std::fill(heterogeneity.get() + tail * W, heterogeneity.get() + pixels, 0.0f);
    }
    context.reporter.reportProgress(40);

    // A failure inside a parallel region must not leave it: it is carried out
    // and thrown in the calling thread.
    std::atomic<bool> failed{false};
    // Each thread takes one run of columns (its work arrays are made once).
#pragma omp parallel
    {
        const int threads = omp_get_num_threads();
        const int thread = omp_get_thread_num();
        // The last thread also takes the remainder. With W = 100 and 8 threads each share is 12
        // and the last thread gets columns 84 to 99. With fewer columns than threads the share is
        // 0 and the last thread does all the work.
        const int share = W / threads;
        const int first = thread * share;
        const int end = thread == threads - 1 ? W : first + share;
        if (!cancelled(context))
            runGuarded(failed, [&] { hphdVerticalPass(context, heterogeneity.get(), first, end); });
    }
    if (failed.load())
        throw std::bad_alloc();
    if (cancelled(context))
        return;
    context.reporter.reportProgress(60);

    // The zeros matter beyond the first use of the memory: the horizontal pass skips the side
    // columns, and a 0 there makes the green pass use all four directions.
    assignLargeZeros(context.decisionMap, pixels);
#pragma omp parallel
    {
        const int threads = omp_get_num_threads();
        const int thread = omp_get_thread_num();
        const int share = H / threads;
        const int first = thread * share;
        const int end = thread == threads - 1 ? H : first + share;
        if (!cancelled(context))
            runGuarded(failed, [&] { hphdHorizontalPass(context, heterogeneity.get(), first, end); });
    }
    if (failed.load())
        throw std::bad_alloc();
    // The map is no longer needed once the decisions exist. Releasing it before the green plane is
    // sized keeps the two from being held together.
    heterogeneity.reset();
    if (cancelled(context))
        return;
    context.reporter.reportProgress(70);

    // Outside rows and columns 3 .. size - 4 the plane keeps the pixel's own
    // sample; the border of the development never reads those.
    resizeLargeBuffer(context.greenPlane, pixels);
    copyLargeBlock(context.greenPlane.data(), res.pixels.data(), pixels * sizeof(std::uint16_t));
#pragma omp parallel for schedule(static)
    for (int y = 3; y < H - 3; ++y) {
        // An OpenMP loop cannot be left early, so after a cancel the remaining iterations run
        // empty. One row per call keeps the delay to a single row per thread.
        if (!cancelled(context))
            hphdGreenRows(y, y + 1, context);
    }
    if (cancelled(context))
        return;
    context.reporter.reportProgress(80);
}

// ---------------------------------------------------------------------------
// "vng4"

namespace {

// (y1, x1, y2, x2, weight, directions) of every gradient term.
const signed char kVngTerms[64][6] = {
    {-2, -2, 0, -1, 0, 0x01}, {-2, -2, 0, 0, 1, 0x01}, {-2, -1, -1, 0, 0, 0x01}, {-2, -1, 0, -1, 0, 0x02},
    {-2, -1, 0, 0, 0, 0x03}, {-2, -1, 0, 1, 1, 0x01}, {-2, 0, 0, -1, 0, 0x06}, {-2, 0, 0, 0, 1, 0x02},
    {-2, 0, 0, 1, 0, 0x03}, {-2, 1, -1, 0, 0, 0x04}, {-2, 1, 0, -1, 1, 0x04}, {-2, 1, 0, 0, 0, 0x06},
    {-2, 1, 0, 1, 0, 0x02}, {-2, 2, 0, 0, 1, 0x04}, {-2, 2, 0, 1, 0, 0x04}, {-1, -2, -1, 0, 0, -128},
    {-1, -2, 0, -1, 0, 0x01}, {-1, -2, 1, -1, 0, 0x01}, {-1, -2, 1, 0, 1, 0x01}, {-1, -1, -1, 1, 0, -120},
    {-1, -1, 1, -2, 0, 0x40}, {-1, -1, 1, -1, 0, 0x22}, {-1, -1, 1, 0, 0, 0x33}, {-1, -1, 1, 1, 1, 0x11},
    {-1, 0, -1, 2, 0, 0x08}, {-1, 0, 0, -1, 0, 0x44}, {-1, 0, 0, 1, 0, 0x11}, {-1, 0, 1, -2, 1, 0x40},
    {-1, 0, 1, -1, 0, 0x66}, {-1, 0, 1, 0, 1, 0x22}, {-1, 0, 1, 1, 0, 0x33}, {-1, 0, 1, 2, 1, 0x10},
    {-1, 1, 1, -1, 1, 0x44}, {-1, 1, 1, 0, 0, 0x66}, {-1, 1, 1, 1, 0, 0x22}, {-1, 1, 1, 2, 0, 0x10},
    {-1, 2, 0, 1, 0, 0x04}, {-1, 2, 1, 0, 1, 0x04}, {-1, 2, 1, 1, 0, 0x04}, {0, -2, 0, 0, 1, -128},
    {0, -1, 0, 1, 1, -120}, {0, -1, 1, -2, 0, 0x40}, {0, -1, 1, 0, 0, 0x11}, {0, -1, 2, -2, 0, 0x40},
    {0, -1, 2, -1, 0, 0x20}, {0, -1, 2, 0, 0, 0x30}, {0, -1, 2, 1, 1, 0x10}, {0, 0, 0, 2, 1, 0x08},
    {0, 0, 2, -2, 1, 0x40}, {0, 0, 2, -1, 0, 0x60}, {0, 0, 2, 0, 1, 0x20}, {0, 0, 2, 1, 0, 0x30},
    {0, 0, 2, 2, 1, 0x10}, {0, 1, 1, 0, 0, 0x44}, {0, 1, 1, 2, 0, 0x10}, {0, 1, 2, -1, 1, 0x40},
    {0, 1, 2, 0, 0, 0x60}, {0, 1, 2, 1, 0, 0x20}, {0, 1, 2, 2, 0, 0x10}, {1, -2, 1, 0, 0, -128},
    {1, -1, 1, 1, 0, -120}, {1, 0, 1, 2, 0, 0x08}, {1, 0, 2, -1, 0, 0x40}, {1, 0, 2, 1, 0, 0x10},
};

// Row and column steps of the eight directions. The index doubles as the bit number in
// VngTerm::directions and as the index into gradient and VngClass::neighbours, so the order must
// match the masks of kVngTerms.
const int kDirections[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

struct VngTerm {
    std::ptrdiff_t first;   // offsets in samples into the four-channel image
    std::ptrdiff_t second;
    // Used as a left shift: 0 counts the difference once, 1 counts it twice.
    int weight;
    unsigned directions;
};

struct VngNeighbour {
    std::ptrdiff_t offset;   // the neighbour pixel, in samples (channel 0)
    // Read only when hasSecond is true; the -1 is a filler and not a usable offset.
    std::ptrdiff_t second;   // own-colour channel two steps away, or -1
    bool hasSecond;
};

// Precomputed work for one position of the colour pattern. The offsets are relative to the current
// pixel and depend on the frame width, so the tables are built anew in each call.
struct VngClass {
    std::vector<VngTerm> terms;
    VngNeighbour neighbours[8];
};

// One of the eight surrounding pixels; its sample is shifted left by shift and added to the total
// of its colour.
struct BilinearEntry {
    std::ptrdiff_t offset;  // neighbour pixel in samples (channel 0)
    int shift;
    int colour;
};

struct BilinearClass {
    BilinearEntry entries[8];
    int factor[4];
};

} // namespace

// Works on a local image with four samples per pixel, one per colour code, and writes greenPlane
// only at the very end. A cancel before that leaves the plane as it was. All of it runs in the
// calling thread.
void demosaicVng4(RawDevelopContext& context)
{
    const RawDecoderResult& res = context.result;
    const int W = res.width;
    const int H = res.height;
    const std::uint32_t pattern = res.preMergePattern;
    const std::size_t pixels = static_cast<std::size_t>(W) * H;
    // The tables below ask for coordinates down to -2, so this relies on patternColour continuing
    // the pattern to negative rows and columns.
    auto colour = [&](int r, int c) { return static_cast<int>(patternColour(pattern, r, c)); };

    std::vector<std::uint16_t> image;
    reserveLargeVector(image, pixels * 4);
    image.assign(pixels * 4, 0);
    // Counted in 16-bit samples, not in pixels or bytes, as are all offsets derived from it.
    const std::ptrdiff_t rowStride = static_cast<std::ptrdiff_t>(W) * 4;
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c)
            image[(static_cast<std::size_t>(r) * W + c) * 4 + colour(r, c)] = res.rows[r][c];
    }
    context.reporter.reportProgress(30);
    if (cancelled(context))
        return;

    // Bilinear start: every missing colour from the eight neighbours, those in
    // the same row or column counted twice.
    BilinearClass bilinear[16][16];
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            BilinearClass& cls = bilinear[r][c];
            int sum[4] = {};
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dy == 0 && dx == 0)
                        continue;
                    // 1 for the four side neighbours and 0 for the diagonal ones, which gives
                    // weights of 2 and 1.
                    const int shift = (dy == 0) + (dx == 0);
                    const int k = colour(r + dy, c + dx);
                    cls.entries[n++] = {dy * rowStride + dx * 4, shift, k};
                    sum[k] += 1 << shift;
                }
            }
            // The factor replaces a division by the weight sum with a multiplication and a shift
            // by 8. A colour found only to the left and right has the sum 4 and the factor 64, so
            // samples 100 and 120 give (200 + 240) * 64 >> 8 = 110. The own colour and colours
            // absent around the pixel get 0.
            const int own = colour(r, c);
            for (int k = 0; k < 4; ++k)
                cls.factor[k] = (k != own && sum[k]) ? 256 / sum[k] : 0;
        }
    }
    // Filling in place works because only the channels a pixel did not measure are written, while
    // the sums read each neighbour's measured channel. The outermost rows and columns are skipped,
    // as they lack some neighbours, and keep zeros in the missing channels.
    for (int r = 1; r < H - 1; ++r) {
        for (int c = 1; c < W - 1; ++c) {
            const BilinearClass& cls = bilinear[r & 15][c & 15];
            std::uint16_t* p = &image[(static_cast<std::size_t>(r) * W + c) * 4];
            int acc[4] = {};
            for (const BilinearEntry& e : cls.entries)
                acc[e.colour] += p[e.offset + e.colour] << e.shift;
            const int own = colour(r, c);
            for (int k = 0; k < 4; ++k) {
                if (k != own)
                    p[k] = static_cast<std::uint16_t>((acc[k] * cls.factor[k]) >> 8);
            }
        }
    }

    // Gradient tables, one per (row mod 8, column mod 2).
    VngClass classes[8][2];
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 2; ++c) {
            VngClass& cls = classes[r][c];
            for (const auto& t : kVngTerms) {
                const int y1 = t[0], x1 = t[1], y2 = t[2], x2 = t[3];
                // A term is kept only if both of its ends carry the same colour, so that a
                // gradient compares measured samples of one colour.
                const int k = colour(r + y1, c + x1);
                if (colour(r + y2, c + x2) != k)
                    continue;
                // Drops a term whose ends lie exactly diag steps apart in both axes. The term from
                // (-1, -1) to (1, 1) spans two steps each way, so it goes when colour k lies both
                // to the right of and below the pixel, and stays otherwise.
                const int diag = (colour(r, c + 1) == k && colour(r + 1, c) == k) ? 2 : 1;
                if (std::abs(y1 - y2) == diag && std::abs(x1 - x2) == diag)
                    continue;
                // The mask passes through unsigned char because the table stores it signed.
                // Converted directly, -128 would become a value with all upper bits set, and the
                // bit loop would run past the eight gradients; this way it is 0x80, bit 7 alone.
                cls.terms.push_back({y1 * rowStride + x1 * 4 + k, y2 * rowStride + x2 * 4 + k, t[4],
                                     static_cast<unsigned>(static_cast<unsigned char>(t[5]))});
            }
            const int own = colour(r, c);
            for (int g = 0; g < 8; ++g) {
                const int dy = kDirections[g][0], dx = kDirections[g][1];
                VngNeighbour& nb = cls.neighbours[g];
                nb.offset = dy * rowStride + dx * 4;
                // True when the neighbour has another colour but the pixel one step further has
                // the pixel's own, so the own colour at the neighbour can be taken halfway between
                // two measured samples.
                nb.hasSecond = colour(r + dy, c + dx) != own && colour(r + 2 * dy, c + 2 * dx) == own;
                nb.second = nb.hasSecond ? 2 * dy * rowStride + 2 * dx * 4 + own : -1;
            }
        }
    }
    context.reporter.reportProgress(50);
    if (cancelled(context))
        return;

    // Results go through a three-row buffer and are written two rows late, so
    // later pixels still read the bilinear values.
    if (H > 4 && W > 4) {
        // A row is read by the two rows below it, so it may be overwritten only after those are
        // done. Three slots hold rows r - 2 to r, and slot r % 3 is free again when row r + 3
        // needs it.
        std::vector<std::uint16_t> buffer(static_cast<std::size_t>(3) * rowStride, 0);
        auto flush = [&](int row) {
            const std::uint16_t* from = &buffer[static_cast<std::size_t>(row % 3) * rowStride];
            std::uint16_t* to = &image[static_cast<std::size_t>(row) * rowStride];
            // Copies columns 2 to W - 3 only, the ones the loop computes; 8 samples are two
            // pixels. The margin keeps its earlier values.
            std::copy(from + 8, from + static_cast<std::ptrdiff_t>(W - 2) * 4, to + 8);
        };
        for (int r = 2; r < H - 2; ++r) {
            if (cancelled(context))
                return;
            std::uint16_t* out = &buffer[static_cast<std::size_t>(r % 3) * rowStride];
            for (int c = 2; c < W - 2; ++c) {
                const VngClass& cls = classes[r & 7][c & 1];
                const std::uint16_t* p = &image[(static_cast<std::size_t>(r) * W + c) * 4];
                int gradient[8] = {};
                for (const VngTerm& t : cls.terms) {
                    const int diff = std::abs(p[t.first] - p[t.second]) << t.weight;
                    for (unsigned g = 0, bits = t.directions; bits; ++g, bits >>= 1) {
                        if (bits & 1)
                            gradient[g] += diff;
                    }
                }
                int gmin = gradient[0], gmax = gradient[0];
                for (int g = 1; g < 8; ++g) {
                    gmin = std::min(gmin, gradient[g]);
                    gmax = std::max(gmax, gradient[g]);
                }
                std::uint16_t* o = out + static_cast<std::ptrdiff_t>(c) * 4;
                // No difference in any direction: the bilinear values are kept as they are.
                if (gmax == 0) {
                    std::copy(p, p + 4, o);
                    continue;
                }
                // With a smallest gradient of 10 and a largest of 100 the threshold is 60, and
                // directions up to and including 60 take part. The smallest can never exceed the
                // threshold, so at least one direction is counted and the division by n below has
                // a nonzero divisor.
                const int threshold = gmin + (gmax >> 1);
                const int own = colour(r, c);
                int sum[4] = {};
                int n = 0;
                for (int g = 0; g < 8; ++g) {
                    if (gradient[g] > threshold)
                        continue;
                    const VngNeighbour& nb = cls.neighbours[g];
                    for (int k = 0; k < 4; ++k) {
                        // The own colour at the neighbour comes from the centre and the sample two
                        // steps away, the other channels from the neighbour itself, so all sums
                        // describe the same places.
                        if (k == own && nb.hasSecond)
                            sum[k] += (p[k] + p[nb.second]) >> 1;
                        else
                            sum[k] += p[nb.offset + k];
                    }
                    ++n;
                }
                // The measured sample stays as it is; the other channels add the mean colour
                // difference to it. With p[own] = 500, n = 2, sum[k] = 900 and sum[own] = 1000 the
                // result is 500 - 50 = 450. The clamp catches differences that lead out of the
                // 16-bit range.
                for (int k = 0; k < 4; ++k) {
                    int value = p[own];
                    if (k != own)
                        value += (sum[k] - sum[own]) / n;
                    o[k] = static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
                }
            }
            // Row 2 is the first one computed, so the first flush happens at r = 4.
            if (r > 3)
                flush(r - 2);
        }
        // Writes the one or two rows still waiting in the buffer. For H = 5 only row 2 was
        // computed, and the max keeps the loop from starting at row 1.
        for (int r = std::max(2, H - 4); r < H - 2; ++r)
            flush(r);
    }
    context.reporter.reportProgress(70);

    reserveLargeVector(context.greenPlane, pixels);
    context.greenPlane.resize(pixels);
    // Channels 1 and 3 both count as green here, so even a pixel that measured one of them gets
    // the mean with the other: 100 and 103 give 101.
    for (std::size_t i = 0; i < pixels; ++i)
        context.greenPlane[i] = static_cast<std::uint16_t>((image[i * 4 + 1] + image[i * 4 + 3]) >> 1);
    context.reporter.reportProgress(80);
}

} // namespace Vesk

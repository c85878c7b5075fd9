#include "hdrmerge/SurfHessianPyramid.h"

#include "hdrmerge/SurfIntegralImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace Vesk {

namespace {

constexpr float kMixedWeight = 0.81f; // 0.9^2

// Offsets of one filter's boxes from its sample pixel, in edge coordinates
// (see SurfIntegralImage). The filter covers pixels [p - L/2, p - L/2 + L),
// so for even L its centre lies half a pixel up and left of the sample.
struct Filter {
    int size = 0;
    int lobe = 0;       // L / 3
    int longStart = 0;  // start of the three lobes along the derivative's axis
    int shortStart = 0; // the band across it: [shortStart, shortEnd)
    int shortEnd = 0;
    int mixedFirst = 0;  // Dxy lobes: [mixedFirst, +lobe) and [mixedSecond, +lobe)
    int mixedSecond = 0;
    float norm = 0.0f; // 9 / (2 L^2), see below

    Filter(int base, int factor)
    {
        // base is 9 + 6 l, so base / 3 is odd and every margin below is whole.
        const int b = base / 3;
        size = base * factor;
        lobe = b * factor;
        longStart = -(size / 2);
        shortStart = longStart + (b + 1) * factor / 2;
        shortEnd = shortStart + (2 * b - 1) * factor;
        mixedFirst = longStart + (b - 1) * factor / 2;
        mixedSecond = mixedFirst + lobe + factor;
        // Dividing by the nominal area of one Dxx or Dyy lobe, (L / 3) (2 L / 3),
        // makes a response a difference of lobe means in grey levels at every
        // scale. Dxy shares the divisor so that the 0.9 weight keeps its sense.
        norm = 9.0f / (2.0f * static_cast<float>(size) * static_cast<float>(size));
    }

    // Where the filter's centre lies relative to its sample pixel.
    float centreOffset() const { return (size % 2 == 0) ? -0.5f : 0.0f; }
};

inline int box(const uint32_t* top, const uint32_t* bottom, int c0, int c1)
{
    return static_cast<int>(bottom[c1] - bottom[c0] - top[c1] + top[c0]);
}

// Unnormalised second derivatives at pixel (x, y); the filter must fit.
inline void secondDerivatives(const SurfIntegralImage& ii, const Filter& f, int x, int y, int& dxx, int& dyy,
                              int& dxy)
{
    const int L = f.size;
    {
        const uint32_t* r0 = ii.row(y + f.longStart);
        const uint32_t* r1 = ii.row(y + f.longStart + f.lobe);
        const uint32_t* r2 = ii.row(y + f.longStart + 2 * f.lobe);
        const uint32_t* r3 = ii.row(y + f.longStart + L);
        const int c0 = x + f.shortStart, c1 = x + f.shortEnd;
        dyy = box(r0, r3, c0, c1) - 3 * box(r1, r2, c0, c1);
    }
    {
        const uint32_t* r0 = ii.row(y + f.shortStart);
        const uint32_t* r1 = ii.row(y + f.shortEnd);
        const int c0 = x + f.longStart;
        dxx = box(r0, r1, c0, c0 + L) - 3 * box(r0, r1, c0 + f.lobe, c0 + 2 * f.lobe);
    }
    {
        const uint32_t* a0 = ii.row(y + f.mixedFirst);
        const uint32_t* a1 = ii.row(y + f.mixedFirst + f.lobe);
        const uint32_t* b0 = ii.row(y + f.mixedSecond);
        const uint32_t* b1 = ii.row(y + f.mixedSecond + f.lobe);
        const int p0 = x + f.mixedFirst, p1 = p0 + f.lobe;
        const int q0 = x + f.mixedSecond, q1 = q0 + f.lobe;
        dxy = box(a0, a1, p0, p1) + box(b0, b1, q0, q1) - box(a0, a1, q0, q1) - box(b0, b1, p0, p1);
    }
}

// One octave of the scale space: samples every `step` pixels and one filter
// per layer. Responses exist only where the octave's largest filter fits,
// samples [x0, x1] x [y0, y1] (inclusive).
struct Octave {
    int step = 1;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    std::vector<Filter> filters;

    int columns() const { return x1 - x0 + 1; }
};

bool planOctave(Octave& oct, int octave, int layers, int width, int height)
{
    oct.step = 1 << octave;
    for (int l = 0; l < layers + 2; ++l)
        oct.filters.emplace_back(9 + 6 * l, oct.step);
    const int largest = oct.filters.back().size;
    const int before = largest / 2;      // pixels needed up and left of a sample
    const int after = largest - before;  // pixels needed from the sample on
    oct.x0 = (before + oct.step - 1) / oct.step;
    oct.y0 = (before + oct.step - 1) / oct.step;
    oct.x1 = (width - after) >= 0 ? (width - after) / oct.step : -1;
    oct.y1 = (height - after) >= 0 ? (height - after) / oct.step : -1;
    // Maxima need a neighbour on every side.
    return oct.x1 - oct.x0 >= 2 && oct.y1 - oct.y0 >= 2;
}

// Determinants of every layer of an octave over sample rows
// [firstRow, firstRow + rows): a band small enough to stay in cache while it
// is searched, so the full planes never exist.
struct Band {
    const Octave* oct = nullptr;
    int firstRow = 0;
    int rows = 0;
    float* data = nullptr; // layer-major, then row, then column from x0

    float* row(int layer, int j) const
    {
        return data + (static_cast<size_t>(layer) * rows + (j - firstRow)) * oct->columns();
    }
    float at(int layer, int i, int j) const { return row(layer, j)[i - oct->x0]; }
};

// The four table entries of one box along a row of samples: the box's sum
// at sample k is br[k s] - bl[k s] - tr[k s] + tl[k s] for the octave's step s.
struct BoxRow {
    const uint32_t* tl;
    const uint32_t* tr;
    const uint32_t* bl;
    const uint32_t* br;

    BoxRow(const SurfIntegralImage& ii, int r0, int r1, int c0, int c1)
        : tl(ii.row(r0) + c0)
        , tr(ii.row(r0) + c1)
        , bl(ii.row(r1) + c0)
        , br(ii.row(r1) + c1)
    {
    }

    uint32_t at(size_t o) const { return br[o] - bl[o] - tr[o] + tl[o]; }
};

// Determinants along one row of samples. With Step = 1 every read advances
// by one entry, which lets the compiler vectorise the loop; the coarser
// octaves pass their step at run time.
template <int Step>
void determinantRow(const BoxRow* boxes, int count, int runtimeStep, float norm, float* out)
{
    const size_t step = Step > 0 ? static_cast<size_t>(Step) : static_cast<size_t>(runtimeStep);
    const BoxRow yyFull = boxes[0], yyMiddle = boxes[1], xxFull = boxes[2], xxMiddle = boxes[3];
    const BoxRow a = boxes[4], b = boxes[5], c = boxes[6], d = boxes[7];
    for (int k = 0; k < count; ++k) {
        const size_t o = static_cast<size_t>(k) * step;
        // Unsigned wrap-around is exact for box sums (see SurfIntegralImage);
        // the weighted differences fit easily in 32 bits.
        const int dyy = static_cast<int>(yyFull.at(o) - 3u * yyMiddle.at(o));
        const int dxx = static_cast<int>(xxFull.at(o) - 3u * xxMiddle.at(o));
        const int dxy = static_cast<int>(a.at(o) + b.at(o) - c.at(o) - d.at(o));
        const float nxx = static_cast<float>(dxx) * norm;
        const float nyy = static_cast<float>(dyy) * norm;
        const float nxy = static_cast<float>(dxy) * norm;
        out[k] = nxx * nyy - kMixedWeight * nxy * nxy;
    }
}

void computeRow(const SurfIntegralImage& ii, const Octave& oct, int layer, int j, float* out)
{
    const Filter& f = oct.filters[layer];
    const int y = j * oct.step;
    const int x = oct.x0 * oct.step; // first sample of the row
    const int L = f.size;
    const BoxRow boxes[8] = {
        // Dyy: the whole band minus three times its middle third.
        BoxRow(ii, y + f.longStart, y + f.longStart + L, x + f.shortStart, x + f.shortEnd),
        BoxRow(ii, y + f.longStart + f.lobe, y + f.longStart + 2 * f.lobe, x + f.shortStart, x + f.shortEnd),
        // Dxx: the same turned.
        BoxRow(ii, y + f.shortStart, y + f.shortEnd, x + f.longStart, x + f.longStart + L),
        BoxRow(ii, y + f.shortStart, y + f.shortEnd, x + f.longStart + f.lobe, x + f.longStart + 2 * f.lobe),
        // Dxy: upper left and lower right count positive, the other two negative.
        BoxRow(ii, y + f.mixedFirst, y + f.mixedFirst + f.lobe, x + f.mixedFirst, x + f.mixedFirst + f.lobe),
        BoxRow(ii, y + f.mixedSecond, y + f.mixedSecond + f.lobe, x + f.mixedSecond, x + f.mixedSecond + f.lobe),
        BoxRow(ii, y + f.mixedFirst, y + f.mixedFirst + f.lobe, x + f.mixedSecond, x + f.mixedSecond + f.lobe),
        BoxRow(ii, y + f.mixedSecond, y + f.mixedSecond + f.lobe, x + f.mixedFirst, x + f.mixedFirst + f.lobe),
    };
    const int count = oct.columns();
    if (oct.step == 1)
        determinantRow<1>(boxes, count, 1, f.norm, out);
    else
        determinantRow<0>(boxes, count, oct.step, f.norm, out);
}

// True when (i, j) in `layer` is the largest of its 26 neighbours. Of equal
// values the first in (layer, row, column) order wins, so a plateau of two
// samples still gives one point.
bool isMaximum(const Band& band, int layer, int i, int j, float v)
{
    for (int dl = -1; dl <= 1; ++dl) {
        for (int dj = -1; dj <= 1; ++dj) {
            for (int di = -1; di <= 1; ++di) {
                if (dl == 0 && dj == 0 && di == 0)
                    continue;
                const float n = band.at(layer + dl, i + di, j + dj);
                const bool before = dl < 0 || (dl == 0 && (dj < 0 || (dj == 0 && di < 0)));
                if (before ? !(v > n) : !(v >= n))
                    return false;
            }
        }
    }
    return true;
}

// Solves A x = b for a symmetric 3 x 3 system by Cramer's rule; false when
// the system is (nearly) singular.
bool solve3(const double a[3][3], const double b[3], double x[3])
{
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
                       - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
                       + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (!(std::fabs(det) > 1e-12))
        return false;
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = (c == k) ? b[r] : a[r][c];
        const double dk = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                          - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                          + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        x[k] = dk / det;
    }
    return true;
}

// Fits a quadratic to the 3 x 3 x 3 block around a maximum and moves the
// point to the fit's peak. Points whose peak lies a whole sample or more away
// in any direction sit on a ridge rather than a blob and are dropped.
bool interpolate(const SurfIntegralImage& ii, const Band& band, int layer, int i, int j, SurfKeypoint& kp,
                 float& filterSize)
{
    const float v = band.at(layer, i, j);
    const double g[3] = {
        0.5 * (band.at(layer, i + 1, j) - band.at(layer, i - 1, j)),
        0.5 * (band.at(layer, i, j + 1) - band.at(layer, i, j - 1)),
        0.5 * (band.at(layer + 1, i, j) - band.at(layer - 1, i, j)),
    };
    double h[3][3];
    h[0][0] = band.at(layer, i + 1, j) + band.at(layer, i - 1, j) - 2.0 * v;
    h[1][1] = band.at(layer, i, j + 1) + band.at(layer, i, j - 1) - 2.0 * v;
    h[2][2] = band.at(layer + 1, i, j) + band.at(layer - 1, i, j) - 2.0 * v;
    h[0][1] = h[1][0] = 0.25 * (band.at(layer, i + 1, j + 1) - band.at(layer, i - 1, j + 1)
                                - band.at(layer, i + 1, j - 1) + band.at(layer, i - 1, j - 1));
    h[0][2] = h[2][0] = 0.25 * (band.at(layer + 1, i + 1, j) - band.at(layer + 1, i - 1, j)
                                - band.at(layer - 1, i + 1, j) + band.at(layer - 1, i - 1, j));
    h[1][2] = h[2][1] = 0.25 * (band.at(layer + 1, i, j + 1) - band.at(layer + 1, i, j - 1)
                                - band.at(layer - 1, i, j + 1) + band.at(layer - 1, i, j - 1));

    const double minusG[3] = {-g[0], -g[1], -g[2]};
    double off[3];
    if (!solve3(h, minusG, off))
        return false;
    if (!(std::fabs(off[0]) < 1.0 && std::fabs(off[1]) < 1.0 && std::fabs(off[2]) < 1.0))
        return false;

    const Octave& octave = *band.oct;
    const Filter& f = octave.filters[layer];
    const int sizeStep = octave.filters[1].size - octave.filters[0].size;
    kp.x = static_cast<float>((i + off[0]) * octave.step) + f.centreOffset();
    kp.y = static_cast<float>((j + off[1]) * octave.step) + f.centreOffset();
    filterSize = static_cast<float>(f.size + off[2] * sizeStep);
    kp.size = static_cast<int>(std::lround(filterSize));
    kp.hessian = static_cast<float>(v + 0.5 * (g[0] * off[0] + g[1] * off[1] + g[2] * off[2]));
    kp.direction = 0.0f;

    int dxx, dyy, dxy;
    secondDerivatives(ii, f, i * octave.step, j * octave.step, dxx, dyy, dxy);
    // det > 0 at a maximum makes Dxx and Dyy share their sign, so the trace is never 0 here.
    kp.laplacian = (dxx + dyy) > 0 ? 1 : -1;
    return true;
}

} // namespace

SurfHessianPyramid::SurfHessianPyramid(int octaves, int layersPerOctave)
    : m_octaves(std::clamp(octaves, 1, 16))
    , m_layers(std::clamp(layersPerOctave, 1, 16))
{
}

void SurfHessianPyramid::detect(const SurfIntegralImage& integral, double threshold,
                                std::vector<SurfKeypoint>& keypoints, std::vector<float>& filterSizes) const
{
    keypoints.clear();
    filterSizes.clear();

    std::vector<Octave> octaves;
    for (int o = 0; o < m_octaves; ++o) {
        Octave oct;
        if (!planOctave(oct, o, m_layers, integral.width(), integral.height()))
            break; // larger filters fit even less
        octaves.push_back(std::move(oct));
    }

    // Work items: bands of rows to search, octave by octave. A band computes
    // one more row above and below for its neighbours.
    constexpr int kBandRows = 16;
    struct Item {
        int octave, first, last; // search rows [first, last]
    };
    std::vector<Item> items;
    for (int o = 0; o < static_cast<int>(octaves.size()); ++o)
        for (int j = octaves[o].y0 + 1; j <= octaves[o].y1 - 1; j += kBandRows)
            items.push_back({o, j, std::min(j + kBandRows - 1, octaves[o].y1 - 1)});

    // Candidates must beat the threshold; a maximum of the determinant only
    // counts where it is positive (a blob, not a saddle).
    const float limit = static_cast<float>(std::max(0.0, std::isnan(threshold) ? 0.0 : threshold));

    const int itemCount = static_cast<int>(items.size());
    std::vector<std::vector<SurfKeypoint>> foundPoints(itemCount);
    std::vector<std::vector<float>> foundSizes(itemCount);
    // An exception must not leave an OpenMP region: a failed allocation is
    // noted and raised again once the loop is over.
    bool outOfMemory = false;
#pragma omp parallel
    {
        std::vector<float> buffer; // one band, reused by this thread
#pragma omp for schedule(dynamic, 1)
        for (int k = 0; k < itemCount; ++k) {
            try {
                const Item& item = items[k];
                const Octave& oct = octaves[item.octave];
                const int layers = static_cast<int>(oct.filters.size());
                Band band;
                band.oct = &oct;
                band.firstRow = item.first - 1;
                band.rows = item.last - item.first + 3;
                buffer.resize(static_cast<size_t>(layers) * band.rows * oct.columns());
                band.data = buffer.data();
                for (int l = 0; l < layers; ++l)
                    for (int j = band.firstRow; j < band.firstRow + band.rows; ++j)
                        computeRow(integral, oct, l, j, band.row(l, j));

                for (int l = 1; l < layers - 1; ++l) {
                    for (int j = item.first; j <= item.last; ++j) {
                        const float* line = band.row(l, j);
                        for (int i = oct.x0 + 1; i <= oct.x1 - 1; ++i) {
                            const float v = line[i - oct.x0];
                            if (!(v > limit) || !isMaximum(band, l, i, j, v))
                                continue;
                            SurfKeypoint kp;
                            float filterSize = 0.0f;
                            if (interpolate(integral, band, l, i, j, kp, filterSize)) {
                                foundPoints[k].push_back(kp);
                                foundSizes[k].push_back(filterSize);
                            }
                        }
                    }
                }
            } catch (const std::bad_alloc&) {
#pragma omp atomic write
                outOfMemory = true;
            }
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();

    size_t total = 0;
    for (const auto& v : foundPoints)
        total += v.size();
    keypoints.reserve(total);
    filterSizes.reserve(total);
    for (int k = 0; k < itemCount; ++k) {
        keypoints.insert(keypoints.end(), foundPoints[k].begin(), foundPoints[k].end());
        filterSizes.insert(filterSizes.end(), foundSizes[k].begin(), foundSizes[k].end());
    }
}

} // namespace Vesk

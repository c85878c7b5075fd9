#include "hdrmerge/SurfDescriptor.h"

#include "hdrmerge/SurfIntegralImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Vesk {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kWindow = kPi / 3.0f;

constexpr int kOrientationRadius = 6; // in units of s
constexpr float kOrientationSigma = 2.5f;
constexpr int kGrid = 20;             // samples along each side of the descriptor square
constexpr int kSubGrid = 5;           // samples along each side of a sub-square
constexpr float kDescriptorSigma = 3.3f;

// Haar responses of a wavelet whose halves are `half` pixels wide, centred on
// the table corner (cx, cy). dx is the right half minus the left one, dy the
// lower half minus the upper one.
inline void haarAtCorner(const SurfIntegralImage& ii, int cx, int cy, int half, float& dx, float& dy)
{
    const uint32_t* top = ii.row(cy - half);
    const uint32_t* mid = ii.row(cy);
    const uint32_t* bot = ii.row(cy + half);
    const int l = cx - half, m = cx, r = cx + half;
    const uint32_t right = bot[r] - bot[m] - top[r] + top[m];
    const uint32_t left = bot[m] - bot[l] - top[m] + top[l];
    const uint32_t lower = bot[r] - bot[l] - mid[r] + mid[l];
    const uint32_t upper = mid[r] - mid[l] - top[r] + top[l];
    dx = static_cast<float>(static_cast<int>(right) - static_cast<int>(left));
    dy = static_cast<float>(static_cast<int>(lower) - static_cast<int>(upper));
}

// The same where the wavelet may reach past the picture: each half becomes
// the mean of its part inside, scaled back to a full half, and a half that
// lies wholly outside silences the response.
inline void haarAtCornerClipped(const SurfIntegralImage& ii, int cx, int cy, int half, float& dx, float& dy)
{
    const float halfArea = 2.0f * static_cast<float>(half) * static_cast<float>(half);
    int aR, aL, aD, aU;
    const int right = ii.clippedBoxSum(cy - half, cy + half, cx, cx + half, aR);
    const int left = ii.clippedBoxSum(cy - half, cy + half, cx - half, cx, aL);
    const int lower = ii.clippedBoxSum(cy, cy + half, cx - half, cx + half, aD);
    const int upper = ii.clippedBoxSum(cy - half, cy, cx - half, cx + half, aU);
    dx = (aR > 0 && aL > 0) ? (static_cast<float>(right) / aR - static_cast<float>(left) / aL) * halfArea : 0.0f;
    dy = (aD > 0 && aU > 0) ? (static_cast<float>(lower) / aD - static_cast<float>(upper) / aU) * halfArea : 0.0f;
}

// Responses at the continuous point (px, py), pixel centres at whole numbers:
// the four neighbouring table corners weighted bilinearly.
inline void haarAt(const SurfIntegralImage& ii, float px, float py, int half, float& dx, float& dy)
{
    const float qx = px + 0.5f;
    const float qy = py + 0.5f;
    const float flx = std::floor(qx);
    const float fly = std::floor(qy);
    const float fx = qx - flx;
    const float fy = qy - fly;
    // Far outside (only for absurd coordinates) there is nothing to read.
    if (!(flx > -1.0e6f && flx < 1.0e6f && fly > -1.0e6f && fly < 1.0e6f)) {
        dx = dy = 0.0f;
        return;
    }
    const int ex = static_cast<int>(flx);
    const int ey = static_cast<int>(fly);

    float x00, y00, x10, y10, x01, y01, x11, y11;
    if (ex - half >= 0 && ey - half >= 0 && ex + 1 + half <= ii.width() && ey + 1 + half <= ii.height()) {
        haarAtCorner(ii, ex, ey, half, x00, y00);
        haarAtCorner(ii, ex + 1, ey, half, x10, y10);
        haarAtCorner(ii, ex, ey + 1, half, x01, y01);
        haarAtCorner(ii, ex + 1, ey + 1, half, x11, y11);
    } else {
        haarAtCornerClipped(ii, ex, ey, half, x00, y00);
        haarAtCornerClipped(ii, ex + 1, ey, half, x10, y10);
        haarAtCornerClipped(ii, ex, ey + 1, half, x01, y01);
        haarAtCornerClipped(ii, ex + 1, ey + 1, half, x11, y11);
    }
    const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
    dx = w00 * x00 + w10 * x10 + w01 * x01 + w11 * x11;
    dy = w00 * y00 + w10 * y10 + w01 * y01 + w11 * y11;
}

inline int halfWidth(float side)
{
    // A wavelet needs two halves of at least one pixel.
    return std::max(1, static_cast<int>(std::lround(side * 0.5f)));
}

float scaleOf(float filterSize)
{
    return 1.2f * filterSize / 9.0f;
}

struct OrientationSample {
    int i, j;
    float weight;
};

constexpr int kMaxOrientationSamples = (2 * kOrientationRadius + 1) * (2 * kOrientationRadius + 1);

// The points of the grid inside the circle, with their Gaussian weights.
struct OrientationGrid {
    std::array<OrientationSample, kMaxOrientationSamples> samples{};
    int count = 0;

    OrientationGrid()
    {
        const int r = kOrientationRadius;
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i)
                if (i * i + j * j < r * r) {
                    const float d2 = static_cast<float>(i * i + j * j);
                    samples[count++] = {i, j, std::exp(-d2 / (2.0f * kOrientationSigma * kOrientationSigma))};
                }
    }
};

const OrientationGrid& orientationGrid()
{
    static const OrientationGrid grid;
    return grid;
}

const std::array<float, kGrid * kGrid>& descriptorWeights()
{
    static const std::array<float, kGrid * kGrid> weights = [] {
        std::array<float, kGrid * kGrid> w{};
        for (int v = 0; v < kGrid; ++v)
            for (int u = 0; u < kGrid; ++u) {
                const float lx = u - (kGrid - 1) * 0.5f;
                const float ly = v - (kGrid - 1) * 0.5f;
                w[v * kGrid + u] = std::exp(-(lx * lx + ly * ly) / (2.0f * kDescriptorSigma * kDescriptorSigma));
            }
        return w;
    }();
    return weights;
}

} // namespace

float SurfDescriptor::orientation(const SurfIntegralImage& integral, float x, float y, float filterSize)
{
    const float s = scaleOf(filterSize);
    const int half = halfWidth(4.0f * s);
    const OrientationGrid& grid = orientationGrid();

    // Fixed storage: this runs inside parallel loops, where nothing may throw.
    struct Response {
        float angle, dx, dy;
    };
    std::array<Response, kMaxOrientationSamples> responses;
    std::array<double, 2 * kMaxOrientationSamples + 1> sumX, sumY;
    int n = 0;
    for (int k = 0; k < grid.count; ++k) {
        const OrientationSample& p = grid.samples[k];
        float dx, dy;
        haarAt(integral, x + p.i * s, y + p.j * s, half, dx, dy);
        if (dx == 0.0f && dy == 0.0f)
            continue;
        dx *= p.weight;
        dy *= p.weight;
        responses[n++] = {std::atan2(dy, dx), dx, dy};
    }
    if (n == 0)
        return 0.0f;
    std::sort(responses.begin(), responses.begin() + n,
              [](const Response& a, const Response& b) { return a.angle < b.angle; });

    // Running sums over the responses taken twice round the circle, so that a
    // window starting near +180 degrees can reach past it.
    sumX[0] = sumY[0] = 0.0;
    for (int k = 0; k < 2 * n; ++k) {
        sumX[k + 1] = sumX[k] + responses[k % n].dx;
        sumY[k + 1] = sumY[k] + responses[k % n].dy;
    }
    auto angleAt = [&](int k) { return responses[k % n].angle + (k >= n ? kTwoPi : 0.0f); };

    double bestX = 0.0, bestY = 0.0, bestLength = -1.0;
    int end = 0;
    for (int start = 0; start < n; ++start) {
        end = std::max(end, start);
        const float limit = responses[start].angle + kWindow;
        while (end < start + n && angleAt(end) < limit)
            ++end;
        const double wx = sumX[end] - sumX[start];
        const double wy = sumY[end] - sumY[start];
        const double length = wx * wx + wy * wy;
        if (length > bestLength) {
            bestLength = length;
            bestX = wx;
            bestY = wy;
        }
    }
    float angle = static_cast<float>(std::atan2(bestY, bestX));
    if (angle < 0.0f)
        angle += kTwoPi;
    if (angle >= kTwoPi)
        angle = 0.0f;
    return angle;
}

void SurfDescriptor::describe(const SurfIntegralImage& integral, float x, float y, float filterSize, float angle,
                              float* descriptor)
{
    const float s = scaleOf(filterSize);
    const int half = halfWidth(2.0f * s);
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    const auto& weights = descriptorWeights();

    std::fill(descriptor, descriptor + kLength, 0.0f);
    for (int v = 0; v < kGrid; ++v) {
        const float ly = (v - (kGrid - 1) * 0.5f) * s;
        for (int u = 0; u < kGrid; ++u) {
            const float lx = (u - (kGrid - 1) * 0.5f) * s;
            float dx, dy;
            haarAt(integral, x + c * lx - sn * ly, y + sn * lx + c * ly, half, dx, dy);
            const float w = weights[v * kGrid + u];
            // Into the square's own frame: x along the keypoint's direction.
            const float rx = w * (c * dx + sn * dy);
            const float ry = w * (-sn * dx + c * dy);
            float* d = descriptor + 8 * ((v / kSubGrid) * (kGrid / kSubGrid) + u / kSubGrid);
            if (ry < 0.0f) {
                d[0] += rx;
                d[1] += std::fabs(rx);
            } else {
                d[2] += rx;
                d[3] += std::fabs(rx);
            }
            if (rx < 0.0f) {
                d[4] += ry;
                d[5] += std::fabs(ry);
            } else {
                d[6] += ry;
                d[7] += std::fabs(ry);
            }
        }
    }

    double norm = 0.0;
    for (int k = 0; k < kLength; ++k)
        norm += static_cast<double>(descriptor[k]) * descriptor[k];
    if (norm > 0.0) {
        const float inv = static_cast<float>(1.0 / std::sqrt(norm));
        for (int k = 0; k < kLength; ++k)
            descriptor[k] *= inv;
    }
}

} // namespace Vesk

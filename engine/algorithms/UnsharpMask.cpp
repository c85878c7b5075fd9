#include "algorithms/UnsharpMask.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace Vesk {

namespace {

// Rows below which a band costs more in halo than it gains in parallel.
constexpr int MinBandRows = 16;
// Columns (bytes of a row) worked through at a time in the vertical pass and
// the combination, so that the accumulators stay in the first-level cache.
constexpr int ChunkBytes = 4096;

int tapsFor(double radius)
{
    if (!(radius > 0.1))
        return 0;
    if (radius < 1.1)
        return 3;
    if (radius < 1.9)
        return 5;
    if (radius < 2.5)
        return 7;
    if (radius < 4.0)
        return 11;
    if (radius < 6.0)
        return 17;
    return 27;
}

// Position x of a line of n samples, mirrored with the edge repeated.
int mirror(int x, int n)
{
    const int period = 2 * n;
    int m = x % period;
    if (m < 0)
        m += period;
    return m < n ? m : period - 1 - m;
}

// A Q15 sum of byte products as a byte. Sums of the kernels here stay
// below 255 * 32768, so the upper clamp is only the rule's safety.
inline std::uint8_t toByte(std::int32_t sum)
{
    if (sum >= 8388608)
        return 255;
    if (sum < 0)
        return 0;
    return static_cast<std::uint8_t>(sum >> 15);
}

// What one band of rows needs of its own.
struct BandBuffers {
    std::vector<std::uint8_t> extended; // one source row with mirrored margins
    std::vector<std::int32_t> sums;     // a row's (or a chunk's) accumulators
    std::vector<std::uint8_t> ring;     // taps rows of horizontally blurred bytes
};

struct Mask {
    const cv::Mat& base;
    cv::Mat& target;
    std::vector<int> kernel;
    int half = 0;
    int taps = 0;
    int threshold = 0;
    int factor = 0;
    int width = 0;
    int height = 0;
    int rowBytes = 0;

    // Blurs source row `row` along the row into `out` (rowBytes bytes).
    void horizontal(int row, BandBuffers& band, std::uint8_t* out) const
    {
        const std::uint8_t* in = base.ptr<std::uint8_t>(row);
        std::uint8_t* ext = band.extended.data();
        for (int xe = 0; xe < width + 2 * half; ++xe) {
            const std::uint8_t* p = in + 3 * mirror(xe - half, width);
            ext[3 * xe] = p[0];
            ext[3 * xe + 1] = p[1];
            ext[3 * xe + 2] = p[2];
        }
        std::int32_t* sums = band.sums.data();
        {
            const std::int32_t k = kernel[0];
            for (int i = 0; i < rowBytes; ++i)
                sums[i] = k * ext[i];
        }
        for (int t = 1; t < taps; ++t) {
            const std::int32_t k = kernel[t];
            const std::uint8_t* p = ext + 3 * t;
            for (int i = 0; i < rowBytes; ++i)
                sums[i] += k * p[i];
        }
        for (int i = 0; i < rowBytes; ++i)
            out[i] = toByte(sums[i]);
    }

    std::uint8_t* ringRow(BandBuffers& band, int firstVirtual, int virtualRow) const
    {
        return band.ring.data() + static_cast<std::size_t>((virtualRow - firstVirtual) % taps) * rowBytes;
    }

    // Output rows [y0, y1).
    void band(int y0, int y1, BandBuffers& band) const
    {
        const int firstVirtual = y0 - half;
        // The halo above and the rows of the first output row's window but
        // its last one.
        for (int v = firstVirtual; v < y0 + half; ++v)
            horizontal(mirror(v, height), band, ringRow(band, firstVirtual, v));
        std::int32_t* sums = band.sums.data();
        for (int y = y0; y < y1; ++y) {
            horizontal(mirror(y + half, height), band, ringRow(band, firstVirtual, y + half));
            const std::uint8_t* rows[27];
            for (int t = 0; t < taps; ++t)
                rows[t] = ringRow(band, firstVirtual, y - half + t);
            const std::uint8_t* original = base.ptr<std::uint8_t>(y);
            std::uint8_t* out = target.ptr<std::uint8_t>(y);
            for (int start = 0; start < rowBytes; start += ChunkBytes) {
                const int count = std::min(ChunkBytes, rowBytes - start);
                {
                    const std::int32_t k = kernel[0];
                    const std::uint8_t* p = rows[0] + start;
                    for (int i = 0; i < count; ++i)
                        sums[i] = k * p[i];
                }
                for (int t = 1; t < taps; ++t) {
                    const std::int32_t k = kernel[t];
                    const std::uint8_t* p = rows[t] + start;
                    for (int i = 0; i < count; ++i)
                        sums[i] += k * p[i];
                }
                combine(sums, original + start, out + start, count);
            }
        }
    }

    void combine(const std::int32_t* sums, const std::uint8_t* original, std::uint8_t* out, int count) const
    {
        const std::int32_t t = threshold;
        const std::int32_t f = factor;
        for (int i = 0; i < count; ++i) {
            const std::int32_t o = original[i];
            const std::int32_t d = toByte(sums[i]) - o;
            const std::int32_t g = d > t ? d - t : (d < -t ? d + t : 0);
            // Arithmetic shift: a negative correction rounds down.
            const std::int32_t value = o + ((g * f) >> 15);
            out[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        }
    }
};

bool isBgr8(const cv::Mat& m)
{
    return !m.empty() && m.dims == 2 && m.type() == CV_8UC3;
}

} // namespace

std::vector<int> unsharpKernel(double radius)
{
    const int taps = tapsFor(radius);
    std::vector<int> kernel;
    if (taps == 0)
        return kernel;
    const int half = taps / 2;
    std::vector<double> weights(taps);
    double sum = 0.0;
    for (int d = -half; d <= half; ++d) {
        weights[d + half] = std::exp(-double(d) * d / (2.0 * radius * radius));
        sum += weights[d + half];
    }
    kernel.resize(taps);
    for (int t = 0; t < taps; ++t)
        kernel[t] = static_cast<int>(32768.0 * weights[t] / sum);
    return kernel;
}

bool unsharpMask(const cv::Mat& source, cv::Mat& target, int amount, double radius, int threshold)
{
    if (!isBgr8(source) || !isBgr8(target) || source.size() != target.size())
        return false;
    amount = std::clamp(amount, -100, 100);
    threshold = std::clamp(threshold, 0, 100);
    const bool samePicture = source.data == target.data;
    std::vector<int> kernel = amount == 0 ? std::vector<int>() : unsharpKernel(radius);
    if (kernel.empty()) {
        if (!samePicture)
            source.copyTo(target);
        return true;
    }

    try {
        // In place, later rows and other bands read source rows that earlier
        // ones have written already: work from a copy then.
        cv::Mat base = source;
        if (samePicture)
            base = source.clone();

        Mask mask{base, target, std::move(kernel)};
        mask.taps = static_cast<int>(mask.kernel.size());
        mask.half = mask.taps / 2;
        mask.threshold = threshold;
        mask.factor = static_cast<int>(amount * 0.01 * -32768.0 * 256.0 / (256 - threshold));
        mask.width = source.cols;
        mask.height = source.rows;
        mask.rowBytes = source.cols * 3;

        const int bands = std::max(1, std::min(omp_get_max_threads(), mask.height / MinBandRows));
        // Every buffer is made before the threads start: running out of
        // memory inside a parallel region could not be caught.
        std::vector<BandBuffers> buffers(bands);
        for (BandBuffers& band : buffers) {
            band.extended.resize(static_cast<std::size_t>(mask.width + 2 * mask.half) * 3);
            band.sums.resize(static_cast<std::size_t>(mask.rowBytes));
            band.ring.resize(static_cast<std::size_t>(mask.taps) * mask.rowBytes);
        }
#pragma omp parallel for schedule(static, 1) num_threads(bands) if (bands > 1)
        for (int b = 0; b < bands; ++b) {
            const int y0 = static_cast<int>(static_cast<long long>(mask.height) * b / bands);
            const int y1 = static_cast<int>(static_cast<long long>(mask.height) * (b + 1) / bands);
            mask.band(y0, y1, buffers[b]);
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const cv::Exception&) {
        return false;
    }
    return true;
}

} // namespace Vesk

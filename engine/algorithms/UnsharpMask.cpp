#include "algorithms/UnsharpMask.h"

#include <omp.h>

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace Vesk {

namespace {

// Rows below which a band costs more in halo than it gains in parallel.
constexpr int MinBandRows = 16;
constexpr int MaxTaps = 27;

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
    return MaxTaps;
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

// The weights of one blur and the form in which the vector path reads them.
// The kernel is symmetric, so the samples at -d and +d are added first (at
// most 510, a 16-bit lane) and share K(d); the centre and these sums are
// then taken two at a time, (K(a), K(b)) repeated across a vector, by one
// multiply-add of 16-bit lanes into 32-bit sums. A weight of 32768 (a
// radius so small that the centre takes everything) does not fit a 16-bit
// lane; such kernels take the plain path.
struct Weights {
    std::vector<int> kernel;
    int taps = 0;
    int half = 0;
    bool vector = false;
    // Pair p weighs terms 2p and 2p + 1: term 0 is the centre, term j the
    // sum at -j and +j; a last odd term is paired with a weight of 0.
    int pairCount = 0;
    cv::v_int16x8 pairs[(MaxTaps + 3) / 4 + 1];

    explicit Weights(std::vector<int> k)
        : kernel(std::move(k))
        , taps(static_cast<int>(kernel.size()))
        , half(taps / 2)
    {
        vector = taps >= 3 && std::all_of(kernel.begin(), kernel.end(), [](int w) { return w <= 32767; });
        const int terms = half + 1;
        pairCount = (terms + 1) / 2;
        for (int p = 0; p < pairCount; ++p) {
            const int a = 2 * p;
            const int b = 2 * p + 1;
            const short first = static_cast<short>(vector ? kernel[half + a] : 0);
            const short second = static_cast<short>(vector && b < terms ? kernel[half + b] : 0);
            pairs[p] = cv::v_int16x8(first, second, first, second, first, second, first, second);
        }
    }
};

// out[i] = the byte of sum over t of K(t) * lines[t][i], for i in [0, n).
// `lines` holds taps pointers, each readable for n bytes.
void blurLine(const Weights& w, const std::uint8_t* const* lines, std::uint8_t* out, int n)
{
    int i = 0;
    if (w.vector) {
        const int half = w.half;
        // Term j > 0 reads lines[half - j] and lines[half + j]; a padding term
        // past the last is weighed 0 and reads the last term's lines.
        const std::uint8_t* minus[MaxTaps / 2 + 2];
        const std::uint8_t* plus[MaxTaps / 2 + 2];
        for (int j = 1; j < 2 * w.pairCount; ++j) {
            minus[j] = lines[half - std::min(j, half)];
            plus[j] = lines[half + std::min(j, half)];
        }
        const std::uint8_t* centre = lines[half];
        for (; i + 16 <= n; i += 16) {
            cv::v_int32x4 sums[4] = {cv::v_setzero_s32(), cv::v_setzero_s32(), cv::v_setzero_s32(),
                                     cv::v_setzero_s32()};
            auto add = [&](const cv::v_uint16x8* a, const cv::v_uint16x8* b, const cv::v_int16x8& weights) {
                for (int k = 0; k < 2; ++k) {
                    cv::v_int16x8 ab0, ab1;
                    cv::v_zip(cv::v_reinterpret_as_s16(a[k]), cv::v_reinterpret_as_s16(b[k]), ab0, ab1);
                    sums[2 * k] += cv::v_dotprod(ab0, weights);
                    sums[2 * k + 1] += cv::v_dotprod(ab1, weights);
                }
            };
            auto symmetric = [&](int j, cv::v_uint16x8* t) {
                cv::v_uint16x8 m[2], p[2];
                cv::v_expand(cv::v_load(minus[j] + i), m[0], m[1]);
                cv::v_expand(cv::v_load(plus[j] + i), p[0], p[1]);
                t[0] = m[0] + p[0];
                t[1] = m[1] + p[1];
            };
            cv::v_uint16x8 a[2], b[2];
            cv::v_expand(cv::v_load(centre + i), a[0], a[1]);
            symmetric(1, b);
            add(a, b, w.pairs[0]);
            for (int p = 1; p < w.pairCount; ++p) {
                symmetric(2 * p, a);
                symmetric(2 * p + 1, b);
                add(a, b, w.pairs[p]);
            }
            // Sums lie in 0..255 * 32767: the shift gives bytes, and the
            // saturating packs change nothing.
            cv::v_store(out + i, cv::v_pack_u(cv::v_pack(sums[0] >> 15, sums[1] >> 15),
                                              cv::v_pack(sums[2] >> 15, sums[3] >> 15)));
        }
    }
    for (; i < n; ++i) {
        std::int32_t sum = 0;
        for (int t = 0; t < w.taps; ++t)
            sum += w.kernel[t] * lines[t][i];
        out[i] = toByte(sum);
    }
}

// What one band of rows needs of its own.
struct BandBuffers {
    std::vector<std::uint8_t> extended; // one source row with mirrored margins
    std::vector<std::uint8_t> blurred;  // one output row's blur
    std::vector<std::uint8_t> ring;     // taps rows of horizontally blurred bytes
};

struct Mask {
    const cv::Mat& base;
    cv::Mat& target;
    const Weights& weights;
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
        const int w = width;
        const int h = half;
        // Margins mirrored sample by sample, the row itself copied whole.
        for (int xe = 0; xe < h; ++xe) {
            const std::uint8_t* left = in + 3 * mirror(xe - h, w);
            const std::uint8_t* right = in + 3 * mirror(w + xe, w);
            for (int c = 0; c < 3; ++c) {
                ext[3 * xe + c] = left[c];
                ext[3 * (w + h + xe) + c] = right[c];
            }
        }
        std::memcpy(ext + 3 * h, in, static_cast<std::size_t>(rowBytes));
        const std::uint8_t* lines[MaxTaps];
        for (int t = 0; t < taps; ++t)
            lines[t] = ext + 3 * t;
        blurLine(weights, lines, out, rowBytes);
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
        std::uint8_t* blurred = band.blurred.data();
        for (int y = y0; y < y1; ++y) {
            horizontal(mirror(y + half, height), band, ringRow(band, firstVirtual, y + half));
            const std::uint8_t* lines[MaxTaps];
            for (int t = 0; t < taps; ++t)
                lines[t] = ringRow(band, firstVirtual, y - half + t);
            blurLine(weights, lines, blurred, rowBytes);
            combine(blurred, base.ptr<std::uint8_t>(y), target.ptr<std::uint8_t>(y), rowBytes);
        }
    }

    void combine(const std::uint8_t* blurred, const std::uint8_t* original, std::uint8_t* out, int count) const
    {
        const std::int32_t t = threshold;
        const std::int32_t f = factor;
        int i = 0;
        // Sixteen bytes at a time in 16-bit lanes: d and g fit (|g| <= 255),
        // and g * F is formed exactly in 32 bits as 2 * g * (F >> 1) plus g
        // for an odd F, because F itself may not fit 16 bits.
        const cv::v_int16x8 thresholdLanes = cv::v_setall_s16(static_cast<short>(t));
        const cv::v_int16x8 zero = cv::v_setzero_s16();
        const cv::v_int16x8 halfFactor = cv::v_setall_s16(static_cast<short>(f >> 1));
        const cv::v_int16x8 oddFactor = cv::v_setall_s16(static_cast<short>(f - 2 * (f >> 1)));
        auto half = [&](const cv::v_uint16x8& originalLanes, const cv::v_uint16x8& blurredLanes) {
            const cv::v_int16x8 o = cv::v_reinterpret_as_s16(originalLanes);
            const cv::v_int16x8 d = cv::v_reinterpret_as_s16(blurredLanes) - o;
            const cv::v_int16x8 g
                = cv::v_max(d - thresholdLanes, zero) + cv::v_min(d + thresholdLanes, zero);
            cv::v_int32x4 low, high, oddLow, oddHigh;
            cv::v_mul_expand(g, halfFactor, low, high);
            cv::v_expand(g * oddFactor, oddLow, oddHigh);
            low = ((low + low + oddLow) >> 15);
            high = ((high + high + oddHigh) >> 15);
            return o + cv::v_pack(low, high);
        };
        for (; i + 16 <= count; i += 16) {
            cv::v_uint16x8 o0, o1, b0, b1;
            cv::v_expand(cv::v_load(original + i), o0, o1);
            cv::v_expand(cv::v_load(blurred + i), b0, b1);
            // The saturating pack is the clamp to 0..255.
            cv::v_store(out + i, cv::v_pack_u(half(o0, b0), half(o1, b1)));
        }
        for (; i < count; ++i) {
            const std::int32_t o = original[i];
            const std::int32_t d = blurred[i] - o;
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

        const Weights weights(std::move(kernel));
        Mask mask{base, target, weights};
        mask.taps = weights.taps;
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
            band.blurred.resize(static_cast<std::size_t>(mask.rowBytes));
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

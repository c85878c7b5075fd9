#include "algorithms/RadianceWriter.h"

#include "scene/CPlanarImage.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace Vesk {

namespace {

// Scanlines narrower or wider than this cannot carry the run-length marker
// (its width field is 15 bits and decoders require at least 8).
constexpr int MinRleWidth = 8;
constexpr int MaxRleWidth = 32767;
// Radiance below this is black.
constexpr double BlackLimit = 1e-32;
// The largest float below 2^127: E = 255 is the largest exponent a byte holds.
const float LargestRgbe = std::nextafter(std::ldexp(1.0f, 127), 0.0f);
// Rows converted and encoded together before they are written in order.
constexpr int RowsPerBatch = 128;

// 2^n, exactly, by repeated squaring of 2.0 (and the reciprocal for n < 0).
double powerOfTwo(int n)
{
    double result = 1.0;
    double square = 2.0;
    for (unsigned k = static_cast<unsigned>(n < 0 ? -n : n); k != 0; k >>= 1) {
        if (k & 1u)
            result *= square;
        square *= square;
    }
    return n < 0 ? 1.0 / result : result;
}

// scale[f] = 2^(8 - e) with e = f - 126, for the biased exponent field f of
// the largest component.
const std::array<double, 256>& scaleTable()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int f = 0; f < 256; ++f)
            t[f] = powerOfTwo(8 - (f - 126));
        return t;
    }();
    return table;
}

// NaN, infinities and negative values are 0; the rest is kept below 2^127.
inline float usableComponent(float v)
{
    if (!(v > 0.0f) || std::isinf(v))
        return 0.0f;
    return std::min(v, LargestRgbe);
}

inline void toRgbe(float red, float green, float blue, const std::array<double, 256>& scales, unsigned char* rgbe)
{
    red = usableComponent(red);
    green = usableComponent(green);
    blue = usableComponent(blue);
    float m = blue;
    if (static_cast<double>(green) > static_cast<double>(m))
        m = green;
    if (static_cast<double>(red) > static_cast<double>(m))
        m = red;
    if (static_cast<double>(m) > BlackLimit) {
        std::uint32_t bits;
        std::memcpy(&bits, &m, sizeof bits);
        const int field = static_cast<int>((bits >> 23) & 0xffu);
        // m = f x 2^e with f in [0.5, 1): every component times 2^(8 - e)
        // lies below 256.
        const double scale = scales[field];
        rgbe[0] = static_cast<unsigned char>(static_cast<int>(red * scale));
        rgbe[1] = static_cast<unsigned char>(static_cast<int>(green * scale));
        rgbe[2] = static_cast<unsigned char>(static_cast<int>(blue * scale));
        rgbe[3] = static_cast<unsigned char>(field - 126 + 128);
    } else {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
    }
}

// Radiance of one plane value: the product in double, stored as float.
inline float radiance(float ratio, float luminance)
{
    const double product = static_cast<double>(ratio) * static_cast<double>(luminance);
    // NaN, and a product beyond float's range (infinite as a float), count
    // as 0 like every non-finite radiance; the conversion is never asked to
    // overflow.
    if (!(std::fabs(product) <= static_cast<double>(FLT_MAX)))
        return 0.0f;
    return static_cast<float>(product);
}

// One row in the file's form, from four reusable row buffers.
class RowEncoder {
public:
    explicit RowEncoder(int width)
        : m_width(width)
        , m_components(static_cast<std::size_t>(width) * 4, 0)
    {
    }

    // Converts row y and stores its scanline at `out`; returns its length.
    std::size_t encode(const CPlanarImage& image, const float* luminance, int y, unsigned char* out)
    {
        const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
        const float* blue = image.plane(0) + first;
        const float* green = image.plane(1) + first;
        const float* red = image.plane(2) + first;
        const float* lum = luminance + first;
        const std::array<double, 256>& scales = scaleTable();
        const bool runLength = m_width >= MinRleWidth && m_width <= MaxRleWidth;
        if (!runLength) {
            // Flat scanlines: R, G, B, E of each pixel in turn.
            for (int x = 0; x < m_width; ++x)
                toRgbe(radiance(red[x], lum[x]), radiance(green[x], lum[x]), radiance(blue[x], lum[x]), scales,
                       out + 4 * static_cast<std::size_t>(x));
            return 4 * static_cast<std::size_t>(m_width);
        }
        unsigned char* r = m_components.data();
        unsigned char* g = r + m_width;
        unsigned char* b = g + m_width;
        unsigned char* e = b + m_width;
        for (int x = 0; x < m_width; ++x) {
            unsigned char rgbe[4];
            toRgbe(radiance(red[x], lum[x]), radiance(green[x], lum[x]), radiance(blue[x], lum[x]), scales, rgbe);
            r[x] = rgbe[0];
            g[x] = rgbe[1];
            b[x] = rgbe[2];
            e[x] = rgbe[3];
        }
        std::size_t n = 0;
        out[n++] = 2;
        out[n++] = 2;
        out[n++] = static_cast<unsigned char>(m_width >> 8);
        out[n++] = static_cast<unsigned char>(m_width & 255);
        for (const unsigned char* component : {r, g, b, e})
            n += encodeRleComponent(component, m_width, out + n);
        return n;
    }

    // Room for one encoded row of either form.
    static std::size_t bound(int width) { return 4 + 4 * rleComponentBound(width); }

private:
    int m_width;
    std::vector<unsigned char> m_components; // R, G, B and E rows, W bytes each
};

bool writeHeader(std::FILE* file, int width, int height)
{
    // The comment line is free text naming the writer.
    return std::fprintf(file, "#?RADIANCE\n# Written by HDR Brivane\nFORMAT=32-bit_rle_rgbe\n\n%s %d %s %d\n", "-Y",
                        height, "+X", width)
        > 0;
}

} // namespace

std::size_t encodeRleComponent(const unsigned char* d, int n, unsigned char* out)
{
    std::size_t k = 0;
    int cur = 0;
    while (cur < n) {
        // The next run of four or more equal bytes from cur on; `previous` is
        // the length of the run just before it.
        int start = cur;
        int run = 0;
        int previous = 0;
        while (run < 4 && start < n) {
            start += run;
            previous = run;
            run = 1;
            while (start + run < n && run < 127 && d[start + run] == d[start])
                ++run;
        }
        // The bytes before the long run are one short run: one packet.
        if (previous > 1 && previous == start - cur) {
            out[k++] = static_cast<unsigned char>(128 + previous);
            out[k++] = d[cur];
            cur = start;
        }
        while (cur < start) {
            const int length = std::min(start - cur, 128);
            out[k++] = static_cast<unsigned char>(length);
            std::memcpy(out + k, d + cur, static_cast<std::size_t>(length));
            k += static_cast<std::size_t>(length);
            cur += length;
        }
        if (run >= 4) {
            out[k++] = static_cast<unsigned char>(128 + run);
            out[k++] = d[start];
            cur += run;
        }
    }
    return k;
}

bool writeRleComponent(std::FILE* file, const unsigned char* bytes, int count)
{
    if (!file || count < 0 || (count > 0 && !bytes))
        return false;
    if (count == 0)
        return true;
    std::vector<unsigned char> packets;
    try {
        packets.resize(rleComponentBound(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t size = encodeRleComponent(bytes, count, packets.data());
    return std::fwrite(packets.data(), 1, size, file) == size;
}

void radianceToRgbe(float red, float green, float blue, unsigned char rgbe[4])
{
    toRgbe(red, green, blue, scaleTable(), rgbe);
}

bool writeRadianceFile(const cv::Mat& image, const char* path, const float* luminance)
{
    if (!path || !*path || !luminance || !CPlanarImage::isPlanar(image))
        return false;
    const CPlanarImage picture(image);
    const int width = picture.width();
    const int height = picture.height();

    // Every buffer exists before the file does: running out of memory leaves
    // nothing behind.
    const int threads = std::max(1, omp_get_max_threads());
    const int batch = std::min(height, RowsPerBatch);
    const std::size_t rowBound = RowEncoder::bound(width);
    std::vector<unsigned char> encoded;
    std::vector<std::size_t> lengths;
    std::vector<RowEncoder> encoders;
    try {
        lengths.resize(static_cast<std::size_t>(batch));
        encoded.resize(rowBound * static_cast<std::size_t>(batch));
        encoders.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t)
            encoders.emplace_back(width);
    } catch (const std::bad_alloc&) {
        return false;
    }

    std::FILE* file = std::fopen(path, "wbe");
    if (!file)
        return false;
    bool ok = writeHeader(file, width, height);
    for (int y0 = 0; ok && y0 < height; y0 += batch) {
        const int rows = std::min(batch, height - y0);
        // Rows are encoded side by side and written in order: the file is
        // the same whatever the number of threads.
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads)
        for (int i = 0; i < rows; ++i)
            lengths[static_cast<std::size_t>(i)] = encoders[static_cast<std::size_t>(omp_get_thread_num())].encode(
                picture, luminance, y0 + i, encoded.data() + rowBound * static_cast<std::size_t>(i));
        for (int i = 0; i < rows && ok; ++i) {
            const std::size_t n = lengths[static_cast<std::size_t>(i)];
            ok = std::fwrite(encoded.data() + rowBound * static_cast<std::size_t>(i), 1, n, file) == n;
        }
    }
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace Vesk

// Entry point of the OpenEXR library. Only writeEXR is exported; no C++
// exception ever leaves it.

#include "Pelmard.h"

#include "ExrFileStream.h"

#include <IlmThreadPool.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>
#include <half.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// Largest finite half float.
constexpr float HalfMax = 65504.0f;
// PIZ compresses blocks of this many rows; strips are whole blocks.
constexpr int RowsPerBlock = 32;
// The file is written strip by strip so memory stays bounded whatever the
// picture's size. Each strip ends with a wait for its last blocks, so a
// strip gives every thread a few blocks to compress; and it holds at most
// this many bytes of converted rows.
constexpr int StripBlocksPerThread = 4;
constexpr std::int64_t StripBytes = std::int64_t(64) << 20;

struct Planes {
    const float* blue;
    const float* green;
    const float* red;
    const float* luminance;
};

// One channel value: the product in single precision; NaN, infinities and
// negative values (and -0) become 0.
inline float channelValue(float plane, float luminance)
{
    const float v = plane * luminance;
    return (v > 0.0f && v <= FLT_MAX) ? v : 0.0f;
}

// Runs fn(begin, end) over [0, count) in pieces on OpenEXR's global pool and
// waits for all of them. fn must not throw.
template <class Fn>
class RangeTask : public IlmThread::Task {
public:
    RangeTask(IlmThread::TaskGroup* group, const Fn& fn, std::int64_t begin, std::int64_t end)
        : IlmThread::Task(group), m_fn(fn), m_begin(begin), m_end(end)
    {
    }
    void execute() override { m_fn(m_begin, m_end); }

private:
    const Fn& m_fn;
    std::int64_t m_begin;
    std::int64_t m_end;
};

template <class Fn>
void forRanges(std::int64_t count, const Fn& fn)
{
    const int threads = Imf::globalThreadCount();
    const std::int64_t pieces = std::min<std::int64_t>(threads * 4, count / 65536);
    if (threads <= 1 || pieces <= 1) {
        fn(0, count);
        return;
    }
    // The group's destructor waits for every task added to it, also when an
    // allocation below throws.
    IlmThread::TaskGroup group;
    for (std::int64_t p = 0; p < pieces; ++p)
        IlmThread::ThreadPool::addGlobalTask(
            new RangeTask<Fn>(&group, fn, count * p / pieces, count * (p + 1) / pieces));
}

bool fitsHalf(const Planes& in, std::int64_t pixels)
{
    std::atomic<bool> tooLarge{false};
    forRanges(pixels, [&](std::int64_t begin, std::int64_t end) {
        float largest = 0.0f;
        for (std::int64_t i = begin; i < end; ++i) {
            const float l = in.luminance[i];
            largest = std::max(largest, channelValue(in.blue[i], l));
            largest = std::max(largest, channelValue(in.green[i], l));
            largest = std::max(largest, channelValue(in.red[i], l));
        }
        if (largest > HalfMax)
            tooLarge.store(true, std::memory_order_relaxed);
    });
    return !tooLarge.load();
}

void ensureThreadPool()
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (Imf::globalThreadCount() == 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        if (hardware > 0)
            Imf::setGlobalThreadCount(static_cast<int>(hardware));
    }
}

// Memory for the strips, in huge pages where the system gives them: a
// strip is tens of megabytes written once, and faulting it in 4 KB pages
// costs more than converting it. Not zero-filled: the pool's tasks touch the
// pages first, in parallel.
class StripBuffer {
public:
    explicit StripBuffer(std::size_t bytes)
    {
        const std::size_t size = (bytes + HugePage - 1) / HugePage * HugePage;
        m_data = std::aligned_alloc(HugePage, size);
        if (!m_data)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        // Only advice: without huge pages the buffer works the same.
        ::madvise(m_data, size, MADV_HUGEPAGE);
#endif
    }
    ~StripBuffer() { std::free(m_data); }
    StripBuffer(const StripBuffer&) = delete;
    StripBuffer& operator=(const StripBuffer&) = delete;
    void* data() const { return m_data; }

private:
    static constexpr std::size_t HugePage = std::size_t(2) << 20;
    void* m_data = nullptr;
};

// Writes the rows in strips of whole PIZ blocks, each strip's channels
// formed (and converted to the file's type T) on the pool first.
template <class T>
void writeStrips(Imf::OutputFile& file, const Planes& in, int width, int height, Imf::PixelType type,
                 std::int64_t stripRows)
{
    const std::int64_t stripPixels = stripRows * width;
    StripBuffer buffer(static_cast<std::size_t>(stripPixels * 3) * sizeof(T));
    T* const strip = static_cast<T*>(buffer.data());
    T* r = strip;
    T* g = r + stripPixels;
    T* b = g + stripPixels;
    for (int y0 = 0; y0 < height; y0 += static_cast<int>(stripRows)) {
        const int rows = static_cast<int>(std::min<std::int64_t>(stripRows, height - y0));
        const std::int64_t first = std::int64_t(y0) * width;
        forRanges(std::int64_t(rows) * width, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) {
                const float l = in.luminance[first + i];
                r[i] = T(channelValue(in.red[first + i], l));
                g[i] = T(channelValue(in.green[first + i], l));
                b[i] = T(channelValue(in.blue[first + i], l));
            }
        });
        const Imath::V2i origin(0, y0);
        const std::size_t xStride = sizeof(T);
        const std::size_t yStride = sizeof(T) * static_cast<std::size_t>(width);
        Imf::FrameBuffer frame;
        frame.insert("R", Imf::Slice::Make(type, r, origin, width, rows, xStride, yStride));
        frame.insert("G", Imf::Slice::Make(type, g, origin, width, rows, xStride, yStride));
        frame.insert("B", Imf::Slice::Make(type, b, origin, width, rows, xStride, yStride));
        file.setFrameBuffer(frame);
        file.writePixels(rows);
    }
}

int write(const char* path, const Planes& in, int width, int height)
{
    ensureThreadPool();
    const std::int64_t pixels = std::int64_t(width) * height;
    const Imf::PixelType type = fitsHalf(in, pixels) ? Imf::HALF : Imf::FLOAT;

    const int threads = std::max(1, Imf::globalThreadCount());
    const std::int64_t rowBytes = std::int64_t(width) * 3 * (type == Imf::HALF ? 2 : 4);
    std::int64_t stripRows = std::int64_t(RowsPerBlock) * StripBlocksPerThread * threads;
    stripRows = std::min(stripRows, std::max<std::int64_t>(1, StripBytes / rowBytes / RowsPerBlock) * RowsPerBlock);
    stripRows = std::min<std::int64_t>(stripRows, height);

    Imf::Header header(width, height);
    header.compression() = Imf::PIZ_COMPRESSION;
    header.lineOrder() = Imf::INCREASING_Y;
    header.channels().insert("R", Imf::Channel(type));
    header.channels().insert("G", Imf::Channel(type));
    header.channels().insert("B", Imf::Channel(type));

    Pelmard::ExrFileStream stream(path);
    if (!stream.isOpen())
        return -2;
    {
        Imf::OutputFile file(stream, header, Imf::globalThreadCount());
        if (type == Imf::HALF)
            writeStrips<half>(file, in, width, height, type, stripRows);
        else
            writeStrips<float>(file, in, width, height, type, stripRows);
    }
    // The offsets table went out in the OutputFile's destructor, which hides
    // its errors; the stream kept them.
    return stream.close() ? 0 : -2;
}

} // namespace

extern "C" PELMARD_API int writeEXR(const char* path, const float* blue, const float* green, const float* red,
                                    const float* luminance, int width, int height)
{
    if (!path || !*path || !blue || !green || !red || !luminance || width <= 0 || height <= 0)
        return -1;
    if (std::int64_t(width) * height > (std::int64_t(1) << 31))
        return -1;
    try {
        return write(path, Planes{blue, green, red, luminance}, width, height);
    } catch (const std::bad_alloc&) {
        return -3;
    } catch (...) {
        return -2;
    }
}

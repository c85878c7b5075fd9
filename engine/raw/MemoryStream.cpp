/*
 * Holds a whole file or byte block in memory and reads it from one moving position, much as C's
 * stdio does. The factories fill m_data and set `size` last, giving null for input above INT32_MAX
 * bytes because size and position are 32-bit. The reads ask bytesLeft() how much remains, copy no
 * more than that and move `position` on. Byte, item and text reads set endOfFile when they run
 * out; number scans leave it alone.
 */
#include "raw/MemoryStream.h"

#include "raw/RawLargeBlocks.h"

#include "ReadOnlyFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Vesk {

std::unique_ptr<MemoryStream> MemoryStream::openMemoryStream(const QString& path)
{
    // A pipe or a device in the file's place is never waited on.
    return readWhole(Platform::ReadOnlyFile::open(path));
}

// Gives null for a file that is not open, is too large, cannot be given memory or cannot be read
// in full.
std::unique_ptr<MemoryStream> MemoryStream::readWhole(const Platform::ReadOnlyFile& file)
{
    if (!file.isOpen() || file.size() > INT32_MAX)
        return nullptr;
    const std::int64_t length = static_cast<std::int64_t>(file.size());
    std::unique_ptr<MemoryStream> stream(new (std::nothrow) MemoryStream);
    if (!stream)
        return nullptr;
    try {
        // Every byte is read into it below.
        resizeLargeBuffer(stream->m_data, static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    unsigned char* data = stream->m_data.data();
    // A large file is read in pieces by all threads at once: one thread's
    // copy out of the page cache is a good part of a small development.
    const std::int64_t piece = static_cast<std::size_t>(length) >= kLargeBlockBytes ? std::int64_t(4) << 20 : length;
    // Rounded up so that the tail gets a piece: 9 MiB in pieces of 4 MiB makes 3, the last of 1
    // MiB. An empty file makes none, and the test keeps its zero piece out of the division.
    const std::int64_t pieces = piece > 0 ? (length + piece - 1) / piece : 0;
    std::atomic<bool> complete{true};
#pragma omp parallel for schedule(static) if (pieces > 1)
    for (std::int64_t i = 0; i < pieces; ++i) {
        const std::int64_t at = i * piece;
        const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(piece, length - at));
        // An OpenMP loop cannot be left early, so after one failure the remaining pieces skip
        // their read. A short read counts as a failure. The relaxed load only saves work; the
        // verdict is taken after the loop, when all threads have joined. Pieces cover separate
        // ranges of the buffer, so they need no lock.
        if (complete.load(std::memory_order_relaxed)
            && file.readAt(static_cast<std::uint64_t>(at), data + at, count) != static_cast<std::int64_t>(count))
            complete.store(false);
    }
    if (!complete.load())
        return nullptr; // a file that cannot be read whole is not opened
    stream->size = static_cast<std::int32_t>(length);
    return stream;
}

std::unique_ptr<MemoryStream> MemoryStream::fromBytes(const unsigned char* bytes, std::size_t count)
{
    if (count > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    // Unlike in readWhole(), running out of memory here throws.
    std::unique_ptr<MemoryStream> stream(new MemoryStream);
    stream->m_data.assign(bytes, bytes + count);
    stream->size = static_cast<std::int32_t>(count);
    return stream;
}

std::unique_ptr<MemoryStream> MemoryStream::fromBytes(const std::vector<unsigned char>& bytes)
{
    return fromBytes(bytes.data(), bytes.size());
}

std::int64_t MemoryStream::bytesLeft() const
{
    // A position outside the data, negative included, counts as nothing left, so callers need no
    // check of their own before indexing.
    if (position < 0 || position >= size)
        return 0;
    return static_cast<std::int64_t>(size) - position;
}

int MemoryStream::readByte()
{
    if (bytesLeft() < 1) {
        endOfFile = true;
        return -1;
    }
    return m_data[static_cast<std::size_t>(position++)];
}

// Works like fread: with 10 bytes left, a request for 3 items of 4 copies all 10 bytes, moves to
// the end and returns 2, the number of whole items. The destination needs room for the full
// request.
std::int64_t MemoryStream::readItems(void* destination, std::int64_t itemSize, std::int64_t count)
{
    if (itemSize <= 0 || count <= 0)
        return 0;
    const std::int64_t left = bytesLeft();
    // Compared by division so that a huge request cannot overflow.
    const bool whole = count <= left / itemSize;
    const std::int64_t bytes = whole ? itemSize * count : left;
    if (bytes > 0) {
        std::memcpy(destination, m_data.data() + position, static_cast<std::size_t>(bytes));
        position += static_cast<std::int32_t>(bytes);
    }
    if (!whole) {
        endOfFile = true;
        return left / itemSize;
    }
    return count;
}

// Copies up to `count` bytes, newlines included, and adds no terminating NUL. Null comes back only
// when nothing was left at the start; a shorter copy shows only in how far `position` moved.
char* MemoryStream::readText(char* destination, int count)
{
    const std::int64_t left = bytesLeft();
    if (left < 1) {
        endOfFile = true;
        return nullptr;
    }
    const std::int64_t bytes = std::min<std::int64_t>(std::max(count, 0), left);
    if (bytes > 0) {
        std::memcpy(destination, m_data.data() + position, static_cast<std::size_t>(bytes));
        position += static_cast<std::int32_t>(bytes);
    }
    return destination;
}

// Copies the longest run that looks like a number into `text`. White space before it is skipped
// for good, but the number itself is only looked at: the caller moves `position` by what the
// conversion really used.
int MemoryStream::takeNumberText(char* text, int capacity, bool floating)
{
    while (bytesLeft() > 0 && std::isspace(m_data[static_cast<std::size_t>(position)]))
        ++position;
    int length = 0;
    std::int64_t at = position;
    // Gives -1 at the end of the data, a value isdigit() accepts and that matches no character
    // tested below.
    auto peek = [&]() -> int { return at < size && at >= 0 ? m_data[static_cast<std::size_t>(at)] : -1; };
    auto take = [&]() {
        // Leaves room for the terminating NUL.
        if (length < capacity - 1)
            text[length++] = static_cast<char>(m_data[static_cast<std::size_t>(at)]);
        ++at;
    };
    if (peek() == '+' || peek() == '-')
        take();
    while (std::isdigit(peek()))
        take();
    if (floating) {
        if (peek() == '.') {
            take();
            while (std::isdigit(peek()))
                take();
        }
        if (peek() == 'e' || peek() == 'E') {
            take();
            if (peek() == '+' || peek() == '-')
                take();
            while (std::isdigit(peek()))
                take();
        }
    }
    text[length] = '\0';
    return length;
}

int MemoryStream::scan(const char* format, int* out)
{
    if (!format || std::strcmp(format, "%d") != 0 || !out)
        return 0;
    char text[64];
    takeNumberText(text, sizeof text, false);
    char* end = nullptr;
    errno = 0;
    // strtol saturates at the range of long, and the clamp below brings a wider long down to int:
    // 3000000000 gives 2147483647.
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    position += static_cast<std::int32_t>(end - text);
    *out = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
    return 1;
}

int MemoryStream::scan(const char* format, float* out)
{
    if (!format || std::strcmp(format, "%f") != 0 || !out)
        return 0;
    char text[128];
    takeNumberText(text, sizeof text, true);
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text)
        return 0;
    // Can be less than the text taken: for "12e" the exponent has no digits, so strtof uses 2
    // characters and the 'e' stays unread.
    position += static_cast<std::int32_t>(end - text);
    *out = value;
    return 1;
}

void MemoryStream::close()
{
    // Swapping with an empty temporary gives the memory back at once; with size at 0, later reads
    // find nothing left.
    LargeBuffer<unsigned char>().swap(m_data);
    size = 0;
    position = 0;
}

} // namespace Vesk

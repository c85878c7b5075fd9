#pragma once

// The raw decoder's input: a whole file held in memory.
//
// Every read is bounded by the data: a position outside 0..size leaves
// nothing to read, and a read that wanted more than is left sets `endOfFile`
// (never cleared by a read). Used by one decode, in one thread.

#include "core/VeskExport.h"
#include "raw/RawLargeBlocks.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

class VESK_EXPORT MemoryStream {
public:
    // The whole file at `path`, or null when it cannot be opened, is longer
    // than 2^31 - 1 bytes, or cannot be read whole.
    static std::unique_ptr<MemoryStream> openMemoryStream(const QString& path);
    // The whole of an open file, as it was when opened; null when it is
    // not open, is longer than 2^31 - 1 bytes, or cannot be read whole.
    static std::unique_ptr<MemoryStream> readWhole(const Platform::ReadOnlyFile& file);
    // A stream over a copy of `bytes` (at most 2^31 - 1 of them).
    static std::unique_ptr<MemoryStream> fromBytes(const unsigned char* bytes, std::size_t count);
    static std::unique_ptr<MemoryStream> fromBytes(const std::vector<unsigned char>& bytes);

    // Next byte as 0..255, or -1 at the end of data.
    int readByte();
    // Copies up to itemSize x count bytes; returns the whole items copied.
    std::int64_t readItems(void* destination, std::int64_t itemSize, std::int64_t count);
    // Copies up to `count` bytes without adding a terminator; null (and
    // `endOfFile` set) when nothing is left.
    char* readText(char* destination, int count);
    // One formatted value, "%d" or "%f": leading white space skipped. Returns
    // the number of values stored (0 or 1).
    int scan(const char* format, int* out);
    int scan(const char* format, float* out);
    // Releases the data; the stream reads as empty afterwards.
    void close();

    // Bytes a read can take from `position` on (0 when outside the data).
    std::int64_t bytesLeft() const;
    const unsigned char* bytes() const { return m_data.data(); }

    std::int32_t position = 0;
    std::int32_t size = 0;
    bool endOfFile = false;

private:
    LargeBuffer<unsigned char> m_data;
    // Parses a number from `position` into `text`; returns its length.
    int takeNumberText(char* text, int capacity, bool floating);
};

} // namespace Vesk

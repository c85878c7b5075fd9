/*
 * Holds the groundwork that the steps of a decode share: failure handling, byte-order-aware reads,
 * frame allocation and colour pattern lookup. Steps run inside runProtected, and a failing helper
 * throws a private exception that it turns into a result code. Reads advance one shared stream and
 * follow byteOrder, so both must be set before values are read. The frame must be allocated before
 * samples are stored, since stores outside the buffer are dropped.
 */
#include "raw/RawDecoderCore.h"

#include "raw/RawLargeBlocks.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace Vesk {

namespace {

// The failure that unwinds a decode to the driver; private to the decoder.
struct RawDecodeAbort {
    int code;
};

} // namespace

RawDecoder::RawDecoder()
    : bitReader(*this)
    , toneCurve(65536)
{
    // Starts as the identity: entry 1000 holds 1000, so a lookup changes nothing until the table
    // is replaced.
    for (std::size_t i = 0; i < toneCurve.size(); ++i)
        toneCurve[i] = static_cast<std::uint16_t>(i);
}

int RawDecoder::runProtected(const std::function<void()>& step)
{
    // Only the decoder's own abort and failed allocations are caught; any other exception passes
    // through to the caller.
    try {
        step();
    } catch (const RawDecodeAbort& abort) {
        return abort.code;
    } catch (const std::bad_alloc&) {
        // Containers that grow on their own report like the decoder's own
        // allocations.
        std::fprintf(stderr, "%s: Out of memory in %s\n", fileName.toLocal8Bit().constData(), "main()");
        if (refusal.isEmpty())
            refusal = QStringLiteral("memory ran out while it was decoded");
        return 1;
    }
    return 0;
}

void RawDecoder::failOutOfMemory(const char* where)
{
    std::fprintf(stderr, "%s: Out of memory in %s\n", fileName.toLocal8Bit().constData(), where);
    if (refusal.isEmpty())
        refusal = QStringLiteral("memory ran out while it was decoded");
    throw RawDecodeAbort{1};
}

void RawDecoder::failCorruptData()
{
    const bool endOfFile = stream && stream->endOfFile;
    const long long position = stream ? stream->position : 0;
    // The message is printed for the first data error only, but the throw below happens every
    // time.
    if (dataError == 0) {
        std::fprintf(stderr, "%s: ", fileName.toLocal8Bit().constData());
        if (endOfFile)
            std::fprintf(stderr, "Unexpected end of file\n");
        else
            std::fprintf(stderr, "Corrupt data near 0x%llx\n", static_cast<unsigned long long>(position));
    }
    if (refusal.isEmpty()) {
        // The end-of-file flag takes precedence over the position. Otherwise position 4096 is
        // reported as byte 0x1000, and a negative position, such as the -1 that seek parks at, is
        // left out.
        if (endOfFile)
            refusal = QStringLiteral("the file ends in the middle of the data the decoder reads");
        else if (position >= 0)
            refusal = QStringLiteral("its data is damaged near byte 0x%1").arg(position, 0, 16);
        else
            refusal = QStringLiteral("its data is damaged");
    }
    ++dataError;
    throw RawDecodeAbort{1};
}

void RawDecoder::notRaw(const QString& reason)
{
    // A nonzero rawCount means that identification has not given up yet. The first call stores its
    // reason and clears the count, so a second call changes nothing.
    if (rawCount)
        notRawReason = reason;
    rawCount = 0;
}

void RawDecoder::failWithCode(int code)
{
    throw RawDecodeAbort{code};
}

void RawDecoder::seek(std::int64_t offset)
{
    if (!stream)
        return;
    // Offsets outside 32 bits lie outside any file: park the position past
    // the end so that reads find nothing.
    if (offset < INT32_MIN || offset > INT32_MAX)
        offset = -1;
    stream->position = static_cast<std::int32_t>(offset);
}

unsigned RawDecoder::read_u16()
{
    // Bytes that are not delivered keep 0xFF, so a read without a stream gives 0xFFFF. Bytes 12 34
    // (hex) give 0x3412 under order 0x4949 and 0x1234 under any other value.
    unsigned char b[2] = {0xFF, 0xFF};
    if (stream)
        stream->readItems(b, 1, 2);
    return byteOrder == 0x4949 ? (b[0] | b[1] << 8) : (b[0] << 8 | b[1]);
}

unsigned RawDecoder::read_u32()
{
    unsigned char b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (stream)
        stream->readItems(b, 1, 4);
    if (byteOrder == 0x4949)
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24;
    return static_cast<unsigned>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

unsigned RawDecoder::read_tiff_int(int type)
{
    return type == 3 ? read_u16() : read_u32();
}

double RawDecoder::read_tiff_real(int type)
{
    switch (type) {
    case 3:
        return read_u16();
    case 4:
        return read_u32();
    case 5: {
        // A zero denominator reads as 0 rather than an infinity or NaN.
        const double numerator = read_u32();
        // Kept as a separate statement after the numerator: both reads advance the stream, and
        // within one expression their order would be unspecified.
        const double denominator = read_u32();
        return denominator != 0 ? numerator / denominator : 0;
    }
    case 8:
        // The cast restores the sign: 0xFFFF becomes -1, not 65535.
        return static_cast<std::int16_t>(read_u16());
    case 9:
        return static_cast<std::int32_t>(read_u32());
    case 10: {
        const double numerator = static_cast<std::int32_t>(read_u32());
        const double denominator = static_cast<std::int32_t>(read_u32());
        return denominator != 0 ? numerator / denominator : 0;
    }
    case 11: {
        const std::uint32_t bits = read_u32();
        float value;
        // Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 12: {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) {
            const int c = stream ? stream->readByte() : -1;
            b[i] = static_cast<unsigned char>(c < 0 ? 0xFF : c);
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(b[i]) << (byteOrder == 0x4949 ? 8 * i : 8 * (7 - i));
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default:
        return stream ? stream->readByte() : -1;
    }
}

void RawDecoder::read_u16_array(std::uint16_t* destination, std::int64_t count)
{
    if (count <= 0)
        return;
    const std::int64_t words = stream ? stream->readItems(destination, 2, count) : 0;
    if (words < count) {
        // Set before failing, so that failCorruptData reports the end of the file and not damage
        // at a position.
        if (stream)
            stream->endOfFile = true;
        failCorruptData();
    }
    const std::uint16_t probe = 1;
    const bool hostLittle = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    // The samples were read as they lie in the file, so they are swapped only where the host's
    // order differs from the file's.
    if (hostLittle != (byteOrder == 0x4949)) {
        for (std::int64_t i = 0; i < count; ++i)
            destination[i] = static_cast<std::uint16_t>(destination[i] << 8 | destination[i] >> 8);
    }
}

int RawDecoder::find_bytes(const unsigned char* header, const unsigned char* marker)
{
    // Offset 28 is the last at which four bytes still fit into the 32-byte header.
    for (int offset = 0; offset <= 28; ++offset) {
        if (std::memcmp(header + offset, marker, 4) == 0)
            return offset;
    }
    return -1;
}

void RawDecoder::allocateFrame()
{
    // Computed in 64 bits and checked before allocating, as two 16-bit sides can exceed 32-bit
    // int. A 6000 x 4000 raw frame takes 24,042,000 samples, including its 7 spare rows.
    const std::int64_t rawPixels = static_cast<std::int64_t>(rawWidth) * (rawHeight + 7);
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    const bool needRaw = cfaPattern != 0 || colorCount == 1;
    if ((needRaw && rawPixels > limits.maximumFramePixels) || pixels > limits.maximumFramePixels
        || metaLength < 0)
        failOutOfMemory("main()");
    try {
        // Emptied even when no mosaic is needed; storeRaw then finds no room and drops its
        // samples.
        rawImage.clear();
        // Zeros written by every thread: one thread's memset of a 24 MP
        // frame costs more than its load.
        if (needRaw)
            assignLargeZeros(rawImage, static_cast<std::size_t>(rawPixels));
        assignLargeZeros(image, static_cast<std::size_t>(pixels) * 4);
        meta.assign(static_cast<std::size_t>(metaLength), 0);
    } catch (const std::bad_alloc&) {
        rawImage.clear();
        image.clear();
        failOutOfMemory("main()");
    }
}

void RawDecoder::loadRawData()
{
    if (loadRaw)
        (this->*loadRaw)();
}

int RawDecoder::cfa_color(int row, int column) const
{
    static const char sixteen[16][17] = {
        "2113232032301210", "0302013101120332", "2332311331212003", "0101020220301321",
        "3112010213130130", "2003323120203221", "2331212121123001", "1002300303032123",
        "2331121032302313", "1020303201120102", "0113322113302132", "2320013020123010",
        "1312323202011030", "0203100113323221", "2132312103020202", "0310020321311313",
    };
    static const char six[6][7] = {
        "110112", "112110", "201021", "112110", "110112", "021201",
    };
    if (cfaPattern == 1) {
        // The margins turn a visible position into a sensor position. With margins 2 and 3,
        // position (0, 0) reads row 2, column 3 of the table, which is colour 2.
        const int r = static_cast<int>((static_cast<unsigned>(row) + topMargin) % 16);
        const int c = static_cast<int>((static_cast<unsigned>(column) + leftMargin) % 16);
        return sixteen[r][c] - '0';
    }
    if (cfaPattern == 2) {
        // Written with unsigned arithmetic as the pattern does: row + 6 keeps
        // the small negative rows of border code in range.
        const int r = static_cast<int>((static_cast<unsigned>(row) + 6) % 6);
        const int c = static_cast<int>((static_cast<unsigned>(column) + 6) % 6);
        return six[r][c] - '0';
    }
    // No offset is needed here: the pattern repeats every 8 rows and 2 columns, which divide the
    // unsigned range evenly, so row -1 maps to 7.
    return static_cast<int>(patternColor(static_cast<unsigned>(row), static_cast<unsigned>(column)));
}

void RawDecoder::storeRaw(std::int64_t row, std::int64_t column, unsigned value)
{
    // Positions outside the frame and its 7 spare rows are ignored, not reported. The column test
    // matters on its own, as a column past the edge would land in the next row.
    if (row < 0 || column < 0 || column >= rawWidth || row >= static_cast<std::int64_t>(rawHeight) + 7)
        return;
    const std::size_t index = static_cast<std::size_t>(row) * rawWidth + static_cast<std::size_t>(column);
    // Only the low 16 bits of the value are kept.
    if (index < rawImage.size())
        rawImage[index] = static_cast<std::uint16_t>(value);
}

} // namespace Vesk

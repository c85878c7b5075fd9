#include "algorithms/ExifOrientation.h"

#include <FreeImage.h>

#include <set>
#include <vector>

namespace Vesk {

namespace {

constexpr std::size_t ExifPrefix = 6; // "Exif" and two zero bytes
constexpr std::uint64_t EntrySize = 12;

constexpr std::uint16_t TagOrientation = 0x0112;
constexpr std::uint16_t TagExifIfd = 0x8769;
constexpr std::uint16_t TagGpsIfd = 0x8825;
constexpr std::uint16_t TagInteropIfd = 0xA005;
constexpr std::uint16_t TagMakerNote = 0x927C;

// Bytes of one value of TIFF types 1..14; other types count 0.
std::uint64_t typeSize(std::uint16_t type)
{
    static const std::uint8_t sizes[15] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 4};
    return type < 15 ? sizes[type] : 0;
}

std::uint16_t readShort(const unsigned char* tiff, std::size_t end, std::uint64_t offset, bool intel)
{
    if (offset > end || end - offset < 2)
        return 0;
    const unsigned char* p = tiff + offset;
    return intel ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void writeShort(unsigned char* p, std::uint16_t value, bool intel)
{
    if (intel) {
        p[0] = static_cast<unsigned char>(value & 0xFF);
        p[1] = static_cast<unsigned char>(value >> 8);
    } else {
        p[0] = static_cast<unsigned char>(value >> 8);
        p[1] = static_cast<unsigned char>(value & 0xFF);
    }
}

struct Frame {
    std::uint64_t ifd;
    std::uint64_t next; // index of the next entry
};

} // namespace

std::uint32_t readExifLong(const unsigned char* tiff, std::size_t end, std::uint64_t offset, bool intel)
{
    if (offset > end || end - offset < 4)
        return 0;
    const unsigned char* p = tiff + offset;
    if (intel)
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
            | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
        | (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

int rewriteExifOrientation(unsigned char* block, std::size_t length)
{
    if (!block || length < ExifPrefix + 8)
        return 0;
    static const unsigned char prefix[ExifPrefix] = {'E', 'x', 'i', 'f', 0, 0};
    for (std::size_t i = 0; i < ExifPrefix; ++i)
        if (block[i] != prefix[i])
            return 0;
    unsigned char* tiff = block + ExifPrefix;
    const std::size_t end = length - ExifPrefix;
    bool intel;
    if (tiff[0] == 0x49 && tiff[1] == 0x49 && tiff[2] == 0x2A && tiff[3] == 0x00)
        intel = true;
    else if (tiff[0] == 0x4D && tiff[1] == 0x4D && tiff[2] == 0x00 && tiff[3] == 0x2A)
        intel = false;
    else
        return 0;

    const std::uint64_t ifd0 = readExifLong(tiff, end, 4, intel);
    if (ifd0 >= end)
        return 0;

    int rewritten = 0;
    std::set<std::uint64_t> walked{ifd0};
    std::vector<Frame> stack{{ifd0, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.ifd + 2 > end) {
            stack.pop_back();
            continue;
        }
        const std::uint64_t count = readShort(tiff, end, frame.ifd, intel);
        if (frame.next >= count) {
            stack.pop_back();
            continue;
        }
        const std::uint64_t entry = frame.ifd + 2 + frame.next * EntrySize;
        if (entry + EntrySize > end) {
            // An entry outside the block ends its IFD.
            stack.pop_back();
            continue;
        }
        ++frame.next;
        const std::uint16_t tag = readShort(tiff, end, entry, intel);
        const std::uint16_t type = readShort(tiff, end, entry + 2, intel);
        const std::uint64_t size = readExifLong(tiff, end, entry + 4, intel) * typeSize(type); // < 2^36
        std::uint64_t data = entry + 8;
        if (size > 4) {
            data = readExifLong(tiff, end, entry + 8, intel);
            if (data > end || size > end - data)
                continue;
        }

        if (tag == TagMakerNote)
            break;
        if (tag == TagOrientation) {
            if (size >= 2) {
                writeShort(tiff + data, 1, intel);
                ++rewritten;
            }
        } else if (tag == TagExifIfd || tag == TagGpsIfd || tag == TagInteropIfd) {
            if (size < 4)
                continue;
            const std::uint64_t sub = readExifLong(tiff, end, data, intel);
            if (sub < end && stack.size() <= static_cast<std::size_t>(MaxExifDepth) && walked.insert(sub).second)
                stack.push_back({sub, 0}); // `frame` is not used past this point
        }
    }
    return rewritten;
}

bool resetExifOrientation(FIBITMAP* bitmap)
{
    if (!bitmap)
        return false;
    FITAG* orientation = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &orientation) || !orientation)
        return false;
    const void* value = FreeImage_GetTagValue(orientation);
    if (!value || FreeImage_GetTagLength(orientation) < 2 || *static_cast<const std::uint16_t*>(value) == 1)
        return false;
    FITAG* raw = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", &raw) || !raw)
        return false;
    // The tag's value is the bitmap's own copy; rewriting it in place is what
    // FreeImage's JPEG writer then stores.
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(FreeImage_GetTagValue(raw)));
    return rewriteExifOrientation(bytes, FreeImage_GetTagLength(raw)) > 0;
}

} // namespace Vesk

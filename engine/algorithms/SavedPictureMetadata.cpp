#include "algorithms/SavedPictureMetadata.h"

#include "algorithms/ExifWalk.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

namespace Vesk {

namespace {

constexpr std::uint16_t TagImageWidth = 0x0100;
constexpr std::uint16_t TagImageLength = 0x0101;
constexpr std::uint16_t TagStripOffsets = 0x0111;
constexpr std::uint16_t TagStripByteCounts = 0x0117;
constexpr std::uint16_t TagThumbnailOffset = 0x0201; // JPEGInterchangeFormat
constexpr std::uint16_t TagThumbnailLength = 0x0202; // JPEGInterchangeFormatLength
constexpr std::uint16_t TagRelatedImageWidth = 0x1001;
constexpr std::uint16_t TagRelatedImageLength = 0x1002;
constexpr std::uint16_t TagPixelXDimension = 0xA002;
constexpr std::uint16_t TagPixelYDimension = 0xA003;

constexpr std::uint16_t TypeShort = 3;
constexpr std::uint16_t TypeLong = 4;

constexpr std::uint64_t TiffHeader = 8;

struct Range {
    std::uint64_t begin;
    std::uint64_t end;
};

// The part of [begin, begin + bytes) inside the structure.
Range clipped(const Exif::Tiff& tiff, std::uint64_t begin, std::uint64_t bytes)
{
    if (begin >= tiff.end)
        return {tiff.end, tiff.end};
    return {begin, begin + std::min<std::uint64_t>(bytes, tiff.end - begin)};
}

// The ranges sorted and joined where they touch or overlap; never empty
// here (the header is one).
std::vector<Range> merged(std::vector<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::vector<Range> joined;
    for (const Range& range : ranges) {
        if (!joined.empty() && range.begin <= joined.back().end)
            joined.back().end = std::max(joined.back().end, range.end);
        else
            joined.push_back(range);
    }
    return joined;
}

// Whether `range` shares a byte with one of the merged `ranges`.
bool overlapsAny(const std::vector<Range>& ranges, const Range& range)
{
    // The first range that ends after `range` begins.
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), range.begin,
                                     [](std::uint64_t at, const Range& r) { return at < r.end; });
    return it != ranges.end() && it->begin < range.end;
}

enum class Dimension { None, Width, Height };

// The size tags have their meaning only in their own IFD: the GPS IFD
// numbers its tags from 0 and the others reuse no such number, but a
// stray one elsewhere is no size.
Dimension dimensionOf(const Exif::Entry& entry)
{
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    switch (entry.ifd) {
    case Exif::Ifd::Main:
        width = TagImageWidth;
        height = TagImageLength;
        break;
    case Exif::Ifd::Exif:
        width = TagPixelXDimension;
        height = TagPixelYDimension;
        break;
    case Exif::Ifd::Interop:
        width = TagRelatedImageWidth;
        height = TagRelatedImageLength;
        break;
    case Exif::Ifd::Gps:
    case Exif::Ifd::Thumbnail: return Dimension::None;
    }
    return entry.tag == width ? Dimension::Width : entry.tag == height ? Dimension::Height : Dimension::None;
}

void writeSize(const Exif::Tiff& tiff, const Exif::Entry& entry, std::uint32_t value)
{
    if (entry.count < 1)
        return;
    if (entry.type == TypeShort && value <= 0xFFFF)
        Exif::writeShort(tiff, entry.data, static_cast<std::uint16_t>(value));
    else if (entry.type == TypeLong)
        Exif::writeLong(tiff, entry.data, value);
}

// Value `i` of a SHORT or LONG entry; 0 for other types and past its count.
std::uint64_t valueAt(const Exif::Tiff& tiff, const Exif::Entry& entry, std::uint64_t i)
{
    if (i >= entry.count)
        return 0;
    if (entry.type == TypeShort)
        return Exif::readShort(tiff, entry.data + 2 * i);
    if (entry.type == TypeLong)
        return Exif::readLong(tiff, entry.data + 4 * i);
    return 0;
}

// What IFD1 takes: its table, its entries' values, and the thumbnail they
// point to (a JPEG stream, or strips of pixels).
std::vector<Range> thumbnailRanges(const Exif::Tiff& tiff, std::uint64_t ifd1)
{
    std::vector<Range> ranges;
    std::optional<Exif::Entry> jpegOffset, jpegLength, stripOffsets, stripCounts;
    Exif::walkThumbnailIfd(
        tiff, ifd1,
        [&](const Exif::Entry& entry) {
            if (entry.size > 4)
                ranges.push_back(clipped(tiff, entry.data, entry.size));
            // Other types give no offsets (an unknown one takes no bytes
            // whatever its count).
            if (entry.type != TypeShort && entry.type != TypeLong)
                return Exif::Step::Next;
            switch (entry.tag) {
            case TagThumbnailOffset: jpegOffset = entry; break;
            case TagThumbnailLength: jpegLength = entry; break;
            case TagStripOffsets: stripOffsets = entry; break;
            case TagStripByteCounts: stripCounts = entry; break;
            default: break;
            }
            return Exif::Step::Next;
        },
        [&](std::uint64_t position, std::uint64_t bytes) { ranges.push_back(clipped(tiff, position, bytes)); });
    if (jpegOffset && jpegLength)
        ranges.push_back(clipped(tiff, valueAt(tiff, *jpegOffset, 0), valueAt(tiff, *jpegLength, 0)));
    if (stripOffsets && stripCounts) {
        // SHORT or LONG values inside the block: their counts are bounded
        // by its size.
        const std::uint64_t strips = std::min(stripOffsets->count, stripCounts->count);
        for (std::uint64_t i = 0; i < strips; ++i)
            ranges.push_back(clipped(tiff, valueAt(tiff, *stripOffsets, i), valueAt(tiff, *stripCounts, i)));
    }
    return ranges;
}

bool isXmpNameByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == ':' || c == '_' || c == '-' || c == '.' || u >= 0x80;
}

int skipSpaces(const QByteArray& text, int at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at;
}

int skipDigits(const QByteArray& text, int at)
{
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return at;
}

// Sets the digits of every `name="digits"` (or with single quotes) and
// `<name>digits</name>` of the packet to `value`.
void setXmpNumber(QByteArray& packet, const QByteArray& name, std::uint32_t value)
{
    const QByteArray digits = QByteArray::number(value);
    const QByteArray closing = "</" + name + ">";
    int from = 0;
    while ((from = packet.indexOf(name, from)) >= 0) {
        const int at = from;
        from += name.size();
        const char before = at > 0 ? packet[at - 1] : ' ';
        int p = skipSpaces(packet, from);
        int begin = 0;
        int end = 0;
        if (before == '<') {
            if (p >= packet.size() || packet[p] != '>')
                continue;
            begin = skipSpaces(packet, p + 1);
            end = skipDigits(packet, begin);
            p = skipSpaces(packet, end);
            if (packet.mid(p, closing.size()) != closing)
                continue;
        } else {
            if (isXmpNameByte(before) || before == '/' || p >= packet.size() || packet[p] != '=')
                continue;
            p = skipSpaces(packet, p + 1);
            if (p >= packet.size() || (packet[p] != '"' && packet[p] != '\''))
                continue;
            const char quote = packet[p];
            begin = skipSpaces(packet, p + 1);
            end = skipDigits(packet, begin);
            p = skipSpaces(packet, end);
            if (p >= packet.size() || packet[p] != quote)
                continue;
        }
        if (begin == end)
            continue;
        packet.replace(begin, end - begin, digits);
        from = begin + digits.size();
    }
}

// Gives the bitmap's tag of `model` the bytes `value` (BYTE, ASCII or
// UNDEFINED tags: one byte a value).
void replaceTagValue(FIBITMAP* bitmap, FREE_IMAGE_MDMODEL model, FITAG* tag, const void* value, std::size_t length)
{
    FITAG* copy = FreeImage_CreateTag();
    if (!copy)
        return;
    FreeImage_SetTagKey(copy, FreeImage_GetTagKey(tag));
    FreeImage_SetTagID(copy, FreeImage_GetTagID(tag));
    FreeImage_SetTagType(copy, FreeImage_GetTagType(tag));
    FreeImage_SetTagLength(copy, static_cast<DWORD>(length));
    FreeImage_SetTagCount(copy, static_cast<DWORD>(length));
    if (FreeImage_SetTagValue(copy, value))
        FreeImage_SetMetadata(model, bitmap, FreeImage_GetTagKey(copy), copy);
    FreeImage_DeleteTag(copy);
}

// A tag with a value of single bytes, as replaceTagValue writes them.
bool heldAsBytes(FITAG* tag)
{
    const FREE_IMAGE_MDTYPE type = FreeImage_GetTagType(tag);
    return (type == FIDT_BYTE || type == FIDT_ASCII || type == FIDT_UNDEFINED) && FreeImage_GetTagValue(tag)
        && FreeImage_GetTagLength(tag) > 0;
}

} // namespace

std::size_t fitExifToPicture(unsigned char* block, std::size_t length, std::uint32_t width, std::uint32_t height)
{
    const std::optional<Exif::Tiff> found = Exif::tiffOf(block, length);
    if (!found)
        return length;
    const Exif::Tiff& tiff = *found;

    // What the picture's own EXIF takes: the header, every table walked and
    // every value kept outside its entry.
    std::vector<Range> used{{0, TiffHeader}};
    Exif::walkIfds(
        tiff,
        [&](const Exif::Entry& entry) {
            if (entry.size > 4)
                used.push_back(clipped(tiff, entry.data, entry.size));
            switch (dimensionOf(entry)) {
            case Dimension::Width: writeSize(tiff, entry, width); break;
            case Dimension::Height: writeSize(tiff, entry, height); break;
            case Dimension::None: break;
            }
            return Exif::Step::Next;
        },
        [&](std::uint64_t position, std::uint64_t bytes) { used.push_back(clipped(tiff, position, bytes)); });

    const std::optional<std::uint64_t> link = Exif::ifd0Link(tiff);
    const std::uint64_t ifd1 = link ? Exif::readLong(tiff, *link) : 0;
    if (ifd1 == 0)
        return length;
    Exif::writeLong(tiff, *link, 0);
    const std::vector<Range> inUse = merged(std::move(used));
    // A thumbnail that shares bytes with the rest (a block that lies) keeps
    // them.
    for (const Range& range : thumbnailRanges(tiff, ifd1)) {
        if (range.begin < range.end && !overlapsAny(inUse, range))
            std::memset(tiff.bytes + range.begin, 0, range.end - range.begin);
    }
    // Nothing but zeros nobody points to is cut off: a maker note may keep
    // its data past its own bytes.
    const std::uint64_t kept = inUse.back().end;
    std::uint64_t last = tiff.end;
    while (last > kept && tiff.bytes[last - 1] == 0)
        --last;
    return length - (tiff.end - last);
}

QByteArray fitXmpToPicture(QByteArray packet, std::uint32_t width, std::uint32_t height)
{
    setXmpNumber(packet, QByteArrayLiteral("exif:PixelXDimension"), width);
    setXmpNumber(packet, QByteArrayLiteral("exif:PixelYDimension"), height);
    setXmpNumber(packet, QByteArrayLiteral("tiff:ImageWidth"), width);
    setXmpNumber(packet, QByteArrayLiteral("tiff:ImageLength"), height);
    return packet;
}

void fitMetadataToPicture(FIBITMAP* bitmap)
{
    if (!bitmap)
        return;
    const std::uint32_t width = FreeImage_GetWidth(bitmap);
    const std::uint32_t height = FreeImage_GetHeight(bitmap);

    FITAG* raw = nullptr;
    if (FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", &raw) && raw && heldAsBytes(raw)) {
        const auto* value = static_cast<const unsigned char*>(FreeImage_GetTagValue(raw));
        std::vector<unsigned char> block(value, value + FreeImage_GetTagLength(raw));
        block.resize(fitExifToPicture(block.data(), block.size(), width, height));
        if (block.size() != FreeImage_GetTagLength(raw) || !std::equal(block.begin(), block.end(), value))
            replaceTagValue(bitmap, FIMD_EXIF_RAW, raw, block.data(), block.size());
    }

    FITAG* xmp = nullptr;
    if (FreeImage_GetMetadata(FIMD_XMP, bitmap, "XMLPacket", &xmp) && xmp && heldAsBytes(xmp)) {
        const QByteArray packet(static_cast<const char*>(FreeImage_GetTagValue(xmp)),
                                static_cast<int>(std::min<DWORD>(FreeImage_GetTagLength(xmp), INT32_MAX)));
        const QByteArray fitted = fitXmpToPicture(packet, width, height);
        if (fitted != packet)
            replaceTagValue(bitmap, FIMD_XMP, xmp, fitted.constData(), static_cast<std::size_t>(fitted.size()));
    }
}

} // namespace Vesk

#include "picturefiles/BmpHeaders.h"

#include "picturefiles/BmpRunLength.h"
#include "picturefiles/FileByteOrder.h"
#include "picturefiles/PictureFileWindow.h"

#include <algorithm>
#include <cstddef>

namespace Vesk {

namespace {

using FileByteOrder::le16;
using FileByteOrder::le32;

// The longest information header whose fields are read: the rest of a
// longer one is passed over.
constexpr std::uint32_t kLongestInfoHeader = 124;

QString hex(std::uint32_t value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

// Whether FreeImage reads `bits`-bit pixels of these red, green and blue
// masks as they say.
bool libraryReadsMasks(std::uint32_t bits, const std::uint32_t masks[4])
{
    if (bits == 16) {
        const bool rgb565 = masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
        const bool rgb555 = masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
        return rgb565 || rgb555;
    }
    if (bits == 32)
        return masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF;
    // Other depths have no bit fields; both readers pass their masks by.
    return true;
}

} // namespace

BmpHeaders BmpHeaders::read(PictureFileWindow& file)
{
    BmpHeaders h;
    const unsigned char* head = file.exactly(0, kFileHeaderBytes + 4);
    if (!head || head[0] != 'B' || head[1] != 'M')
        return h;
    h.fileSizeField = le32(head + 2);
    h.pixelOffset = le32(head + 10);
    h.infoBytes = le32(head + 14);
    if (h.infoBytes == 12) { // OS/2 1.x: 16-bit sides
        const unsigned char* core = file.exactly(kFileHeaderBytes, 12);
        if (!core)
            return h;
        h.width = le16(core + 4);
        h.height = le16(core + 6);
        h.bits = le16(core + 10);
        h.valid = true;
        return h;
    }
    if (h.infoBytes < 16 || h.infoBytes > 4096)
        return h;
    const std::uint32_t known = std::min(h.infoBytes, kLongestInfoHeader);
    const unsigned char* info = file.exactly(kFileHeaderBytes, known);
    if (!info)
        return h;
    h.width = static_cast<std::int32_t>(le32(info + 4));
    const std::int64_t height = static_cast<std::int32_t>(le32(info + 8));
    h.topDown = height < 0;
    h.height = height < 0 ? -height : height;
    h.bits = le16(info + 14);
    h.compression = known >= 20 ? le32(info + 16) : kRgb;
    if (known >= 52) {
        for (int i = 0; i < (known >= 56 ? 4 : 3); ++i)
            h.masks[i] = le32(info + 40 + 4 * i);
    } else if (h.infoBytes == 40 && (h.compression == kBitFields || h.compression == kAlphaBitFields)) {
        const int count = h.compression == kBitFields ? 3 : 4;
        const unsigned char* after = file.exactly(kFileHeaderBytes + 40, std::size_t(4 * count));
        if (!after)
            return h;
        for (int i = 0; i < count; ++i)
            h.masks[i] = le32(after + 4 * i);
    }
    if (known >= 108)
        h.colourSpace = le32(info + 56);
    if (known >= 124) {
        h.profileOffset = le32(info + 112);
        h.profileBytes = le32(info + 116);
    }
    h.valid = true;
    return h;
}

bool BmpHeaders::windowsHeader() const
{
    return infoBytes == 40 || infoBytes == 52 || infoBytes == 56 || infoBytes == 108 || infoBytes == 124;
}

std::uint64_t BmpHeaders::headersEnd() const
{
    std::uint64_t end = std::uint64_t(kFileHeaderBytes) + infoBytes;
    if (infoBytes == 40 && compression == kBitFields)
        end += 12;
    else if (infoBytes == 40 && compression == kAlphaBitFields)
        end += 16;
    return end;
}

bool BmpHeaders::bottomUpRle8() const
{
    return valid && windowsHeader() && !topDown && compression == kRle8 && bits == 8;
}

QString BmpHeaders::libraryRefusal(PictureFileWindow& file) const
{
    if (!valid || !windowsHeader())
        return QString();
    if (pixelOffset < headersEnd())
        return QStringLiteral("the BMP pixel data is said to begin at byte %1, inside the file's headers, which end "
                              "at byte %2")
            .arg(pixelOffset)
            .arg(headersEnd());
    if (compression == kAlphaBitFields)
        return QStringLiteral("BMP pixels in alpha bit fields (compression 6) are not read: the image library does "
                              "not read them");
    if (compression == kBitFields && !libraryReadsMasks(bits, masks))
        return QStringLiteral("the BMP file's %1-bit colour bit fields (red %2, green %3, blue %4) are not read: the "
                              "image library reads 16-bit pixels only as 5-6-5 or 5-5-5 and 32-bit ones only as "
                              "blue, green and red bytes, whatever their masks say")
            .arg(bits)
            .arg(hex(masks[0]), hex(masks[1]), hex(masks[2]));
    if (!bottomUpRle8())
        return QString();
    const BmpRunLength::Walk walk = BmpRunLength::walk(file, pixelOffset, width, height);
    if (walk.strayRow >= 0)
        return QStringLiteral("the BMP run-length data goes past the end of row %1 (from the bottom) of the %2 x %3 "
                              "picture, where readers differ on the pixels it gives")
            .arg(walk.strayRow)
            .arg(width)
            .arg(height);
    return QString();
}

} // namespace Vesk

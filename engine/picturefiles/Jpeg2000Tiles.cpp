#include "picturefiles/Jpeg2000Tiles.h"

#include "picturefiles/FileByteOrder.h"
#include "picturefiles/PictureFileWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Vesk {
namespace Jpeg2000Tiles {

namespace {

using FileByteOrder::be16;
using FileByteOrder::be32;

// Isot is a 16-bit index, and the standard allows no more tiles than it can
// number; OpenJPEG refuses a grid of more by itself.
constexpr std::uint64_t kMostTiles = 65535;

// The span of the codestream in the file: the payload of the JP2 file's
// first contiguous codestream box ("jp2c"), or the whole file. False when
// the boxes cannot be followed to one.
bool codestreamSpan(PictureFileWindow& file, bool wrapped, std::uint64_t* start, std::uint64_t* end)
{
    if (!wrapped) {
        *start = 0;
        *end = file.size();
        return true;
    }
    std::uint64_t at = 0;
    while (at < file.size()) {
        const unsigned char* box = file.exactly(at, 8);
        if (!box)
            return false;
        std::uint64_t length = be32(box);
        std::uint64_t headerBytes = 8;
        const bool codestream = std::memcmp(box + 4, "jp2c", 4) == 0;
        if (length == 1) { // a 64-bit length follows the type
            const unsigned char* extended = file.exactly(at + 8, 8);
            if (!extended)
                return false;
            length = (std::uint64_t(be32(extended)) << 32) | be32(extended + 4);
            headerBytes = 16;
        } else if (length == 0) { // the last box, to the end of the file
            length = file.size() - at;
        }
        if (length < headerBytes)
            return false;
        if (codestream) {
            *start = at + headerBytes;
            *end = std::min<std::uint64_t>(file.size(), at + length);
            return true;
        }
        if (length > file.size() - at)
            return false;
        at += length;
    }
    return false;
}

struct Grid {
    std::uint32_t width = 0;    // the picture, less its offset
    std::uint32_t height = 0;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint64_t across = 0;   // tiles a row
    std::uint64_t down = 0;     // rows of tiles
};

// The tile grid of a SIZ segment's fields, as the standard defines it; false
// for fields OpenJPEG refuses (an empty picture or tile, a tile grid that
// starts after the picture or misses its first pixel).
bool gridOf(const unsigned char* siz, Grid* grid)
{
    const std::uint32_t xsiz = be32(siz + 4);
    const std::uint32_t ysiz = be32(siz + 8);
    const std::uint32_t xosiz = be32(siz + 12);
    const std::uint32_t yosiz = be32(siz + 16);
    const std::uint32_t xtsiz = be32(siz + 20);
    const std::uint32_t ytsiz = be32(siz + 24);
    const std::uint32_t xtosiz = be32(siz + 28);
    const std::uint32_t ytosiz = be32(siz + 32);
    if (xtsiz == 0 || ytsiz == 0 || xosiz >= xsiz || yosiz >= ysiz || xtosiz > xosiz || ytosiz > yosiz)
        return false;
    if (std::uint64_t(xtosiz) + xtsiz <= xosiz || std::uint64_t(ytosiz) + ytsiz <= yosiz)
        return false;
    grid->width = xsiz - xosiz;
    grid->height = ysiz - yosiz;
    grid->tileWidth = xtsiz;
    grid->tileHeight = ytsiz;
    grid->across = (std::uint64_t(xsiz - xtosiz) + xtsiz - 1) / xtsiz;
    grid->down = (std::uint64_t(ysiz - ytosiz) + ytsiz - 1) / ytsiz;
    return true;
}

} // namespace

QString shortfall(PictureFileWindow& file, bool wrapped)
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (!codestreamSpan(file, wrapped, &start, &end))
        return QString();
    // SOC, then SIZ with its fields up to the component count.
    constexpr std::size_t kSizFields = 38;
    const unsigned char* head = file.exactly(start, 4 + kSizFields);
    if (!head || be16(head) != 0xFF4F || be16(head + 2) != 0xFF51 || start + 4 + kSizFields > end)
        return QString();
    Grid grid;
    if (!gridOf(head + 4, &grid))
        return QString();
    const std::uint64_t tiles = grid.across * grid.down;
    if (tiles > kMostTiles)
        return QString();

    // The main header's segments, each a marker and a length, up to the
    // first tile-part.
    std::uint64_t at = start + 4 + be16(head + 4);
    for (;;) {
        const unsigned char* segment = file.exactly(at, 4);
        if (!segment || at + 4 > end || segment[0] != 0xFF)
            return QString();
        if (segment[1] == 0x90)
            break;
        const unsigned length = be16(segment + 2);
        if (length < 2)
            return QString();
        at += 2 + length;
    }

    // Tile-parts: SOT, its length Lsot (10), the tile Isot, the tile-part's
    // length Psot from its SOT on (0: to the end), its index and count.
    std::vector<bool> present(static_cast<std::size_t>(tiles), false);
    std::uint64_t withData = 0;
    for (;;) {
        if (at == end)
            break; // the codestream's bytes end after a whole tile-part
        const unsigned char* marker = file.exactly(at, 2);
        if (marker && at + 2 <= end && be16(marker) == 0xFFD9)
            break; // end of codestream
        const unsigned char* sot = file.exactly(at, 12);
        if (!sot || at + 12 > end || be16(sot) != 0xFF90 || be16(sot + 2) != 10)
            return QString();
        const unsigned tile = be16(sot + 4);
        const std::uint32_t length = be32(sot + 6);
        if (tile >= tiles)
            return QString();
        if (!present[tile]) {
            present[tile] = true;
            ++withData;
        }
        if (length == 0)
            break; // the last tile-part, to the end of the codestream
        // At least its SOT segment and the SOD marker; a tile-part that runs
        // past the codestream is OpenJPEG's to refuse.
        if (length < 14 || length > end - at)
            return QString();
        at += length;
    }
    if (withData == tiles)
        return QString();
    return QStringLiteral("the JPEG 2000 codestream holds data for %1 of the %2 tiles (%3 x %4 tiles of %5 x %6 "
                          "pixels) of its %7 x %8 picture")
        .arg(withData)
        .arg(tiles)
        .arg(grid.across)
        .arg(grid.down)
        .arg(grid.tileWidth)
        .arg(grid.tileHeight)
        .arg(grid.width)
        .arg(grid.height);
}

} // namespace Jpeg2000Tiles
} // namespace Vesk

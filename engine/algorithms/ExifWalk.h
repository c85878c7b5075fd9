#pragma once

// The walk through a raw EXIF block ("Exif", two zero bytes and a TIFF
// structure, as FreeImage keeps it in "ExifRaw" and writes it into JPEG
// files) that the rewrites of a saved picture's EXIF share. The block comes
// from the user's file: every offset and size is formed in 64 bits and
// checked against the block's end, an IFD is walked once at most, and the
// walk goes at most MaxExifDepth IFDs deep. No state; callable from any
// thread for different blocks.

#include "core/VeskExport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace Vesk {

// IFD0 and at most this many nested sub-IFDs (Exif, GPS, interoperability).
constexpr int MaxExifDepth = 8;

// The 32-bit value at `offset` of the TIFF data in the given order
// (little-endian when `intel`); 0 when it does not lie wholly inside.
VESK_EXPORT std::uint32_t readExifLong(const unsigned char* tiff, std::size_t end, std::uint64_t offset, bool intel);

namespace Exif {

// The TIFF structure inside a block.
struct Tiff {
    unsigned char* bytes = nullptr; // its header, 6 bytes into the block
    std::size_t end = 0;            // its length: offsets count from `bytes`
    bool intel = true;              // little-endian
    std::uint64_t ifd0 = 0;
};

// The block's TIFF structure when it starts with "Exif\0\0", a TIFF header
// of either byte order and an IFD0 offset inside it.
std::optional<Tiff> tiffOf(unsigned char* block, std::size_t length);

// The values at `offset` in the block's order; 0 when they do not lie
// wholly inside. The writes do nothing then.
std::uint16_t readShort(const Tiff& tiff, std::uint64_t offset);
std::uint32_t readLong(const Tiff& tiff, std::uint64_t offset);
void writeShort(const Tiff& tiff, std::uint64_t offset, std::uint16_t value);
void writeLong(const Tiff& tiff, std::uint64_t offset, std::uint32_t value);

// Which IFD an entry belongs to: IFD0, or the sub-IFD named by the tag
// that pointed to it; IFD1 holds the thumbnail.
enum class Ifd { Main, Exif, Gps, Interop, Thumbnail };

struct Entry {
    Ifd ifd;
    std::uint64_t position; // of its 12 bytes
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint64_t data; // where its value lies: the entry's own last 4 bytes when it fits there
    std::uint64_t size; // bytes of its value (0 for an unknown type)
};

enum class Step { Next, Stop };

// Called with each entry whose value lies wholly inside; Stop ends the walk.
using EntryVisit = std::function<Step(const Entry&)>;
// Called once for each IFD walked, with the bytes its table takes (entry
// count, entries and the link to the next IFD; they may reach past the end).
using TableVisit = std::function<void(std::uint64_t position, std::uint64_t bytes)>;

// Walks IFD0 and its Exif, GPS and interoperability sub-IFDs depth first,
// each sub-IFD as soon as the entry that points to it has been visited. An
// entry that does not lie wholly inside ends the walk of its IFD. The link
// from IFD0 to IFD1 is not followed.
void walkIfds(const Tiff& tiff, const EntryVisit& visit, const TableVisit& table = {});

// The position of the link from IFD0 to the next IFD; none when it does not
// lie wholly inside.
std::optional<std::uint64_t> ifd0Link(const Tiff& tiff);

// Walks the one IFD at `position` as the thumbnail's IFD, following no
// pointer out of it.
void walkThumbnailIfd(const Tiff& tiff, std::uint64_t position, const EntryVisit& visit, const TableVisit& table = {});

} // namespace Exif

} // namespace Vesk

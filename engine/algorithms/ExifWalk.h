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

// What of the structure a reader is led to lies past the block's end: an
// IFD's table (its entry count and entries; for IFD0 and the IFDs its link
// leads to, the link too), or the value an entry of it points to.
struct Outside {
    Ifd ifd;
    unsigned chain = 0; // Main and Thumbnail: 0 for IFD0, 1 for IFD1, and on
    bool value = false; // false: the table
    std::uint16_t tag = 0; // the entry's, for a value
};

// The first such part, in the order a reader meets them, of every IFD the
// block's offsets lead to: IFD0 and the chain of its links (IFD1), and the
// Exif, GPS and interoperability sub-IFDs; none when all lie inside. A block
// cut short (the first of the segments a writer split it over) holds tables
// and values that lie past it: a reader finds nothing or the wrong bytes
// there. A pointer of 0 leads nowhere; the walk goes MaxExifDepth sub-IFDs
// deep and through at most kMostCheckedIfds IFDs (cameras write five or
// six).
constexpr int kMostCheckedIfds = 32;
std::optional<Outside> firstOutside(const Tiff& tiff);

} // namespace Exif

} // namespace Vesk

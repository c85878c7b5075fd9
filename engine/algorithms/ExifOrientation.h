#pragma once

// The EXIF orientation of a picture's raw EXIF block ("ExifRaw", as FreeImage
// keeps and writes it into JPEG files) set back to 1, for a saved picture
// whose pixels are already upright. The block comes from the user's file:
// every offset and size is formed in 64 bits and checked against the block's
// end, an IFD is walked once at most, and the walk goes at most
// MaxExifDepth IFDs deep. Errors are silent: a block that cannot be read is
// left as it is. No state; callable from any thread for different blocks.

#include "core/VeskExport.h"

#include <cstddef>
#include <cstdint>

struct FIBITMAP;

namespace Vesk {

// IFD0 and at most this many nested sub-IFDs (Exif, GPS, interoperability).
constexpr int MaxExifDepth = 8;

// Rewrites every Orientation entry (tag 0x0112) of IFD0 and of its Exif, GPS
// and interoperability sub-IFDs to 1, in the block's byte order. `block`
// starts with "Exif\0\0" and the TIFF header. A maker note ends the walk; the
// chain to IFD1 is not followed. Returns how many entries were rewritten.
VESK_EXPORT int rewriteExifOrientation(unsigned char* block, std::size_t length);

// The 32-bit value at `offset` of the TIFF data in the given order
// (little-endian when `intel`); 0 when it does not lie wholly inside.
VESK_EXPORT std::uint32_t readExifLong(const unsigned char* tiff, std::size_t end, std::uint64_t offset, bool intel);

// When the bitmap's main EXIF "Orientation" is not 1 and it holds an
// "ExifRaw" block, rewrites that block in place (the parsed tag keeps its
// value). True when the block was rewritten.
VESK_EXPORT bool resetExifOrientation(FIBITMAP* bitmap);

} // namespace Vesk

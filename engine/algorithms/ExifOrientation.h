#pragma once

// The EXIF orientation of a picture's raw EXIF block ("ExifRaw", as FreeImage
// keeps and writes it into JPEG files) set back to 1, for a saved picture
// whose pixels are already upright, through the bounded walk of ExifWalk.h.
// Errors are silent: a block that cannot be read is left as it is. No state;
// callable from any thread for different blocks.

#include "algorithms/ExifWalk.h"
#include "core/VeskExport.h"

#include <cstddef>
#include <cstdint>

struct FIBITMAP;

namespace Vesk {

// Rewrites every Orientation entry (tag 0x0112) of IFD0 and of its Exif, GPS
// and interoperability sub-IFDs to 1, in the block's byte order and as the
// entry's own type (a SHORT, or a LONG). `block`
// starts with "Exif\0\0" and the TIFF header. A maker note ends the walk; the
// chain to IFD1 is not followed. Returns how many entries were rewritten.
VESK_EXPORT int rewriteExifOrientation(unsigned char* block, std::size_t length);

// When the bitmap's main EXIF "Orientation" is not 1 and it holds an
// "ExifRaw" block, rewrites that block in place (the parsed tag keeps its
// value). True when the block was rewritten.
VESK_EXPORT bool resetExifOrientation(FIBITMAP* bitmap);

} // namespace Vesk

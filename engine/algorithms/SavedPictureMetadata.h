#pragma once

// A saved picture's metadata made true of the saved picture rather than of
// the file it was opened from: the pixel size that the copied EXIF and XMP
// state becomes the saved one, and the EXIF thumbnail (IFD1, a small copy of
// the unedited picture, sideways for a turned photo, and showing whatever
// a crop took away) is left out. No new thumbnail is made: the tag is
// optional and readers fall back on the picture itself, whereas a new one
// would have to move the block's data, whose maker notes may point into it
// by absolute offsets, and keep within the 64 KB of a JPEG segment.
//
// The blocks come from the user's files: the EXIF walk is bounded (see
// ExifWalk.h) and what cannot be read is left as it is. No state; callable
// from any thread for different blocks.

#include "core/VeskExport.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct FIBITMAP;

namespace Vesk {

// Rewrites a raw EXIF block ("Exif\0\0" and the TIFF structure) in place for
// a picture of `width` x `height`: ImageWidth and ImageLength of IFD0,
// PixelXDimension and PixelYDimension of the Exif IFD, RelatedImageWidth and
// RelatedImageLength of the interoperability IFD (SHORT or LONG, a value
// that does not fit a SHORT is left). IFD0's link to IFD1 is cut and the
// bytes of IFD1 and its thumbnail are cleared where nothing else uses them;
// the block then ends after the last byte still in use or not zero. Returns
// the block's new length (at most `length`); a block that cannot be read
// keeps its length and its bytes.
VESK_EXPORT std::size_t fitExifToPicture(unsigned char* block, std::size_t length, std::uint32_t width,
                                         std::uint32_t height);

// The XMP packet with the decimal values of its size properties
// (exif:PixelXDimension, exif:PixelYDimension, tiff:ImageWidth,
// tiff:ImageLength, as attributes or as elements) set to `width` and
// `height`; the rest of its bytes as they were.
VESK_EXPORT QByteArray fitXmpToPicture(QByteArray packet, std::uint32_t width, std::uint32_t height);

// Both, on the bitmap's raw EXIF ("ExifRaw") and XMP packet ("XMLPacket"),
// for the bitmap's own size.
VESK_EXPORT void fitMetadataToPicture(FIBITMAP* bitmap);

} // namespace Vesk

#pragma once

// The metadata the program reads of a picture file itself, given to the
// FreeImage bitmap the way the image library's readers gave it: under the
// keys, numbers and types that its JPEG writer and the program's metadata
// copy (PictureFileWriter.h) look for. And the picture turned upright by its
// EXIF orientation, as the library's JPEG reader turned it.
//
// Errors: a tag the library refuses is left out. Any thread, for different
// bitmaps.

#include <QByteArray>

#include <cstdint>

struct FIBITMAP;

namespace Vesk {
namespace PictureMetadataTags {

// The longest EXIF block kept. No file the program writes holds a block of
// more than a JPEG segment's 65,533 bytes (the save says what it left out),
// but a WebP file's chunk may be longer, and the save must see it to say so.
constexpr int kMostExifBytes = 1 << 20;

// Sets a tag of the bitmap's metadata; false when the library refused it.
bool setTag(FIBITMAP* bitmap, int model, const char* key, unsigned id, int type, std::uint32_t count,
            const void* value, std::uint32_t length);

// The EXIF block ("Exif\0\0" and the TIFF structure), as the library's
// readers keep it ("ExifRaw"), and, when the block has an Orientation entry,
// that entry as the one tag of the block the program reads ("Orientation"
// of the main EXIF directory, a SHORT: its value, or 0 for one that a SHORT
// does not hold). A block longer than kMostExifBytes is not given.
void giveExif(FIBITMAP* bitmap, const QByteArray& block, bool hasOrientation, std::uint32_t orientationValue);

// The comment of a JPEG file, a string with its terminating zero as the
// library's reader keeps it ("Comment").
void giveComment(FIBITMAP* bitmap, QByteArray text);

// An XMP packet ("XMLPacket"); an empty one is not given.
void giveXmp(FIBITMAP* bitmap, const QByteArray& packet);

// The picture turned upright by its EXIF orientation (1 to 8: how its rows
// and columns lie against the scene); any other value leaves it as it is.
// Takes the bitmap; null when the library could not make the turned one.
FIBITMAP* turnedUpright(FIBITMAP* bitmap, int orientation);

} // namespace PictureMetadataTags
} // namespace Vesk

#pragma once

// The ICC profile a picture file carries, read from the file itself where the
// image library loses it: FreeImage's PNG reader here never hands the iCCP
// chunk back, and its BMP reader reads no 124-byte header, where a BMP file's
// profile is. A JPEG file's profile is the program's to read as well: the
// JPEG library keeps none of its segments (JpegStreamWalk.h).
//
// Errors: an empty profile means none could be read (no profile, a damaged
// or oversized one, a file that is not there or not a regular file). Nothing
// here throws or waits on a pipe. Any thread, as long as FreeImage is
// initialised.

#include "core/VeskExport.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct FIBITMAP;

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

struct JpegStreamWalk;

namespace FileIccProfile {

// The largest profile taken from a file. Profiles of RGB working spaces are a
// few kilobytes and lookup-table profiles a few megabytes; a compressed chunk
// that would inflate past this is refused rather than allocated.
constexpr int kMaxProfileBytes = 4 << 20;

// The profile of a PNG file's iCCP chunk, read by libpng from the chunks
// before the pixel data. Only a colour PNG with an RGB profile gives one:
// a grey or CMYK profile, or one on a grey PNG, could not describe the
// pixels the importer converts.
QByteArray pngProfile(const Platform::ReadOnlyFile& file);
// The same for the file at `path`, opened for it alone.
VESK_EXPORT QByteArray pngProfile(const QString& path);

// The profile of a JPEG file's APP2 segments, as the loader gives it to the
// picture (JpegStreamWalk.h).
QByteArray jpegProfile(const Platform::ReadOnlyFile& file);
VESK_EXPORT QByteArray jpegProfile(const QString& path);
// The same from a walk of the file made already; none larger than
// kMaxProfileBytes.
QByteArray jpegProfile(const Platform::ReadOnlyFile& file, const JpegStreamWalk& stream);

// The profile embedded in a BMP file with a 124-byte header (colour space
// "MBED"), which FreeImage's BMP reader does not read: as many bytes as the
// header says, from where it says (counted from the start of that header),
// when they lie whole in the file, are at most kMaxProfileBytes and make an
// RGB profile (BMP pixels are always colour, a palette's too). A profile
// the header links to by a file name ("LINK") is not followed: a name taken
// from a picture file would decide which file is read.
QByteArray bmpProfile(const Platform::ReadOnlyFile& file);
VESK_EXPORT QByteArray bmpProfile(const QString& path);

// Gives `bitmap`, just loaded from `file` as FreeImage format `format`, the
// file's own profile when the load left it without one: a PNG or a BMP.
// Other formats, and a bitmap that has a profile, are left as they are.
void restoreFileProfile(FIBITMAP* bitmap, int format, const Platform::ReadOnlyFile& file);

} // namespace FileIccProfile
} // namespace Vesk

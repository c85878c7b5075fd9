#pragma once

// A JPEG picture as the image library's JPEG reader loaded it: its pixels
// decoded by libjpeg (JpegDecoder.h), turned upright by its EXIF orientation
// where the flags ask JPEG_EXIFROTATE, and given what that reader gave a
// picture of its metadata and the program uses, as the program read it
// (JpegStreamWalk.h): the ICC profile, the comment, the XMP packet, the EXIF
// block and its orientation.
//
// Errors: null and the reason in words. Any thread.

#include "picturefiles/JpegDecoder.h"

#include <QString>

struct FIBITMAP;

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

struct JpegStreamWalk;

namespace JpegPictureFile {

// The picture of the JPEG stream `file` holds, which `walk` walked; `names`
// name it in reasons. `flags`: the image library's JPEG load flags
// (JpegDecoder.h), and JPEG_EXIFROTATE. The caller releases the bitmap.
FIBITMAP* load(const Platform::ReadOnlyFile& file, const JpegStreamWalk& walk, int flags,
               const JpegDecoder::Names& names, QString* reason);

} // namespace JpegPictureFile
} // namespace Vesk

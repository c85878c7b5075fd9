#pragma once

// The image loader's road for OpenEXR and Radiance files (used by
// ImageFileLoader.cpp only).
//
// OpenEXR files are read by OpenEXR itself (OpenExrPicture.h), never by
// FreeImage, whose plug-in writes outside its bitmap for a data window that
// starts above the display window and crops others to their data window.
// Radiance files have their header checked and their pixel order turned
// upright (RadianceLayout.h); FreeImage decodes the pixels, as it always
// has. The result is what the importer has always made of a float file: a
// 32-bit float blue-green-red image shrunk by the screen rule, or for a
// preview FreeImage's Drago tone mapping of it in 8 bits (FloatBitmaps.h:
// its statistics are those of the finite pixels).
//
// Each file is read through the one open file the loader hands in. A file that cannot hold the picture its header
// claims is refused before anything of that size is allocated: the OpenEXR
// checks are OpenExrPicture.h's, and a Radiance file must hold the fewest
// bytes its scanlines can be coded in (leastRadiancePixelBytes).
//
// This builds on FloatBitmaps.h, OpenExrPicture.h and RadianceLayout.h only:
// the loader calls it, never the other way round.
//
// Thread use: any thread, as long as FreeImage is initialised.

#include <QString>

#include <opencv2/core.hpp>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {
namespace FloatPictureFiles {

// Whether the file named `path` takes this road: its content type
// (`contentType`, a FREE_IMAGE_FORMAT) is OpenEXR or Radiance, or, when
// unknown, its name says so.
bool takes(const QString& path, int contentType);

// Decodes the open file (the format as `takes` judged it), for a preview
// or else at full size shrunk by the screen rule to `screenBox` (no
// shrinking for an empty box); an empty image with the reason in `reason`
// when it cannot. Logs the direct progress -1 outside previews, as every
// file read through FreeImage does.
cv::Mat decode(const Platform::ReadOnlyFile& file, int contentType, bool preview, cv::Size screenBox,
               QString& reason);

} // namespace FloatPictureFiles
} // namespace Vesk

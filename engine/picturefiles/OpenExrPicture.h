#pragma once

// Reading an OpenEXR file into a float picture with OpenEXR's own readers.
//
// The picture is the file's display window. Pixels of the data window that
// lie outside it (the overscan of compositing tools) are left out; pixels of
// the display window that the data window does not cover are 0.
//
// Channels, in this order of preference:
// - R, G and B: read as float, which keeps half and float samples exactly
//   (unsigned ones become their float value); a missing one of the three
//   reads as 0.
// - Y, with or without the chroma channels RY and BY: OpenEXR's RGBA reader
//   turns them into red, green and blue (grey for Y alone).
// - The one layer whose channels include R, G and B, such as
//   "ViewLayer.Combined.R"; a file with several such layers is refused, as
//   which of them is the picture cannot be told.
// Samples keep their values, negative, infinite and NaN ones included. Of a
// multi-part file the first part is read, of a tiled file with mipmaps the
// full-resolution level.
//
// The file is opened once and checked before OpenEXR is given it: OpenEXR
// allocates what a header claims before it finds that the file does not hold
// it. Refused with the reason: a header attribute whose value claims more
// bytes than the file holds, or whose reading (as OpenEXR reads its type)
// does not end where its size says (a channel list that ends early leaves
// bytes that OpenEXR reads as further attributes nobody saw); a display or
// data window of more pixels than the reader takes; and a file whose table
// of pixel chunks, or a chunk that the rows read need, lies past its end
// (two chunks said to begin at one place are refused as well).
//
// Errors: an empty image and the reason in words (for a damaged file,
// OpenEXR's own message). Nothing here throws.
//
// Thread use: any thread; OpenEXR's global thread pool does the decoding.

#include "core/VeskExport.h"

#include <QString>

#include <opencv2/core.hpp>

#include <cstdint>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

struct OpenExrPicture {
    cv::Mat image;          // CV_32FC3, blue-green-red, top row first; empty on failure
    bool hasAlpha = false;  // the channels read came with an alpha channel
    QString reason;         // why the image is empty
};

namespace OpenExrReader {

// Reads `file`; a display window or data window of more than
// `maximumPixels` is refused before anything is allocated for it.
OpenExrPicture read(const Platform::ReadOnlyFile& file, std::int64_t maximumPixels);
// The same for the file at `path`, opened for it alone.
VESK_EXPORT OpenExrPicture read(const QString& path, std::int64_t maximumPixels);

// Whether FreeImage's OpenEXR plug-in may be given the file: it passes the
// checks above (at the largest float picture size, PictureSizeLimit.h), and
// OpenEXR finds it complete with its data window inside its display window.
// FreeImage's stream for OpenEXR does not report the end of the file, so a
// header cut short makes OpenEXR's header parser spin for ever there; and
// the plug-in writes outside its bitmap for a data window that is not inside
// the display window.
bool freeImageMayRead(const Platform::ReadOnlyFile& file);

} // namespace OpenExrReader

} // namespace Vesk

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
// Errors: an empty image and the reason in words (for a damaged file,
// OpenEXR's own message). Nothing here throws.
//
// Thread use: any thread; OpenEXR's global thread pool does the decoding.

#include "core/VeskExport.h"

#include <QString>

#include <opencv2/core.hpp>

#include <cstdint>

namespace Vesk {

struct OpenExrPicture {
    cv::Mat image;          // CV_32FC3, blue-green-red, top row first; empty on failure
    bool hasAlpha = false;  // the channels read came with an alpha channel
    QString reason;         // why the image is empty
};

namespace OpenExrReader {

// Reads the file at `path`; a display window or data window of more than
// `maximumPixels` is refused before anything is allocated for it.
VESK_EXPORT OpenExrPicture read(const QString& path, std::int64_t maximumPixels);

} // namespace OpenExrReader

} // namespace Vesk

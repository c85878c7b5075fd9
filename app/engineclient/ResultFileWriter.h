#pragma once

// The direct save of a post-process worker: the rendered 8-bit BGR result
// written as JPEG, PNG, BMP or TIFF with the colour space's profile embedded
// (BMP, which carries no profile, is converted to sRGB instead).
//
// The picture goes to a temporary file in the target's folder that replaces
// the target only once complete, so a failed save leaves an earlier file as
// it was (the engine's picture writer). Profiles ("sRGB.icc", "AdobeRGB.icc",
// "Prophoto.icc") are read from the current folder, the program's own.
// Stateless: safe from any thread.

#include <QString>

#include <opencv2/core.hpp>

namespace Vesk {

class ResultFileWriter {
public:
    // Writes `image` (8-bit, 3 channels, B G R) to `path`. The format follows
    // the path's ending in any letter case: ".jpg"/".jpeg" (quality 0 low,
    // 1 middle, 2 high, any other the library's default), ".png", ".bmp",
    // ".tif"/".tiff". `sixteenBit` gives TIFF and PNG 16 bits a channel
    // (257 * v); JPEG and BMP hold 8. False, with `error` set, when the
    // picture is not usable, the ending names no format or a step of the
    // write fails. colourSpace: 1 Adobe RGB, 2 ProPhoto, anything else sRGB;
    // a BMP file's pixels are converted from it to sRGB (perceptual).
    static bool write(const cv::Mat& image, const QString& path, int colourSpace, int quality, bool sixteenBit,
                      QString* error);
};

} // namespace Vesk

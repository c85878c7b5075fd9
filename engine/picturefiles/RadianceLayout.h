#pragma once

// The header of a Radiance RGBE picture file, checked before FreeImage reads
// the pixels, and the order in which the file stores them.
//
// After the header lines and an empty line, the resolution line names the
// axis that the scanlines follow each other along, then the axis along
// which each scanline runs, each with its direction (+X runs from left to
// right, +Y from bottom to top) and its count: "-Y 480 +X 640", the usual
// order, is 480 rows from the top, each from left to right. The seven other
// orders (rows from the bottom, right to left, or scanlines that are
// columns) are as valid. FreeImage understands only the usual one, so the
// loader gives it the file with the usual axis marks in place of the real
// ones (the same length, so nothing else moves) and turns the scanlines it
// gets back upright here.
//
// What FreeImage cannot read is refused here with the reason: no "#?" at the
// start, a header that does not end, lines ending in CR LF, a pixel format
// other than "32-bit_rle_rgbe" (or none), and a resolution line that is not
// two axis marks of different axes, each with a positive count. Text after
// the second count is ignored, as FreeImage ignores it.
//
// Thread use: pure functions, any thread.

#include "core/VeskExport.h"

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

#include <cstdint>

namespace Vesk {

// The header of any file this loader reads ends within this many bytes.
constexpr int kRadianceHeaderBytes = 64 * 1024;

struct RadianceLayout {
    bool valid = false;
    QString reason;           // why the file is refused, when not valid
    int width = 0;            // of the upright picture
    int height = 0;
    int scanlineCount = 0;    // as stored
    int scanlineLength = 0;
    char firstSign = '-';     // the scanlines follow each other along this axis
    char firstAxis = 'Y';
    char secondSign = '+';    // each scanline runs along this one
    char secondAxis = 'X';
    int firstMarkOffset = 0;  // where the two axis marks stand in the file
    int secondMarkOffset = 0;
    int pixelOffset = 0;      // the first byte after the resolution line

    // "-Y h +X w": what FreeImage reads as it stands.
    bool isUsualOrder() const
    {
        return firstSign == '-' && firstAxis == 'Y' && secondSign == '+' && secondAxis == 'X';
    }
};

// Reads the header from `head`, the file's first bytes: all of them when the
// file is shorter than kRadianceHeaderBytes, else that many. A picture of
// more than `maximumPixels` is refused.
VESK_EXPORT RadianceLayout readRadianceLayout(const QByteArray& head, std::int64_t maximumPixels);

// The fewest bytes in which FreeImage finds the layout's pixels after the
// resolution line. A scanline of 8 to 32767 pixels may be run-length coded:
// a 4-byte start, then each of the 4 bytes of its pixels in runs that cover
// at most 127 pixels in 2 bytes (a literal run takes a byte more than the
// pixels it covers), so at least 4 + 8 * ceil(length / 127) bytes. Any other
// scanline, and every scanline from the first one that does not begin as
// a coded one, is stored flat, 4 bytes a pixel. FreeImage does not read the
// old run-length form (a pixel 1, 1, 1, n repeating the one before): it
// takes such a pixel for a pixel, so that form gains nothing here.
VESK_EXPORT std::int64_t leastRadiancePixelBytes(const RadianceLayout& layout);

// The scanlines as FreeImage gives them for the usual axis marks (one row
// each, scanlineCount x scanlineLength) turned into the upright picture
// (height x width). Any element type.
VESK_EXPORT cv::Mat turnRadianceUpright(const cv::Mat& scanlines, const RadianceLayout& layout);

} // namespace Vesk

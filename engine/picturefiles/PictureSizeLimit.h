#pragma once

// The largest picture the loader reads, of any format: as many pixels as the
// raw decoder's largest frame. At 12 bytes a pixel (float blue-green-red)
// that stays below the 2 GB the image entity hands out as one buffer. A
// header that claims more is refused before anything is allocated: by the
// loader's own OpenEXR and Radiance readers, by the raw decoder, and for the
// formats FreeImage reads by ImageFileLoader::loadBitmap.

#include "raw/RawDecoderLimits.h"

#include <QString>

#include <cstdint>

namespace Vesk {

inline std::int64_t largestPicturePixels()
{
    return RawDecoderLimits().maximumFramePixels;
}

// The same limit, by the name the float readers know it.
inline std::int64_t largestFloatPicturePixels()
{
    return largestPicturePixels();
}

// Empty when a picture of width x height pixels has at most `maximumPixels`,
// and for a side below 1 (no picture: other checks refuse it); otherwise the
// reason in words.
inline QString pictureSizeRefusal(std::int64_t width, std::int64_t height, std::int64_t maximumPixels)
{
    // Each side alone first: their product could pass 64 bits (and so could
    // that of two negative sides, as an inverted window gives them).
    if (width < 1 || height < 1
        || (width <= maximumPixels && height <= maximumPixels && width * height <= maximumPixels))
        return QString();
    return QStringLiteral("the picture is %1 x %2 pixels, more than the %3 pixels that can be read")
        .arg(width)
        .arg(height)
        .arg(maximumPixels);
}

} // namespace Vesk

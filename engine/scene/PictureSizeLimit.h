#pragma once

// The largest picture the loader's own float readers (OpenEXR and Radiance)
// build: as many pixels as the raw decoder's largest frame. At 12 bytes a
// pixel (float blue-green-red) that stays below the 2 GB the image entity
// hands out as one buffer. A header that claims more is refused before
// anything is allocated.

#include "raw/RawDecoderLimits.h"

#include <QString>

#include <cstdint>

namespace Vesk {

inline std::int64_t largestFloatPicturePixels()
{
    return RawDecoderLimits().maximumFramePixels;
}

// Empty when a picture of width x height pixels (each side at least 1) has at
// most `maximumPixels`; otherwise the reason in words.
inline QString pictureSizeRefusal(std::int64_t width, std::int64_t height, std::int64_t maximumPixels)
{
    // Each side alone first: their product could pass 64 bits.
    if (width <= maximumPixels && height <= maximumPixels && width * height <= maximumPixels)
        return QString();
    return QStringLiteral("the picture is %1 x %2 pixels, more than the %3 pixels that can be read")
        .arg(width)
        .arg(height)
        .arg(maximumPixels);
}

} // namespace Vesk

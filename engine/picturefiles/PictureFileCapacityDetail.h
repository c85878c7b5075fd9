#pragma once

// The parts PictureFileCapacity.cpp shares with its TIFF half
// (PictureFileCapacityTiff.cpp) and the half for the other formats
// (PictureFileCapacityOther.cpp): byte counts that saturate instead of
// wrapping, the wording of a refusal, and those checks themselves.

#include "picturefiles/FileByteOrder.h"

#include <QString>

#include <cstdint>
#include <limits>

namespace Vesk {

class PictureFileWindow;

namespace PictureFileCapacity {
namespace Capacity {

// A count of bytes (or pixels, or bits). Products of header fields can pass
// 64 bits; they saturate at the largest count, which no file reaches.
using Bytes = std::uint64_t;
constexpr Bytes kMany = std::numeric_limits<Bytes>::max();

inline Bytes multiply(Bytes a, Bytes b)
{
    Bytes product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kMany : product;
}

inline Bytes add(Bytes a, Bytes b)
{
    Bytes sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kMany : sum;
}

using FileByteOrder::be16;
using FileByteOrder::be32;
using FileByteOrder::le16;
using FileByteOrder::le32;

inline Bytes ceilDivide(Bytes a, Bytes b)
{
    return a / b + (a % b != 0);
}

// "<what> holds <held> bytes, fewer than the <needed> bytes a <width> x
// <height> picture needs<how>".
inline QString tooFew(const QString& what, Bytes held, Bytes needed, Bytes width, Bytes height, const QString& how)
{
    return QStringLiteral("%1 holds %2 bytes, fewer than the %3 bytes a %4 x %5 picture needs%6")
        .arg(what)
        .arg(held)
        .arg(needed)
        .arg(width)
        .arg(height)
        .arg(how);
}

// The highest ratio deflate reaches (PNG, and TIFF's deflate and PixarLog
// codings): a length of 258 bytes (code 285, no extra bits) at distance 1
// (code 0, no extra bits) costs at least one bit for its length code and one
// for its distance code, as both trees hold codes of at least one bit. So 2
// bits make at most 258 bytes: 1032 bytes a byte, before any block header or
// the zlib wrapper.
constexpr Bytes kDeflateBestRatio = 1032;

// " even at <coding>'s best compression (<ratio> to 1)".
inline QString bestRatio(const QString& coding, Bytes ratio)
{
    return QStringLiteral(" even at %1's best compression (%2 to 1)").arg(coding).arg(ratio);
}

// The check of a TIFF file's first directory, the page FreeImage loads.
QString tiffShortfall(PictureFileWindow& file);

// The checks of the other formats FreeImage reads by its own small readers
// (PictureFileCapacityOther.cpp); empty for a format not judged there.
QString otherShortfall(PictureFileWindow& file, int format);

} // namespace Capacity
} // namespace PictureFileCapacity
} // namespace Vesk

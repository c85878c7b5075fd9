#pragma once

// The checks of an OpenEXR file before OpenEXR is given it (used by
// OpenExrPicture.cpp).
//
// OpenEXR allocates what a header claims before it finds that the file does
// not hold it: an attribute's value of the size the header gives it, the
// buffers of the picture before any chunk of pixels is read. So the file is
// read here first, as OpenEXR would read it, and refused with the reason
// when any attribute's value claims more bytes than the file holds, when
// the reading of a value (by its type, as OpenEXR reads it) does not end
// where its size says, when the first part's display or data window has
// more pixels than may be read, or when the file cannot hold the chunks of
// pixels that the rows read need.
//
// Thread use: pure functions of the file they are given, any thread.

#include <ImathBox.h>

#include <QString>

#include <algorithm>
#include <cstdint>

class QIODevice;

namespace Vesk {
namespace OpenExrFileChecks {

// The pixels from `first` to `last` of a window's side (none or fewer when
// last < first), without overflow.
inline std::int64_t extent(int first, int last)
{
    return std::int64_t(last) - first + 1;
}

// The rows or columns that two windows share; empty when last < first.
struct Span {
    int first;
    int last;
    bool empty() const { return last < first; }
    int size() const { return last - first + 1; }
};

inline Span shared(int firstA, int lastA, int firstB, int lastB)
{
    return {std::max(firstA, firstB), std::min(lastA, lastB)};
}

// Why a picture of these windows is not read: the display window is the
// picture, and OpenEXR allocates for the data window. Empty when both have
// at most `maximumPixels`.
QString windowsRefusal(const Imath::Box2i& display, const Imath::Box2i& data, std::int64_t maximumPixels);

// Why the open file must not be given to OpenEXR; empty when it may be, and
// when the file cannot be followed to the end of its headers (it is not an
// OpenEXR file, it ends inside them, or a name in them is too long): OpenEXR
// refuses those itself before it reads further. Moves the file's position.
QString refusal(QIODevice& file, std::int64_t maximumPixels);

} // namespace OpenExrFileChecks
} // namespace Vesk

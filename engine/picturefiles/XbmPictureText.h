#pragma once

// An X11 bitmap (XBM) read as FreeImage's reader reads it, before that
// reader is given the file. The format is C source text: "#define" lines
// for the width and height, a "static char <name>[] = {" (or "static
// unsigned char", or the X10 form "static short") line, then the bits as
// hexadecimal numbers. FreeImage's reader takes every character it reads
// for a character, also when the file has ended: a file whose values run
// out, or whose last value is its last byte, keeps it reading for ever. So
// the whole text is followed here the way that reader follows it, and a
// file it could not read to its end is refused before it gets there.
//
// Errors: a refusal in words; an empty refusal and an unknown size when the
// file is no XBM header that FreeImage's reader would take (it then fails
// on it by itself, without reading values).
// Thread use: any thread; nothing is shared.

#include <QString>

#include <cstdint>

namespace Vesk {

class PictureFileWindow;

namespace XbmPictureText {

struct Header {
    bool read = false;       // a declaration line was found, after a width and a
                             // height, or a line the reader must not be given
    std::int64_t width = 0;  // as the reader takes them: the last
    std::int64_t height = 0; // definitions before the declaration
    bool x10 = false;        // "static short": 16-bit values
    std::uint64_t valuesStart = 0; // the byte after the declaration line
    QString refusal;         // a header the reader cannot be given
};

// The header as FreeImage's reader takes it: its lines (each up to its
// newline; one of 512 bytes or more is refused), its "#define <name>
// <number>" lines for the names that end in "width" and "height", and the
// first declaration line.
Header readHeader(PictureFileWindow& file);

// Empty when FreeImage's reader can read every value the picture needs
// from the file without coming to its end, and no value is malformed;
// otherwise why not, in words. Reads the header itself; empty also when the
// header is not one the reader takes.
QString shortfall(PictureFileWindow& file);

} // namespace XbmPictureText
} // namespace Vesk

#pragma once

// Whether the LZW code stream of a GIF frame decodes to the whole frame, the
// way FreeImage's GIF reader decodes it. That reader says nothing when a
// frame's data ends early, when its end code comes early, or when a code
// names a table entry that does not exist yet: it stops there and hands back
// the frame with the rest of its pixels at colour 0, so 44 KB of noise can
// pass for a 10900 x 10900 picture. The walk here follows the codes without
// making any pixel: only the length of every table entry is kept (4096 of
// them at most), and it stops as soon as the frame's pixels are all decoded,
// so its work is bounded by the data and by the frame.
//
// As the reader does: codes are read least significant bit first across the
// data sub-blocks, one bit wider than the minimum code size at first and up
// to 12 bits, growing when the next free entry needs the wider code; a clear
// code empties the table; a code equal to the next free entry (the previous
// string and its own first pixel) is valid after any other code; once the
// table holds 4096 entries codes go on without adding any. A minimum code
// size outside 2 to 11 decodes to nothing in that reader.
//
// The codes are walked to the frame's last pixel: a code the table does not
// hold yet is refused wherever it comes, also in the last row. A frame whose
// codes end early (the end code, or the end of the data) is let through only
// when they leave out at most 7 pixels, left at colour 0 at the end of its
// last row: as many as a writer that counted its pixels in whole bytes of a
// 1-bit picture (8 pixels a byte) would leave out by rounding down. None of
// the writers tried leaves out any: 1,442 frames written by FreeImage,
// ImageMagick, Pillow and giflib (1 x 1 to 65535 x 1, 65000 x 2 and
// 3000 x 2000, ImageMagick's to 8191 pixels wide; flat, noisy and smooth;
// 2 to 256 colours; interlaced or not), FreeImage's 1- and 4-bit pictures
// of widths 1 to 17, and the 936 frames of the 141 GIF files found on a
// development machine all decode to exactly their pixels. A frame a row
// short, or half its pixels short, is refused.
//
// Thread use: any thread; nothing is shared.

#include <QString>

#include <cstdint>

namespace Vesk {

class PictureFileWindow;

namespace GifCodeStream {

// Empty when the frame's code stream, whose data sub-blocks start at
// `dataAt` (after the minimum code size byte), decodes to all but at most 7
// of its `width` x `height` pixels without a code the table does not hold,
// or when the file ends in the middle of its sub-blocks (the reader fails on
// that by itself, in its own words); otherwise why not, in words.
QString shortfall(PictureFileWindow& file, std::uint64_t dataAt, unsigned minimumCodeSize, std::uint64_t width,
                  std::uint64_t height);

} // namespace GifCodeStream
} // namespace Vesk

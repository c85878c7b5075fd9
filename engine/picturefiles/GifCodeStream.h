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
// A frame that falls short by less than one row is let through: the few
// pixels of colour 0 at its end cost the picture nothing, and encoders that
// leave out the last pixels should not make a whole picture unreadable. None
// of the writers tried (FreeImage, ImageMagick, Pillow, giflib) leaves out
// any.
//
// Thread use: any thread; nothing is shared.

#include <QString>

#include <cstdint>

namespace Vesk {

class PictureFileWindow;

namespace GifCodeStream {

// Empty when the frame's code stream, whose data sub-blocks start at
// `dataAt` (after the minimum code size byte), decodes to at least all but
// the last row of its `width` x `height` pixels, or when the file ends in
// the middle of its sub-blocks (the reader fails on that by itself, in its
// own words); otherwise why not, in words.
QString shortfall(PictureFileWindow& file, std::uint64_t dataAt, unsigned minimumCodeSize, std::uint64_t width,
                  std::uint64_t height);

} // namespace GifCodeStream
} // namespace Vesk

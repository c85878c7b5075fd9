#pragma once

// A walk along the RLE8 data of a BMP file, rows bottom up, without making
// a pixel. Each code is two bytes: a count and a colour (a run of `count`
// pixels), or a zero count and an escape: 0 ends the row, 1 ends the
// picture, 2 moves right and up by the two bytes that follow, and 3 or more
// is that many pixels stored as they are, padded to a whole 16-bit word.
// Pixels no code reaches keep colour 0.
//
// FreeImage's RLE8 reader and ImageMagick's (the reading the loader keeps
// to) part ways in three places, found here (its RLE4 reader reads as
// ImageMagick's does, and is not walked):
// - the end of the last row: FreeImage's reader fails on an end-of-row
//   code there, though writers put one at the end of every row
//   (ImageMagick's before its end-of-picture code too). Nothing follows
//   the last row, so that code ends the picture as an end-of-picture code
//   would; BmpLibraryView.h shows the reader one in its place.
// - a run past the end of its row: FreeImage's reader cuts it at the row's
//   end, ImageMagick's carries the rest into the row above. The two agree
//   only where the rest is drawn over again: a run of the last row (its
//   rest falls outside the picture), or a run whose rest, shorter than a
//   row, is followed at once by an end-of-row code and then by codes that
//   cover the rest's pixels from the row's start before anything else.
//   Any other run past its row's end is a stray. So is a run of pixels
//   stored as they are past its row's end (FreeImage's reader then loses
//   rows or fails), and a move past the picture's right or top edge (it
//   fails, or reads on otherwise than ImageMagick's).
// The walk stops at the end of the picture (its code, or the last row's
// end), at the first stray, and where the data ends (FreeImage's reader
// fails there by itself). Its work is bounded by the data: each code takes
// two bytes or more.
//
// Thread use: any thread; nothing is shared.

#include <cstdint>

namespace Vesk {

class PictureFileWindow;

namespace BmpRunLength {

struct Walk {
    // The row, counted from 0 at the bottom, of the first stray; -1 when
    // there is none.
    std::int64_t strayRow = -1;
    // Where the end-of-row code of the last row lies in the file (its
    // first byte); -1 when the picture ends otherwise.
    std::int64_t lastRowEndAt = -1;
};

// The walk of the RLE8 data at `dataAt` of a bottom-up picture of `width` x
// `height` pixels (BmpHeaders::bottomUpRle8 says which files hold such
// data); nothing found for a picture without pixels.
Walk walk(PictureFileWindow& file, std::uint64_t dataAt, std::int64_t width, std::int64_t height);

} // namespace BmpRunLength
} // namespace Vesk

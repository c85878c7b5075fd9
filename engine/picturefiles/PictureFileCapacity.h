#pragma once

// Whether a picture file can hold the picture its header claims. FreeImage
// allocates the whole picture a header describes before it reads a single
// pixel, and a file that ends early comes back as a blank picture, so a file
// of a few hundred bytes could take gigabytes and pass for a photograph. The
// check here reads only the file's headers, and the offset tables and the
// block lengths they lead to, through small bounded reads (nothing is mapped;
// a JPEG's coded data is walked only until it is known to be enough), and
// compares the bytes the file holds for its pixels with the least its
// format's coding could have turned into that picture:
// - uncompressed pixels (BMP, raw PNM and PFM, uncompressed TIFF) must all be
//   there;
// - compressed ones need at least the picture's size divided by the best
//   ratio their coding can reach (deflate, LZW, PackBits, Zstandard, LZMA,
//   JPEG's one bit a block, CCITT's one bit a row, the runs of LogLuv and
//   ThunderScan); the ratios are derived beside the code that uses them;
// - TIFF strips and tiles must lie inside the file, and the bytes they hold
//   are counted once, however many of them a table points at the same
//   bytes (libtiff would decode those bytes again for each);
// - a GIF frame's LZW codes must decode to the whole frame as FreeImage
//   decodes them (GifCodeStream.h), and every tile of a JPEG 2000 picture
//   must have data in its codestream (Jpeg2000Tiles.h): the readers of both
//   fill what is missing with colour 0 without a word;
// - a BMP file's pixels must be ones FreeImage reads as ImageMagick does
//   (BmpHeaders.h): no bit fields it takes for others, no pixel data inside
//   the headers, no RLE8 runs past their row that the two place apart.
// Codings that can describe any picture in a few bytes have no such bound:
// in a BMP or JPEG file (run-length BMP, arithmetic-coded JPEG) the size is
// left to the pixel-count limit; TIFF files of such codings (LERC, WebP,
// JBIG, strips of arithmetic-coded JPEG), and of codings the library cannot
// read here (NeXT, lossless and hierarchical JPEG), are refused with the
// reason.
//
// The other formats FreeImage reads by small readers of its own (Targa,
// PCX, Sun raster, SGI, DirectDraw surfaces, IFF, Dr. Halo, Koala, PhotoCD,
// WBMP, XPM and XBM) are followed further (PictureFileCapacityOther.cpp,
// XbmPictureText.h): those readers go on with whatever their buffers held
// when the file has ended, so their run-length data is walked to its end,
// and the header fields they copy by without a check must fit the picture.
//
// A header that cannot be read here is not judged: the decoder then fails on
// it by itself. The check errs towards reading: it refuses only a file that
// certainly cannot hold its picture.
//
// Thread use: any thread; nothing is shared.

#include "core/VeskExport.h"

#include <QString>

#include <cstdint>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

class PictureFileWindow;
struct JpegStreamWalk;

namespace PictureFileCapacity {

// Empty when `file`, of FreeImage's format `format` (a FREE_IMAGE_FORMAT
// value), may hold the picture its header claims, or when the format is not
// one judged here (TIFF, JPEG, PNG, GIF, BMP, PNM, PFM, JPEG 2000 and the
// others named above), or the file is not open; otherwise why it cannot, or
// why its coding is not read, in words ("the PNG image data holds 12 bytes,
// fewer than ...", "LERC-coded TIFF pictures are not read: ...").
QString shortfall(const Platform::ReadOnlyFile& file, int format);

// The same for the regular file at `path`, opened for it alone.
VESK_EXPORT QString shortfall(const QString& path, int format);

// The same for the JPEG stream that `walk` walked (JpegStreamWalk.h), of
// `streamBytes` bytes in all: what its first frame claims against those
// bytes, then against the coded data of its scans. `what` and `scanWhat`
// name the stream and its scan data in the reason.
QString jpegShortfall(const JpegStreamWalk& walk, std::uint64_t streamBytes, const QString& what,
                      const QString& scanWhat);

} // namespace PictureFileCapacity
} // namespace Vesk

#pragma once

// JPEG pixels decoded by libjpeg (Debian's libjpeg-turbo, the one the image
// library itself decodes with), the one door by which every JPEG stream the
// loader reads becomes a picture: JPEG files, and the JPEG previews of camera
// raw files (CameraRawFile.h).
//
// libjpeg reads the stream through the loader's own source manager, from
// the file opened once (ReadOnlyFile.h), and reports through the loader's own
// error manager. It is asked to keep no segment: no metadata reader of any
// library meets a segment of the file, whatever its marker, and the program
// reads the metadata itself (JpegStreamWalk.h). A marker libjpeg does not
// know is the fatal error libjpeg means it to be, and every warning is
// heard: the first twenty of a decode reach the loader's message collector
// and the engine log (ImageLibraryMessages.h), and one that says pixels were
// made up (the data ended early or is damaged, whatever warned before it)
// reaches them too and ends the decode with that warning as the reason.
// libjpeg is handed the stream so that it decodes every Huffman-coded block
// on its careful path, which warns of a code that decodes to nothing (its
// fast path takes such a code for a zero without a word).
//
// Before libjpeg decodes anything, the scans the walk met must make a
// picture of the stream's own data: no more of them than any encoder writes,
// each coding some coefficient bit that no scan before it coded, and every
// component of the frame coded (its DC coefficients begun, in a progressive
// frame). libjpeg would run through the whole picture for each scan of a
// flood of empty ones, and fills in a component no scan codes.
//
// The decode is the image library's JPEG reader's, so that every photo
// decodes to the same pixels as it did through the library: the fast
// integer DCT without fancy upsampling (what the library's reader asks for
// unless JPEG_ACCURATE), grey as an 8-bit picture with a grey palette, three
// components as 24-bit blue-green-red, CMYK and YCCK (libjpeg gives CMYK)
// as 24 bits, each of red, green and blue being K x C / 255 of the stored
// (Adobe's inverted) values, and the JFIF resolution as dots a metre. Before
// libjpeg allocates anything for the picture, the frame it read must be the
// one the walk found, and must pass the size limit (PictureSizeLimit.h) and
// the capacity check (PictureFileCapacity.h).
//
// Errors: null and the reason in words. Thread use: any thread; decodes on
// several threads at once share nothing.

#include "core/VeskExport.h"

#include <QString>

struct FIBITMAP;

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

struct JpegStreamWalk;

namespace JpegDecoder {

// How reasons name a stream and its scans' coded data ("the JPEG file", "the
// JPEG scan data").
struct Names {
    QString stream;
    QString scanData;
};

// The picture of the JPEG stream that `file` holds, which `walk` walked
// (JpegStreamWalk::walkFile of the same file); `names` name the stream in
// reasons. `flags` are the image library's JPEG load
// flags: FIF_LOAD_NOPIXELS gives the picture's size and resolution from
// libjpeg's reading of its header and the walk's metadata, without its
// pixels; JPEG_ACCURATE the slow DCT with fancy upsampling; the rest change
// nothing here (JPEG_EXIFROTATE is the caller's, which knows the
// orientation). The bitmap carries no metadata: the caller gives it. The
// caller releases it with FreeImage_Unload. Null when the stream cannot be
// decoded, with `*reason` set.
VESK_EXPORT FIBITMAP* load(const Platform::ReadOnlyFile& file, const JpegStreamWalk& walk, int flags,
                           const Names& names, QString* reason);

} // namespace JpegDecoder
} // namespace Vesk

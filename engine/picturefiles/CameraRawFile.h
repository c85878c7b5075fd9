#pragma once

// A camera raw file read by LibRaw (Debian's, the one the image library's
// raw reader uses) the way that reader read it, for the loads that do not
// go to the program's own raw decoder (raw/RawDecoder.h): a preview's
// picture, the frame's size, and the linear development of Sony SRF files.
// The image library's raw reader is not asked at all: it handed LibRaw's
// copy of the embedded preview to the library's JPEG reader, which read the
// preview's metadata with the library's own readers.
//
// The embedded preview is the bytes LibRaw reads of it (unpack_thumb) and
// makes a picture file of (dcraw_make_mem_thumb): a JPEG preview with
// LibRaw's own EXIF block in front where the preview begins without one
// (the raw file's orientation, camera and exposure), or a bitmap. A JPEG
// preview passes the same door as a JPEG file (JpegPictureFile.h): its end
// marker, the size limit and the capacity check before any pixel, its
// metadata read by the program, the picture turned by the last orientation
// it holds, as the library's JPEG reader turned it. A preview that LibRaw
// read past the end of the file, a JPEG preview that cannot be read, a
// bitmap preview whose bytes do not make its picture: each is refused for
// the preview, with the reason. A raw file without a preview has its raw
// data developed at 8 bits instead, as the image library's raw reader did;
// so has one whose preview LibRaw cannot read at all (one that lies well
// past the end of the file, a JPEG header that libjpeg finds fatal as LibRaw
// reads it), the photo being whole: the log says why the preview was not
// used.
//
// Raw data that LibRaw read past the end of the file are refused, with that
// reason, as a preview so read is: the stream hands LibRaw zeros there, which
// it would develop into a picture of the frame's size. Every load that gives
// nothing says why.
//
// What LibRaw says of a file that fails ("LibRaw : failed to open input
// stream (unknown format)", as the library's raw reader said it), and its
// own word of corrupt data or of the end of the file met in them, with the
// file's name, reach the loader's message collector and the log
// (ImageLibraryMessages.h). The warnings of libjpeg as LibRaw reads a JPEG
// preview's header ("Corrupt JPEG data: ...") do not: LibRaw gives libjpeg
// its standard error manager, which prints them on the standard error
// stream, and has no hook for them.
//
// Thread use: any thread; each call has its own LibRaw.

#include <QString>

struct FIBITMAP;

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {
namespace CameraRawFile {

// The raw frame's size as LibRaw reads it from the file's header; false when
// LibRaw does not take the file for camera raw.
bool frameSize(const Platform::ReadOnlyFile& file, unsigned* width, unsigned* height);

// The file loaded as the image library's raw reader loaded it with `flags`
// (its load flags):
// - FIF_LOAD_NOPIXELS: a 48-bit picture header of the frame's size; without
//   RAW_PREVIEW also with the preview's metadata and resolution;
// - RAW_PREVIEW: the embedded preview (above), or the raw data developed at
//   8 bits when the file has none that LibRaw reads;
// - neither: the raw data developed linearly into 48-bit RGB, with the
//   preview's metadata and resolution.
// With LibRaw's profile of the camera, where it has one. Null when the file
// cannot be read; `*refusal` (when given) then says why.
FIBITMAP* load(const Platform::ReadOnlyFile& file, int flags, QString* refusal);

} // namespace CameraRawFile
} // namespace Vesk

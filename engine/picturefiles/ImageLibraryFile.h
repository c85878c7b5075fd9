#pragma once

// A picture file loaded by FreeImage, as FreeImage_Load loads it, but for
// two entries of a TIFF file's first directory that FreeImage's TIFF reader
// mishandles:
// - the IPTC-NAA block (tag 33723). libtiff hands that block over with its
//   length in bytes, however the file stores it, and FreeImage's reader
//   takes that length for a count of 32-bit values: it parses four times
//   the block, reading on past the end of libtiff's buffer, and copies what
//   lies there into the picture's metadata (a dataset whose length runs
//   past the block, as in the blocks FreeImage itself writes, is copied
//   whole from beyond it). The loader has no use for IPTC metadata; the
//   block itself is read by tiffIptcBlock, with every length checked, for
//   the metadata of saved pictures.
// - the ICC profile (tag 34675). FreeImage's reader takes libtiff's pointer
//   to the profile, then has libtiff read the EXIF directory, which frees
//   the first directory's values, and copies the profile from the freed
//   memory afterwards: a TIFF file with both a profile and EXIF data (what
//   cameras, raw converters and image editors write) had the picture's
//   colours converted through whatever lay there by then. The profile is
//   read here instead, as libtiff reads it (an entry of BYTE or UNDEFINED
//   values that the file holds whole, up to FileIccProfile's largest
//   profile), and given to the bitmap as FreeImage would have given it.
// The file is read through FreeImage's I/O hooks with those entries' tag
// numbers shown to the library as numbers that name nothing.
//
// The library decodes pixels; the program reads the metadata. A JPEG file
// is decoded by libjpeg through the loader's own door, which keeps none of
// its segments (JpegPictureFile.h), and the picture is given what the image
// library's JPEG reader gave it and the program uses, read by the program:
// the ICC profile, the comment, the XMP packet, the EXIF block ("ExifRaw")
// and its orientation, for which the picture is turned where the flags ask
// JPEG_EXIFROTATE. A camera raw file is read by LibRaw as the library's raw
// reader read it, its JPEG preview through the same door (CameraRawFile.h).
// A WebP file's EXIF chunks are shown without their signature
// (ExifBlockScreen.h); its block, in either of its forms, and the
// orientation are read by the program, and the picture is turned by it as a
// JPEG picture is. Every other byte is the file's.
//
// Every format is read this way, from a file opened once
// (ReadOnlyFile.h): FreeImage never opens a file by its name, so what it
// reads is the file the loader's checks have read.
//
// A BMP file is shown to the library as BmpLibraryView.h says: a header
// of a length its reader refuses (those ImageMagick and GIMP write) as the
// 40-byte one it reads, and RLE8 data's last end-of-row code as the end of
// the picture.
//
// A GIF file that ends right after a whole frame, without the trailer that
// closes the file, is shown to the library with one (GifLibraryView.h).
//
// Errors: null when the file is not open (only regular files are opened)
// or FreeImage cannot load it, as FreeImage_Load.
// Thread use: any thread, as long as FreeImage is initialised.

#include "core/VeskExport.h"
#include "picturefiles/HiddenTiffTags.h"
#include "picturefiles/JpegStreamWalk.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct FIBITMAP;

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {
namespace ImageLibraryFile {

// The tag numbers the library is shown in place of the IPTC-NAA and ICC
// profile entries' (HiddenTiffTags.h).
constexpr unsigned kHiddenIptcTag = HiddenTiffTags::kIptc;
constexpr unsigned kHiddenIccTag = HiddenTiffTags::kIcc;

// The bitmap FreeImage loads from `file` as format `format` (a
// FREE_IMAGE_FORMAT value) with load flags `flags`; the caller releases it
// with FreeImage_Unload. With `refusal`, `*refusal` is set to why a JPEG
// picture or a camera raw file (its preview or its raw data) was refused
// (null returned), where that is why; a camera raw file always names one.
VESK_EXPORT FIBITMAP* load(int format, const Platform::ReadOnlyFile& file, int flags, QString* refusal = nullptr);

// The same for the regular file at `path`, opened for it alone.
VESK_EXPORT FIBITMAP* load(int format, const QString& path, int flags);

// As load, for a JPEG file that a walk of the whole file has read already
// (JpegStreamWalk::walkFile): the loader's check of the end marker walks it
// anyway.
FIBITMAP* loadJpeg(const Platform::ReadOnlyFile& file, int flags, const JpegStreamWalk& walk, QString* refusal);

// The format FreeImage finds in the file's content (a FREE_IMAGE_FORMAT
// value, FIF_UNKNOWN when none), as FreeImage_GetFileType finds it.
int fileType(const Platform::ReadOnlyFile& file);
// The most of an IPTC-NAA block that is read, and of a JPEG file's run of
// Photoshop resources (JpegStreamWalk.h says why a megabyte). The segments of
// a saved JPEG file (Iptc::jpegSegment) hold a run of at most this many
// bytes.
constexpr std::uint64_t kIptcBlockBound = JpegStreamWalk::kPhotoshopBytesBound;

// The IPTC-NAA block of the first directory of the TIFF file, as the file
// stores it: the bytes of an entry of type UNDEFINED, BYTE or LONG (count x
// 1 or 4 bytes) in their order, in either byte order of file. Only the part
// that lies in the file and within the first kIptcBlockBound bytes; empty
// when the file is not open, has no such entry or it has another type. Its
// datasets are not checked (IptcMetadata.h). With `pastBound`,
// `*pastBound` is set to how many bytes of the entry lie in the file past
// those first kIptcBlockBound (0 for a block within it).
VESK_EXPORT QByteArray tiffIptcBlock(const Platform::ReadOnlyFile& file, std::uint64_t* pastBound = nullptr);

// The IPTC-NAA block of the JPEG file: the data of the first IPTC resource
// (8BIM 0x0404) of its Photoshop segments (APP13 "Photoshop 3.0") before
// its first scan, those segments' resources taken as one run, as a writer
// splits a long run over several. Only what lies in the segments and
// within the first kIptcBlockBound bytes of their run; empty when the file
// is not open or has no such resource. Its datasets are not checked
// (IptcMetadata.h). The library is shown none of the segments: the block
// reaches saved JPEG files through the program's own segment. With
// `pastBound`, `*pastBound` is set to how many bytes more the resource
// claims when the run was cut at kIptcBlockBound (0 otherwise).
VESK_EXPORT QByteArray jpegIptcBlock(const Platform::ReadOnlyFile& file, std::uint64_t* pastBound = nullptr);

// Where the IPTC-NAA entry of the TIFF file's first directory lies; for
// tests. -1 when the file has none.
VESK_EXPORT long long iptcEntryOffset(const QString& path);

} // namespace ImageLibraryFile
} // namespace Vesk

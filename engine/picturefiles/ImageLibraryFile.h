#pragma once

// A picture file loaded by FreeImage, as FreeImage_Load loads it, but for
// one entry of a TIFF file's first directory that FreeImage's TIFF reader
// misreads: the IPTC-NAA block (tag 33723). libtiff hands that block over
// with its length in bytes, however the file stores it, and FreeImage's
// reader takes that length for a count of 32-bit values: it parses four
// times the block, reading on past the end of libtiff's buffer, and copies
// what lies there into the picture's metadata (a dataset whose length runs
// past the block, as in the blocks FreeImage itself writes, is copied
// whole from beyond it). The loader has no use for IPTC metadata, so the
// file is read here through FreeImage's I/O hooks with that entry's tag
// number shown to the library as a number that names nothing; every other
// byte is the file's.
//
// Every format is read this way, from a file opened once
// (ReadOnlyFile.h): FreeImage never opens a file by its name, so what it
// reads is the file the loader's checks have read.
//
// Errors: null when the file is not open (only regular files are opened)
// or FreeImage cannot load it, as FreeImage_Load.
// Thread use: any thread, as long as FreeImage is initialised.

#include "core/VeskExport.h"

#include <QString>

struct FIBITMAP;

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {
namespace ImageLibraryFile {

// The bitmap FreeImage loads from `file` as format `format` (a
// FREE_IMAGE_FORMAT value) with load flags `flags`; the caller releases it
// with FreeImage_Unload.
FIBITMAP* load(int format, const Platform::ReadOnlyFile& file, int flags);

// The same for the regular file at `path`, opened for it alone.
VESK_EXPORT FIBITMAP* load(int format, const QString& path, int flags);

// The format FreeImage finds in the file's content (a FREE_IMAGE_FORMAT
// value, FIF_UNKNOWN when none), as FreeImage_GetFileType finds it.
int fileType(const Platform::ReadOnlyFile& file);

// Where the IPTC-NAA entry of the TIFF file's first directory lies; for
// tests. -1 when the file has none.
VESK_EXPORT long long iptcEntryOffset(const QString& path);

} // namespace ImageLibraryFile
} // namespace Vesk

#pragma once

// The size of the picture a file claims, read from its header before any
// pixel is decoded, so that a picture too large to hold is refused before
// the image library allocates it (PictureSizeLimit.h).
//
// For most formats FreeImage itself reads the header (a load with
// FIF_LOAD_NOPIXELS gives the size its full load would allocate). JPEG
// headers are read here: FreeImage's header-only JPEG load starts libjpeg's
// decompression, which for a progressive file allocates the coefficients of
// the whole picture (2 GB for a 700-byte file claiming 16000 x 16000). The formats
// whose FreeImage plug-in cannot read a header alone (GIF, IFF, MNG, WBMP,
// XBM, DDS, SGI, JPEG 2000) are read here as well, from the few bytes that
// hold the size, and so are those whose plug-in follows numbers of the
// header that the file has not yet been checked against when it is asked
// for the header alone (Targa, Sun raster, PCX, Dr. Halo, XPM, and the
// formats the loader does not read: PSD, JNG); the plug-ins of the others
// the loader does not read (ICO, JPEG XR, PICT) are not asked at all. Only those bytes are read: a walk over segments, chunks or
// boxes moves by their declared lengths and stops at the first one that
// gives the size or at the end of the file.
//
// Errors: an unknown size (`known` false) when the header cannot be read or
// does not say it; the load that follows then fails or succeeds on its own.
// Thread use: any thread, as long as FreeImage is initialised.

#include <cstdint>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {
namespace PictureFileHeader {

struct ClaimedSize {
    bool known = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The size of the picture FreeImage would load from `file` as format
// `format` (a FREE_IMAGE_FORMAT) with load flags `flags`.
// Unknown for camera raw files: their header gives the sensor's size, not
// the embedded preview's that a preview load makes of them.
ClaimedSize claimedSize(const Platform::ReadOnlyFile& file, int format, int flags);

} // namespace PictureFileHeader
} // namespace Vesk

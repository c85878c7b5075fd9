#pragma once

// The EXIF blocks of picture files, read by the program rather than by
// FreeImage: the library's EXIF reader reads the first directory as many
// entries as its count claims without a look at the block's end, adds a
// thumbnail's offset and length in 32 bits, loads that thumbnail as a whole
// picture at whatever size it claims, and reads maker notes past their block.
// No block is shown to it: a JPEG stream's segments are read by the JPEG
// library itself, which keeps none of them (JpegDecoder.h), and a WebP
// file's EXIF chunks are shown with their signature "Exif" as "XXif", which
// no reader takes for EXIF (a chunk that begins with the TIFF header, as the
// WebP format writes it, the library's reader does not take for EXIF
// either). What the program uses of a block (the block itself, for the JPEG
// writer, and the orientation of its first directory) is read here, through
// a bounded walk, and given to the picture (ImageLibraryFile.h).
//
// A block is whole when its TIFF header is one and its first directory (its
// count, its entries and its link to the next) lies in it: that is what the
// saved files' own readers, and the program's walks (ExifWalk.h), need of
// it. A block that is not whole is not given to the picture: it loads
// without it, as a file without EXIF data.
//
// One thread at a time, as the window it reads through.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

class PictureFileWindow;

namespace ExifBlockScreen {

// The signature of an EXIF block in a JPEG segment or a WebP chunk.
constexpr unsigned char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};

// The file offsets of the signatures to hide (an EXIF block's "Exif", a
// WebP chunk's name "EXIF"), in the order they were met.
using Hidden = std::vector<std::uint64_t>;

// The signature's bytes the library is shown in place of its first two.
constexpr unsigned char kHiddenSignature[2] = {'X', 'X'};

// What the program reads of the TIFF structure of `length` bytes at `tiff`
// of the file (a block's, after its signature): whether it is whole, and the
// Orientation entry of its first directory, the last one there as the
// library's reader kept it: a SHORT or a LONG (or their signed kinds) with
// at least one value, its first value as stored, and the turn it names (1
// to 8; 0 for any other value, or none).
struct Reading {
    bool whole = false;
    bool hasOrientation = false;
    std::uint32_t orientationValue = 0;
    int orientation = 0;
};
Reading read(PictureFileWindow& window, std::uint64_t tiff, std::uint64_t length);

// A WebP file's EXIF chunks: those with the signature are hidden, and so is
// the chunk name of each after the first (shown as "XXIF"); the first one,
// when it is whole, is the picture's block, in either form: "Exif\0\0" and
// the TIFF structure (as JPEG files and the library's WebP writer hold it),
// or the TIFF structure alone (as the WebP format has it, and cwebp,
// webpmux and most writers write it).
struct WebpExif {
    Hidden hidden;
    bool hasBlock = false;
    bool withSignature = false; // the data begins with the signature
    std::uint64_t block = 0;  // where the chunk's data begins
    std::uint64_t length = 0; // the chunk's data
    Reading reading;
};
WebpExif webpFile(const Platform::ReadOnlyFile& file);

// Lays the hidden signatures (sorted) over `bytes`, the `count` bytes of the
// file at `offset` just read for the library.
void cover(const Hidden& sortedHidden, std::uint64_t offset, unsigned char* bytes, std::size_t count);

} // namespace ExifBlockScreen
} // namespace Vesk

#pragma once

// The EXIF blocks of picture files, read by the program rather than by
// FreeImage: the library's EXIF reader reads the first directory as many
// entries as its count claims without a look at the block's end, adds a
// thumbnail's offset and length in 32 bits, loads that thumbnail as a whole
// picture at whatever size it claims, and reads maker notes past their block.
// No block is shown to it: a JPEG stream's APP1 segments are shown as
// segments it does not read (JpegLibraryStream.h), and a WebP file's EXIF
// chunks with their signature "Exif" as "XXif", which no reader takes for
// EXIF. What the program uses of a block (the block itself, for the JPEG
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

// The file offsets of the signatures to hide (an EXIF block's "Exif"), in
// the order they were met.
using Hidden = std::vector<std::uint64_t>;

// The signature's bytes the library is shown in place of its first two.
constexpr unsigned char kHiddenSignature[2] = {'X', 'X'};

// What the program reads of the block of `length` bytes at `block` of the
// file (its signature included, not checked): whether it is whole, and the
// Orientation entry of its first directory, its SHORT value when it is 1 to
// 8 (0 when the block has none, or another, or is not whole).
struct Reading {
    bool whole = false;
    int orientation = 0;
};
Reading read(PictureFileWindow& window, std::uint64_t block, std::uint64_t length);

// A WebP file's EXIF chunks: every one is hidden, and the last whole one is
// the picture's block.
struct WebpExif {
    Hidden hidden;
    bool hasBlock = false;
    std::uint64_t block = 0;  // its signature's offset
    std::uint64_t length = 0; // its signature included
    int orientation = 0;
};
WebpExif webpFile(const Platform::ReadOnlyFile& file);

// Lays the hidden signatures (sorted) over `bytes`, the `count` bytes of the
// file at `offset` just read for the library.
void cover(const Hidden& sortedHidden, std::uint64_t offset, unsigned char* bytes, std::size_t count);

} // namespace ExifBlockScreen
} // namespace Vesk

#pragma once

// The EXIF blocks FreeImage's readers are not shown: every block a reader of
// the library would parse is found by a walk of the program's own and
// checked where the library's EXIF reader does not check it; a block that is
// not whole is shown to the library with its signature "Exif" as "XXif",
// which no reader takes for EXIF (ImageLibraryFile lays that over the bytes
// the library reads). The picture then loads without the block, as a file
// without EXIF data; a whole block keeps its metadata and orientation.
//
// What the library's EXIF reader reads unchecked, found by giving its
// readers blocks made for it:
// - the first directory: as many 12-byte entries as its count claims, and
//   its link to the next, with no look at the block's end (a few dozen bytes
//   claiming 65535 entries ended the program). The other directories (the
//   EXIF, GPS and interoperability ones, maker notes, the thumbnail's) and
//   the places of values it checks by itself.
// - the thumbnail that the second directory points to (JPEGInterchangeFormat
//   and its length): the reader adds offset and length in 32 bits before it
//   compares them with the block's end, so a sum past 2^32 points it
//   anywhere. A thumbnail that lies in the block is loaded as a JPEG picture
//   from memory, whose own APP1 blocks (and their thumbnails) are read the
//   same way: they are walked the same way here, to a few levels deep.
//
// Where the readers meet blocks, each an APP1 segment's data, or a chunk's,
// beginning with "Exif" and two zero bytes:
// - a JPEG stream: every APP1 segment from the start marker to the end
//   marker. libjpeg keeps the markers it meets while it reads the scans of a
//   progressive file, or of any file of several scans, and the JPEG reader
//   reads them afterwards, also in a load of the header alone. The JPEG
//   reader also loads the JPEG thumbnail of a JFIF extension segment (APP0,
//   "JFXX" and the code 0x10) as a picture, with its blocks; one too deeply
//   nested is hidden the same way, its "JF" shown as "XX".
// - a WebP file: its EXIF chunks.
// - a camera raw file: the JPEG preview that FreeImage's raw reader loads
//   in every kind of load (for the preview, and for the metadata of the
//   others), which LibRaw reads from the file in one piece.
// A segment or chunk that runs past the end of what holds it is not whole:
// the JPEG library fills what is missing with end markers, which the EXIF
// reader would then take for numbers.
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

// The file offsets of the signatures to hide (an EXIF block's "Exif", a
// JFIF thumbnail's "JFXX"), in the order they were met.
using Hidden = std::vector<std::uint64_t>;

// The signature's bytes the library is shown in place of its first two.
constexpr unsigned char kHiddenSignature[2] = {'X', 'X'};

// Walks a JPEG stream from `at` (past its start marker) along every segment
// and the data of every scan up to its end marker, none at or past `end`;
// true when the end marker is reached. With `hidden`, the blocks of its APP1
// segments that are not whole are added to it, and those met in its
// thumbnails (of the whole blocks and of JFIF segments).
bool walkJpeg(PictureFileWindow& window, std::uint64_t at, std::uint64_t end, Hidden* hidden);

// The blocks a JPEG file holds that are not whole (walkJpeg over the whole
// file).
Hidden jpegFile(const Platform::ReadOnlyFile& file);

// The same for a WebP file: its EXIF chunks, and the thumbnails of the whole
// ones.
Hidden webpFile(const Platform::ReadOnlyFile& file);

// Lays the hidden signatures (sorted) over `bytes`, the `count` bytes of the
// file at `offset` just read for the library.
void cover(const Hidden& sortedHidden, std::uint64_t offset, unsigned char* bytes, std::size_t count);

} // namespace ExifBlockScreen
} // namespace Vesk

#pragma once

// A BMP file as FreeImage's BMP reader is shown it. That reader (3.18, as
// Debian builds it) refuses every information header but the 12- and
// 40-byte ones ("Invalid file format"), and so every file with a 108- or
// 124-byte header: what ImageMagick writes by default, what GIMP writes
// with colour space information, any file with an alpha mask. The first 40
// bytes of the 52-, 56-, 108- and 124-byte headers are laid out as the
// 40-byte one, so the reader is shown that header alone:
// - the file header's pixel offset (and its size of the file) less the
//   bytes taken out; the information header's length 40;
// - for bit fields, the red, green and blue masks (the first 12 bytes after
//   those 40) where a 40-byte header's follow it;
// - the rest of the header (the alpha mask, colour space, profile) left
//   out; the colour table and the pixels follow as in the file.
// And the end-of-row code that ends the last row of RLE8 data is shown as
// an end-of-picture code, which means the same there and which the reader
// does not fail on (BmpRunLength.h). Every other byte is the file's.
//
// The pixels then come out as ImageMagick's reader reads them, but for
// what BmpHeaders::libraryRefusal refuses beforehand. A file that needs
// none of this is shown as it is.
//
// Thread use: one thread at a time; the file must outlive the view.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

class BmpLibraryView {
public:
    // The view of `file`; `pixels` false when only the headers are to be
    // read (the run-length data is then not walked).
    BmpLibraryView(const Platform::ReadOnlyFile& file, bool pixels);

    // Whether the library is shown anything but the file's own bytes.
    bool reshaped() const { return !m_head.empty() || m_endOfRowAt >= 0; }

    // The length of the file as shown.
    std::uint64_t size() const;

    // Up to `count` bytes as shown at `offset`, as ReadOnlyFile::readAt
    // reads them: how many, or -1 when the system refuses the read.
    std::int64_t readAt(std::uint64_t offset, unsigned char* out, std::size_t count) const;

private:
    const Platform::ReadOnlyFile& m_file;
    // The headers as shown, in place of the file's first m_resumeAt bytes;
    // empty when the headers are shown as they are.
    std::vector<unsigned char> m_head;
    std::uint64_t m_resumeAt = 0;
    // The file offset of the last row's end-of-row code, -1 when none is
    // shown otherwise.
    std::int64_t m_endOfRowAt = -1;
};

} // namespace Vesk

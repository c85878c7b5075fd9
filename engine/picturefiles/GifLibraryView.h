#pragma once

// A GIF file as FreeImage's GIF reader is shown it. That reader (3.18)
// walks every block of the file up to its trailer (the byte 0x3B) before it
// decodes a frame, and refuses a file that ends without one ("EOF reading
// blocks"), though every frame in it is whole: some writers left the
// trailer out, and icons written so shipped for years; ImageMagick and
// Pillow read them. A file whose blocks end with the file right after a
// frame (its data sub-blocks closed by their empty block), and whose last
// frame's codes make that frame as the loader's check judges it
// (GifCodeStream.h), is shown with a trailer after its last byte.
//
// Nothing else is added: a file cut anywhere else, inside a frame's
// sub-blocks (the empty block missing too), inside an extension or after
// one, is shown as it is and refused by the reader in its own words; so is
// one whose last frame's codes do not make the frame. Every other file is
// shown as it is.
//
// Thread use: one thread at a time; the file must outlive the view.

#include <cstddef>
#include <cstdint>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

class GifLibraryView {
public:
    explicit GifLibraryView(const Platform::ReadOnlyFile& file);

    // Whether the library is shown anything but the file's own bytes.
    bool reshaped() const { return m_trailer; }

    // The length of the file as shown.
    std::uint64_t size() const;

    // Up to `count` bytes as shown at `offset`, as ReadOnlyFile::readAt
    // reads them: how many, or -1 when the system refuses the read.
    std::int64_t readAt(std::uint64_t offset, unsigned char* out, std::size_t count) const;

private:
    const Platform::ReadOnlyFile& m_file;
    std::uint64_t m_fileSize = 0;
    bool m_trailer = false; // a trailer shown after the file's last byte
};

} // namespace Vesk

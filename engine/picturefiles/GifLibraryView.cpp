#include "picturefiles/GifLibraryView.h"

#include "picturefiles/FileByteOrder.h"
#include "picturefiles/GifCodeStream.h"
#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"

#include <cstring>

namespace Vesk {

namespace {

constexpr unsigned char kExtension = 0x21;
constexpr unsigned char kFrame = 0x2C;
constexpr unsigned char kTrailer = 0x3B;

// Passes over the data sub-blocks at `*at` (each a length byte and that
// many bytes, closed by an empty one), as the reader passes over them. False
// when the file ends before the empty block.
bool skipSubBlocks(PictureFileWindow& file, std::uint64_t* at)
{
    for (;;) {
        const unsigned char* length = file.exactly(*at, 1);
        if (!length)
            return false;
        *at += 1 + *length;
        if (*length == 0)
            return true;
    }
}

// Whether the blocks of the GIF file, walked as the reader walks them, end
// with the file right after a frame whose codes make the whole frame.
bool endsAfterWholeFrame(PictureFileWindow& file)
{
    const unsigned char* head = file.exactly(0, 13);
    if (!head || std::memcmp(head, "GIF8", 4) != 0)
        return false;
    std::uint64_t at = 13;
    if (head[10] & 0x80)
        at += 3 * (std::uint64_t(2) << (head[10] & 7)); // the global colour table
    for (;;) {
        const unsigned char* block = file.exactly(at, 1);
        if (!block)
            return false; // the file ends before the first frame, or after an extension
        if (*block == kExtension) { // its label, then sub-blocks
            at += 2;
            if (!skipSubBlocks(file, &at))
                return false;
            continue;
        }
        if (*block != kFrame)
            return false; // the trailer, or a block the reader fails on
        const unsigned char* descriptor = file.exactly(at + 1, 9);
        if (!descriptor)
            return false;
        const std::uint64_t width = FileByteOrder::le16(descriptor + 4);
        const std::uint64_t height = FileByteOrder::le16(descriptor + 6);
        at += 10;
        if (descriptor[8] & 0x80)
            at += 3 * (std::uint64_t(2) << (descriptor[8] & 7)); // a local colour table
        const unsigned char* codeSize = file.exactly(at, 1);
        if (!codeSize)
            return false;
        const unsigned minimumCodeSize = *codeSize;
        const std::uint64_t dataAt = at + 1;
        at = dataAt;
        if (!skipSubBlocks(file, &at))
            return false;
        if (at == file.size())
            return GifCodeStream::shortfall(file, dataAt, minimumCodeSize, width, height).isEmpty();
    }
}

} // namespace

GifLibraryView::GifLibraryView(const Platform::ReadOnlyFile& file)
    : m_file(file)
    , m_fileSize(file.size())
{
    // A file that ends right after a frame ends with the empty block that
    // closes its sub-blocks; only such a file is walked.
    unsigned char last = kTrailer;
    if (m_fileSize == 0 || !file.readExactly(m_fileSize - 1, &last, 1) || last != 0)
        return;
    PictureFileWindow window(file);
    m_trailer = endsAfterWholeFrame(window);
}

std::uint64_t GifLibraryView::size() const
{
    return m_fileSize + (m_trailer ? 1 : 0);
}

std::int64_t GifLibraryView::readAt(std::uint64_t offset, unsigned char* out, std::size_t count) const
{
    const std::int64_t read = offset < m_fileSize ? m_file.readAt(offset, out, count) : 0;
    if (read < 0 || !m_trailer)
        return read;
    // The trailer, where a read reaches past the file's last byte.
    const std::uint64_t end = offset + std::uint64_t(read);
    if (end == m_fileSize && std::uint64_t(read) < count) {
        out[read] = kTrailer;
        return read + 1;
    }
    return read;
}

} // namespace Vesk

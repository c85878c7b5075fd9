#include "picturefiles/BmpLibraryView.h"

#include "picturefiles/BmpHeaders.h"
#include "picturefiles/BmpRunLength.h"
#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"

#include <algorithm>

namespace Vesk {

namespace {

// The length of the header the library reads, and of the masks that follow
// it for bit fields.
constexpr std::uint32_t kLibraryInfoBytes = 40;
constexpr std::uint32_t kMaskBytes = 12;

void putLe32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

BmpLibraryView::BmpLibraryView(const Platform::ReadOnlyFile& file, bool pixels)
    : m_file(file)
{
    PictureFileWindow window(file);
    const BmpHeaders headers = BmpHeaders::read(window);
    if (!headers.valid)
        return;
    if (pixels && headers.bottomUpRle8())
        m_endOfRowAt = BmpRunLength::walk(window, headers.pixelOffset, headers.width, headers.height).lastRowEndAt;

    const bool longer = headers.infoBytes == 52 || headers.infoBytes == 56 || headers.infoBytes == 108
        || headers.infoBytes == 124;
    // Pixels said to lie in the part left out have no place in the view;
    // such a file is refused before it is read (libraryRefusal), and shown
    // as it is to anyone who reads it all the same.
    if (!longer || headers.pixelOffset < headers.headersEnd())
        return;
    const std::uint32_t kept
        = kLibraryInfoBytes + (headers.compression == BmpHeaders::kBitFields ? kMaskBytes : 0);
    const std::uint32_t removed = headers.infoBytes - kept;
    m_head.resize(BmpHeaders::kFileHeaderBytes + kept);
    if (!file.readExactly(0, m_head.data(), m_head.size())) {
        m_head.clear();
        return;
    }
    if (headers.fileSizeField >= removed)
        putLe32(m_head.data() + 2, headers.fileSizeField - removed);
    putLe32(m_head.data() + 10, headers.pixelOffset - removed);
    putLe32(m_head.data() + BmpHeaders::kFileHeaderBytes, kLibraryInfoBytes);
    m_resumeAt = BmpHeaders::kFileHeaderBytes + headers.infoBytes;
}

std::uint64_t BmpLibraryView::size() const
{
    const std::uint64_t removed = m_resumeAt - m_head.size();
    return m_file.size() - removed;
}

std::int64_t BmpLibraryView::readAt(std::uint64_t offset, unsigned char* out, std::size_t count) const
{
    std::size_t got = 0;
    if (offset < m_head.size()) {
        got = std::min<std::size_t>(count, m_head.size() - std::size_t(offset));
        std::copy_n(m_head.data() + offset, got, out);
        if (got == count)
            return std::int64_t(got);
        offset += got;
    }
    // Past the head, the file's bytes from where the head ends in it.
    const std::uint64_t from = offset - m_head.size() + m_resumeAt;
    const std::int64_t read = m_file.readAt(from, out + got, count - got);
    if (read < 0)
        return got > 0 ? std::int64_t(got) : -1;
    if (m_endOfRowAt >= 0) {
        // The end-of-row code's second byte, 0, becomes 1: end of picture.
        const std::uint64_t at = std::uint64_t(m_endOfRowAt) + 1;
        if (at >= from && at < from + std::uint64_t(read))
            out[got + (at - from)] = 1;
    }
    return std::int64_t(got) + read;
}

} // namespace Vesk

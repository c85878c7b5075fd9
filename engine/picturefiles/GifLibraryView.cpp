#include "picturefiles/GifLibraryView.h"

#include "picturefiles/GifBlockWalk.h"
#include "picturefiles/GifCodeStream.h"
#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"


namespace Vesk {

namespace {

constexpr unsigned char kTrailer = 0x3B;

// Whether the blocks of the GIF file, walked as the reader walks them, end
// with the file right after a frame whose codes make the whole frame.
bool endsAfterWholeFrame(PictureFileWindow& file)
{
    GifBlockWalk walk(file);
    if (!walk.header())
        return false;
    GifFrame frame;
    // The file may end before the first frame, after an extension, at the
    // trailer or on a block the reader fails on: none is shown a trailer.
    while (walk.nextFrame(frame)) {
        if (frame.minimumCodeSize < 0 || !walk.passSubBlocks())
            return false;
        if (walk.position() == file.size())
            return GifCodeStream::shortfall(file, frame.dataAt, unsigned(frame.minimumCodeSize), frame.width,
                                            frame.height)
                .isEmpty();
    }
    return false;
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

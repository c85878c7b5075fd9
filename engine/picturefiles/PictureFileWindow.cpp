#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"

#include <algorithm>

namespace Vesk {

PictureFileWindow::PictureFileWindow(const Platform::ReadOnlyFile& file)
    : m_file(file)
    , m_size(file.size())
{
}

bool PictureFileWindow::isOpen() const
{
    return m_file.isOpen();
}

bool PictureFileWindow::fill(std::uint64_t offset)
{
    m_length = 0;
    m_start = offset;
    if (!m_file.isOpen() || offset >= m_size)
        return false;
    if (m_buffer.empty())
        m_buffer.resize(kWindowBytes);
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, m_size - offset));
    // Cut short meanwhile, or unreadable: what was read stands.
    const std::int64_t got = m_file.readAt(offset, m_buffer.data(), wanted);
    m_length = got > 0 ? static_cast<std::size_t>(got) : 0;
    return m_length > 0;
}

const unsigned char* PictureFileWindow::bytesAt(std::uint64_t offset, std::size_t wanted, std::size_t* available)
{
    *available = 0;
    if (offset >= m_size || wanted == 0)
        return nullptr;
    // What the window holds from `offset` on, however little: a walk that
    // asks for more than that is given the rest by the next read, which
    // starts where this one ends. Refilling whenever fewer bytes than asked
    // for were left read the file again from every 0xFF of a JPEG scan.
    const bool inWindow = offset >= m_start && offset < m_start + m_length;
    if (!inWindow && !fill(offset))
        return nullptr;
    const std::size_t skip = static_cast<std::size_t>(offset - m_start);
    *available = std::min(wanted, m_length - skip);
    return m_buffer.data() + skip;
}

const unsigned char* PictureFileWindow::exactly(std::uint64_t offset, std::size_t count)
{
    if (count == 0 || count > kWindowBytes || offset >= m_size || m_size - offset < count)
        return nullptr;
    // In one piece: the window moves to `offset` when it does not hold all
    // of them.
    const bool inWindow = offset >= m_start && offset + count <= m_start + m_length;
    if (!inWindow && !fill(offset))
        return nullptr;
    return m_length - static_cast<std::size_t>(offset - m_start) >= count ? m_buffer.data() + (offset - m_start)
                                                                         : nullptr;
}

bool PictureFileCursor::fill()
{
    m_bytes = m_file.bytesAt(m_at, PictureFileWindow::kWindowBytes, &m_available);
    m_next = 0;
    if (!m_bytes) {
        m_available = 0;
        return false;
    }
    m_at += m_available;
    return true;
}

bool PictureFileCursor::skip(std::uint64_t count)
{
    const std::uint64_t buffered = m_available - m_next;
    if (count <= buffered) {
        m_next += static_cast<std::size_t>(count);
        return true;
    }
    const std::uint64_t target = position() + count;
    m_at = target;
    m_next = m_available = 0;
    return target <= m_file.size();
}

} // namespace Vesk

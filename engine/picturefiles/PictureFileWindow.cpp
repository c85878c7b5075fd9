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
    wanted = std::min(wanted, kWindowBytes);
    const std::uint64_t end = m_start + m_length;
    // Served from the window when it holds all that was asked for, or all
    // that the file has from there.
    const bool inWindow = offset >= m_start && offset < end && (offset + wanted <= end || end >= m_size);
    if (!inWindow && !fill(offset))
        return nullptr;
    const std::size_t skip = static_cast<std::size_t>(offset - m_start);
    *available = std::min(wanted, m_length - skip);
    return m_buffer.data() + skip;
}

const unsigned char* PictureFileWindow::exactly(std::uint64_t offset, std::size_t count)
{
    std::size_t available = 0;
    const unsigned char* bytes = bytesAt(offset, count, &available);
    return bytes && available == count ? bytes : nullptr;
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

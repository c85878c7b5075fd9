#include "ReadOnlyFileDevice.h"

#include "ReadOnlyFile.h"

#include <QtGlobal>

#include <cerrno>

namespace Platform {

ReadOnlyFileDevice::ReadOnlyFileDevice(const ReadOnlyFile& file)
    : m_file(file)
{
    if (m_file.isOpen())
        QIODevice::open(QIODevice::ReadOnly);
}

qint64 ReadOnlyFileDevice::size() const
{
    return static_cast<qint64>(m_file.size());
}

qint64 ReadOnlyFileDevice::readData(char* data, qint64 maxSize)
{
    // QIODevice calls this with pos() at the device's own position (its
    // buffer used up), as QBuffer relies on.
    const qint64 at = pos();
    if (at < 0 || maxSize <= 0)
        return 0;
    const std::int64_t got = m_file.readAt(static_cast<std::uint64_t>(at), data, static_cast<std::size_t>(maxSize));
    if (got < 0)
        setErrorString(qt_error_string(errno));
    return got;
}

qint64 ReadOnlyFileDevice::writeData(const char*, qint64)
{
    return -1;
}

} // namespace Platform

/*
 * Serves bounded reads at given offsets from either an open descriptor or a byte array. The two
 * factories fix the source and the size; readBytes builds on readExactly and that on readAt, where
 * the source is chosen and short reads are dealt with.
 */
#include "ReadOnlyFile.h"

#include "RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <utility>
#include <cerrno>
#include <limits>

#include <unistd.h>

namespace Platform {

ReadOnlyFile ReadOnlyFile::open(const QString& path)
{
    ReadOnlyFile file;
    file.m_name = path;
    int error = 0;
    Descriptor fd = openRegularFile(QFile::encodeName(path).constData(), &error, true, &file.m_size);
    if (!fd.valid()) {
        // An error of 0 would say that the file is open, so a failure without a code becomes EIO.
        file.m_error = error ? error : EIO;
        file.m_size = 0;
        return file;
    }
    file.m_fd = std::move(fd);
    return file;
}

ReadOnlyFile ReadOnlyFile::inMemory(QByteArray bytes, const QString& name)
{
    ReadOnlyFile file;
    file.m_name = name;
    file.m_inMemory = true;
    // Taken before the move below, which may leave `bytes` empty.
    file.m_size = std::uint64_t(bytes.size());
    file.m_bytes = std::move(bytes);
    return file;
}

QString ReadOnlyFile::openErrorString() const
{
    return Platform::openErrorString(m_error);
}

std::int64_t ReadOnlyFile::readAt(std::uint64_t offset, void* out, std::size_t count) const
{
    if (!isOpen())
        return -1;
    // Also keeps the subtraction below from wrapping. With a size of 100, 20 bytes asked for at
    // offset 90 become 10.
    if (offset >= m_size || count == 0)
        return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
    if (m_inMemory) {
        std::memcpy(out, m_bytes.constData() + offset, count);
        return static_cast<std::int64_t>(count);
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_fd.get(), static_cast<char*>(out) + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already read are reported rather than lost; -1 is returned only when nothing was
        // read before the error.
        if (got < 0)
            return done ? static_cast<std::int64_t>(done) : -1;
        if (got == 0)
            break; // cut short since it was opened
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool ReadOnlyFile::readExactly(std::uint64_t offset, void* out, std::size_t count) const
{
    return readAt(offset, out, count) == static_cast<std::int64_t>(count);
}

QByteArray ReadOnlyFile::readBytes(std::uint64_t offset, std::uint64_t count) const
{
    // Compared by subtraction, since offset + count could overflow; the test of `offset` must come
    // first for that to hold.
    if (count == 0 || offset > m_size || m_size - offset < count
        || count > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return QByteArray();
    QByteArray bytes(static_cast<int>(count), '\0');
    return readExactly(offset, bytes.data(), static_cast<std::size_t>(count)) ? bytes : QByteArray();
}

} // namespace Platform

/*
 * Closes the held descriptor on destruction or when another is moved in, and looks up paths
 * through /proc.
 */
#include "Descriptor.h"

#include <climits>

#include <unistd.h>

namespace Platform {

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::string Descriptor::pathOf(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof(buffer));
    // readlink cuts silently, so a full buffer counts as failure; a pipe or socket has no path and
    // reads like "pipe:[123]".
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buffer) || buffer[0] != '/')
        return std::string();
    return std::string(buffer, static_cast<std::size_t>(n));
}

} // namespace Platform

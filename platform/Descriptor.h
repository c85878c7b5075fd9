#pragma once

// An open file descriptor, closed with the object. Moves, never copies: one
// owner closes it once. Used from one thread at a time.

#include <string>

namespace Platform {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release();

    // Where the file open at `fd` lies now, as the kernel names it (an
    // absolute path); empty when /proc cannot say.
    static std::string pathOf(int fd);

private:
    int m_fd = -1;
};

} // namespace Platform

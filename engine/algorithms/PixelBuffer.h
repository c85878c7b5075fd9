#pragma once

#include <cstddef>

namespace Vesk {

// A large, short-lived pixel buffer taken straight from the system: its pages
// are not cleared twice (they arrive zeroed, and the writer fills every row),
// and the kernel is asked to back it with huge pages, which makes the first
// touch of a 70 MB picture several times cheaper than with 4 KB pages.
// Writers wrap it in their own headers.
class PixelBuffer {
public:
    explicit PixelBuffer(std::size_t bytes);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    // Null when the memory could not be had.
    unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace Vesk

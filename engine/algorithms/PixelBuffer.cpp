#include "algorithms/PixelBuffer.h"

#include <sys/mman.h>

namespace Vesk {

PixelBuffer::PixelBuffer(std::size_t bytes)
{
    if (bytes == 0)
        return;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
#ifdef MADV_HUGEPAGE
    // Advice only: without transparent huge pages the buffer works the same.
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    m_data = static_cast<unsigned char*>(memory);
    m_size = bytes;
}

PixelBuffer::~PixelBuffer()
{
    if (m_data)
        munmap(m_data, m_size);
}

} // namespace Vesk

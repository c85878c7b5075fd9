#include "raw/RawLargeBlocks.h"

#include <omp.h>
#include <sys/mman.h>

#include <cstdint>

namespace Vesk {

void prepareLargeBlock(void* data, std::size_t bytes)
{
    if (!data || bytes < kLargeBlockBytes)
        return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = start + bytes;
#ifdef MADV_HUGEPAGE
    // Advice only, on the whole pages inside the block (malloc's header page
    // stays as it is); without transparent huge pages nothing changes.
    const std::uintptr_t pageSize = 4096;
    const std::uintptr_t first = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = end & ~(pageSize - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    // One write a 4 KB page: with huge pages the first write of each 2 MB
    // takes the fault, the rest find their page present.
    unsigned char* bytesOf = static_cast<unsigned char*>(data);
    const std::int64_t pages = static_cast<std::int64_t>((bytes + 4095) / 4096);
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < pages; ++i) {
        const std::size_t offset = static_cast<std::size_t>(i) * 4096;
        bytesOf[offset < bytes ? offset : bytes - 1] = 0;
    }
}

} // namespace Vesk

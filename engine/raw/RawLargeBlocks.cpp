#include "raw/RawLargeBlocks.h"

#include <omp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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

namespace {

// Bands of whole 64 KB pieces, one band after the other in each thread's
// share, so that neighbouring threads do not write the same cache lines.
template <class Band>
void inBands(std::size_t bytes, Band&& band)
{
    if (bytes < kLargeBlockBytes) {
        band(std::size_t(0), bytes);
        return;
    }
    const std::size_t piece = std::size_t(1) << 16;
    const std::int64_t pieces = static_cast<std::int64_t>((bytes + piece - 1) / piece);
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < pieces; ++i) {
        const std::size_t from = static_cast<std::size_t>(i) * piece;
        band(from, std::min(piece, bytes - from));
    }
}

} // namespace

void zeroLargeBlock(void* data, std::size_t bytes)
{
    if (!data || bytes == 0)
        return;
    unsigned char* out = static_cast<unsigned char*>(data);
    inBands(bytes, [out](std::size_t from, std::size_t count) { std::memset(out + from, 0, count); });
}

void copyLargeBlock(void* destination, const void* source, std::size_t bytes)
{
    if (!destination || !source || bytes == 0)
        return;
    unsigned char* out = static_cast<unsigned char*>(destination);
    const unsigned char* in = static_cast<const unsigned char*>(source);
    inBands(bytes, [out, in](std::size_t from, std::size_t count) { std::memcpy(out + from, in + from, count); });
}

} // namespace Vesk

#pragma once

// Large short-lived buffers of a development (the file's bytes, the frames,
// the demosaic's planes, the picture) are touched for the first time here,
// before they are filled. On this kind of machine the first touch of fresh
// memory costs more than the arithmetic of a whole development: with 4 KB
// pages it is one fault a page, taken by a single thread. Huge pages and a
// first touch shared by all threads make it a few milliseconds.

#include <cstddef>
#include <vector>

namespace Vesk {

// Blocks below this size are left to the allocator as they come.
constexpr std::size_t kLargeBlockBytes = std::size_t(4) << 20;

// Asks for huge pages over `bytes` from `data` and touches every page from
// the OpenMP threads (writing zeros to the pages' first bytes: call it only
// on memory whose contents do not matter yet). Does nothing below
// kLargeBlockBytes.
void prepareLargeBlock(void* data, std::size_t bytes);

// Gives `v` room for `count` elements, prepared as above when the room is
// new. The elements themselves are not made: the caller assigns or resizes.
template <class T>
void reserveLargeVector(std::vector<T>& v, std::size_t count)
{
    if (v.capacity() >= count)
        return;
    std::vector<T>().swap(v);
    v.reserve(count);
    prepareLargeBlock(v.data(), count * sizeof(T));
}

} // namespace Vesk

#pragma once

// Large short-lived buffers of a development (the file's bytes, the frames,
// the demosaic's planes, the picture) are touched for the first time here,
// before they are filled. On this kind of machine the first touch of fresh
// memory costs more than the arithmetic of a whole development: with 4 KB
// pages it is one fault a page, taken by a single thread. Huge pages and a
// first touch shared by all threads make it a few milliseconds.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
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
template <class T, class Allocator>
void reserveLargeVector(std::vector<T, Allocator>& v, std::size_t count)
{
    if (v.capacity() >= count)
        return;
    std::vector<T, Allocator>().swap(v);
    v.reserve(count);
    prepareLargeBlock(v.data(), count * sizeof(T));
}

// An allocator whose vectors leave new elements of a trivial type as they
// come (default-initialised) instead of writing zeros one by one in a
// single thread: the owner fills them, in parallel (zeroLargeBlock,
// copyLargeBlock) or by writing every element.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The development's large buffers (the file's bytes, the frames, the pixel
// plane, the demosaic's planes).
template <class T>
using LargeBuffer = std::vector<T, UninitialisedAllocator<T>>;

// Zeros (or copies) `bytes`, in bands across the OpenMP threads for a large
// block, with one memset (memcpy) below kLargeBlockBytes.
void zeroLargeBlock(void* data, std::size_t bytes);
void copyLargeBlock(void* destination, const void* source, std::size_t bytes);

// `v` holds `count` elements whose values are left as they were (new ones
// undefined): for a buffer the caller fills whole.
template <class T>
void resizeLargeBuffer(LargeBuffer<T>& v, std::size_t count)
{
    static_assert(std::is_trivial<T>::value, "large buffers hold samples");
    reserveLargeVector(v, count);
    v.resize(count);
}

// `v` holds `count` zeros, written by all threads.
template <class T>
void assignLargeZeros(LargeBuffer<T>& v, std::size_t count)
{
    resizeLargeBuffer(v, count);
    zeroLargeBlock(v.data(), count * sizeof(T));
}

} // namespace Vesk

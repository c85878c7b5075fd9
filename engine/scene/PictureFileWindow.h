#pragma once

// A picture file read through a small window for the header checks of
// PictureFileCapacity: every read is one bounded pread of at most the
// window's size, nothing is mapped (a file cut short while it is read only
// reads short, it cannot fault), and a walk along the file from one block to
// the next costs one read per window, not one per block.
//
// Only files that are regular files are opened (RegularFile.h). One thread
// at a time.

#include "Descriptor.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vesk {

class PictureFileWindow {
public:
    static constexpr std::size_t kWindowBytes = 32 * 1024;

    explicit PictureFileWindow(const QString& path);

    bool isOpen() const { return m_fd.valid(); }
    // The file's size when it was opened.
    std::uint64_t size() const { return m_size; }

    // The bytes at `offset`, at most `wanted` and at most the window's size;
    // `*available` says how many there are (fewer at the end of the file).
    // Valid until the next call. Null when there are none.
    const unsigned char* bytesAt(std::uint64_t offset, std::size_t wanted, std::size_t* available);

    // Exactly `count` bytes (at most the window's size) at `offset`, or null
    // when the file ends before them.
    const unsigned char* exactly(std::uint64_t offset, std::size_t count);

private:
    bool fill(std::uint64_t offset);

    Platform::Descriptor m_fd;
    std::uint64_t m_size = 0;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_start = 0; // the file offset of m_buffer[0]
    std::size_t m_length = 0;  // bytes of m_buffer that hold the file
};

} // namespace Vesk

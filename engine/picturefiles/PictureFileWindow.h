#pragma once

// A picture file read through a small window for the header checks of
// PictureFileCapacity: every read is one bounded pread of at most the
// window's size, nothing is mapped (a file cut short while it is read only
// reads short, it cannot fault), and a walk along the file from one block to
// the next costs one read per window, not one per block: the window is read
// again only for bytes it does not hold, from the first of them on, so a walk
// forward reads each byte of the file once.
//
// The window reads a file opened once for all the readers of one decode
// (ReadOnlyFile.h), and never past the size it had when it was opened. One
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

class PictureFileWindow {
public:
    static constexpr std::size_t kWindowBytes = 32 * 1024;

    // A window on `file`, which must outlive it.
    explicit PictureFileWindow(const Platform::ReadOnlyFile& file);

    bool isOpen() const;
    // The file's size when it was opened.
    std::uint64_t size() const { return m_size; }

    // The bytes at `offset` that the window holds, at most `wanted`;
    // `*available` says how many there are: fewer where the window or the
    // file ends first (the rest comes from a call at the offset after them).
    // Valid until the next call. Null when there are none.
    const unsigned char* bytesAt(std::uint64_t offset, std::size_t wanted, std::size_t* available);

    // Exactly `count` bytes (at most the window's size) at `offset`, in one
    // piece, or null when the file ends before them.
    const unsigned char* exactly(std::uint64_t offset, std::size_t count);

private:
    bool fill(std::uint64_t offset);

    const Platform::ReadOnlyFile& m_file;
    std::uint64_t m_size = 0;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_start = 0; // the file offset of m_buffer[0]
    std::size_t m_length = 0;  // bytes of m_buffer that hold the file
};

// A walk through a file a byte at a time, as the readers that take their
// data byte by byte read it. One read per window, not per byte; the window
// is the cursor's alone while it walks.
class PictureFileCursor {
public:
    PictureFileCursor(PictureFileWindow& file, std::uint64_t at)
        : m_file(file)
        , m_at(at)
    {
    }

    // The next byte, or -1 at the end of the file.
    int next()
    {
        if (m_next == m_available && !fill())
            return -1;
        return m_bytes[m_next++];
    }

    // Passes over `count` bytes; false when the file ends before them.
    bool skip(std::uint64_t count);

    // The offset of the byte next() gives.
    std::uint64_t position() const { return m_at - (m_available - m_next); }

private:
    bool fill();

    PictureFileWindow& m_file;
    std::uint64_t m_at; // the offset after the bytes taken from the window
    const unsigned char* m_bytes = nullptr;
    std::size_t m_next = 0;
    std::size_t m_available = 0;
};

} // namespace Vesk

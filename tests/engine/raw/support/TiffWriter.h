#pragma once

// Writes TIFF structures for the raw decoder's tests: either byte order,
// directories chained from the header, sub-directories (SubIFDs, EXIF) hung
// from a tag, values inline or at an offset as their size demands, and data
// blocks (strips, maker-note blobs) whose offsets the entries point at.

#include <cstdint>
#include <string>
#include <vector>

namespace RawTestKit {

class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian = false) : m_bigEndian(bigEndian) {}

    // A directory in the main chain (in the order of creation).
    int addIfd();
    // A directory pointed at by an entry `tag` (type LONG, count 1) of
    // `parent`: 330 SubIFDs, 34665 EXIF, or any other.
    int addSubIfd(int parent, std::uint16_t tag);

    void addShort(int ifd, std::uint16_t tag, const std::vector<std::uint16_t>& values);
    void addLong(int ifd, std::uint16_t tag, const std::vector<std::uint32_t>& values);
    void addRational(int ifd, std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values);
    void addSignedRational(int ifd, std::uint16_t tag, const std::vector<std::pair<std::int32_t, std::int32_t>>& values);
    void addAscii(int ifd, std::uint16_t tag, const std::string& text);   // with its terminating zero
    // Any field type with its value bytes as they are stored (already in the
    // file's byte order); `count` in items of the type.
    void addRaw(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                const std::vector<std::uint8_t>& bytes);
    // A data block placed after the directories; `offsetTag` (LONG) points at
    // it and `lengthTag` (LONG, 0 for none) holds its length.
    void addData(int ifd, std::uint16_t offsetTag, std::uint16_t lengthTag, const std::vector<std::uint8_t>& data);

    // The file, padded with zeros to at least `minimumSize` bytes.
    std::vector<std::uint8_t> build(std::size_t minimumSize = 0) const;

    bool bigEndian() const { return m_bigEndian; }
    // Value bytes of 16- and 32-bit numbers in the writer's byte order.
    std::vector<std::uint8_t> shortBytes(const std::vector<std::uint16_t>& values) const;
    std::vector<std::uint8_t> longBytes(const std::vector<std::uint32_t>& values) const;

private:
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::vector<std::uint8_t> bytes;
        int childIfd = -1;      // the value is the offset of this directory
        int dataBlock = -1;     // the value is the offset of this block
    };
    struct Ifd {
        int parent = -1;
        std::vector<Entry> entries;
    };
    void add(int ifd, Entry entry);

    bool m_bigEndian;
    std::vector<Ifd> m_ifds;
    std::vector<std::vector<std::uint8_t>> m_blocks;
};

} // namespace RawTestKit

/*
 * Builds a TIFF file in memory. The add calls append entries to directories, with values kept as
 * bytes already in the file's byte order; a child directory or data block is held as an index,
 * because its offset is unknown until everything has been added. build then works in two passes,
 * the first assigning an offset to each directory and block, the second writing them. It changes
 * nothing in the writer, so more can be added and build called again.
 */
#include "TiffWriter.h"

#include <algorithm>

namespace RawTestKit {

std::vector<std::uint8_t> TiffWriter::shortBytes(const std::vector<std::uint16_t>& values) const
{
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(m_bigEndian ? v >> 8 : v));
        bytes.push_back(static_cast<std::uint8_t>(m_bigEndian ? v : v >> 8));
    }
    return bytes;
}

std::vector<std::uint8_t> TiffWriter::longBytes(const std::vector<std::uint32_t>& values) const
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t v : values) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (m_bigEndian ? 24 - 8 * i : 8 * i)));
    }
    return bytes;
}

int TiffWriter::addIfd()
{
    m_ifds.push_back(Ifd());
    return static_cast<int>(m_ifds.size()) - 1;
}

int TiffWriter::addSubIfd(int parent, std::uint16_t tag)
{
    // The child is created first so that its index can go into the parent's entry; the parent mark
    // then keeps it out of the main chain.
    const int child = addIfd();
    m_ifds[static_cast<std::size_t>(child)].parent = parent;
    Entry entry{tag, 4, 1, {}, child, -1};
    add(parent, entry);
    return child;
}

void TiffWriter::add(int ifd, Entry entry)
{
    m_ifds.at(static_cast<std::size_t>(ifd)).entries.push_back(std::move(entry));
}

void TiffWriter::addShort(int ifd, std::uint16_t tag, const std::vector<std::uint16_t>& values)
{
    add(ifd, {tag, 3, static_cast<std::uint32_t>(values.size()), shortBytes(values)});
}

void TiffWriter::addLong(int ifd, std::uint16_t tag, const std::vector<std::uint32_t>& values)
{
    add(ifd, {tag, 4, static_cast<std::uint32_t>(values.size()), longBytes(values)});
}

void TiffWriter::addRational(int ifd, std::uint16_t tag,
                             const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values)
{
    std::vector<std::uint32_t> words;
    for (const auto& v : values) {
        words.push_back(v.first);
        words.push_back(v.second);
    }
    // The count is of fractions, not words: two fractions are count 2 and 16 bytes.
    add(ifd, {tag, 5, static_cast<std::uint32_t>(values.size()), longBytes(words)});
}

void TiffWriter::addSignedRational(int ifd, std::uint16_t tag,
                                   const std::vector<std::pair<std::int32_t, std::int32_t>>& values)
{
    std::vector<std::uint32_t> words;
    for (const auto& v : values) {
        words.push_back(static_cast<std::uint32_t>(v.first));
        words.push_back(static_cast<std::uint32_t>(v.second));
    }
    add(ifd, {tag, 10, static_cast<std::uint32_t>(values.size()), longBytes(words)});
}

void TiffWriter::addAscii(int ifd, std::uint16_t tag, const std::string& text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    // The count includes the closing zero, so "abc" has count 4 and still fits inside its entry.
    add(ifd, {tag, 2, static_cast<std::uint32_t>(bytes.size()), bytes});
}

void TiffWriter::addRaw(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                        const std::vector<std::uint8_t>& bytes)
{
    // The count goes out as given; the size of the bytes alone decides whether they sit inside the
    // entry.
    add(ifd, {tag, type, count, bytes});
}

void TiffWriter::addData(int ifd, std::uint16_t offsetTag, std::uint16_t lengthTag, const std::vector<std::uint8_t>& data)
{
    m_blocks.push_back(data);
    add(ifd, {offsetTag, 4, 1, {}, -1, static_cast<int>(m_blocks.size()) - 1});
    // A length tag of 0 leaves the length entry out. The length recorded is the block's own,
    // without the padding build may add.
    if (lengthTag)
        addLong(ifd, lengthTag, {static_cast<std::uint32_t>(data.size())});
}

std::vector<std::uint8_t> TiffWriter::build(std::size_t minimumSize) const
{
    // Layout: header, then each directory followed by its out-of-line values,
    // then the data blocks.
    std::vector<std::size_t> ifdOffset(m_ifds.size());
    std::size_t at = 8;
    for (std::size_t i = 0; i < m_ifds.size(); ++i) {
        ifdOffset[i] = at;
        // A directory takes a 2-byte count, 12 bytes an entry and a 4-byte link: one at offset 8
        // with three inline entries ends at 50.
        at += 2 + 12 * m_ifds[i].entries.size() + 4;
        for (const Entry& e : m_ifds[i].entries) {
            // This test and the rounding must match the writing pass below, or values would run
            // into the next directory. Five bytes take up six, which keeps offsets even.
            if (e.childIfd < 0 && e.dataBlock < 0 && e.bytes.size() > 4)
                at += (e.bytes.size() + 1) & ~std::size_t(1);
        }
    }
    std::vector<std::size_t> blockOffset(m_blocks.size());
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        blockOffset[b] = at;
        at += (m_blocks[b].size() + 1) & ~std::size_t(1);
    }

    // The zero fill is part of the result: the last link stays 0, which ends the chain, and
    // padding needs no writing. A larger minimumSize adds zeros at the end.
    std::vector<std::uint8_t> out(std::max(at, minimumSize), 0);
    auto put16 = [&](std::size_t pos, unsigned v) {
        const auto b = shortBytes({static_cast<std::uint16_t>(v)});
        std::copy(b.begin(), b.end(), out.begin() + static_cast<long>(pos));
    };
    auto put32 = [&](std::size_t pos, std::uint32_t v) {
        const auto b = longBytes({v});
        std::copy(b.begin(), b.end(), out.begin() + static_cast<long>(pos));
    };
    out[0] = out[1] = m_bigEndian ? 'M' : 'I';
    put16(2, 42);
    // The main chain: directories without a parent, in order.
    std::size_t link = 4;
    for (std::size_t i = 0; i < m_ifds.size(); ++i) {
        if (m_ifds[i].parent >= 0)
            continue;
        put32(link, static_cast<std::uint32_t>(ifdOffset[i]));
        // The next directory without a parent writes its offset into this one's link field, just
        // after the entries.
        link = ifdOffset[i] + 2 + 12 * m_ifds[i].entries.size();
    }
    for (std::size_t i = 0; i < m_ifds.size(); ++i) {
        std::vector<Entry> entries = m_ifds[i].entries;
        // TIFF wants entries in ascending tag order; equal tags keep the order in which they were
        // added.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::size_t pos = ifdOffset[i];
        std::size_t values = pos + 2 + 12 * entries.size() + 4;
        put16(pos, static_cast<unsigned>(entries.size()));
        pos += 2;
        for (const Entry& e : entries) {
            put16(pos, e.tag);
            put16(pos + 2, e.type);
            put32(pos + 4, e.count);
            if (e.childIfd >= 0) {
                put32(pos + 8, static_cast<std::uint32_t>(ifdOffset[static_cast<std::size_t>(e.childIfd)]));
            } else if (e.dataBlock >= 0) {
                put32(pos + 8, static_cast<std::uint32_t>(blockOffset[static_cast<std::size_t>(e.dataBlock)]));
            } else if (e.bytes.size() <= 4) {
                // Short values sit at the start of the four-byte field in either byte order; a
                // single 16-bit value leaves the last two bytes zero.
                std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + static_cast<long>(pos + 8));
            } else {
                put32(pos + 8, static_cast<std::uint32_t>(values));
                std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + static_cast<long>(values));
                values += (e.bytes.size() + 1) & ~std::size_t(1);
            }
            pos += 12;
        }
    }
    for (std::size_t b = 0; b < m_blocks.size(); ++b)
        std::copy(m_blocks[b].begin(), m_blocks[b].end(), out.begin() + static_cast<long>(blockOffset[b]));
    return out;
}

} // namespace RawTestKit

/*
 * Reads the first directory of a TIFF file entry by entry, keeping only its place and layout,
 * never the entries. open() has to succeed first: it settles byte order, classic or BigTIFF form,
 * directory offset and entry count, and the other reads work from these. entry() turns an index
 * into a decoded Entry, firstOf() walks entry() to pick out wanted tags, and number() and
 * numbers() fetch values from the place that Entry names.
 */
#include "picturefiles/TiffFirstDirectory.h"

#include <algorithm>
#include <utility>

namespace Vesk {

namespace {

// The field types libtiff takes for a number: bytes a value takes, and
// whether it is signed. 0 bytes for every other type.
struct NumberType {
    unsigned bytes = 0;
    bool isSigned = false;
};

NumberType numberType(unsigned type)
{
    switch (type) {
    case 1: // BYTE
        return {1, false};
    case 6: // SBYTE
        return {1, true};
    case 3: // SHORT
        return {2, false};
    case 8: // SSHORT
        return {2, true};
    case 4: // LONG
        return {4, false};
    case 9: // SLONG
        return {4, true};
    case 16: // LONG8
        return {8, false};
    case 17: // SLONG8
        return {8, true};
    default:
        return {};
    }
}

// Offsets and counts come from the file, so a sum that wraps past 64 bits gives false rather than
// a small offset that looks valid.
bool addOffsets(std::uint64_t a, std::uint64_t b, std::uint64_t* sum)
{
    return !__builtin_add_overflow(a, b, sum);
}

bool multiplyCounts(std::uint64_t a, std::uint64_t b, std::uint64_t* product)
{
    return !__builtin_mul_overflow(a, b, product);
}

} // namespace

TiffFirstDirectory::TiffFirstDirectory(ReadAt readAt)
    : m_readAt(std::move(readAt))
{
}

// Byte i of the result, counted from the lowest, comes from the front in little-endian files and
// from the back otherwise: 01 02 gives 0x0201 or 0x0102.
std::uint64_t TiffFirstDirectory::unsignedAt(const unsigned char* p, unsigned bytes) const
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v |= std::uint64_t(p[m_little ? i : bytes - 1 - i]) << (8 * i);
    return v;
}

bool TiffFirstDirectory::open()
{
    unsigned char head[16];
    // Only the 8 bytes both forms share; the rest of a BigTIFF header is read once the version
    // asks for it.
    if (!m_readAt(0, head, 8))
        return false;
    if (head[0] == 'I' && head[1] == 'I')
        m_little = true;
    else if (head[0] == 'M' && head[1] == 'M')
        m_little = false;
    else
        return false;
    // Needs m_little, so the byte order mark is dealt with before this.
    const std::uint64_t version = unsignedAt(head + 2, 2);
    if (version == 42) {
        m_big = false;
        m_directory = unsignedAt(head + 4, 4);
    } else if (version == 43) {
        if (!m_readAt(8, head + 8, 8) || unsignedAt(head + 4, 2) != 8 || unsignedAt(head + 6, 2) != 0)
            return false;
        m_big = true;
        m_directory = unsignedAt(head + 8, 8);
    } else {
        return false;
    }
    const unsigned countBytes = m_big ? 8 : 2;
    unsigned char countField[8];
    // When this fails on a fresh object m_count is still 0, and entry() then refuses every index.
    if (!m_readAt(m_directory, countField, countBytes))
        return false;
    m_count = unsignedAt(countField, countBytes);
    return true;
}

bool TiffFirstDirectory::entry(std::uint64_t index, Entry* out) const
{
    const unsigned countBytes = m_big ? 8 : 2;
    const unsigned entryBytes = m_big ? 20 : 12;
    const unsigned inlineBytes = m_big ? 8 : 4;
    std::uint64_t at = 0;
    std::uint64_t skip = 0;
    // Entries follow the count field without gaps: in a classic file with its directory at 8,
    // entry 2 lies at 8 + 2 + 2 * 12 = 34.
    if (index >= m_count || !multiplyCounts(index, entryBytes, &skip)
        || !addOffsets(m_directory, countBytes, &at) || !addOffsets(at, skip, &at))
        return false;
    unsigned char raw[20];
    if (!m_readAt(at, raw, entryBytes))
        return false;
    Entry e;
    e.present = true;
    e.tag = static_cast<unsigned>(unsignedAt(raw, 2));
    e.type = static_cast<unsigned>(unsignedAt(raw + 2, 2));
    e.count = unsignedAt(raw + 4, m_big ? 8 : 4);
    e.at = at;
    const unsigned valueField = m_big ? 12 : 8;
    std::copy(raw + valueField, raw + valueField + inlineBytes, e.field);
    // Values of a type libtiff does not take as numbers are never read, so
    // where they lie matters not; bytes of any other type count as 1.
    const unsigned bytes = std::max(1u, numberType(e.type).bytes);
    std::uint64_t size = 0;
    // Two SHORTs in a classic file take 4 bytes and lie in the entry itself; three take 6, so the
    // field holds their offset. A size that overflows counts as not fitting.
    const bool fits = multiplyCounts(e.count, bytes, &size) && size <= inlineBytes;
    e.valuesAt = fits ? at + valueField : unsignedAt(raw + valueField, inlineBytes);
    *out = e;
    return true;
}

bool TiffFirstDirectory::firstOf(const std::vector<unsigned>& tags, std::uint64_t limit,
                                 std::vector<Entry>* out) const
{
    out->assign(tags.size(), Entry());
    const std::uint64_t entries = std::min(m_count, limit);
    std::size_t found = 0;
    // Stops early once each tag has its entry. A tag listed twice in `tags` fills only its first
    // slot, and the walk then goes on to the limit.
    for (std::uint64_t i = 0; i < entries && found < tags.size(); ++i) {
        Entry e;
        if (!entry(i, &e))
            return false;
        const auto tag = std::find(tags.begin(), tags.end(), e.tag);
        if (tag == tags.end())
            continue;
        Entry& slot = (*out)[std::size_t(tag - tags.begin())];
        if (!slot.present) {
            slot = e;
            ++found;
        }
    }
    return true;
}

bool TiffFirstDirectory::isNumber(unsigned type)
{
    return numberType(type).bytes != 0;
}

bool TiffFirstDirectory::number(const Entry& e, std::uint64_t index, std::uint64_t* out, bool* negative) const
{
    const NumberType type = numberType(e.type);
    std::uint64_t skip = 0;
    std::uint64_t at = 0;
    // The index is held against the entry's own count, since bytes past its values belong to
    // something else.
    if (!e.present || type.bytes == 0 || index >= e.count || !multiplyCounts(index, type.bytes, &skip)
        || !addOffsets(e.valuesAt, skip, &at))
        return false;
    unsigned char raw[8];
    if (!m_readAt(at, raw, type.bytes))
        return false;
    const std::uint64_t v = unsignedAt(raw, type.bytes);
    // Tests the top bit of the type's width: an SSHORT of 0xFFFE shifted by 15 gives 1. A signed
    // value without that bit reads the same as an unsigned one, so no sign extension is needed.
    if (type.isSigned && (v >> (8 * type.bytes - 1)) != 0) {
        // Set but never cleared here, so the caller starts it at false.
        if (negative)
            *negative = true; // libtiff refuses the file
        return false;
    }
    *out = v;
    return true;
}

bool TiffFirstDirectory::numbers(const Entry& e, std::uint64_t first, std::uint64_t count,
                                 std::vector<std::uint64_t>& out, bool* negative) const
{
    out.clear();
    // Compares the distance from `first`, as first + count could wrap. On failure `out` keeps the
    // values before the one that failed.
    for (std::uint64_t i = first; i - first < count; ++i) {
        std::uint64_t v = 0;
        if (!number(e, i, &v, negative))
            return false;
        out.push_back(v);
    }
    return true;
}

} // namespace Vesk

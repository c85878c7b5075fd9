#pragma once

// The first directory (IFD) of a classic or BigTIFF file, the page FreeImage
// loads, read entry by entry from the file's bytes through a reader the user
// gives (a window over the file, a descriptor), so that the checks that look
// at a TIFF file before the image library does read it the way libtiff does.
//
// The numbers of the picture's fields are read as libtiff reads them (found
// by trying libtiff 4.5 on files of each field type): an integer of any width
// and either sign (BYTE, SBYTE, SHORT, SSHORT, LONG, SLONG, LONG8, SLONG8),
// libtiff warning of the unusual ones and going on; a negative value makes
// it refuse the file; IFD offsets, fractions, floating-point numbers and
// bytes of no type it does not take as such a number.
//
// Errors: false from the reads when the file is not a TIFF file or ends
// before what was asked for; nothing throws.
// Thread use: one thread at a time (the reader may keep a window).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vesk {

class TiffFirstDirectory {
public:
    // Copies `count` bytes at `offset` of the file into `out`; false when the
    // file ends before them.
    using ReadAt = std::function<bool(std::uint64_t offset, unsigned char* out, std::size_t count)>;

    struct Entry {
        bool present = false;
        unsigned tag = 0;
        unsigned type = 0;
        std::uint64_t count = 0;    // values
        std::uint64_t at = 0;       // where the entry lies in the file
        std::uint64_t valuesAt = 0; // where its values lie: inside the entry when they fit
        unsigned char field[8] = {}; // its value field as stored (4 bytes in classic TIFF): values or offset
    };

    explicit TiffFirstDirectory(ReadAt readAt);

    // Reads the header and the first directory's count of entries; false when
    // the file is not a TIFF file libtiff opens (byte order, version, and
    // for BigTIFF its offset size of 8).
    bool open();

    bool littleEndian() const { return m_little; }
    bool bigTiff() const { return m_big; }
    std::uint64_t entryCount() const { return m_count; }

    // Entry `index` (from 0) of the directory; false when the file ends
    // before it.
    bool entry(std::uint64_t index, Entry* out) const;

    // The first entry of each tag of `tags` among the first `limit` entries
    // (absent: not present), in the order of `tags`: libtiff keeps the first
    // of a repeated tag. False when the file ends within those entries.
    bool firstOf(const std::vector<unsigned>& tags, std::uint64_t limit, std::vector<Entry>* out) const;

    // Whether libtiff takes the values of an entry of `type` for a number of
    // the picture (its sides, samples, coding, strip and tile tables).
    static bool isNumber(unsigned type);

    // Value `index` of `entry` as such a number into `*out`; false when the
    // entry is absent, not of a number type, holds fewer values, the value is
    // negative (then `*negative` is set, when given), or the file ends
    // before it.
    bool number(const Entry& entry, std::uint64_t index, std::uint64_t* out, bool* negative = nullptr) const;

    // Values `first` to `first + count` of `entry` into `out`, as number()
    // reads them; false when one of them cannot be read so.
    bool numbers(const Entry& entry, std::uint64_t first, std::uint64_t count, std::vector<std::uint64_t>& out,
                 bool* negative = nullptr) const;

    // The unsigned number of `bytes` bytes (at most 8) at `p` in the file's
    // byte order.
    std::uint64_t unsignedAt(const unsigned char* p, unsigned bytes) const;

private:
    ReadAt m_readAt;
    bool m_little = true;
    bool m_big = false;
    std::uint64_t m_directory = 0;
    std::uint64_t m_count = 0;
};

} // namespace Vesk

/*
 * Reads, patches and checks the TIFF structure inside a raw EXIF block. tiffOf() comes first: it
 * settles the byte order and the bounds that the other functions of the Exif namespace take from
 * its Tiff. Both public walks share walk(), which keeps its own stack of IFDs and passes over
 * values that lie outside, while firstOutside() makes a separate pass that stops at the first such
 * part. Reads outside the block give 0 and writes there do nothing, so callers that must tell a
 * real 0 apart test the bounds first.
 */
#include "algorithms/ExifWalk.h"

#include <set>
#include <vector>

namespace Vesk {

namespace {

constexpr std::size_t ExifPrefix = 6; // "Exif" and two zero bytes
constexpr std::uint64_t EntrySize = 12;

constexpr std::uint16_t TagExifIfd = 0x8769;
constexpr std::uint16_t TagGpsIfd = 0x8825;
constexpr std::uint16_t TagInteropIfd = 0xA005;

// Bytes of one value of TIFF types 1..14; other types count 0.
std::uint64_t typeSize(std::uint16_t type)
{
    static const std::uint8_t sizes[15] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 4};
    return type < 15 ? sizes[type] : 0;
}

bool inside(const Exif::Tiff& tiff, std::uint64_t offset, std::uint64_t bytes)
{
    // Compares by subtraction, so offset + bytes is never formed and cannot wrap. With end 100,
    // offset 98 and 4 bytes, only 2 remain and the test fails.
    return offset <= tiff.end && tiff.end - offset >= bytes;
}

// One IFD in progress. `next` lets its entries resume after a sub-IFD pushed above it has been
// finished.
struct Frame {
    Exif::Ifd ifd;
    std::uint64_t position;
    std::uint64_t next; // index of the next entry
};

// The walk from `start`; sub-IFDs are followed only when `subIfds`.
void walk(const Exif::Tiff& tiff, Exif::Ifd kind, std::uint64_t start, bool subIfds, const Exif::EntryVisit& visit,
          const Exif::TableVisit& table)
{
    // Start positions already taken, so pointers that form a loop cannot keep the walk going.
    std::set<std::uint64_t> walked{start};
    std::vector<Frame> stack{{kind, start, 0}};
    while (!stack.empty()) {
        // Taken anew on each round, because a push may move the vector's storage.
        Frame& frame = stack.back();
        if (!inside(tiff, frame.position, 2)) {
            stack.pop_back();
            continue;
        }
        const std::uint64_t count = Exif::readShort(tiff, frame.position);
        // `next` is raised before an entry is read, so this holds once per IFD, also for an IFD
        // without entries.
        if (frame.next == 0 && table)
            table(frame.position, 2 + count * EntrySize + 4);
        if (frame.next >= count) {
            stack.pop_back();
            continue;
        }
        const std::uint64_t position = frame.position + 2 + frame.next * EntrySize;
        if (!inside(tiff, position, EntrySize)) {
            // An entry outside the block ends its IFD.
            stack.pop_back();
            continue;
        }
        // Advanced before the `continue` paths below; otherwise an entry with an outside value
        // would be read again forever.
        ++frame.next;
        Exif::Entry entry{frame.ifd,
                          position,
                          Exif::readShort(tiff, position),
                          Exif::readShort(tiff, position + 2),
                          Exif::readLong(tiff, position + 4),
                          position + 8,
                          0};
        entry.size = entry.count * typeSize(entry.type); // < 2^36
        // Up to 4 bytes sit in the entry itself, longer values behind an offset: two SHORTs fit,
        // three take 6 bytes and lie elsewhere.
        if (entry.size > 4) {
            entry.data = Exif::readLong(tiff, position + 8);
            if (!inside(tiff, entry.data, entry.size))
                continue;
        }
        if (visit(entry) == Exif::Step::Stop)
            return;
        if (!subIfds || entry.size < 4)
            continue;
        const Exif::Ifd sub = entry.tag == TagExifIfd ? Exif::Ifd::Exif
            : entry.tag == TagGpsIfd                  ? Exif::Ifd::Gps
            : entry.tag == TagInteropIfd              ? Exif::Ifd::Interop
                                                      : Exif::Ifd::Main;
        if (sub == Exif::Ifd::Main)
            continue;
        // Read after the visit, so a pointer the visitor has rewritten is the one followed.
        const std::uint64_t subPosition = Exif::readLong(tiff, entry.data);
        // The stack still counts the current IFD, so it grows to MaxExifDepth + 1 frames at most:
        // the start and 8 nested IFDs.
        if (subPosition < tiff.end && stack.size() <= static_cast<std::size_t>(MaxExifDepth)
            && walked.insert(subPosition).second)
            stack.push_back({sub, subPosition, 0}); // `frame` is not used past this point
    }
}

} // namespace

std::uint32_t readExifLong(const unsigned char* tiff, std::size_t end, std::uint64_t offset, bool intel)
{
    if (offset > end || end - offset < 4)
        return 0;
    const unsigned char* p = tiff + offset;
    // Each byte is widened before its shift, since a high byte moved by 24 could overflow an int.
    // The bytes 08 00 00 00 read as 8 here and as 0x08000000 in the other order.
    if (intel)
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
            | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
        | (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

namespace Exif {

std::optional<Tiff> tiffOf(unsigned char* block, std::size_t length)
{
    // The prefix and the 8-byte TIFF header must both be there, 14 bytes in all, which covers the
    // fixed reads below.
    if (!block || length < ExifPrefix + 8)
        return std::nullopt;
    static const unsigned char prefix[ExifPrefix] = {'E', 'x', 'i', 'f', 0, 0};
    for (std::size_t i = 0; i < ExifPrefix; ++i)
        if (block[i] != prefix[i])
            return std::nullopt;
    Tiff tiff;
    // Points into the caller's block, which must outlive the Tiff; the write functions change that
    // block.
    tiff.bytes = block + ExifPrefix;
    tiff.end = length - ExifPrefix;
    const unsigned char* h = tiff.bytes;
    if (h[0] == 0x49 && h[1] == 0x49 && h[2] == 0x2A && h[3] == 0x00)
        tiff.intel = true;
    else if (h[0] == 0x4D && h[1] == 0x4D && h[2] == 0x00 && h[3] == 0x2A)
        tiff.intel = false;
    else
        return std::nullopt;
    // Needs `intel` to be set already, as readLong follows it.
    tiff.ifd0 = readLong(tiff, 4);
    if (tiff.ifd0 >= tiff.end)
        return std::nullopt;
    return tiff;
}

std::uint16_t readShort(const Tiff& tiff, std::uint64_t offset)
{
    if (!inside(tiff, offset, 2))
        return 0;
    const unsigned char* p = tiff.bytes + offset;
    return tiff.intel ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t readLong(const Tiff& tiff, std::uint64_t offset)
{
    return readExifLong(tiff.bytes, tiff.end, offset, tiff.intel);
}

void writeShort(const Tiff& tiff, std::uint64_t offset, std::uint16_t value)
{
    if (!inside(tiff, offset, 2))
        return;
    unsigned char* p = tiff.bytes + offset;
    const unsigned char high = static_cast<unsigned char>(value >> 8);
    const unsigned char low = static_cast<unsigned char>(value & 0xFF);
    p[0] = tiff.intel ? low : high;
    p[1] = tiff.intel ? high : low;
}

void writeLong(const Tiff& tiff, std::uint64_t offset, std::uint32_t value)
{
    // All 4 bytes are tested up front, so a value is never half written. The two halves then
    // follow the byte order: 1 becomes 01 00 00 00 or 00 00 00 01.
    if (!inside(tiff, offset, 4))
        return;
    const std::uint16_t high = static_cast<std::uint16_t>(value >> 16);
    const std::uint16_t low = static_cast<std::uint16_t>(value & 0xFFFF);
    writeShort(tiff, offset, tiff.intel ? low : high);
    writeShort(tiff, offset + 2, tiff.intel ? high : low);
}

void walkIfds(const Tiff& tiff, const EntryVisit& visit, const TableVisit& table)
{
    walk(tiff, Ifd::Main, tiff.ifd0, true, visit, table);
}

std::optional<std::uint64_t> ifd0Link(const Tiff& tiff)
{
    if (!inside(tiff, tiff.ifd0, 2))
        return std::nullopt;
    // The link follows the last entry: with IFD0 at 8 and 3 entries it lies at 8 + 2 + 36 = 46.
    const std::uint64_t link = tiff.ifd0 + 2 + readShort(tiff, tiff.ifd0) * EntrySize;
    if (!inside(tiff, link, 4))
        return std::nullopt;
    return link;
}

void walkThumbnailIfd(const Tiff& tiff, std::uint64_t position, const EntryVisit& visit, const TableVisit& table)
{
    walk(tiff, Ifd::Thumbnail, position, false, visit, table);
}

std::optional<Outside> firstOutside(const Tiff& tiff)
{
    struct Pending {
        Ifd ifd;
        unsigned chain;
        std::uint64_t position;
        int depth;
    };
    // Counts the distinct IFDs taken up, which bounds the loop and ends circular links.
    std::set<std::uint64_t> walked;
    std::vector<Pending> pending{{Ifd::Main, 0, tiff.ifd0, 0}};
    while (!pending.empty() && walked.size() < static_cast<std::size_t>(kMostCheckedIfds)) {
        // A copy, because the element is removed before it is used.
        const Pending ifd = pending.back();
        pending.pop_back();
        if (!walked.insert(ifd.position).second)
            continue;
        const Outside table{ifd.ifd, ifd.chain, false, 0};
        if (!inside(tiff, ifd.position, 2))
            return table;
        const std::uint64_t count = readShort(tiff, ifd.position);
        // Readers follow the link of IFD0 and its chain only; a sub-IFD's
        // may be left off at the block's end.
        const bool linked = ifd.ifd == Ifd::Main || ifd.ifd == Ifd::Thumbnail;
        const std::uint64_t entries = 2 + count * EntrySize;
        // The whole table is tested before its entries, unlike in walk(). With 2 entries at
        // position 8, IFD0 must reach 38 and a sub-IFD only 34.
        if (!inside(tiff, ifd.position, entries + (linked ? 4 : 0)))
            return table;
        std::vector<Pending> next;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t position = ifd.position + 2 + i * EntrySize;
            const std::uint16_t tag = readShort(tiff, position);
            // The product is formed in 64 bits, so a huge count cannot wrap to a small size that
            // would pass the test.
            const std::uint64_t size = readLong(tiff, position + 4) * typeSize(readShort(tiff, position + 2));
            const std::uint64_t data = size > 4 ? readLong(tiff, position + 8) : position + 8;
            if (!inside(tiff, data, size))
                return Outside{ifd.ifd, ifd.chain, true, tag};
            const Ifd sub = tag == TagExifIfd ? Ifd::Exif
                : tag == TagGpsIfd            ? Ifd::Gps
                : tag == TagInteropIfd        ? Ifd::Interop
                                              : Ifd::Main;
            const std::uint64_t subPosition = size >= 4 ? readLong(tiff, data) : 0;
            // Sub-IFDs are only queued here, so an outside value in any entry of this IFD is
            // reported before anything beneath it.
            if (sub != Ifd::Main && subPosition != 0 && ifd.depth < MaxExifDepth)
                next.push_back({sub, 0, subPosition, ifd.depth + 1});
        }
        if (linked) {
            const std::uint64_t link = readLong(tiff, ifd.position + entries);
            // The chain number rises while the depth stays, so links do not use up the nesting
            // limit.
            if (link != 0)
                next.push_back({Ifd::Thumbnail, ifd.chain + 1, link, ifd.depth});
        }
        // Depth first: the sub-IFDs in the order of their entries, then the
        // next IFD of the chain.
        pending.insert(pending.end(), next.rbegin(), next.rend());
    }
    return std::nullopt;
}

} // namespace Exif

} // namespace Vesk

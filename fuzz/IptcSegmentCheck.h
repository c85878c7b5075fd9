#pragma once

// The check the IPTC fuzzers make of the segment the picture writer puts in
// a saved JPEG file (Iptc::jpegSegment): empty, or one whole APP13 segment
// ("Photoshop 3.0", one IPTC resource padded to an even length) that fits a
// JPEG file, whose datasets fill the resource exactly and are each one of
// the source's datasets or the standard's record version. Traps otherwise.

#include "picturefiles/IptcMetadata.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace IptcSegmentCheck {

inline std::uint64_t be(const QByteArray& bytes, int at, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

inline void check(const QByteArray& segment, const std::vector<Vesk::Iptc::Dataset>& source)
{
    if (segment.isEmpty())
        return;
    constexpr int kHeader = 2 + 2 + 14 + 12; // marker, length, "Photoshop 3.0", resource header
    if (segment.size() < kHeader || segment.size() > 2 + 65535 || segment.left(2) != QByteArray("\xFF\xED", 2)
        || be(segment, 2, 2) != std::uint64_t(segment.size() - 2)
        || segment.mid(4, 14) != QByteArray("Photoshop 3.0", 14)
        || segment.mid(18, 8) != QByteArray("8BIM\x04\x04\0\0", 8))
        __builtin_trap();
    const std::uint64_t size = be(segment, 26, 4);
    if (size == 0 || size + (size & 1) != std::uint64_t(segment.size() - kHeader))
        __builtin_trap();
    const QByteArray block = segment.mid(kHeader, int(size));
    std::size_t taken = 0;
    for (const Vesk::Iptc::Dataset& written : Vesk::Iptc::readDatasets(block)) {
        taken += 5 + (written.value.size() > 0x7FFF ? 4 : 0) + std::size_t(written.value.size());
        bool found = written.record == 2 && written.number == 0 && written.value == QByteArray("\0\x04", 2);
        for (const Vesk::Iptc::Dataset& d : source)
            found = found
                || (d.record == written.record && d.number == written.number && d.value == written.value);
        if (!found)
            __builtin_trap();
    }
    if (taken != std::size_t(block.size()))
        __builtin_trap();
}

} // namespace IptcSegmentCheck

#pragma once

// The check the IPTC fuzzers make of the segments the picture writer puts
// in a saved JPEG file (Iptc::jpegSegment): empty, or whole APP13 segments
// one after another, each "Photoshop 3.0" and its part of the run of one
// IPTC resource padded to an even length, every segment but the last full,
// the run within what a JPEG file's reader reads; the datasets fill the
// resource exactly and are each one of the source's datasets or the
// standard's record version. Traps otherwise.

#include "picturefiles/ImageLibraryFile.h"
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
    const QByteArray photoshop("Photoshop 3.0", 14);
    QByteArray run;
    int at = 0;
    while (at < segment.size()) {
        if (segment.size() - at < 2 + 2 + 14 + 1 || segment.mid(at, 2) != QByteArray("\xFF\xED", 2))
            __builtin_trap();
        const int length = int(be(segment, at + 2, 2));
        if (length < 2 + 14 + 1 || length > segment.size() - at - 2 || segment.mid(at + 4, 14) != photoshop)
            __builtin_trap();
        run += segment.mid(at + 18, length - 16);
        at += 2 + length;
        // Another segment after a full one only.
        if (at < segment.size() && length != 0xFFFF)
            __builtin_trap();
    }
    constexpr int kHeader = 12; // the resource's
    if (run.size() < kHeader || std::uint64_t(run.size()) > Vesk::ImageLibraryFile::kIptcBlockBound
        || run.left(8) != QByteArray("8BIM\x04\x04\0\0", 8))
        __builtin_trap();
    const std::uint64_t size = be(run, 8, 4);
    if (size == 0 || size + (size & 1) != std::uint64_t(run.size() - kHeader))
        __builtin_trap();
    const QByteArray block = run.mid(kHeader, int(size));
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

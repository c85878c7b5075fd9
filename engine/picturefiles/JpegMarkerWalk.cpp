/*
 * Steps through the segments of a JPEG stream held in a PictureFileWindow, with m_at as the one
 * position that the methods share and advance, and m_end as the bound they don't read past. A
 * caller alternates nextSegment, which finds a marker and describes its segment, with passSegment,
 * which moves beyond that segment and, after a start of scan, beyond the coded data too.
 * nextSegment leaves m_at on the length field, so without passSegment the next search would run
 * through the segment's own bytes.
 */
#include "picturefiles/JpegMarkerWalk.h"

#include "picturefiles/PictureFileWindow.h"

#include <algorithm>
#include <cstring>

namespace Vesk {

namespace {

// The bytes of the window from `at` on, none at or past `end`.
const unsigned char* bytesBefore(PictureFileWindow& file, std::uint64_t at, std::uint64_t end, std::size_t* available)
{
    *available = 0;
    if (at >= end)
        return nullptr;
    const unsigned char* p = file.bytesAt(at, PictureFileWindow::kWindowBytes, available);
    if (p)
        *available = static_cast<std::size_t>(std::min<std::uint64_t>(*available, end - at));
    return p;
}

// Exactly `count` bytes at `at`, all before `end`; null otherwise.
const unsigned char* exactlyBefore(PictureFileWindow& file, std::uint64_t at, std::uint64_t end, std::size_t count)
{
    // The order matters: end - at is unsigned and would wrap if `at` lay past `end`.
    if (at >= end || end - at < count)
        return nullptr;
    return file.exactly(at, count);
}

} // namespace

// Clamping to the file's size lets a caller pass UINT64_MAX for "to the end of the file".
JpegMarkerWalk::JpegMarkerWalk(PictureFileWindow& file, std::uint64_t at, std::uint64_t end)
    : m_file(file)
    , m_at(at)
    , m_end(std::min(end, file.size()))
{
}

bool JpegMarkerWalk::startOfImage()
{
    const unsigned char* soi = exactlyBefore(m_file, m_at, m_end, 2);
    if (!soi || soi[0] != 0xFF || soi[1] != JpegMarkers::kStartOfImage)
        return false;
    m_at += 2;
    return true;
}

// Returns the code with m_at just past it, or -1 when the bytes run out.
int JpegMarkerWalk::nextMarker()
{
    for (;;) {
        std::size_t available = 0;
        const unsigned char* p = bytesBefore(m_file, m_at, m_end, &available);
        if (!p)
            return -1;
        const void* ff = std::memchr(p, 0xFF, available);
        if (!ff) {
            m_at += available; // stray bytes
            continue;
        }
        m_at += static_cast<std::size_t>(static_cast<const unsigned char*>(ff) - p);
        const unsigned char* pair = exactlyBefore(m_file, m_at, m_end, 2);
        if (!pair)
            return -1;
        const unsigned marker = pair[1];
        if (marker == 0xFF) {
            // One byte only, since the second 0xFF may introduce the code: FF FF DA yields DA on
            // the next round.
            m_at += 1; // a fill byte
            continue;
        }
        m_at += 2;
        if (!JpegMarkers::standsAlone(marker))
            return static_cast<int>(marker);
    }
}

bool JpegMarkerWalk::segmentLength(unsigned& length)
{
    const unsigned char* field = exactlyBefore(m_file, m_at, m_end, 2);
    if (!field)
        return false;
    // Big-endian, and m_at stays on the field: 01 02 gives 258.
    length = (unsigned(field[0]) << 8) | field[1];
    return true;
}

bool JpegMarkerWalk::skipSegment(unsigned length)
{
    // A segment that ends exactly at m_end still passes.
    if (m_at >= m_end || m_end - m_at < length) {
        m_at = m_end;
        return false;
    }
    m_at += length;
    return true;
}

JpegStep JpegMarkerWalk::nextSegment(JpegSegment& segment)
{
    segment = JpegSegment();
    const int marker = nextMarker();
    if (marker < 0)
        return JpegStep::RanOut;
    segment.marker = unsigned(marker);
    segment.codeAt = m_at - 1;
    if (segment.marker == JpegMarkers::kEndOfImage)
        return JpegStep::EndOfImage;
    unsigned length = 0;
    if (!segmentLength(length))
        return JpegStep::RanOut;
    // The length counts its own two bytes, so a smaller one would wrap in the subtraction below.
    if (length < 2)
        return JpegStep::BadLength;
    // With the code at 101 and a length of 16 at 102, the data is 14 bytes from 104, and
    // passSegment moves to 118.
    segment.dataAt = m_at + 2;
    segment.dataLength = length - 2u;
    return JpegStep::Segment;
}

bool JpegMarkerWalk::passSegment(const JpegSegment& segment, std::uint64_t* held, std::uint64_t enough)
{
    if (!skipSegment(unsigned(segment.dataLength + 2)))
        return false;
    return segment.marker != JpegMarkers::kStartOfScan || passScan(held, enough);
}

// Stops on the 0xFF of the marker that ends the scan, so nextMarker finds it. `held` gains the
// data bytes, a stuffed pair counting once: 12 FF 00 34 FF D9 adds 3. It may overshoot `enough`,
// as a plain run is added whole.
bool JpegMarkerWalk::passScan(std::uint64_t* held, std::uint64_t enough)
{
    for (;;) {
        if (held && *held >= enough)
            return true;
        std::size_t available = 0;
        const unsigned char* p = bytesBefore(m_file, m_at, m_end, &available);
        if (!p)
            return false;
        // Without this, a lone 0xFF would leave i at 0 and the outer loop would never advance.
        if (available < 2 && p[0] == 0xFF) {
            // The window ends with this 0xFF: it and the byte after it in one
            // piece.
            p = exactlyBefore(m_file, m_at, m_end, 2);
            if (!p) {
                m_at = m_end;
                return false;
            }
            available = 2;
        }
        // Every 0xFF of the bytes at hand with the byte after it, while both
        // are at hand; a 0xFF they end with is taken up again with the next
        // bytes.
        std::size_t i = 0;
        while (i < available) {
            if (held && *held >= enough)
                break;
            const void* ff = std::memchr(p + i, 0xFF, available - i);
            const std::size_t plain
                = ff ? static_cast<std::size_t>(static_cast<const unsigned char*>(ff) - (p + i)) : available - i;
            if (held)
                *held += plain;
            i += plain;
            if (!ff || i + 1 >= available)
                break;
            const unsigned next = p[i + 1];
            if (next == 0x00) { // a data byte 0xFF
                if (held)
                    *held += 1;
                i += 2;
            } else if (next >= 0xD0 && next <= 0xD7) { // a restart marker
                i += 2;
            } else if (next == 0xFF) { // a fill byte
                i += 1;
            } else {
                m_at += i;
                return true; // the marker that ends the scan
            }
        }
        m_at += i;
    }
}

} // namespace Vesk

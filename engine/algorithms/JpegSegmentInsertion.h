#pragma once

// Marker segments put into a JPEG stream as a JPEG writer writes it, for
// metadata the writer cannot write as it must be (the IPTC and EXIF
// segments of PictureFileWriter, IptcMetadata.h), each in the place where
// FreeImage's JPEG writer puts its own (measured with libfreeimage 3.18:
// SOI, APP0, COM, APP2, APP13, then the XMP and EXIF APP1 segments and the
// tables):
// - AfterHeaders: after the stream's start (SOI) and the segments a writer
//   puts first, the JFIF header (APP0), comments (COM) and the ICC profile
//   (APP2), before the first segment of any other kind: the IPTC segment's
//   place.
// - BeforeTables: after every application segment (APP0 to APP15) and
//   comment, before the first segment of any other kind (the tables, the
//   frame): the EXIF segment's place, after the XMP one.
// Segments of the same place go in together, in the order they were added.
// Every byte of the stream passes unchanged and in its order.
//
// The stream comes in the pieces the writer writes, cut anywhere. A stream
// that does not read as a JPEG file's segments before a place gets nothing
// more put in (inserted() stays false) and passes unchanged.
//
// One thread at a time.

#include "core/VeskExport.h"

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace Vesk {

class VESK_EXPORT JpegSegmentInsertion {
public:
    enum class Place { AfterHeaders, BeforeTables };

    JpegSegmentInsertion() = default;
    // As add(segment, place).
    explicit JpegSegmentInsertion(QByteArray segment, Place place = Place::AfterHeaders);

    // `segment`: the whole segment, its marker and length field included;
    // or whole segments one after another, which go in as one. Added before
    // the stream's first byte is taken; an empty one adds nothing.
    void add(QByteArray segment, Place place);

    // Appends to `out` what is written for the next `size` bytes of the
    // stream: the bytes, with each segment before the first byte that comes
    // after its place.
    void take(const char* data, std::size_t size, QByteArray& out);
    // At the end of the stream: appends to `out` a marker's 0xFF still held
    // back (a stream that ends there gets nothing more put in).
    void finish(QByteArray& out);

    // Whether every segment is in.
    bool inserted() const { return m_waiting == 0; }
    // Whether the rest of the stream passes unchanged: every segment is in,
    // or the stream could not be read.
    bool passing() const { return m_state == State::Passing; }

private:
    enum class State {
        StartMarker, // 0xFF of SOI
        StartCode,   // 0xD8 of SOI
        Marker,      // 0xFF of the next segment's marker
        Code,        // its code, or a fill byte 0xFF; one 0xFF held back
        LengthHigh,
        LengthLow,
        Segment, // the segment's data
        Passing,
    };

    struct Waiting {
        QByteArray segment;
        Place place;
        bool in = false;
    };

    // Appends the segments whose place comes before a segment of `code`.
    void insertBefore(unsigned char code, QByteArray& out);

    std::vector<Waiting> m_segments;
    std::size_t m_waiting = 0; // of m_segments, not in yet
    State m_state = State::StartMarker;
    unsigned m_lengthHigh = 0;
    std::size_t m_remaining = 0; // of the data of the segment passing
};

} // namespace Vesk

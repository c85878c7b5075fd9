#pragma once

// A marker segment, or several one after another, put into a JPEG stream as
// a JPEG writer writes it, for metadata the writer cannot write as it must
// be (the IPTC segments of PictureFileWriter, IptcMetadata.h). They go in
// together, after the stream's start (SOI) and the segments a writer puts
// first, the JFIF header (APP0), comments (COM) and the ICC profile (APP2),
// before the first segment of any other kind: where FreeImage's JPEG writer
// puts its own IPTC segment (measured with libfreeimage 3.18: SOI, APP0,
// COM, APP2, APP13, then the XMP and EXIF APP1 segments and the tables).
// Every byte of the stream passes unchanged and in its order.
//
// The stream comes in the pieces the writer writes, cut anywhere. A stream
// that does not read as a JPEG file's segments before that place gets
// nothing put in (inserted() stays false) and passes unchanged.
//
// One thread at a time.

#include "core/VeskExport.h"

#include <QByteArray>

#include <cstddef>

namespace Vesk {

class VESK_EXPORT JpegSegmentInsertion {
public:
    // `segment`: the whole segment, its marker and length field included;
    // or whole segments one after another, which go in as one.
    explicit JpegSegmentInsertion(QByteArray segment);

    // Appends to `out` what is written for the next `size` bytes of the
    // stream: the bytes, with the segment before the first byte that comes
    // after its place.
    void take(const char* data, std::size_t size, QByteArray& out);
    // At the end of the stream: appends to `out` a marker's 0xFF still held
    // back (a stream that ends there gets nothing put in).
    void finish(QByteArray& out);

    // Whether the segment is in.
    bool inserted() const { return m_inserted; }
    // Whether the rest of the stream passes unchanged: the segment is in,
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

    QByteArray m_segment;
    State m_state = State::StartMarker;
    unsigned m_lengthHigh = 0;
    std::size_t m_remaining = 0; // of the data of the segment passing
    bool m_inserted = false;
};

} // namespace Vesk

#pragma once

// The walk along a JPEG stream's marker segments that every reader of JPEG
// streams in the loader shares (the walk of a stream before it is decoded,
// with its metadata, its end marker, its frame and the scan data of the
// capacity check: JpegStreamWalk; the frame size of PictureFileHeader; the
// coding of a TIFF file's JPEG strips), read through a PictureFileWindow. They step from one segment to the next with
// nextSegment and passSegment, so that a mend of the walk reaches them all.
//
// Markers are found as the JPEG library finds them: bytes before a 0xFF
// are stray bytes it skips with a warning, further 0xFF bytes are fill, a
// 0xFF 0x00 where a marker is looked for is a stuffed zero it discards,
// and TEM, RST0 to RST7 and SOI have no length. In a scan's entropy-coded
// data a 0xFF is followed by a stuffed 0x00 (a data byte 0xFF), a restart
// marker, fill bytes, or the marker that ends the scan.
//
// One thread at a time, as the window.

#include <cstdint>

namespace Vesk {

class PictureFileWindow;

namespace JpegMarkers {

constexpr unsigned kStartOfImage = 0xD8;
constexpr unsigned kEndOfImage = 0xD9;
constexpr unsigned kStartOfScan = 0xDA;

// SOF0 to SOF15, but for DHT (0xC4), JPG (0xC8) and DAC (0xCC), which share
// their range.
inline bool isStartOfFrame(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The Huffman-coded frames whose coding has a floor of bits a block:
// baseline, extended and progressive.
inline bool isHuffmanFrame(unsigned marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
}

// The markers no length follows (and the stuffed zero, discarded where a
// marker is looked for).
inline bool standsAlone(unsigned marker)
{
    return marker == 0x00 || marker == 0x01 || marker == kStartOfImage || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace JpegMarkers

// One segment of a stream, as nextSegment finds it.
struct JpegSegment {
    unsigned marker = 0;          // 0 when no marker was found
    std::uint64_t codeAt = 0;     // the marker's code, the byte after its 0xFF
    std::uint64_t dataAt = 0;     // the segment's data, after its length field
    std::uint64_t dataLength = 0; // the length field's count, less its own two bytes
};

// What nextSegment found.
enum class JpegStep {
    Segment,    // a segment with its length
    EndOfImage, // the end marker, which has no length
    RanOut,     // the walk's end came first: before a marker, or in its length field
    BadLength,  // a length field below 2, which counts itself
};

class JpegMarkerWalk {
public:
    // A walk from `at`, that ends at `end` or at the end of the file,
    // whichever comes first.
    JpegMarkerWalk(PictureFileWindow& file, std::uint64_t at, std::uint64_t end = UINT64_MAX);

    // Whether the stream begins with SOI at the walk's position; the walk
    // then stands after it.
    bool startOfImage();

    // The next marker that a length follows, or EOI: stray bytes, fill
    // bytes and the markers that stand alone are passed over. -1 when the
    // walk's end comes first. The walk then stands after the marker, on
    // its segment's length field.
    int nextMarker();

    // The length field the walk stands on (2 to 65535, the field
    // included); false when it is cut short. The walk does not move.
    bool segmentLength(unsigned& length);

    // Moves past the segment of `length` whose length field the walk stands
    // on; false when the segment runs past the walk's end (the walk then
    // stands at its end).
    bool skipSegment(unsigned length);

    // Passes over the entropy-coded data of a scan, from the walk's
    // position (after the scan's header) to the marker that ends it; the
    // walk then stands on that marker's 0xFF. With `held`, the scan's data
    // bytes are added to it (a stuffed 0xFF 0x00 counts one, restart
    // markers and fill bytes none), and the walk stops where `*held` has
    // reached `enough`. False when the walk's end comes first.
    bool passScan(std::uint64_t* held = nullptr, std::uint64_t enough = UINT64_MAX);

    // The next segment: the marker (passing over stray bytes, fill bytes
    // and the markers that stand alone) and its length. The walk then stands
    // on the length field; `segment.marker` is set whatever the step, once a
    // marker was found.
    JpegStep nextSegment(JpegSegment& segment);

    // Moves past the segment nextSegment gave, and past the coded data of the
    // scan that follows a start-of-scan segment (counted in `held` up to
    // `enough`, as passScan counts them). False when the walk's end comes
    // first.
    bool passSegment(const JpegSegment& segment, std::uint64_t* held = nullptr, std::uint64_t enough = UINT64_MAX);

    std::uint64_t position() const { return m_at; }

private:
    PictureFileWindow& m_file;
    std::uint64_t m_at;
    std::uint64_t m_end;
};

} // namespace Vesk

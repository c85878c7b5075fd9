#pragma once

// One walk along a JPEG stream, from its start marker to its end marker:
// what the loader needs to know of the stream before the JPEG library
// decodes it, and the metadata the program reads of it itself.
//
// The JPEG library decodes the pixels (JpegDecoder.h) and is asked to keep
// no segment, so no library's metadata reader meets a segment of the file.
// The metadata the pictures carry is read here instead, the way the image
// library's JPEG reader read it when it kept the segments: from the segments
// before the first scan and, when the stream has several scans (a
// progressive frame, or a first scan that holds fewer components than the
// frame), from those up to the end marker as well, which libjpeg reads
// before it gives the first row. Where several segments of a kind were
// read, the last one gave its value:
// - the EXIF block (APP1 "Exif\0\0"), when its TIFF header and first
//   directory lie whole in it (ExifBlockScreen.h), with the Orientation
//   entry of its first directory;
// - the XMP packet (APP1 whose data begins with the 28 characters of
//   "http://ns.adobe.com/xap/1.0/" and holds more than the 29 bytes of the
//   signature with its closing byte, whatever that byte is);
// - the comment (COM), empty ones too;
// - the ICC profile (APP2 "ICC_PROFILE\0"), its pieces numbered 1 to n, each
//   once, as JPEG writers split a profile over several segments;
// - the JFIF resolution (APP0 "JFIF\0" of at least 14 bytes), which libjpeg
//   reads itself for a decode: this one is for reading a file's metadata
//   without decoding it;
// - the Photoshop segments (APP13 "Photoshop 3.0\0") before the first scan,
//   which hold the IPTC block, at most kPhotoshopBytesBound bytes of them.
// Besides: the first frame header, the bytes of the scans' coded data (for
// the capacity check, PictureFileCapacity.h), whether the end marker was
// reached, and a segment whose length field is below 2.
//
// The walk reads the stream once, through the PictureFileWindow of its
// caller. One thread at a time, as the window.

#include "core/VeskExport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {
class ReadOnlyFile;
}

namespace Vesk {

class PictureFileWindow;

struct VESK_EXPORT JpegStreamWalk {
    // Bytes of the file.
    struct Range {
        std::uint64_t at = 0;
        std::uint64_t length = 0;
    };
    // One piece of an ICC profile: its number (1 to count) and its bytes.
    struct ProfilePiece {
        unsigned number = 0;
        unsigned count = 0;
        Range bytes;
    };

    // The most bytes of the Photoshop segments' run that are read. Their
    // resources hold text: a photo's captions and keywords take a few
    // kilobytes, a long caption and many keywords some hundred (more than one
    // JPEG segment holds); a megabyte also steps over a preview stored ahead
    // of them.
    static constexpr std::uint64_t kPhotoshopBytesBound = std::uint64_t(1) << 20;

    // Whether the walk reached the end marker.
    bool complete = false;
    // A segment whose length field counts less than its own two bytes: the
    // marker's code and where it lies. The walk ends there.
    bool badLength = false;
    unsigned badLengthMarker = 0;
    std::uint64_t badLengthAt = 0;

    // Whether a scan was met.
    bool scanned = false;

    // The first frame: its marker, its size and the data of its segment
    // (precision, size, components and their sampling).
    unsigned frameMarker = 0;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> frameHeader;
    // The entropy-coded data of the scans after the frame header: a stuffed
    // 0xFF 0x00 counts one byte, restart markers and fill bytes none.
    std::uint64_t scanBytes = 0;

    // The most scans of a frame that make a picture here. Encoders write a
    // handful (libjpeg's progressive script ten, an optimising encoder's
    // successive approximation some dozens, a script of one scan for each
    // coefficient of each of three components with a refinement of each 384);
    // the JPEG library runs through the whole picture for every scan.
    static constexpr unsigned kMostScans = 1000;
    // The scans of the first frame (when the JPEG library decodes it by the
    // DCT): how many the walk met, the first (counted from 1) that codes no
    // coefficient bit of its components that a scan before it had not coded
    // (0: none), and, when the walk reached the end marker, the identifier of
    // the first component of the frame that no scan codes (in a progressive
    // frame: whose DC coefficients no scan begins).
    unsigned scans = 0;
    unsigned idleScan = 0;
    bool componentUncoded = false;
    unsigned uncodedComponent = 0;
    // Whether the scans make no picture of the stream's own data: more of
    // them than kMostScans, an idle one, or a component none codes.
    bool scansRefused() const { return scans > kMostScans || idleScan != 0 || componentUncoded; }

    // The EXIF block ("Exif\0\0" and the TIFF structure). Its Orientation
    // entry: whether a block gave one, its value as stored (a SHORT or a
    // LONG), and the turn it names (1 to 8; 0 for any other value).
    bool hasExif = false;
    Range exif;
    bool hasOrientation = false;
    std::uint32_t orientationValue = 0;
    int orientation = 0;
    bool hasXmp = false;
    Range xmp;        // the packet, after its signature
    bool hasComment = false;
    Range comment;    // may be empty
    std::vector<ProfilePiece> profilePieces; // as met
    bool profileDamaged = false;             // more than 255 pieces met
    // The resolution of the last JFIF segment read: its unit (0 none, 1
    // dots an inch, 2 dots a centimetre) and its values.
    bool hasJfif = false;
    unsigned densityUnit = 0;
    unsigned xDensity = 0;
    unsigned yDensity = 0;
    // The data of the Photoshop segments, after their signature, in their
    // order; at most kPhotoshopBytesBound bytes in all, which photoshopBytes
    // counts; photoshopBytesPast counts the bytes of them past that bound.
    std::vector<Range> photoshop;
    std::uint64_t photoshopBytes = 0;
    std::uint64_t photoshopBytesPast = 0;

    // The signature of a Photoshop segment, its zero included.
    static constexpr unsigned char kPhotoshopSignature[14] = {'P', 'h', 'o', 't', 'o', 's', 'h',
                                                              'o', 'p', ' ', '3', '.', '0', 0};

    // Whether the first frame is one the JPEG library decodes into pixels
    // by the DCT (baseline, extended, progressive; Huffman or arithmetic).
    bool dctFrame() const;
    // Whether the first frame is progressive (Huffman or arithmetic).
    bool progressiveFrame() const;

    // The pieces of the ICC profile in their order, when they make one
    // profile: every number from 1 to the count once, the same count in
    // each. Empty otherwise.
    std::vector<Range> profile() const;

    // Walks the stream from `at` (past its start marker) to its end marker,
    // none of it at or past `end`.
    static JpegStreamWalk walk(PictureFileWindow& window, std::uint64_t at, std::uint64_t end = UINT64_MAX);
    // The same for a whole file, which begins with the start marker (not
    // checked: the library's judgement of the content decided that).
    static JpegStreamWalk walkFile(const Platform::ReadOnlyFile& file);
};

} // namespace Vesk

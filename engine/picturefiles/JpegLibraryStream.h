#pragma once

// A JPEG stream as FreeImage's JPEG reader is shown it, and the metadata the
// program reads of it itself: the library decodes pixels, the program reads
// the metadata.
//
// FreeImage has libjpeg keep every APPn and COM segment of a stream in a list
// that libjpeg walks from its start for each new one (200,000 empty comments
// took a minute to decode), and then hands those segments to readers of its
// own: an EXIF reader that trusts the first directory's count and adds a
// thumbnail's offset and length in 32 bits, thumbnails (EXIF and JFIF) loaded
// as whole pictures at whatever size their own headers claim, maker notes
// read past their block. None of that is shown to it any more: every APPn and
// COM segment is shown as a DNL segment (marker 0xDC), which libjpeg passes
// over by its length without keeping it, so the stream keeps its length and
// every other byte. Two kinds stay, because libjpeg itself reads them for the
// pixels: the JFIF segment (APP0 "JFIF") and the Adobe segment (APP14
// "Adobe"), which tell it the colour space of three- and four-component
// frames, and give the picture's resolution. Of each, only the last one
// before the first scan is kept, the one whose values libjpeg ends up with.
//
// What FreeImage's reader gave the picture and the program uses is read here
// instead, from the segments its reader would have read: those before the
// first scan and, when the stream has several scans (a progressive frame, or
// a first scan that holds fewer components than the frame), those up to the
// end marker, which libjpeg meets as it reads the scans. Where it met several,
// the last one gave its value:
// - the EXIF block (APP1 "Exif\0\0"): kept as the file holds it when its TIFF
//   header and first directory lie whole in it; the orientation of the first
//   directory (a SHORT, 1 to 8), for which the picture is turned;
// - the XMP packet (APP1 "http://ns.adobe.com/xap/1.0/\0");
// - the comment (COM);
// - the ICC profile (APP2 "ICC_PROFILE\0"), its pieces numbered 1 to n, each
//   once, as JPEG writers split a profile over several segments;
// - the Photoshop segments (APP13 "Photoshop 3.0\0") before the first scan,
//   which hold the IPTC block.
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

struct JpegLibraryStream {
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

    // The marker DNL that the library is shown in place of APPn and COM.
    static constexpr unsigned char kShownMarker = 0xDC;

    // Whether the walk reached the end marker.
    bool complete = false;
    // The file offsets of the marker codes (the byte after each 0xFF) the
    // library is shown as kShownMarker, ascending.
    std::vector<std::uint64_t> shownAsDnl;

    // Whether a scan was met, and whether the segments before it follow one
    // another from the walk's start without stray or fill bytes between
    // them, as every JPEG writer writes them.
    bool scanned = false;
    bool contiguousHeader = false;

    // The first frame: its marker, where its code lies, and its size.
    unsigned frameMarker = 0;
    std::uint64_t frameCodeAt = 0;
    unsigned width = 0;
    unsigned height = 0;

    // The EXIF block ("Exif\0\0" and the TIFF structure), and the
    // orientation (1 to 8; 0 when no block gave one).
    bool hasExif = false;
    Range exif;
    int orientation = 0;
    bool hasXmp = false;
    Range xmp;        // the packet, after its signature
    bool hasComment = false;
    Range comment;    // may be empty
    std::vector<ProfilePiece> profilePieces; // as met
    bool profileDamaged = false;             // a piece numbered twice, or more than 255 met
    // The data of the Photoshop segments, after their signature, in their
    // order; at most ImageLibraryFile::kIptcBlockBound bytes in all, which
    // photoshopBytes counts.
    std::vector<Range> photoshop;
    std::uint64_t photoshopBytes = 0;

    // The signature of a Photoshop segment, its zero included.
    static constexpr unsigned char kPhotoshopSignature[14] = {'P', 'h', 'o', 't', 'o', 's', 'h',
                                                              'o', 'p', ' ', '3', '.', '0', 0};

    // Whether the first frame is one the JPEG library decodes into pixels
    // by the DCT (baseline, extended, progressive; Huffman or arithmetic).
    bool dctFrame() const;

    // The pieces of the ICC profile in their order, when they make one
    // profile: every number from 1 to the count once, the same count in
    // each. Empty otherwise.
    std::vector<Range> profile() const;

    // Walks the stream from `at` (past its start marker) to its end marker,
    // none of it at or past `end`.
    VESK_EXPORT static JpegLibraryStream walk(PictureFileWindow& window, std::uint64_t at,
                                              std::uint64_t end = UINT64_MAX);
    // The same for a whole file, which begins with the start marker (not
    // checked: the library's judgement of the content decided that).
    VESK_EXPORT static JpegLibraryStream walkFile(const Platform::ReadOnlyFile& file);

    // Lays kShownMarker over the marker codes of `shownAsDnl` that fall in
    // the `count` bytes at file offset `offset`, just read for the library.
    void cover(std::uint64_t offset, unsigned char* bytes, std::size_t count) const;
};

} // namespace Vesk

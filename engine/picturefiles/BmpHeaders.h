#pragma once

// The headers of a BMP file: the 14-byte file header and the information
// header after it, with the colour masks wherever the file keeps them.
//
// Windows information headers come in five lengths with one layout, each
// longer one adding fields at the end: 40 bytes (BITMAPINFOHEADER), 52 and
// 56 (the same with the red, green, blue and then alpha masks), 108
// (BITMAPV4HEADER: a colour space) and 124 (BITMAPV5HEADER: a rendering
// intent and a profile). A 40-byte header with bit fields keeps its masks
// right after it instead. OS/2 1.x files have a 12-byte header of 16-bit
// sides and no compression. Other lengths (OS/2 2.x's 16 and 64) are read
// as far as the fields of the 40-byte one go, and not judged.
//
// FreeImage's BMP reader reads the 12- and 40-byte headers only
// (BmpLibraryView.h shows it the longer Windows ones as one of 40 bytes),
// and misreads some pixels of the files it takes; libraryRefusal says
// which, so that no picture it would misread passes as good.
//
// Thread use: any thread; nothing is shared.

#include <QString>

#include <cstdint>

namespace Vesk {

class PictureFileWindow;

struct BmpHeaders {
    // The compressions a Windows header may give.
    static constexpr std::uint32_t kRgb = 0;
    static constexpr std::uint32_t kRle8 = 1;
    static constexpr std::uint32_t kRle4 = 2;
    static constexpr std::uint32_t kBitFields = 3;
    static constexpr std::uint32_t kAlphaBitFields = 6;

    // The colour space of a 108- or 124-byte header, a four-character code
    // stored as a little-endian number: a profile embedded in the file
    // ("MBED") or named by a file name ("LINK").
    static constexpr std::uint32_t kEmbeddedProfile = 0x4D424544;
    static constexpr std::uint32_t kLinkedProfile = 0x4C494E4B;

    static constexpr std::uint32_t kFileHeaderBytes = 14;

    bool valid = false;              // "BM" and an information header of a length read here
    std::uint32_t fileSizeField = 0; // the file header's size of the file
    std::uint32_t pixelOffset = 0;   // where the file header says the pixels begin
    std::uint32_t infoBytes = 0;     // the information header's length
    std::int64_t width = 0;
    std::int64_t height = 0;         // rows, positive whichever way they run
    bool topDown = false;            // a negative height: the top row first
    std::uint32_t bits = 0;          // bits a pixel
    std::uint32_t compression = kRgb;
    // Red, green, blue and alpha masks, for bit fields; 0 where the file
    // has none.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::uint32_t colourSpace = 0;   // 108 and 124 bytes
    std::uint32_t profileOffset = 0; // 124 bytes: from the information header's start
    std::uint32_t profileBytes = 0;

    // The headers of the file in `file`; not valid when it is no BMP file or
    // its headers are cut short.
    static BmpHeaders read(PictureFileWindow& file);

    // Whether the information header is one of the Windows lengths.
    bool windowsHeader() const;
    // Where the headers end: after the information header and the masks
    // that follow a 40-byte one. The colour table, if any, begins here.
    std::uint64_t headersEnd() const;
    // Whether the pixels are RLE8 data of a Windows header, rows bottom up:
    // the data BmpRunLength walks.
    bool bottomUpRle8() const;

    // Why FreeImage's reader is not given the file, in words: it would read
    // these pixels otherwise than ImageMagick's reader does. Empty for any
    // other file (one cut short is left to that reader, which refuses it
    // by itself):
    // - pixels said to begin inside the headers (that reader reads them
    //   from wherever the file header says, header bytes and all);
    // - bit fields it reads otherwise: it takes 16-bit pixels as 5-6-5 when
    //   their masks say so and as 5-5-5 whatever other masks say, and
    //   32-bit pixels as blue, green, red bytes whatever their masks say;
    // - alpha bit fields (compression 6), which it does not read;
    // - RLE8 data that goes past the end of a row where that reader and
    //   ImageMagick's part ways (BmpRunLength.h).
    // Files of other header lengths are not judged (the reader refuses
    // them by itself).
    QString libraryRefusal(PictureFileWindow& file) const;
};

} // namespace Vesk

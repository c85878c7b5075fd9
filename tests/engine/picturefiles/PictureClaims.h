#pragma once

// Picture files built byte by byte (or with libjpeg and zlib) for the rows
// about files that claim larger pictures than they hold: TIFF directories
// with any fields, PNG chunks with their CRCs, GIF frames, BMP and Netpbm
// headers, JPEG files whose frame header is changed to claim another size.
// Needs libjpeg, zlib and Qt's core.

#include <QByteArray>

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace PictureClaims {

inline void putLe16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void putLe32(QByteArray& b, std::uint32_t v)
{
    putLe16(b, v & 0xFFFF);
    putLe16(b, v >> 16);
}
inline void putLe64(QByteArray& b, std::uint64_t v)
{
    putLe32(b, std::uint32_t(v));
    putLe32(b, std::uint32_t(v >> 32));
}
inline void putBe32(QByteArray& b, std::uint32_t v)
{
    b.append(char(v >> 24)).append(char((v >> 16) & 0xFF)).append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}

// zlib's stream of `bytes`, at its best compression.
inline QByteArray zlibStream(const QByteArray& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.constData()),
              uLong(bytes.size()), Z_BEST_COMPRESSION);
    out.resize(int(size));
    return out;
}

// ------------------------------------------------------------------ TIFF

// The integer field types (libtiff reads the picture's numbers of any of
// them); a signed value is given as its two's complement in 64 bits.
enum TiffType : unsigned {
    kTiffByte = 1,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffSByte = 6,
    kTiffSShort = 8,
    kTiffSLong = 9,
    kTiffLong8 = 16,
    kTiffSLong8 = 17,
};

inline std::uint64_t tiffTypeBytes(unsigned type)
{
    switch (type) {
    case kTiffByte:
    case kTiffSByte:
        return 1;
    case kTiffShort:
    case kTiffSShort:
        return 2;
    case kTiffLong:
    case kTiffSLong:
        return 4;
    default:
        return 8;
    }
}

struct TiffField {
    unsigned tag;
    unsigned type;
    std::vector<std::uint64_t> values;
};

inline TiffField field(unsigned tag, unsigned type, std::vector<std::uint64_t> values)
{
    return TiffField{tag, type, std::move(values)};
}

// The fields of a striped picture; `samples` samples of `bits` bits a pixel;
// no byte counts when `counts` is empty.
inline std::vector<TiffField> tiffStrips(std::uint64_t width, std::uint64_t height, unsigned samples, unsigned bits,
                                         unsigned compression, unsigned photometric, std::uint64_t rowsPerStrip,
                                         std::vector<std::uint64_t> offsets, std::vector<std::uint64_t> counts)
{
    std::vector<TiffField> fields = {
        field(256, kTiffLong, {width}),
        field(257, kTiffLong, {height}),
        field(258, kTiffShort, std::vector<std::uint64_t>(samples, bits)),
        field(259, kTiffShort, {compression}),
        field(262, kTiffShort, {photometric}),
        field(273, kTiffLong, std::move(offsets)),
        field(277, kTiffShort, {samples}),
        field(278, kTiffLong, {rowsPerStrip}),
        field(284, kTiffShort, {1}),
    };
    if (!counts.empty())
        fields.push_back(field(279, kTiffLong, std::move(counts)));
    return fields;
}

// `fields` with the field of `tag` replaced by `replacement` (added when
// there was none).
inline std::vector<TiffField> withField(std::vector<TiffField> fields, const TiffField& replacement)
{
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [&](const TiffField& f) { return f.tag == replacement.tag; }),
                 fields.end());
    fields.push_back(replacement);
    return fields;
}

// Where a TIFF file of tiffFile keeps its data: right after its header.
inline std::uint64_t tiffDataAt(bool big)
{
    return big ? 16 : 8;
}

// A little-endian TIFF file (BigTIFF when `big`): the header, `data`, then
// one directory of `fields` (put in tag order) and the values that do not
// fit in their entries.
inline QByteArray tiffFile(std::vector<TiffField> fields, const QByteArray& data, bool big = false)
{
    std::sort(fields.begin(), fields.end(), [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
    auto typeBytes = tiffTypeBytes;
    auto put = [&](QByteArray& b, std::uint64_t v, std::uint64_t bytes) {
        if (bytes == 1)
            b.append(char(v & 0xFF));
        else if (bytes == 2)
            putLe16(b, std::uint32_t(v));
        else if (bytes == 4)
            putLe32(b, std::uint32_t(v));
        else
            putLe64(b, v);
    };
    const std::uint64_t inlineBytes = big ? 8 : 4;
    const std::uint64_t entryBytes = big ? 20 : 12;
    QByteArray file = big ? QByteArray("II\x2B\x00\x08\x00\x00\x00", 8) : QByteArray("II\x2A\x00", 4);
    std::uint64_t directoryAt = tiffDataAt(big) + std::uint64_t(data.size());
    directoryAt += directoryAt & 1;
    put(file, directoryAt, inlineBytes);
    file.append(data);
    if (file.size() & 1)
        file.append('\0');
    const std::uint64_t directoryBytes = (big ? 8 : 2) + fields.size() * entryBytes + inlineBytes;
    QByteArray extra;
    put(file, fields.size(), big ? 8 : 2);
    for (const TiffField& f : fields) {
        put(file, f.tag, 2);
        put(file, f.type, 2);
        put(file, f.values.size(), big ? 8 : 4);
        const std::uint64_t bytes = f.values.size() * typeBytes(f.type);
        QByteArray values;
        for (std::uint64_t v : f.values)
            put(values, v, typeBytes(f.type));
        if (bytes <= inlineBytes) {
            file.append(values.leftJustified(int(inlineBytes), '\0'));
        } else {
            put(file, directoryAt + directoryBytes + std::uint64_t(extra.size()), inlineBytes);
            extra.append(values);
        }
    }
    put(file, 0, inlineBytes); // no next directory
    return file + extra;
}

// The fields of a float RGBA picture (32-bit IEEE samples, unassociated
// alpha) of `width` x `height` in one strip of `count` bytes right after the
// header.
inline std::vector<TiffField> floatRgbaStrip(std::uint64_t width, std::uint64_t height, unsigned compression,
                                             std::uint64_t count)
{
    std::vector<TiffField> fields
        = tiffStrips(width, height, 4, 32, compression, 2, height, {tiffDataAt(false)}, {count});
    fields.push_back(field(338, kTiffShort, {2}));
    fields.push_back(field(339, kTiffShort, {3, 3, 3, 3}));
    return fields;
}

// A TIFF file of one strip whose `data` comes last, after the directory:
// the strip offset (tag 273) of `fields` is set to where it lands.
inline QByteArray tiffFileWithDataLast(std::vector<TiffField> fields, const QByteArray& data)
{
    for (TiffField& f : fields)
        if (f.tag == 273)
            f.values = {0};
    const std::uint64_t dataAt = std::uint64_t(tiffFile(fields, QByteArray()).size());
    for (TiffField& f : fields)
        if (f.tag == 273)
            f.values = {dataAt};
    return tiffFile(fields, QByteArray()) + data;
}

// ------------------------------------------------------------------- PNG

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    putBe32(chunk, std::uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    putBe32(chunk, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return chunk;
}

// A PNG file of the given header whose image data is `idat`, in one chunk.
inline QByteArray pngFile(std::uint32_t width, std::uint32_t height, int depth, int colourType, bool interlaced,
                          const QByteArray& idat)
{
    QByteArray header;
    putBe32(header, width);
    putBe32(header, height);
    header.append(char(depth)).append(char(colourType)).append('\0').append('\0').append(char(interlaced ? 1 : 0));
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat)
        + pngChunk("IEND", QByteArray());
}

// ------------------------------------------------------------------- GIF

// A GIF file with a two-colour screen of `screenWidth` x `screenHeight` and
// one frame of `frameWidth` x `frameHeight` whose LZW data is `lzw`.
inline QByteArray gifFile(int screenWidth, int screenHeight, int frameWidth, int frameHeight, const QByteArray& lzw)
{
    QByteArray gif("GIF89a");
    putLe16(gif, std::uint32_t(screenWidth));
    putLe16(gif, std::uint32_t(screenHeight));
    gif.append(char(0x80)).append('\0').append('\0');          // a global table of 2 colours
    gif.append(QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6));
    gif.append(QByteArray("\x21\xF9\x04\x00\x00\x00\x00\x00", 8)); // graphic control
    gif.append(',');
    putLe16(gif, 0);
    putLe16(gif, 0);
    putLe16(gif, std::uint32_t(frameWidth));
    putLe16(gif, std::uint32_t(frameHeight));
    gif.append('\0');
    gif.append('\x02'); // LZW minimum code size
    for (int at = 0; at < lzw.size(); at += 255) {
        const QByteArray block = lzw.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    gif.append('\0').append(';');
    return gif;
}

// ------------------------------------------------------------------- BMP

// A BMP file with a 40-byte header whose pixel data begins after `palette`
// bytes of colour table and is `pixels`.
inline QByteArray bmpFile(std::int32_t width, std::int32_t height, int bits, int compression,
                          const QByteArray& palette, const QByteArray& pixels)
{
    QByteArray bmp("BM");
    const std::uint32_t offset = 14 + 40 + std::uint32_t(palette.size());
    putLe32(bmp, offset + std::uint32_t(pixels.size()));
    putLe32(bmp, 0);
    putLe32(bmp, offset);
    putLe32(bmp, 40);
    putLe32(bmp, std::uint32_t(width));
    putLe32(bmp, std::uint32_t(height));
    putLe16(bmp, 1);
    putLe16(bmp, std::uint32_t(bits));
    putLe32(bmp, std::uint32_t(compression));
    putLe32(bmp, std::uint32_t(pixels.size()));
    putLe32(bmp, 2835);
    putLe32(bmp, 2835);
    putLe32(bmp, 0);
    putLe32(bmp, 0);
    return bmp + palette + pixels;
}

// The parts of a BMP file with a longer information header than bmpFile's:
// 52 or 56 bytes (the header of 40 and the colour masks), 108 (a colour
// space) or 124 (a rendering intent and a profile).
struct BmpLongHeader {
    std::uint32_t infoBytes = 124;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: rows top down
    int bits = 24;
    int compression = 0;
    std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::uint32_t colourSpace = 0x73524742; // "sRGB"; "MBED" 0x4D424544, "LINK" 0x4C494E4B
    QByteArray palette;
    QByteArray pixels;
    QByteArray profile;            // after the pixels, where the header says (124 bytes)
    std::int64_t pixelOffset = -1; // the file header's, when not where the pixels are
};

inline QByteArray bmpFile(const BmpLongHeader& h)
{
    const std::uint32_t offset = 14 + h.infoBytes + std::uint32_t(h.palette.size());
    const std::uint32_t profileAt = h.infoBytes + std::uint32_t(h.palette.size() + h.pixels.size());
    QByteArray info;
    putLe32(info, h.infoBytes);
    putLe32(info, std::uint32_t(h.width));
    putLe32(info, std::uint32_t(h.height));
    putLe16(info, 1);
    putLe16(info, std::uint32_t(h.bits));
    putLe32(info, std::uint32_t(h.compression));
    putLe32(info, std::uint32_t(h.pixels.size()));
    putLe32(info, 2835);
    putLe32(info, 2835);
    putLe32(info, std::uint32_t(h.palette.size() / 4));
    putLe32(info, 0);
    for (const std::uint32_t mask : h.masks)
        putLe32(info, mask);
    putLe32(info, h.colourSpace);
    info.append(QByteArray(36 + 12, '\0')); // end points, gammas
    putLe32(info, 4);                       // intent: pictures
    putLe32(info, h.profile.isEmpty() ? 0 : profileAt);
    putLe32(info, std::uint32_t(h.profile.size()));
    putLe32(info, 0);
    info.truncate(int(h.infoBytes));
    QByteArray bmp("BM");
    putLe32(bmp, offset + std::uint32_t(h.pixels.size() + h.profile.size()));
    putLe32(bmp, 0);
    putLe32(bmp, h.pixelOffset >= 0 ? std::uint32_t(h.pixelOffset) : offset);
    return bmp + info + h.palette + h.pixels + h.profile;
}

// The parts of `bmp`, a file with a 40-byte header and no bit fields (as
// bmpFile and FreeImage write them), for a longer header.
inline BmpLongHeader longHeaderOf(const QByteArray& bmp)
{
    auto le = [&bmp](int at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | std::uint8_t(bmp[at + i]);
        return v;
    };
    BmpLongHeader h;
    const int offset = int(le(10, 4));
    h.width = std::int32_t(le(18, 4));
    h.height = std::int32_t(le(22, 4));
    h.bits = int(le(28, 2));
    h.compression = int(le(30, 4));
    h.palette = bmp.mid(54, offset - 54);
    h.pixels = bmp.mid(offset);
    return h;
}

// ------------------------------------------------------------------ JPEG

struct JpegSpec {
    int width = 16;
    int height = 16;
    int components = 3; // 1 grey, 3 RGB (stored as YCbCr), 4 CMYK
    bool progressive = false;
    bool arithmetic = false;
    int lumaFactor = 1; // luma sampling factor, both ways: 2 is 4:2:0
    int value = 128;    // every sample
    int quality = 90;
};

// A JPEG file written by libjpeg, of one colour.
inline QByteArray jpegFile(const JpegSpec& spec)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(spec.width);
    c.image_height = JDIMENSION(spec.height);
    c.input_components = spec.components;
    c.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, spec.quality, TRUE);
    if (spec.components == 3) {
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = spec.lumaFactor;
        c.comp_info[1].h_samp_factor = c.comp_info[1].v_samp_factor = 1;
        c.comp_info[2].h_samp_factor = c.comp_info[2].v_samp_factor = 1;
    }
    c.arith_code = spec.arithmetic ? TRUE : FALSE;
    c.optimize_coding = spec.arithmetic ? FALSE : TRUE;
    if (spec.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(spec.width) * size_t(spec.components), JSAMPLE(spec.value));
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// `jpeg` claiming `width` x `height` in its start-of-frame segment.
inline QByteArray claimingSize(QByteArray jpeg, int width, int height)
{
    auto byte = [&jpeg](int at) { return static_cast<unsigned char>(jpeg[at]); };
    for (int at = 2; at + 9 < jpeg.size() && byte(at) == 0xFF;) {
        const unsigned char marker = byte(at + 1);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            break;
        }
        at += 2 + (byte(at + 2) << 8 | byte(at + 3));
    }
    return jpeg;
}

} // namespace PictureClaims

// TIFF files judged by the codings of their strips and tiles: a coding with
// a floor of bytes (LZMA, LogLuv's runs, ThunderScan's runs, Huffman JPEG,
// old-style JPEG) refuses a file below it before anything of the picture's
// size is allocated (each such file is read in a process of its own with its
// memory bounded); a coding without one (LERC, WebP, JBIG, arithmetic-coded
// JPEG strips) or that the library cannot read here (NeXT, lossless JPEG)
// is refused with the reason; strips and tiles that point at the same
// bytes count those bytes once; the most compressible files of the bounded
// codings, written by libtiff and FreeImage, and strips and tiles apart in
// any order, still read with their pixels; and a single strip without a
// byte count reads as libtiff reads it.

#include "BoundedDecode.h"
#include "CaseName.h"
#include "PictureClaims.h"
#include "TestImageFileLoaderSupport.h"

#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/PictureFileCapacity.h"

#include <QTemporaryDir>

#include <tiffio.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace PictureClaims;
using namespace TestSupport;
using Vesk::ImageFileDecodeOptions;
namespace Loader = Vesk::ImageFileLoader;
namespace Capacity = Vesk::PictureFileCapacity;

namespace {

// The side of the pictures the small files claim: 119 megapixels, just
// inside the pixel-count limit, so only the file's coding can refuse them.
constexpr std::uint64_t kSide = 10900;

enum Coding : unsigned {
    kLzw = 5,
    kOldJpeg = 6,
    kJpeg = 7,
    kDeflate = 8,
    kNext = 32766,
    kThunderScan = 32809,
    kJbig = 34661,
    kSgiLog = 34676,
    kSgiLog24 = 34677,
    kLerc = 34887,
    kLzma = 34925,
    kWebp = 50001,
};

enum Photometric : unsigned { kGrey = 1, kRgb = 2, kYCbCr = 6, kLogLuv = 32845 };

// ------------------------------------------------- files that claim more

QByteArray lzwRgb16ByteCountsTypedSlong()
{
    const QByteArray data(20, '\x80');
    return tiffFile(withField(tiffStrips(kSide, kSide, 3, 16, kLzw, kRgb, kSide, {tiffDataAt(false)}, {}),
                              field(279, kTiffSLong, {std::uint64_t(data.size())})),
                    data);
}

QByteArray oneTileWidthTypedSshort()
{
    const QByteArray data = zlibStream(QByteArray(4096, '\0'));
    std::vector<TiffField> fields = tiffStrips(kSide, kSide, 3, 8, kDeflate, kRgb, kSide, {}, {});
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const TiffField& f) { return f.tag == 273 || f.tag == 278; }),
                 fields.end());
    fields.push_back(field(322, kTiffSShort, {10912}));
    fields.push_back(field(323, kTiffShort, {10912}));
    fields.push_back(field(324, kTiffLong, {tiffDataAt(false)}));
    fields.push_back(field(325, kTiffLong, {std::uint64_t(data.size())}));
    return tiffFile(fields, data);
}

// Junk of the length the old bound of LZMA (209,715 to 1) asked of a float
// RGBA picture: 10900 x 10900 x 16 / 209,715 bytes.
QByteArray lzmaFloatRgbaJunkAtTheOldFloor()
{
    const QByteArray junk(9065, '\x5A');
    return tiffFile(floatRgbaStrip(kSide, kSide, kLzma, std::uint64_t(junk.size())), junk);
}

// A LERC blob (version 2.6, written by liblerc 4 for a 16 x 16 raster of
// four floats a pixel, all 0.5) made to claim 10900 x 10900 pixels, its
// Fletcher checksum made again: the header is the whole raster.
QByteArray lercConstantRaster()
{
    static const unsigned char kBlob[] = {
        0x4c, 0x65, 0x72, 0x63, 0x32, 0x20, 0x06, 0x00, 0x00, 0x00, 0xc1, 0xfd, 0xe9, 0xfa, 0x94, 0x2a,
        0x00, 0x00, 0x94, 0x2a, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x90, 0xe5, 0x14, 0x07, 0x08, 0x00,
        0x00, 0x00, 0x5e, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xe0, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const QByteArray blob(reinterpret_cast<const char*>(kBlob), int(sizeof kBlob));
    std::vector<TiffField> fields = floatRgbaStrip(kSide, kSide, kLerc, std::uint64_t(blob.size()));
    fields.push_back(field(50674, kTiffLong, {4, 0})); // LercParameters: as libtiff writes them, no deflate around
    return tiffFile(fields, blob);
}

// LogLuv as libtiff writes it (16-bit signed samples of LogLuv, SGILOG or
// SGILOG24); `data` the one strip.
QByteArray logLuv(unsigned coding, unsigned photometric, const QByteArray& data)
{
    std::vector<TiffField> fields
        = tiffStrips(kSide, kSide, 3, 16, coding, photometric, kSide, {tiffDataAt(false)},
                     {std::uint64_t(data.size())});
    fields.push_back(field(339, kTiffShort, {2, 2, 2}));
    return tiffFile(fields, data);
}

// Eight runs of 129 pixels (a count of 255, a byte): two rows' worth of
// one byte plane of a picture 516 pixels wide.
QByteArray logLuvRuns()
{
    return QByteArray("\xFF\x40", 2).repeated(8);
}

// A JPEG file of 16 x 16 pixels, 4:2:0, that claims `width` x `height`.
QByteArray claimingJpeg(bool arithmetic, std::uint64_t width, std::uint64_t height)
{
    JpegSpec spec;
    spec.lumaFactor = 2;
    spec.arithmetic = arithmetic;
    return claimingSize(jpegFile(spec), int(width), int(height));
}

// `jpeg` with its frame header's marker changed to `marker`.
QByteArray withFrameMarker(QByteArray jpeg, unsigned char marker)
{
    for (int at = 2; at + 4 < jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF;) {
        const unsigned char m = static_cast<unsigned char>(jpeg[at + 1]);
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            jpeg[at + 1] = char(marker);
            break;
        }
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
    }
    return jpeg;
}

// `jpeg` with a comment segment of `bytes` bytes after its start.
QByteArray withCommentFirst(const QByteArray& jpeg, int bytes)
{
    QByteArray comment("\xFF\xFE", 2);
    comment.append(char((bytes + 2) >> 8)).append(char((bytes + 2) & 0xFF)).append(QByteArray(bytes, 'c'));
    return jpeg.left(2) + comment + jpeg.mid(2);
}

// A YCbCr 4:2:0 picture in JPEG strips of `rowsPerStrip` rows.
QByteArray jpegStrips(const std::vector<QByteArray>& strips, std::uint64_t rowsPerStrip)
{
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> counts;
    QByteArray data;
    for (const QByteArray& strip : strips) {
        offsets.push_back(tiffDataAt(false) + std::uint64_t(data.size()));
        counts.push_back(std::uint64_t(strip.size()));
        data.append(strip);
    }
    std::vector<TiffField> fields = tiffStrips(kSide, kSide, 3, 8, kJpeg, kYCbCr, rowsPerStrip, offsets, counts);
    fields.push_back(field(530, kTiffShort, {2, 2}));
    return tiffFile(fields, data);
}

// A strip of Huffman JPEG with a megabyte of padding after its end (its
// byte count says so), then one of arithmetic-coded JPEG: together more
// bytes than Huffman coding needs for the whole picture.
QByteArray huffmanThenArithmeticStrips()
{
    constexpr std::uint64_t kRows = 5456;
    return jpegStrips({claimingJpeg(false, kSide, kRows) + QByteArray(1 << 20, '\0'),
                       claimingJpeg(true, kSide, kSide - kRows)},
                      kRows);
}

// Old-style JPEG: a 16 x 16 baseline JPEG stream, 4:4:4, that claims the
// picture, where the JPEGInterchangeFormat field points and the one strip
// lies.
QByteArray oldStyleJpeg()
{
    JpegSpec spec;
    const QByteArray jpeg = claimingSize(jpegFile(spec), int(kSide), int(kSide));
    const std::uint64_t bytes = std::uint64_t(jpeg.size());
    std::vector<TiffField> fields
        = tiffStrips(kSide, kSide, 3, 8, kOldJpeg, kYCbCr, kSide, {tiffDataAt(false)}, {bytes});
    fields.push_back(field(512, kTiffShort, {1})); // baseline process
    fields.push_back(field(513, kTiffLong, {tiffDataAt(false)}));
    fields.push_back(field(514, kTiffLong, {bytes}));
    fields.push_back(field(530, kTiffShort, {1, 1}));
    return tiffFile(fields, jpeg);
}

QByteArray stripOf(unsigned samples, unsigned bits, unsigned coding, unsigned photometric, const QByteArray& data,
                   std::vector<TiffField> extra = {})
{
    std::vector<TiffField> fields = tiffStrips(kSide, kSide, samples, bits, coding, photometric, kSide,
                                               {tiffDataAt(false)}, {std::uint64_t(data.size())});
    fields.insert(fields.end(), extra.begin(), extra.end());
    return tiffFile(fields, data);
}

struct CodingCase {
    std::string name;
    std::function<QByteArray()> bytes;
    const char* reason; // words of the refusal
};

std::vector<CodingCase> codingCases()
{
    const QByteArray junk(64, '\x5A');
    return {
        {"lzw_rgb16_byte_counts_typed_slong", lzwRgb16ByteCountsTypedSlong, "LZW's best compression"},
        {"one_tile_width_typed_sshort", oneTileWidthTypedSshort, "the TIFF tile data holds"},
        {"lzma_float_rgba_junk_at_the_old_floor", lzmaFloatRgbaJunkAtTheOldFloor, "LZMA's best compression (6900"},
        {"lerc_constant_raster", lercConstantRaster, "LERC-coded TIFF pictures are not read"},
        {"logluv_runs", [] { return logLuv(kSgiLog, kLogLuv, logLuvRuns()); },
         "two bytes for every run of up to 129 pixels of each of the 4 byte planes"},
        {"logluv_24_bits_cut", [] { return logLuv(kSgiLog24, kLogLuv, QByteArray(300, '\x40')); },
         "(3 bytes a pixel)"},
        {"logluv_coding_of_rgb", [] { return logLuv(kSgiLog, kRgb, logLuvRuns()); },
         "photometric interpretation 2"},
        {"jpeg_arithmetic_strip", [] { return jpegStrips({claimingJpeg(true, kSide, kSide)}, kSide); },
         "strips of arithmetic-coded JPEG are not read"},
        {"jpeg_lossless_strip",
         [] { return jpegStrips({withFrameMarker(claimingJpeg(false, kSide, kSide), 0xC3)}, kSide); },
         "strips of lossless JPEG are not read"},
        {"jpeg_hierarchical_strip",
         [] { return jpegStrips({withFrameMarker(claimingJpeg(false, kSide, kSide), 0xC5)}, kSide); },
         "strips of hierarchical JPEG are not read"},
        {"jpeg_huffman_then_arithmetic_strip", huffmanThenArithmeticStrips, "(strip 1 is one)"},
        {"jpeg_arithmetic_frame_after_a_long_comment",
         [] { return jpegStrips({withCommentFirst(claimingJpeg(true, kSide, kSide), 9000)}, kSide); },
         "without a frame header in their first 8 KiB"},
        {"old_style_jpeg_baseline_16x16", oldStyleJpeg, "one bit for every 8 x 8 block of its full-resolution"},
        {"webp_rgba", [=] { return stripOf(4, 8, kWebp, kRgb, junk, {field(338, kTiffShort, {2})}); },
         "WebP-coded TIFF pictures are not read"},
        {"jbig", [=] { return stripOf(1, 1, kJbig, 0, junk); }, "JBIG-coded TIFF pictures are not read"},
        {"next_2bit", [=] { return stripOf(1, 2, kNext, kGrey, junk); }, "NeXT-coded TIFF pictures are not read"},
        {"next_rgb8", [=] { return stripOf(3, 8, kNext, kRgb, junk); }, "NeXT-coded TIFF pictures are not read"},
        {"thunderscan_4bit_runs", [] { return stripOf(1, 4, kThunderScan, kGrey, QByteArray(100, '\x3F')); },
         "a byte for every run of up to 63 pixels"},
        {"thunderscan_rgb8", [=] { return stripOf(3, 8, kThunderScan, kRgb, junk); }, "holds 8-bit samples"},
    };
}

// Far below any picture the files claim (10900 x 10900 at 4 bits a pixel
// is 59 MB): a refusal within it comes before the picture is allocated.
constexpr int kBoundMegabytes = 48;

class TiffCodingClaim : public ::testing::TestWithParam<CodingCase> {};

TEST_P(TiffCodingClaim, IsRefusedWithTheReasonInBoundedMemory)
{
    const CodingCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("claim.tif"));
    const QByteArray bytes = c.bytes();
    ASSERT_TRUE(writeAll(path, bytes));
    EXPECT_TRUE(Capacity::shortfall(path, Loader::contentType(path)).contains(QLatin1String(c.reason)))
        << Capacity::shortfall(path, Loader::contentType(path)).toStdString();
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview, kBoundMegabytes);
        ASSERT_TRUE(d.refused()) << bytes.size() << " bytes: " << d;
        EXPECT_TRUE(d.fileError.startsWith(QStringLiteral("Can not load image:%1: ").arg(path))) << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.reason))) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TiffCodingClaim, ::testing::ValuesIn(codingCases()), caseName<CodingCase>);

// ------------------------------------- strips and tiles that share bytes

// The side of the pictures below: 10954 x 10954 float RGBA pixels are
// 1.92 GB decoded, which a deflate strip table can reach from a few KB by
// pointing every strip at the same stream.
constexpr std::uint64_t kSharedSide = 10954;

// A float RGBA picture of kSharedSide pixels a side in strips of `rows`
// rows coded as `coding`, whose strip `i` lies at `offsets[i]` with
// `counts[i]` bytes; `data` right after the header.
QByteArray floatRgbaStrips(unsigned coding, std::uint64_t rows, std::vector<std::uint64_t> offsets,
                           std::vector<std::uint64_t> counts, const QByteArray& data)
{
    std::vector<TiffField> fields = tiffStrips(kSharedSide, kSharedSide, 4, 32, coding, kRgb, rows,
                                               std::move(offsets), std::move(counts));
    fields.push_back(field(338, kTiffShort, {2}));
    fields.push_back(field(339, kTiffShort, {3, 3, 3, 3}));
    return tiffFile(fields, data);
}

// `rows` rows of float RGBA pixels, a gradient across each row.
QByteArray floatRgbaRows(std::uint64_t rows)
{
    QByteArray row;
    for (std::uint64_t x = 0; x < kSharedSide; ++x) {
        const float pixel[4] = {float(x) / kSharedSide, 0.5f, 0.25f, 1.0f};
        row.append(reinterpret_cast<const char*>(pixel), int(sizeof pixel));
    }
    return row.repeated(int(rows));
}

// 685 strips of 16 rows, every one at the one deflate stream of 16 rows:
// the picture is coded once, and libtiff would decode it 685 times.
QByteArray deflateStripsAtOneStream()
{
    constexpr std::uint64_t kRows = 16;
    const QByteArray stream = zlibStream(floatRgbaRows(kRows));
    const std::uint64_t strips = (kSharedSide + kRows - 1) / kRows;
    return floatRgbaStrips(kDeflate, kRows, std::vector<std::uint64_t>(strips, tiffDataAt(false)),
                           std::vector<std::uint64_t>(strips, std::uint64_t(stream.size())), stream);
}

// The same 685 strips of 8,394 bytes each, each starting 1,000 bytes after
// the one before: each overlaps the next seven, and together they cover
// 692,394 bytes (their counts add up to 5.7 MB).
QByteArray deflateStripsOverlappingPartly()
{
    constexpr std::uint64_t kRows = 16;
    constexpr std::uint64_t kStep = 1000;
    constexpr std::uint64_t kCount = 8394;
    const std::uint64_t strips = (kSharedSide + kRows - 1) / kRows;
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t i = 0; i < strips; ++i)
        offsets.push_back(tiffDataAt(false) + i * kStep);
    const QByteArray junk(int((strips - 1) * kStep + kCount), '\x5A');
    return floatRgbaStrips(kDeflate, kRows, offsets, std::vector<std::uint64_t>(strips, kCount), junk);
}

// Uncompressed strips of one row, every one at the same row (175,264
// bytes): each lies whole in the file.
QByteArray uncompressedStripsAtOneRow()
{
    return floatRgbaStrips(1, 1, std::vector<std::uint64_t>(kSharedSide, tiffDataAt(false)),
                           std::vector<std::uint64_t>(kSharedSide, kSharedSide * 16), floatRgbaRows(1));
}

// 1,849 tiles of 256 x 256 (YCbCr 4:2:0), every one at the same JPEG stream
// of one tile.
QByteArray jpegTilesAtOneStream()
{
    JpegSpec spec;
    spec.width = spec.height = 256;
    spec.lumaFactor = 2;
    const QByteArray tile = jpegFile(spec);
    const std::uint64_t tiles = ((kSharedSide + 255) / 256) * ((kSharedSide + 255) / 256);
    std::vector<TiffField> fields = tiffStrips(kSharedSide, kSharedSide, 3, 8, kJpeg, kYCbCr, kSharedSide, {}, {});
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const TiffField& f) { return f.tag == 273 || f.tag == 278; }),
                 fields.end());
    fields.push_back(field(322, kTiffShort, {256}));
    fields.push_back(field(323, kTiffShort, {256}));
    fields.push_back(field(324, kTiffLong, std::vector<std::uint64_t>(tiles, tiffDataAt(false))));
    fields.push_back(field(325, kTiffLong, std::vector<std::uint64_t>(tiles, std::uint64_t(tile.size()))));
    fields.push_back(field(530, kTiffShort, {2, 2}));
    return tiffFile(fields, tile);
}

// 469,225 deflate tiles of 16 x 16 spread over 20,000 places of 7 bytes,
// one byte apart, each place shared by 23 or 24 tiles: more separate
// places than the count keeps one by one, so it joins neighbours across
// their gaps, and still finds far fewer bytes than the picture needs.
QByteArray deflateTilesAtManyPlaces()
{
    constexpr std::uint64_t kTile = 16;
    constexpr std::uint64_t kPlaces = 20000;
    constexpr std::uint64_t kPlaceBytes = 7;
    const std::uint64_t tiles = ((kSharedSide + kTile - 1) / kTile) * ((kSharedSide + kTile - 1) / kTile);
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t i = 0; i < tiles; ++i)
        offsets.push_back(tiffDataAt(false) + (i % kPlaces) * (kPlaceBytes + 1));
    std::vector<TiffField> fields
        = tiffStrips(kSharedSide, kSharedSide, 4, 32, kDeflate, kRgb, kSharedSide, {}, {});
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const TiffField& f) { return f.tag == 273 || f.tag == 278; }),
                 fields.end());
    fields.push_back(field(322, kTiffShort, {kTile}));
    fields.push_back(field(323, kTiffShort, {kTile}));
    fields.push_back(field(324, kTiffLong, offsets));
    fields.push_back(field(325, kTiffLong, std::vector<std::uint64_t>(tiles, kPlaceBytes)));
    fields.push_back(field(338, kTiffShort, {2}));
    fields.push_back(field(339, kTiffShort, {3, 3, 3, 3}));
    return tiffFile(fields, QByteArray(int(kPlaces * (kPlaceBytes + 1)), '\x5A'));
}

// Each of these passed for the picture it claims while every strip or tile
// was counted on its own (the float ones took 3.3 GB to decode, the JPEG
// one 846 MB).
std::vector<CodingCase> sharedByteCases()
{
    const char* once = "data (each byte counted once, however many ";
    return {
        {"deflate_685_strips_at_one_16_row_stream", deflateStripsAtOneStream, once},
        {"deflate_strips_overlapping_partly", deflateStripsOverlappingPartly,
         "strip data (each byte counted once, however many strips point at it) holds 692394 bytes"},
        {"uncompressed_strips_at_one_row", uncompressedStripsAtOneRow,
         "holds 175264 bytes, fewer than the 1919841856 bytes a 10954 x 10954 picture needs uncompressed"},
        {"jpeg_1849_tiles_at_one_tile_stream", jpegTilesAtOneStream, once},
        {"deflate_tiles_at_20000_places", deflateTilesAtManyPlaces, once},
    };
}

INSTANTIATE_TEST_SUITE_P(SharedBytes, TiffCodingClaim, ::testing::ValuesIn(sharedByteCases()),
                         caseName<CodingCase>);

// ------------------------------------------------ files that still read

// A picture written by libtiff: every pixel `pixel` (its bytes as libtiff
// takes them), in tiles of `tile` pixels a side, or in strips of
// `rowsPerStrip` rows; `code` sets the coding and its settings.
struct LibtiffPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t tile = 0;
    std::uint32_t rowsPerStrip = 0; // 0: one strip
    int samples = 3;
    int bits = 8;
    int sampleFormat = SAMPLEFORMAT_UINT;
    int photometric = PHOTOMETRIC_RGB;
    std::function<void(TIFF*)> code;
    QByteArray pixel;
};

QByteArray libtiffBytes(const LibtiffPicture& p)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("libtiff.tif")));
    TIFF* tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        return QByteArray();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    p.code(tiff);
    bool written = true;
    if (p.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, p.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, p.tile);
        const QByteArray tile = p.pixel.repeated(int(p.tile * p.tile));
        for (std::uint32_t y = 0; y < p.height && written; y += p.tile)
            for (std::uint32_t x = 0; x < p.width && written; x += p.tile)
                written = TIFFWriteTile(tiff, const_cast<char*>(tile.constData()), x, y, 0, 0) >= 0;
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : p.height);
        const QByteArray row = p.pixel.repeated(int(p.width));
        for (std::uint32_t y = 0; y < p.height && written; ++y)
            written = TIFFWriteScanline(tiff, const_cast<char*>(row.constData()), y, 0) >= 0;
    }
    TIFFClose(tiff);
    return written ? readAll(QFile::decodeName(path)) : QByteArray();
}

// xz gives flat data the same size at every preset (measured from 0 to
// 9): the fastest keeps the rows short.
std::function<void(TIFF*)> lzma()
{
    return [](TIFF* tiff) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZMA);
        TIFFSetField(tiff, TIFFTAG_LZMAPRESET, 1);
    };
}

struct FlatLzmaCase {
    std::string name;
    std::uint32_t tile;
    std::uint32_t rowsPerStrip;
};

// The most compressible pictures of LZMA: one colour over 10000 x 10000
// pixels (300 MB), which libtiff codes in 263 KB as tiles of 256 pixels, in
// 46 KB as strips of 700 rows and in 44 KB as one strip (6,830 to 1, the
// bound being 6,900 to 1). The check lets each through; the strips of
// moderate size are read and give the colour back.
class FlatLzmaPicture : public ::testing::TestWithParam<FlatLzmaCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(FlatLzmaPicture, IsNotRefusedAndReadsItsColour)
{
    const FlatLzmaCase& c = GetParam();
    LibtiffPicture picture;
    picture.width = 10000;
    picture.height = 10000;
    picture.tile = c.tile;
    picture.rowsPerStrip = c.rowsPerStrip;
    picture.code = lzma();
    picture.pixel = QByteArray("\x60\x60\x60", 3);
    const QByteArray bytes = libtiffBytes(picture);
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = m_dir.path(QStringLiteral("flat.tif"));
    ASSERT_TRUE(writeAll(path, bytes));
    EXPECT_EQ(Capacity::shortfall(path, FIF_TIFF), QString()) << bytes.size() << " bytes";
    if (c.rowsPerStrip == 0)
        return; // a strip of 300 MB: libtiff would hold it whole beside the picture
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{});
    ASSERT_EQ(result.image.size(), cv::Size(10000, 10000)) << result.fileError.toStdString();
    double low = 0;
    double high = 0;
    cv::minMaxLoc(result.image.reshape(1), &low, &high);
    EXPECT_EQ(low, 0x60);
    EXPECT_EQ(high, 0x60);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FlatLzmaPicture,
                         ::testing::Values(FlatLzmaCase{"tiles_of_256", 256, 0},
                                           FlatLzmaCase{"strips_of_700_rows", 0, 700},
                                           FlatLzmaCase{"one_strip", 0, 0}),
                         caseName<FlatLzmaCase>);

// The coding of the first directory of the TIFF file at `path`, as
// libtiff reads it; 0 when it cannot open it.
int codingOf(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return 0;
    std::uint16_t coding = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &coding);
    TIFFClose(tiff);
    return coding;
}

// The decoded float picture as BGR, and the same file as FreeImage alone
// reads it: the loader must give the library's pixels.
void expectLibraryPixels(const QString& path, const cv::Mat& image)
{
    Bitmap library(FreeImage_Load(FIF_TIFF, QFile::encodeName(path).constData(), 0));
    ASSERT_TRUE(library);
    ASSERT_EQ(FreeImage_GetImageType(library.get()), FIT_RGBF);
    ASSERT_EQ(image.type(), CV_32FC3);
    ASSERT_EQ(image.size(), cv::Size(int(FreeImage_GetWidth(library.get())), int(FreeImage_GetHeight(library.get()))));
    for (int y = 0; y < image.rows; ++y) {
        const FIRGBF* row = rowFromTop<FIRGBF>(library.get(), y);
        for (int x = 0; x < image.cols; ++x) {
            const cv::Vec3f bgr = image.at<cv::Vec3f>(y, x);
            ASSERT_EQ(bgr, cv::Vec3f(row[x].blue, row[x].green, row[x].red)) << x << ", " << y;
        }
    }
}

// LogLuv as a photographer's tool writes it: the courtyard scene saved by
// FreeImage with its LogLuv flag, read back close to the scene (LogLuv
// keeps the luminance to 0.3% and the chromaticity to about 1/400 of its
// range; the colour conversions there and back add rounding).
TEST(LogLuvTiff, SavedByFreeImageReadsCloseToTheScene)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    const QByteArray exr = QFile::encodeName(testData(QStringLiteral("courtyard_256x128.exr")));
    Bitmap scene(FreeImage_Load(FIF_EXR, exr.constData(), 0));
    ASSERT_TRUE(scene);
    Bitmap rgb(FreeImage_ConvertToRGBF(scene.get()));
    ASSERT_TRUE(rgb);
    const QString path = dir.path(QStringLiteral("courtyard.tif"));
    ASSERT_TRUE(save(FIF_TIFF, rgb.get(), path, TIFF_LOGLUV));
    ASSERT_EQ(codingOf(path), COMPRESSION_SGILOG);
    EXPECT_EQ(Capacity::shortfall(path, FIF_TIFF), QString());
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{});
    ASSERT_EQ(result.image.size(), cv::Size(256, 128)) << result.fileError.toStdString();
    expectLibraryPixels(path, result.image);
    for (int y = 0; y < 128; ++y) {
        const FIRGBF* row = rowFromTop<FIRGBF>(rgb.get(), y);
        for (int x = 0; x < 256; ++x) {
            const cv::Vec3f bgr = result.image.at<cv::Vec3f>(y, x);
            const float scale = row[x].red + row[x].green + row[x].blue;
            EXPECT_NEAR(bgr[2], row[x].red, 0.02f * scale + 1e-4f) << x << ", " << y;
            EXPECT_NEAR(bgr[1], row[x].green, 0.02f * scale + 1e-4f) << x << ", " << y;
            EXPECT_NEAR(bgr[0], row[x].blue, 0.02f * scale + 1e-4f) << x << ", " << y;
        }
    }
}

// The most compressible LogLuv pictures: one colour, which libtiff codes
// in runs of 129 pixels, exactly the bound (2000 x 2000 pixels: 16 runs of
// each of 4 byte planes a row, 256,000 bytes); and 24-bit LogLuv, which is
// not compressed. Both read with the library's pixels.
struct FlatLogLuvCase {
    std::string name;
    int coding;
    std::uint32_t width;
    std::uint32_t height;
};

class FlatLogLuvPicture : public ::testing::TestWithParam<FlatLogLuvCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(FlatLogLuvPicture, IsNotRefusedAndReadsTheLibrarysPixels)
{
    const FlatLogLuvCase& c = GetParam();
    LibtiffPicture picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.bits = 32;
    picture.sampleFormat = SAMPLEFORMAT_IEEEFP;
    picture.photometric = PHOTOMETRIC_LOGLUV;
    picture.rowsPerStrip = 16;
    const int coding = c.coding;
    picture.code = [coding](TIFF* tiff) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, coding);
        TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    };
    const float xyz[3] = {0.45f, 0.5f, 0.4f};
    picture.pixel = QByteArray(reinterpret_cast<const char*>(xyz), int(sizeof xyz));
    const QByteArray bytes = libtiffBytes(picture);
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = m_dir.path(QStringLiteral("flat_logluv.tif"));
    ASSERT_TRUE(writeAll(path, bytes));
    EXPECT_EQ(Capacity::shortfall(path, FIF_TIFF), QString()) << bytes.size() << " bytes";
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{});
    ASSERT_EQ(result.image.size(), cv::Size(int(c.width), int(c.height))) << result.fileError.toStdString();
    expectLibraryPixels(path, result.image);
}

INSTANTIATE_TEST_SUITE_P(Codings, FlatLogLuvPicture,
                         ::testing::Values(FlatLogLuvCase{"runs_2000", COMPRESSION_SGILOG, 2000, 2000},
                                           FlatLogLuvCase{"runs_odd_width", COMPRESSION_SGILOG, 1291, 300},
                                           FlatLogLuvCase{"bits_24", COMPRESSION_SGILOG24, 500, 300}),
                         caseName<FlatLogLuvCase>);

// --------------------------------- strip and tile layouts that still read

// The 8-bit picture FreeImage decodes from the TIFF file at `path`, as the
// loader's blue-green-red image.
cv::Mat libraryPicture8(const QString& path)
{
    Bitmap loaded(FreeImage_Load(FIF_TIFF, QFile::encodeName(path).constData(), 0));
    if (!loaded)
        return cv::Mat();
    Bitmap rgb(FreeImage_ConvertTo24Bits(loaded.get()));
    cv::Mat image(int(FreeImage_GetHeight(rgb.get())), int(FreeImage_GetWidth(rgb.get())), CV_8UC3);
    for (int y = 0; y < image.rows; ++y)
        std::memcpy(image.ptr(y), rowFromTop<BYTE>(rgb.get(), y), size_t(image.cols) * 3);
    return image;
}

// Uncompressed 8-bit grey tiles of 16 x 16 in a picture 16 pixels wide,
// each after 4 bytes of its own (as cloud-optimised writers put a tile's
// length before it), last tile first: `tiles` separate places, none
// touching another. Tile `t` holds (t + its pixel's place) modulo 251.
QByteArray uncompressedTilesApartLastFirst(std::uint64_t tiles)
{
    constexpr std::uint64_t kTile = 16;
    constexpr std::uint64_t kGap = 4;
    QByteArray data;
    std::vector<std::uint64_t> offsets(tiles);
    for (std::uint64_t t = tiles; t-- > 0;) {
        data.append(QByteArray(int(kGap), '\0'));
        offsets[t] = tiffDataAt(false) + std::uint64_t(data.size());
        for (std::uint64_t i = 0; i < kTile * kTile; ++i)
            data.append(char((t + i) % 251));
    }
    std::vector<TiffField> fields = tiffStrips(kTile, kTile * tiles, 1, 8, 1, kGrey, 0, {}, {});
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const TiffField& f) { return f.tag == 273 || f.tag == 278; }),
                 fields.end());
    fields.push_back(field(322, kTiffShort, {kTile}));
    fields.push_back(field(323, kTiffShort, {kTile}));
    fields.push_back(field(324, kTiffLong, offsets));
    fields.push_back(field(325, kTiffLong, std::vector<std::uint64_t>(tiles, kTile * kTile)));
    return tiffFile(fields, data);
}

// A 301 x 203 picture of one colour written by libtiff, uncompressed, in
// tiles of `tile` (the right and bottom ones padded) or strips of
// `rowsPerStrip` rows.
QByteArray libtiffUncompressed(std::uint32_t tile, std::uint32_t rowsPerStrip)
{
    LibtiffPicture picture;
    picture.width = 301;
    picture.height = 203;
    picture.tile = tile;
    picture.rowsPerStrip = rowsPerStrip;
    picture.code = [](TIFF* tiff) { TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE); };
    picture.pixel = QByteArray("\x30\x90\xC0", 3);
    return libtiffBytes(picture);
}

struct LayoutCase {
    std::string name;
    std::function<QByteArray()> bytes;
    cv::Size size;
};

class TiffChunkLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

// Strips and tiles that share no bytes are all counted, whatever their
// order and the gaps between them: an uncompressed picture needs every one.
TEST_P(TiffChunkLayout, ReadsWithTheLibrarysPixels)
{
    const LayoutCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = m_dir.path(QStringLiteral("layout.tif"));
    ASSERT_TRUE(writeAll(path, bytes));
    EXPECT_EQ(Capacity::shortfall(path, FIF_TIFF), QString());
    const cv::Mat expected = libraryPicture8(path);
    ASSERT_EQ(expected.size(), c.size);
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{preview});
        ASSERT_EQ(result.image.size(), c.size) << result.fileError.toStdString();
        ASSERT_EQ(result.image.type(), CV_8UC3);
        EXPECT_EQ(cv::norm(result.image, expected, cv::NORM_INF), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, TiffChunkLayout,
    ::testing::Values(LayoutCase{"libtiff_uncompressed_strips_of_7_rows", [] { return libtiffUncompressed(0, 7); },
                                 {301, 203}},
                      LayoutCase{"libtiff_uncompressed_tiles_of_16", [] { return libtiffUncompressed(16, 0); },
                                 {301, 203}},
                      LayoutCase{"uncompressed_tiles_apart_last_first_100",
                                 [] { return uncompressedTilesApartLastFirst(100); }, {16, 1600}},
                      // More separate places than the count keeps one by
                      // one: it joins the closest across their gaps.
                      LayoutCase{"uncompressed_tiles_apart_last_first_20001",
                                 [] { return uncompressedTilesApartLastFirst(20001); }, {16, 320016}}),
    caseName<LayoutCase>);

// ------------------------------------------------------ byte counts of 0

// libtiff takes a single strip's byte count of 0 for no count at all and
// reads the strip to the end of the file; the check reads it so too.
TEST(SingleStripByteCount, ZeroReadsTheStripToTheEndOfTheFile)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    QByteArray pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.append(char(x * 4)).append(char(y * 8)).append(char(x + y));
    const QByteArray strip = zlibStream(pixels);
    const QString path = dir.path(QStringLiteral("zero_count.tif"));
    ASSERT_TRUE(
        writeAll(path, tiffFile(tiffStrips(64, 32, 3, 8, kDeflate, kRgb, 32, {tiffDataAt(false)}, {0}), strip)));
    EXPECT_EQ(Capacity::shortfall(path, FIF_TIFF), QString());
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{});
    ASSERT_EQ(result.image.size(), cv::Size(64, 32)) << result.fileError.toStdString();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(result.image.at<cv::Vec3b>(y, x),
                      cv::Vec3b(std::uint8_t(x + y), std::uint8_t(y * 8), std::uint8_t(x * 4)))
                << x << ", " << y;
}

// A tile's byte count of 0 stays one: libtiff fails on the tile, and the
// check refuses it.
TEST(SingleTileByteCount, ZeroIsRefused)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    std::vector<TiffField> fields = tiffStrips(kSide, kSide, 3, 8, kDeflate, kRgb, kSide, {}, {});
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const TiffField& f) { return f.tag == 273 || f.tag == 278; }),
                 fields.end());
    fields.push_back(field(322, kTiffShort, {10912}));
    fields.push_back(field(323, kTiffShort, {10912}));
    fields.push_back(field(324, kTiffLong, {tiffDataAt(false)}));
    fields.push_back(field(325, kTiffLong, {0}));
    const QString path = dir.path(QStringLiteral("zero_tile.tif"));
    ASSERT_TRUE(writeAll(path, tiffFile(fields, zlibStream(QByteArray(4096, '\0')))));
    EXPECT_TRUE(Capacity::shortfall(path, FIF_TIFF).contains(QLatin1String("the TIFF tile data holds 0 bytes")));
}

} // namespace

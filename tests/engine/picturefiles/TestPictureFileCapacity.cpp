// A picture file that cannot hold the picture its header claims is refused
// with the reason before anything of that size is allocated (each such file
// is read in a process of its own with its memory bounded), while real
// photos, and legitimate files that hold a large picture in few bytes, still
// read.

#include "BoundedDecode.h"
#include "CaseName.h"
#include "PictureClaims.h"
#include "TestImageFileLoaderSupport.h"

#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/PictureFileCapacity.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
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
// inside the pixel-count limit, so only the file's size can refuse them.
constexpr std::uint64_t kSide = 10900;

// A BMP file with a 124-byte header (bmpFile's parts).
BmpLongHeader v5(std::uint64_t width, std::int32_t height, int bits, int compression, const QByteArray& palette,
                 const QByteArray& pixels)
{
    BmpLongHeader h;
    h.width = std::int32_t(width);
    h.height = height;
    h.bits = bits;
    h.compression = compression;
    h.palette = palette;
    h.pixels = pixels;
    return h;
}

// ------------------------------------------------------------ TIFF files

// A float RGBA picture (32 bits a sample, an alpha channel) in one strip.
QByteArray floatRgbaTiff(unsigned compression, const QByteArray& data)
{
    return tiffFile(floatRgbaStrip(kSide, kSide, compression, std::uint64_t(data.size())), data);
}

QByteArray sixteenBitStripsPastTheEnd()
{
    // 109 strips of 100 rows, all placed a megabyte beyond the file's end.
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> counts;
    for (std::uint64_t i = 0; i < 109; ++i) {
        offsets.push_back(1000000 + 1000 * i);
        counts.push_back(1000);
    }
    return tiffFile(tiffStrips(kSide, kSide, 3, 16, 5, 2, 100, offsets, counts), QByteArray(16, '\0'));
}

QByteArray tiledPastTheEnd()
{
    // 6 x 6 tiles of 2048 x 2048, deflated, beyond the file's end.
    std::vector<TiffField> fields = tiffStrips(kSide, kSide, 3, 8, 8, 2, kSide, {}, {});
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [](const TiffField& f) { return f.tag == 273 || f.tag == 278; }),
                 fields.end());
    fields.push_back(field(322, kTiffLong, {2048}));
    fields.push_back(field(323, kTiffLong, {2048}));
    fields.push_back(field(324, kTiffLong, std::vector<std::uint64_t>(36, 5000000)));
    fields.push_back(field(325, kTiffLong, std::vector<std::uint64_t>(36, 4000)));
    return tiffFile(fields, QByteArray(16, '\0'));
}

QByteArray bigTiffPastTheEnd()
{
    std::vector<TiffField> fields = tiffStrips(kSide, kSide, 3, 16, 1, 2, kSide, {}, {});
    fields.erase(std::remove_if(fields.begin(), fields.end(), [](const TiffField& f) { return f.tag == 273; }),
                 fields.end());
    fields.push_back(field(273, kTiffLong8, {tiffDataAt(true)}));
    fields.push_back(field(279, kTiffLong8, {16}));
    return tiffFile(fields, QByteArray(16, '\0'), true);
}

// `jpeg` with `bytes` after its start-of-image marker, where the JPEG
// library passes over stray bytes, fill bytes, a stuffed zero and the
// markers without a length (with a warning at most) on its way to the next
// segment.
QByteArray afterStartOfImage(const QByteArray& jpeg, const QByteArray& bytes)
{
    return jpeg.left(2) + bytes + jpeg.mid(2);
}

QByteArray jpegInTiff(const QByteArray& beforeFirstSegment = QByteArray())
{
    JpegSpec tiny;
    tiny.lumaFactor = 2;
    const QByteArray strip = afterStartOfImage(jpegFile(tiny), beforeFirstSegment);
    std::vector<TiffField> fields = tiffStrips(kSide, kSide, 3, 8, 7, 6, kSide, {tiffDataAt(false)},
                                               {std::uint64_t(strip.size())});
    fields.push_back(field(530, kTiffShort, {2, 2}));
    return tiffFile(fields, strip);
}

// -------------------------------------------------------------- the rows

struct ClaimCase {
    std::string name;
    const char* file; // its name: FreeImage falls back to the extension
    std::function<QByteArray()> bytes;
    const char* reason; // words of the refusal
};

std::vector<ClaimCase> claimCases()
{
    const char* pastTheEnd = "lies past the end of the file";
    return {
        // TIFF
        {"tiff_float_rgba_238_bytes", "float.tif", [] { return floatRgbaTiff(1, QByteArray(16, '\0')); }, pastTheEnd},
        {"tiff_float_rgba_deflate", "float_deflate.tif",
         [] { return floatRgbaTiff(8, zlibStream(QByteArray(64, '\0'))); }, "deflate's best compression"},
        {"tiff_16bit_strips_past_the_end", "strips.tif", sixteenBitStripsPastTheEnd, pastTheEnd},
        // Over the largest picture as well: refused for its size, which the
        // loader reads first.
        {"tiff_16bit_11000_uncompressed", "eleven.tif",
         [] { return tiffFile(tiffStrips(11000, 11000, 3, 16, 1, 2, 11000, {8}, {16}), QByteArray(16, '\0')); },
         "pixels that can be read"},
        {"tiff_lzw_20_bytes", "lzw.tif",
         [] { return tiffFile(tiffStrips(kSide, kSide, 3, 8, 5, 2, kSide, {8}, {20}), QByteArray(20, '\x80')); },
         "LZW's best compression"},
        {"tiff_packbits_2000_grey", "packbits.tif",
         [] { return tiffFile(tiffStrips(2000, 2000, 1, 8, 32773, 1, 2000, {8}, {100}), QByteArray(100, '\x81')); },
         "PackBits's best compression"},
        {"tiff_zstd_float", "zstd.tif", [] { return floatRgbaTiff(50000, QByteArray(40, '\0')); },
         "Zstandard's best compression"},
        {"tiff_lzma_float", "lzma.tif", [] { return floatRgbaTiff(34925, QByteArray(40, '\0')); },
         "LZMA's best compression"},
        {"tiff_jpeg_ycbcr", "jpeg.tif", [] { return jpegInTiff(); }, "every 8 x 8 block"},
        // The strip's coding is found past what the JPEG library passes over.
        {"tiff_jpeg_strip_with_a_stray_byte", "stray.tif", [] { return jpegInTiff(QByteArray(1, '\0')); },
         "every 8 x 8 block"},
        {"tiff_jpeg_strip_with_a_restart_marker_first", "restart.tif",
         [] { return jpegInTiff(QByteArray("\xFF\xD0", 2)); }, "every 8 x 8 block"},
        {"tiff_ccitt_group4", "fax.tif",
         [] { return tiffFile(tiffStrips(kSide, kSide, 1, 1, 4, 0, kSide, {8}, {8}), QByteArray(8, '\0')); },
         "one bit a row"},
        {"tiff_tiles_past_the_end", "tiles.tif", tiledPastTheEnd, "tile 0"},
        {"bigtiff_past_the_end", "big.tif", bigTiffPastTheEnd, pastTheEnd},
        {"tiff_without_byte_counts", "uncounted.tif",
         [] {
             const QByteArray data = zlibStream(QByteArray(1000, '\0'));
             return tiffFile(tiffStrips(kSide, kSide, 3, 8, 8, 2, kSide, {8}, {}), data);
         },
         "deflate's best compression"},
        {"tiff_fewer_byte_counts_than_strips", "uncounted_rows.tif",
         [] {
             // 100 strips of a row each, all at one place, one byte count.
             return tiffFile(tiffStrips(2000, 100, 1, 8, 8, 1, 1, std::vector<std::uint64_t>(100, 8), {20}),
                             zlibStream(QByteArray(2000, '\0')));
         },
         "gives the byte counts of 1 of the 100 strips"},
        {"tiff_fewer_strips_than_rows", "missing.tif",
         [] { return tiffFile(tiffStrips(kSide, kSide, 1, 8, 5, 1, 1, {8}, {16}), QByteArray(16, '\0')); },
         "places 1 of the 10900 strips"},
        // JPEG
        {"jpeg_progressive_cmyk_16000", "cmyk.jpg",
         [] {
             JpegSpec s;
             s.components = 4;
             s.progressive = true;
             return claimingSize(jpegFile(s), 16000, 16000);
         },
         "pixels that can be read"},
        // A stuffed zero between two segments hides no frame header from the
        // size check.
        {"jpeg_stuffed_zero_before_its_frame_16000", "stuffed.jpg",
         [] {
             return afterStartOfImage(claimingSize(jpegFile(JpegSpec()), 16000, 16000), QByteArray("\xFF\x00", 2));
         },
         "pixels that can be read"},
        {"jpeg_progressive_444", "progressive.jpg",
         [] {
             JpegSpec s;
             s.progressive = true;
             return claimingSize(jpegFile(s), kSide, kSide);
         },
         "one bit for every 8 x 8 block"},
        {"jpeg_baseline_420", "baseline.jpg",
         [] {
             JpegSpec s;
             s.lumaFactor = 2;
             return claimingSize(jpegFile(s), kSide, kSide);
         },
         "two bits for every 8 x 8 block"},
        {"jpeg_baseline_with_a_megabyte_after_its_end", "trailer.jpg",
         [] {
             // 4:2:0 needs 696663 bytes: the file has more, the scan fewer.
             JpegSpec s;
             s.lumaFactor = 2;
             return claimingSize(jpegFile(s), kSide, kSide) + QByteArray(1 << 20, '\0');
         },
         "the JPEG scan data holds"},
        // BMP
        {"bmp_32bit_header_only_118_bytes", "header.bmp",
         [] { return bmpFile(kSide, kSide, 32, 0, QByteArray(), QByteArray(64, '\0')); },
         "the BMP pixel data holds 64"},
        {"bmp_24bit_top_down_cut", "top_down.bmp",
         [] { return bmpFile(kSide, -std::int32_t(kSide), 24, 0, QByteArray(), QByteArray(1000, '\x7F')); },
         "the BMP pixel data holds 1000"},
        {"bmp_rle8_without_data", "rle.bmp",
         [] { return bmpFile(kSide, kSide, 8, 1, QByteArray(1024, '\0'), QByteArray()); }, "no run-length pixel data"},
        // The same with the 124-byte header ImageMagick writes.
        {"bmp_v5_32bit_header_only", "header_v5.bmp",
         [] { return bmpFile(v5(kSide, std::int32_t(kSide), 32, 3, QByteArray(), QByteArray(64, '\0'))); },
         "the BMP pixel data holds 64"},
        {"bmp_v5_24bit_top_down_cut", "top_down_v5.bmp",
         [] { return bmpFile(v5(kSide, -std::int32_t(kSide), 24, 0, QByteArray(), QByteArray(1000, '\x7F'))); },
         "the BMP pixel data holds 1000"},
        {"bmp_v5_rle8_without_data", "rle_v5.bmp",
         [] { return bmpFile(v5(kSide, std::int32_t(kSide), 8, 1, QByteArray(1024, '\0'), QByteArray())); },
         "no run-length pixel data"},
        // PNM, PFM
        {"ppm_16bit_named_jpg_85_bytes", "sixteen.jpg",
         [] { return QByteArray("P6\n10900 10900\n65535\n") + QByteArray(64, '\0'); }, "the PPM pixel data holds 64"},
        {"pgm_raw_cut", "grey.pgm", [] { return QByteArray("P5 10900 10900 255\n") + QByteArray(10, 'x'); },
         "the PGM pixel data holds 10"},
        {"pbm_raw_cut", "bits.pbm", [] { return QByteArray("P4\n# bits\n10900 10900\n") + QByteArray(10, 'x'); },
         "the PBM pixel data holds 10"},
        {"pgm_ascii_cut", "ascii.pgm", [] { return QByteArray("P2\n10900 10900\n255\n0 0 0\n"); },
         "written in digits"},
        {"pfm_cut", "float.pfm", [] { return QByteArray("PF\n10900 10900\n-1.0\n") + QByteArray(12, '\0'); },
         "the PFM pixel data holds 12"},
        // The library passes over any byte before a number, not only white
        // space: a maximum written after binary junk is still read.
        {"ppm_junk_before_its_maximum_153_bytes", "junk.ppm",
         [] {
             return QByteArray("P6\n 2\n16165535\n\x01\x9A\xFF;3\n") + QByteArray(135, '\x7F');
         },
         "the PPM pixel data holds 135"},
        {"pgm_letters_around_its_numbers", "letters.pgm",
         [] { return QByteArray("P5 w=10900,h=10900;max=255.") + QByteArray(40, 'x'); },
         "the PGM pixel data holds 40"},
        {"ppm_header_in_a_long_comment", "comment.ppm",
         [] {
             return QByteArray("P6\n#") + QByteArray(70000, 'c') + QByteArray("\n10900 10900\n255\n")
                 + QByteArray(16, '\0');
         },
         "does not end within its first 64 KiB"},
        // GIF
        {"gif_frame_41_bytes", "frame.gif",
         [] { return gifFile(kSide, kSide, kSide, kSide, QByteArray("\x44\x01", 2)); },
         "LZW's best compression"},
        // PNG
        {"png_16bit_rgba_tiny_idat", "rgba16.png",
         [] { return pngFile(kSide, kSide, 16, 6, false, zlibStream(QByteArray(200, '\0'))); },
         "deflate's best compression"},
        {"png_interlaced_tiny_idat", "interlaced.png",
         [] { return pngFile(kSide, kSide, 8, 2, true, zlibStream(QByteArray(200, '\0'))); },
         "deflate's best compression"},
    };
}

class FileSmallerThanItsPicture : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(FileSmallerThanItsPicture, IsRefusedWithTheReasonInBoundedMemory)
{
    const ClaimCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    const QByteArray bytes = c.bytes();
    ASSERT_TRUE(writeAll(path, bytes));
    // The check refuses it by itself, also where another refusal comes first.
    EXPECT_FALSE(Capacity::shortfall(path, Loader::contentType(path)).isEmpty());
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        ASSERT_TRUE(d.refused()) << bytes.size() << " bytes: " << d;
        EXPECT_TRUE(d.fileError.startsWith(QStringLiteral("Can not load image:%1: ").arg(path))) << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.reason))) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FileSmallerThanItsPicture, ::testing::ValuesIn(claimCases()), caseName<ClaimCase>);

// ----------------------------------- uncompressed files: every byte counts

// The bytes FreeImage writes for `picture` in `format`.
QByteArray savedBytes(FREE_IMAGE_FORMAT format, Bitmap picture, int flags = 0)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved"));
    return picture && save(format, picture.get(), path, flags) ? readAll(path) : QByteArray();
}

Bitmap gradient(int width, int height)
{
    return makeRgb8(width, height, [](int x, int y, BYTE* r, BYTE* g, BYTE* b) {
        *r = static_cast<BYTE>(x * 7);
        *g = static_cast<BYTE>(y * 5);
        *b = static_cast<BYTE>(x + y);
    });
}

// Uncompressed pixels must all be there: the whole file reads, and the same
// file one byte shorter is refused instead of coming back with a hole.
struct ExactCase {
    std::string name;
    const char* file;
    std::function<QByteArray()> bytes; // the whole file, its pixels last
    cv::Size size;
    const char* reason;
};

std::vector<ExactCase> exactCases()
{
    return {
        {"bmp_24bit", "exact.bmp", [] { return savedBytes(FIF_BMP, gradient(32, 20)); }, {32, 20},
         "the BMP pixel data holds"},
        {"ppm_raw_16bit", "exact.ppm",
         [] { return savedBytes(FIF_PPMRAW, Bitmap(FreeImage_ConvertToRGB16(gradient(31, 20).get()))); }, {31, 20},
         "the PPM pixel data holds"},
        {"pgm_raw", "exact.pgm",
         [] { return savedBytes(FIF_PGMRAW, Bitmap(FreeImage_ConvertToGreyscale(gradient(31, 20).get()))); },
         {31, 20}, "the PGM pixel data holds"},
        {"pfm", "exact.pfm",
         [] { return savedBytes(FIF_PFM, Bitmap(FreeImage_ConvertToRGBF(gradient(31, 20).get()))); },
         {31, 20}, "the PFM pixel data holds"},
        // One strip of 31 x 20 RGB pixels after the directory.
        {"tiff_uncompressed", "exact.tif",
         [] {
             return tiffFileWithDataLast(tiffStrips(31, 20, 3, 8, 1, 2, 20, {0}, {31 * 20 * 3}),
                                         QByteArray(31 * 20 * 3, '\x40'));
         },
         {31, 20}, "lies past the end of the file"},
    };
}

class UncompressedFile : public ::testing::TestWithParam<ExactCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(UncompressedFile, ReadsWholeAndIsRefusedOneByteShort)
{
    const ExactCase& c = GetParam();
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    QByteArray bytes = c.bytes();
    ASSERT_TRUE(writeAll(path, bytes));
    EXPECT_EQ(Loader::decodeImageFile(path, ImageFileDecodeOptions{}).image.size(), c.size);

    bytes.chop(1);
    ASSERT_TRUE(writeAll(path, bytes));
    for (bool preview : {false, true}) {
        const Vesk::ImageFileDecodeResult cut = Loader::decodeImageFile(path, ImageFileDecodeOptions{preview});
        EXPECT_TRUE(cut.image.empty()) << preview;
        EXPECT_TRUE(cut.fileError.contains(QLatin1String(c.reason))) << cut.fileError.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, UncompressedFile, ::testing::ValuesIn(exactCases()), caseName<ExactCase>);

// ------------------------------------------- files that still read as before

// The real photos of the test data, and pictures as other programs write
// them: nothing is refused, and each reads at its size.
class RealPicture : public ::testing::TestWithParam<const char*> {
protected:
    FreeImageSession m_session;
};

TEST_P(RealPicture, IsNotRefused)
{
    const QString path = testData(QString::fromLatin1(GetParam()));
    const QByteArray name = QFile::encodeName(path);
    const int format = Loader::contentType(path);
    ASSERT_NE(format, FIF_UNKNOWN);
    EXPECT_EQ(Capacity::shortfall(path, format), QString());
    Bitmap header(FreeImage_Load(FREE_IMAGE_FORMAT(format), name.constData(), FIF_LOAD_NOPIXELS));
    ASSERT_TRUE(header);
    for (bool preview : {false, true}) {
        const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{preview});
        EXPECT_TRUE(result.fileError.isEmpty()) << result.fileError.toStdString();
        ASSERT_FALSE(result.image.empty()) << preview;
        // The iPhone photo stands on its side until its orientation turns it.
        const cv::Size stored(int(FreeImage_GetWidth(header.get())), int(FreeImage_GetHeight(header.get())));
        EXPECT_TRUE(result.image.size() == stored || result.image.size() == cv::Size(stored.height, stored.width));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RealPicture,
                         ::testing::Values("nikon_d100_400x266.jpg", "iphone_orientation6_48x48.jpg",
                                           "kart_green_400x266.jpg", "kde_FallenLeaf_2560x1600.jpg",
                                           "imghdr/python.gif", "imghdr/python.png", "imghdr/python.pbm",
                                           "imghdr/python.pgm", "imghdr/python.ppm", "imghdr/python.tiff"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// A picture saved in `format` with `flags`, after `prepare` (a conversion
// to the depth the format wants); the file FreeImage writes.
struct SavedCase {
    std::string name;
    FREE_IMAGE_FORMAT format;
    int flags;
    std::function<FIBITMAP*(FIBITMAP*)> prepare;
};

FIBITMAP* keep(FIBITMAP* bitmap)
{
    return FreeImage_Clone(bitmap);
}
FIBITMAP* deep(FIBITMAP* bitmap)
{
    return FreeImage_ConvertToRGB16(bitmap);
}
FIBITMAP* grey(FIBITMAP* bitmap)
{
    return FreeImage_ConvertToGreyscale(bitmap);
}
FIBITMAP* deepGrey(FIBITMAP* bitmap)
{
    return FreeImage_ConvertToUINT16(bitmap);
}
FIBITMAP* twoLevels(FIBITMAP* bitmap)
{
    return FreeImage_Threshold(bitmap, 128);
}
FIBITMAP* palette(FIBITMAP* bitmap)
{
    return FreeImage_ColorQuantize(bitmap, FIQ_WUQUANT);
}
FIBITMAP* withAlpha(FIBITMAP* bitmap)
{
    return FreeImage_ConvertTo32Bits(bitmap);
}
FIBITMAP* floats(FIBITMAP* bitmap)
{
    return FreeImage_ConvertToRGBF(bitmap);
}

std::vector<SavedCase> savedCases()
{
    return {
        {"tiff_none", FIF_TIFF, TIFF_NONE, keep},
        {"tiff_lzw", FIF_TIFF, TIFF_LZW, keep},
        {"tiff_deflate", FIF_TIFF, TIFF_DEFLATE, keep},
        {"tiff_adobe_deflate", FIF_TIFF, TIFF_ADOBE_DEFLATE, keep},
        {"tiff_packbits", FIF_TIFF, TIFF_PACKBITS, keep},
        {"tiff_jpeg", FIF_TIFF, TIFF_JPEG, keep},
        {"tiff_16bit_none", FIF_TIFF, TIFF_NONE, deep},
        {"tiff_16bit_lzw", FIF_TIFF, TIFF_LZW, deep},
        {"tiff_16bit_deflate", FIF_TIFF, TIFF_DEFLATE, deep},
        {"tiff_grey_packbits", FIF_TIFF, TIFF_PACKBITS, grey},
        {"tiff_rgba_lzw", FIF_TIFF, TIFF_LZW, withAlpha},
        {"tiff_float_deflate", FIF_TIFF, TIFF_DEFLATE, floats},
        {"tiff_ccitt_group3", FIF_TIFF, TIFF_CCITTFAX3, twoLevels},
        {"tiff_ccitt_group4", FIF_TIFF, TIFF_CCITTFAX4, twoLevels},
        {"png_8bit", FIF_PNG, 0, keep},
        {"png_8bit_interlaced", FIF_PNG, PNG_INTERLACED, keep},
        {"png_16bit", FIF_PNG, 0, deep},
        {"png_16bit_interlaced_best", FIF_PNG, PNG_INTERLACED | PNG_Z_BEST_COMPRESSION, deep},
        {"png_palette", FIF_PNG, 0, palette},
        {"png_grey_16bit", FIF_PNG, 0, deepGrey},
        {"bmp_24bit", FIF_BMP, 0, keep},
        {"bmp_32bit", FIF_BMP, 0, withAlpha},
        {"bmp_1bit", FIF_BMP, 0, twoLevels},
        {"gif", FIF_GIF, 0, palette},
        {"jpeg_baseline", FIF_JPEG, JPEG_QUALITYGOOD, keep},
        {"jpeg_progressive_444", FIF_JPEG, JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444, keep},
        {"jpeg_grey", FIF_JPEG, 0, grey},
        {"ppm_raw", FIF_PPMRAW, 0, keep},
        {"ppm_ascii", FIF_PPM, PNM_SAVE_ASCII, keep},
        {"ppm_raw_16bit", FIF_PPMRAW, 0, deep},
        {"pgm_raw", FIF_PGMRAW, 0, grey},
        {"pgm_ascii", FIF_PGM, PNM_SAVE_ASCII, grey},
        {"pgm_raw_16bit", FIF_PGMRAW, 0, deepGrey},
        {"pbm_raw", FIF_PBMRAW, 0, twoLevels},
        {"pbm_ascii", FIF_PBM, PNM_SAVE_ASCII, twoLevels},
        {"pfm", FIF_PFM, 0, floats},
    };
}

// The photo of the test data in every form FreeImage writes: nothing is
// refused.
class PhotoInEveryForm : public ::testing::TestWithParam<SavedCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(PhotoInEveryForm, IsNotRefused)
{
    const SavedCase& c = GetParam();
    const QByteArray photoName = QFile::encodeName(testData(QStringLiteral("nikon_d100_400x266.jpg")));
    Bitmap photo(FreeImage_Load(FIF_JPEG, photoName.constData(), 0));
    ASSERT_TRUE(photo);
    // Pixels only: FreeImage reads the camera's EXIF block back from a TIFF
    // file beyond its end (an over-read of its own, not the subject here).
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model)
        FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), photo.get(), nullptr, nullptr);
    Bitmap picture(c.prepare(photo.get()));
    ASSERT_TRUE(picture);
    const QString path = m_dir.path(QStringLiteral("photo"));
    ASSERT_TRUE(save(c.format, picture.get(), path, c.flags));
    EXPECT_EQ(Capacity::shortfall(path, Loader::contentType(path)), QString());
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{});
    EXPECT_TRUE(result.fileError.isEmpty()) << result.fileError.toStdString();
    EXPECT_EQ(result.image.size(), cv::Size(400, 266));
}

INSTANTIATE_TEST_SUITE_P(Forms, PhotoInEveryForm, ::testing::ValuesIn(savedCases()), caseName<SavedCase>);

// FreeImage loads a GIF's first frame at the frame's size: a small frame on
// a huge logical screen is a small picture.
TEST(GifScreen, SmallFrameOnAHugeScreenIsNotRefused)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    const QString path = dir.path(QStringLiteral("small_frame.gif"));
    ASSERT_TRUE(writeAll(path, gifFile(kSide, kSide, 1, 1, QByteArray("\x44\x01", 2))));
    EXPECT_EQ(Capacity::shortfall(path, FIF_GIF), QString());
    EXPECT_EQ(Loader::decodeImageFile(path, ImageFileDecodeOptions{}).image.size(), cv::Size(1, 1));
}

// One colour over 4000 x 4000 pixels: what each coding compresses best. The
// bounds are the codings' best ratios, which such files come close to (a
// Huffman JPEG of one colour takes exactly two bits a block), so these must
// still read.
constexpr int kLarge = 4000;

Bitmap oneColour(int width, int height)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    RGBQUAD colour{90, 160, 200, 0};
    FreeImage_FillBackground(bitmap.get(), &colour);
    return bitmap;
}

class OneColourPicture : public ::testing::TestWithParam<SavedCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(OneColourPicture, IsNotRefused)
{
    const SavedCase& c = GetParam();
    Bitmap picture(c.prepare(oneColour(kLarge, kLarge).get()));
    ASSERT_TRUE(picture);
    const QString path = m_dir.path(QStringLiteral("one_colour"));
    ASSERT_TRUE(save(c.format, picture.get(), path, c.flags));
    EXPECT_EQ(Capacity::shortfall(path, Loader::contentType(path)), QString()) << readAll(path).size() << " bytes";
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{true});
    EXPECT_EQ(result.image.size(), cv::Size(kLarge, kLarge)) << result.fileError.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Codings, OneColourPicture,
                         ::testing::Values(SavedCase{"png", FIF_PNG, PNG_Z_BEST_COMPRESSION, keep},
                                           SavedCase{"png_interlaced", FIF_PNG, PNG_INTERLACED, keep},
                                           SavedCase{"png_16bit", FIF_PNG, PNG_Z_BEST_COMPRESSION, deep},
                                           SavedCase{"tiff_deflate", FIF_TIFF, TIFF_DEFLATE, keep},
                                           SavedCase{"tiff_lzw", FIF_TIFF, TIFF_LZW, keep},
                                           SavedCase{"tiff_packbits", FIF_TIFF, TIFF_PACKBITS, keep},
                                           SavedCase{"tiff_jpeg", FIF_TIFF, TIFF_JPEG, keep},
                                           SavedCase{"tiff_ccitt_group4", FIF_TIFF, TIFF_CCITTFAX4, twoLevels},
                                           SavedCase{"gif", FIF_GIF, 0, palette},
                                           SavedCase{"jpeg_420", FIF_JPEG, JPEG_SUBSAMPLING_420, keep},
                                           SavedCase{"jpeg_progressive", FIF_JPEG, JPEG_PROGRESSIVE, keep}),
                         caseName<SavedCase>);

// A run-length BMP may end its picture at once with an end-of-bitmap
// escape, every pixel left at colour 0: two bytes are a whole picture.
TEST(RunLengthBmp, EndingAtOnceIsNotRefused)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    const QString path = dir.path(QStringLiteral("end_of_bitmap.bmp"));
    QByteArray greys;
    for (int i = 0; i < 256; ++i)
        greys.append(char(i)).append(char(i)).append(char(i)).append('\0');
    ASSERT_TRUE(writeAll(path, bmpFile(kLarge, kLarge, 8, 1, greys, QByteArray("\x00\x01", 2))));
    EXPECT_EQ(Capacity::shortfall(path, FIF_BMP), QString());
    EXPECT_EQ(Loader::decodeImageFile(path, ImageFileDecodeOptions{true}).image.size(), cv::Size(kLarge, kLarge));
}

// The same with the 124-byte header ImageMagick writes, which the image
// library reads once it is shown the header it knows.
TEST(RunLengthBmp, EndingAtOnceWithAV5HeaderIsNotRefused)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    const QString path = dir.path(QStringLiteral("end_of_bitmap_v5.bmp"));
    QByteArray greys;
    for (int i = 0; i < 256; ++i)
        greys.append(char(i)).append(char(i)).append(char(i)).append('\0');
    ASSERT_TRUE(writeAll(path, bmpFile(v5(kLarge, kLarge, 8, 1, greys, QByteArray("\x00\x01", 2)))));
    EXPECT_EQ(Capacity::shortfall(path, FIF_BMP), QString());
    EXPECT_EQ(Loader::decodeImageFile(path, ImageFileDecodeOptions{true}).image.size(), cv::Size(kLarge, kLarge));
}

// The same with libjpeg's own choices: optimised Huffman tables (one-bit
// codes for one colour), sides that are no multiple of a block, four
// components, and arithmetic coding, which has no floor at all.
struct OneColourJpeg {
    std::string name;
    JpegSpec spec;
};

class OneColourJpegFile : public ::testing::TestWithParam<OneColourJpeg> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(OneColourJpegFile, IsNotRefused)
{
    const JpegSpec& spec = GetParam().spec;
    const QString path = m_dir.path(QStringLiteral("one_colour.jpg"));
    const QByteArray bytes = jpegFile(spec);
    ASSERT_TRUE(writeAll(path, bytes));
    EXPECT_EQ(Capacity::shortfall(path, FIF_JPEG), QString()) << bytes.size() << " bytes";
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{true});
    EXPECT_EQ(result.image.size(), cv::Size(spec.width, spec.height)) << result.fileError.toStdString();
}

OneColourJpeg oneColourJpeg(std::string name, int width, int height, int components, int lumaFactor,
                            bool progressive, bool arithmetic)
{
    OneColourJpeg c{std::move(name), JpegSpec{}};
    c.spec.width = width;
    c.spec.height = height;
    c.spec.components = components;
    c.spec.lumaFactor = lumaFactor;
    c.spec.progressive = progressive;
    c.spec.arithmetic = arithmetic;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Codings, OneColourJpegFile,
    ::testing::Values(oneColourJpeg("baseline_420", kLarge, kLarge, 3, 2, false, false),
                      oneColourJpeg("baseline_420_odd_sides", kLarge + 1, kLarge - 1, 3, 2, false, false),
                      oneColourJpeg("baseline_444", kLarge, kLarge, 3, 1, false, false),
                      oneColourJpeg("baseline_grey", kLarge, kLarge, 1, 1, false, false),
                      oneColourJpeg("baseline_cmyk", kLarge, kLarge, 4, 1, false, false),
                      oneColourJpeg("progressive_420", kLarge, kLarge, 3, 2, true, false),
                      oneColourJpeg("progressive_grey_odd_sides", kLarge - 3, kLarge + 5, 1, 1, true, false),
                      oneColourJpeg("arithmetic_420", kLarge, kLarge, 3, 2, false, true),
                      oneColourJpeg("arithmetic_progressive_cmyk", kLarge, kLarge, 4, 1, true, true)),
    [](const auto& info) { return info.param.name; });

} // namespace

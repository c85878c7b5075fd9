// BMP files as the common writers write them read with the pixels
// ImageMagick reads: the information headers of 52, 56, 108 and 124 bytes
// (ImageMagick's default, GIMP's with colour space information, any file
// with an alpha mask), which the image library's reader refuses, and RLE8
// data whose last row ends with an end-of-row code, on which it fails. And
// the pixels that reader would misread (bit fields, pixels said to begin
// inside the headers, RLE8 runs past their row), refused with the reason,
// each read in a process of its own with its memory bounded.

#include "BoundedDecode.h"
#include "CaseName.h"
#include "PictureClaims.h"
#include "TestImageFileLoaderSupport.h"

#include "picturefiles/ImageFileLoader.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace TestSupport;
using PictureClaims::BmpLongHeader;
using Vesk::ImageFileDecodeOptions;
namespace Loader = Vesk::ImageFileLoader;

namespace {

QString bmpData(const char* name)
{
    return testData(QStringLiteral("bmp/") + QString::fromLatin1(name));
}

// ImageMagick's reading of a fixture (a PNG it wrote of it, its alpha
// channel left out) as a blue-green-red image, as the loader gives images.
cv::Mat imageMagickReading(const char* reference)
{
    const QByteArray name = QFile::encodeName(bmpData(reference));
    Bitmap png(FreeImage_Load(FIF_PNG, name.constData(), PNG_IGNOREGAMMA));
    if (!png)
        return cv::Mat();
    Bitmap rgb(FreeImage_ConvertTo24Bits(png.get()));
    const int width = int(FreeImage_GetWidth(rgb.get()));
    const int height = int(FreeImage_GetHeight(rgb.get()));
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = rowFromTop<BYTE>(rgb.get(), y);
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x)
                = cv::Vec3b(row[3 * x + FI_RGBA_BLUE], row[3 * x + FI_RGBA_GREEN], row[3 * x + FI_RGBA_RED]);
    }
    return image;
}

// The largest difference of one sample between two images of one size.
int largestDifference(const cv::Mat& a, const cv::Mat& b)
{
    int largest = 0;
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(a.at<cv::Vec3b>(y, x)[c]) - int(b.at<cv::Vec3b>(y, x)[c])));
    return largest;
}

// ---------------------------------------------- files that read as ImageMagick reads them

struct ReadingCase {
    std::string name;
    const char* file;      // under tests/data/bmp
    const char* reference; // ImageMagick's reading of it, as a PNG file there
    // In levels of 255. 8-bit samples, palettes included, come out exactly.
    // 16-bit pixels' 5- and 6-bit samples are widened to 8 bits by the
    // image library as v x 255 / 31 (or 63) rounded down, by ImageMagick
    // by repeating their top bits: one level apart for some values (4 of
    // 31 gives 32 and 33), as BMP files with the 40-byte header always
    // have read.
    int tolerance;
};

const ReadingCase kReadings[] = {
    {"imagemagick_default_v5_24bit", "imagemagick_v5_24bit.bmp", "textured_13x7_imagemagick.png", 0},
    {"v4_24bit", "v4_24bit.bmp", "textured_13x7_imagemagick.png", 0},
    {"imagemagick_v5_32bit_alpha_bit_fields", "imagemagick_v5_32bit_alpha.bmp", "textured_13x7_imagemagick.png", 0},
    {"imagemagick_v5_rle8", "imagemagick_v5_rle8.bmp", "five_colours_13x7_imagemagick.png", 0},
    {"imagemagick_v5_4bit_palette", "imagemagick_v5_4bit_palette.bmp", "five_colours_13x7_imagemagick.png", 0},
    {"v5_top_down_24bit", "v5_top_down_24bit.bmp", "textured_13x7_imagemagick.png", 0},
    {"v5_16bit_565_bit_fields", "v5_16bit_565_bit_fields.bmp", "textured_565_13x7_imagemagick.png", 1},
    {"v2_52_byte_header_24bit", "v2_52_byte_header_24bit.bmp", "textured_13x7_imagemagick.png", 0},
    {"v3_56_byte_header_32bit_alpha", "v3_56_byte_header_32bit_alpha.bmp", "textured_13x7_imagemagick.png", 0},
    // The 40-byte header the library reads; its RLE8 reader failed on the
    // end-of-row code that ends the last row.
    {"imagemagick_v3_rle8_last_row_ended", "imagemagick_v3_rle8_last_row_ended.bmp",
     "five_colours_13x7_imagemagick.png", 0},
    {"imagemagick_v3_24bit", "imagemagick_v3_24bit.bmp", "textured_13x7_imagemagick.png", 0},
};

class BmpReading : public ::testing::TestWithParam<ReadingCase> {
protected:
    FreeImageSession m_session;
};

TEST_P(BmpReading, GivesImageMagicksPixels)
{
    const ReadingCase& c = GetParam();
    const cv::Mat expected = imageMagickReading(c.reference);
    ASSERT_FALSE(expected.empty());
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        ImageFileDecodeOptions options;
        options.preview = preview;
        options.loadFull = true;
        const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(bmpData(c.file), options);
        ASSERT_EQ(result.image.type(), CV_8UC3) << result.fileError.toStdString();
        ASSERT_EQ(result.image.size(), expected.size());
        EXPECT_LE(largestDifference(result.image, expected), c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpReading, ::testing::ValuesIn(kReadings), caseName<ReadingCase>);

// ------------------------------------------ RLE8 data the two readers agree on

// Four grey levels as a whole colour table of 8-bit pixels (the header
// gives no count: 256 entries, the rest black).
QByteArray fourGreys()
{
    QByteArray palette;
    for (int level : {0, 85, 170, 255})
        palette.append(char(level)).append(char(level)).append(char(level)).append('\0');
    return palette + QByteArray(4 * (256 - 4), '\0');
}

struct RunLengthCase {
    std::string name;
    int width;
    int height;
    QByteArray codes;
    std::vector<int> greys; // ImageMagick's reading, top row first
};

const RunLengthCase kRunLengths[] = {
    // Into the last row by a move, then its end-of-row code: the library's
    // reader failed on the code.
    {"delta_into_the_last_row_then_its_end", 3, 2, QByteArray("\x01\x01\x00\x02\x00\x01\x01\x02\x00\x00", 10),
     {0, 170, 0, 85, 0, 0}},
    // A run of 3 + 3 in a row of 4, its rest drawn over by the next row.
    {"run_past_its_row_drawn_over_by_the_next", 4, 2, QByteArray("\x03\x01\x03\x02\x00\x00\x04\x03\x00\x01", 10),
     {255, 255, 255, 255, 85, 85, 85, 170}},
    // A run past the last row's end, whose rest falls outside the picture.
    {"last_row_run_past_its_end", 4, 2, QByteArray("\x03\x01\x00\x00\x05\x02\x00\x01", 8),
     {170, 170, 170, 170, 85, 85, 85, 0}},
};

class BmpRunLength : public ::testing::TestWithParam<RunLengthCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(BmpRunLength, GivesImageMagicksPixels)
{
    const RunLengthCase& c = GetParam();
    const QString path = m_dir.path(QStringLiteral("runs.bmp"));
    ASSERT_TRUE(writeAll(path, PictureClaims::bmpFile(c.width, c.height, 8, 1, fourGreys(), c.codes)));
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{});
    ASSERT_EQ(result.image.size(), cv::Size(c.width, c.height)) << result.fileError.toStdString();
    std::vector<int> greys;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            greys.push_back(result.image.at<cv::Vec3b>(y, x)[1]);
    EXPECT_EQ(greys, c.greys);
}

INSTANTIATE_TEST_SUITE_P(Codes, BmpRunLength, ::testing::ValuesIn(kRunLengths), caseName<RunLengthCase>);

// ----------------------------------------------------- files refused with the reason

// `count` 32-bit pixels of a few colours, bytes in file order.
QByteArray pixels32(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(40 * i)).append(char(255 - 30 * i)).append(char(7 * i)).append(char(0xFF));
    return bytes;
}

QByteArray masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    QByteArray bytes;
    PictureClaims::putLe32(bytes, red);
    PictureClaims::putLe32(bytes, green);
    PictureClaims::putLe32(bytes, blue);
    return bytes;
}

// A 4 x 2 32-bit V5 file of bit fields `red`, `green`, `blue`.
QByteArray v5BitFields32(std::uint32_t red, std::uint32_t green, std::uint32_t blue, int compression = 3)
{
    BmpLongHeader h;
    h.width = 4;
    h.height = 2;
    h.bits = 32;
    h.compression = compression;
    h.masks[0] = red;
    h.masks[1] = green;
    h.masks[2] = blue;
    h.pixels = pixels32(8);
    return PictureClaims::bmpFile(h);
}

struct RefusedCase {
    std::string name;
    const char* file;
    std::function<QByteArray()> bytes;
    const char* reason;
};

const RefusedCase kRefused[] = {
    // The library reads 32-bit pixels as blue, green and red bytes whatever
    // the masks say, and 16-bit ones as 5-5-5 unless they say 5-6-5.
    {"v3_32bit_masks_in_rgba_order", "rgba.bmp",
     [] { return PictureClaims::bmpFile(4, 2, 32, 3, masks(0xFF000000, 0x00FF0000, 0x0000FF00), pixels32(8)); },
     "32-bit colour bit fields (red 0xff000000, green 0x00ff0000, blue 0x0000ff00) are not read"},
    {"v5_32bit_masks_in_rgba_order", "rgba_v5.bmp", [] { return v5BitFields32(0xFF000000, 0x00FF0000, 0x0000FF00); },
     "32-bit colour bit fields (red 0xff000000"},
    {"v3_16bit_4444_masks", "argb4444.bmp",
     [] { return PictureClaims::bmpFile(4, 2, 16, 3, masks(0x0F00, 0x00F0, 0x000F), QByteArray(16, '\x5A')); },
     "16-bit colour bit fields (red 0x00000f00, green 0x000000f0, blue 0x0000000f) are not read"},
    // The library reads the pixels from where the file header says, header
    // bytes and all.
    {"v3_pixels_inside_the_headers", "offset_zero.bmp",
     [] {
         QByteArray bmp = PictureClaims::bmpFile(4, 2, 24, 0, QByteArray(), QByteArray(24, '\x40'));
         bmp[10] = bmp[11] = '\0';
         return bmp;
     },
     "the BMP pixel data is said to begin at byte 0, inside the file's headers, which end at byte 54"},
    {"v5_pixels_inside_the_headers", "offset_60.bmp",
     [] {
         BmpLongHeader h;
         h.width = 4;
         h.height = 2;
         h.pixels = QByteArray(24, '\x40');
         h.pixelOffset = 60;
         return PictureClaims::bmpFile(h);
     },
     "the BMP pixel data is said to begin at byte 60, inside the file's headers, which end at byte 138"},
    {"v5_alpha_bit_fields", "alpha_fields.bmp", [] { return v5BitFields32(0x00FF0000, 0x0000FF00, 0x000000FF, 6); },
     "BMP pixels in alpha bit fields (compression 6) are not read"},
    // A run of 3 + 3 pixels in a row of 4: the library's RLE8 reader cuts it
    // at the row's end, ImageMagick's draws the last two in the row above,
    // which no code draws over.
    {"v3_rle8_run_past_its_row_into_an_undrawn_row", "run_past_row.bmp",
     [] { return PictureClaims::bmpFile(4, 2, 8, 1, fourGreys(), QByteArray("\x03\x01\x03\x02\x00\x01", 6)); },
     "the BMP run-length data goes past the end of row 0 (from the bottom) of the 4 x 2 picture"},
};

class BmpRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BmpRefused, IsRefusedWithTheReason)
{
    const RefusedCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    ASSERT_TRUE(writeAll(path, c.bytes()));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        ASSERT_TRUE(d.refused()) << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.reason))) << d.fileError.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpRefused, ::testing::ValuesIn(kRefused), caseName<RefusedCase>);

} // namespace

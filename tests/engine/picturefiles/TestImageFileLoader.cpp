// Decoding picture files: formats, depths, channel order, row order, ICC
// conversion, float files, shrinking and damaged files.

#include "TestImageFileLoaderSupport.h"

#include "SpecialFiles.h"
#include "UnreadableFile.h"

#include "algorithms/RawPreview.h"
#include "raw/MemoryStream.h"
#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageImportProgress.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <string>

using namespace TestSupport;
using Vesk::ImageFileDecodeOptions;
namespace Loader = Vesk::ImageFileLoader;

namespace {

// GoogleTest builds a new fixture for each test, so folder and recorded log start afresh every
// time. The session is declared first and therefore destroyed last, after the folder and the
// recorder.
class ImageFileLoaderTest : public ::testing::Test {
protected:
    // Sets loadFull, so the sizes the tests expect do not depend on a screen box. It hands back
    // just the image: a test that needs the error text has to call decodeImageFile itself.
    cv::Mat decode(const QString& path, bool preview, int intent = 0)
    {
        ImageFileDecodeOptions options;
        options.preview = preview;
        options.intent = intent;
        options.loadFull = true;
        return Loader::decodeImageFile(path, options).image;
    }

    FreeImageSession m_session;
    ScratchDirectory m_dir{true};
    ImportLogRecorder m_log;
};

// ---------------------------------------------------------------- 8-bit files

TEST_F(ImageFileLoaderTest, JpegIsBgrTopRowFirst)
{
    // 33 pixels a row: FreeImage pads the 99 bytes of a row to 100.
    Bitmap bitmap = makeRgb8(33, 20, [](int, int y, BYTE* r, BYTE* g, BYTE* b) {
        *r = y < 10 ? 220 : 30;
        *g = 30;
        *b = y < 10 ? 30 : 220;
    });
    const QString path = m_dir.path("red_over_blue.jpg");
    // Full chroma resolution, so that colour does not bleed across the edge.
    ASSERT_TRUE(save(FIF_JPEG, bitmap.get(), path, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444));

    // FreeImage keeps the bottom row first, so an image that was not turned over would show blue
    // at row 2. A copy that ignored the padding would drift by one byte a row: 17 bytes after 17
    // rows, which is 5 pixels and 2 samples, so the channels would change places too.
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const cv::Mat image = decode(path, preview);
        ASSERT_EQ(image.type(), CV_8UC3);
        ASSERT_EQ(image.size(), cv::Size(33, 20));
        // JPEG at best quality: within 8 levels away from the colour edge.
        const cv::Vec3b top = image.at<cv::Vec3b>(2, 30);
        // Rows 2 and 17 lie well away from the edge at row 10, and outside the 8-pixel JPEG blocks
        // that contain it (rows 8 to 15).
        const cv::Vec3b bottom = image.at<cv::Vec3b>(17, 30);
        EXPECT_NEAR(top[0], 30, 8);
        EXPECT_NEAR(top[2], 220, 8);
        EXPECT_NEAR(bottom[0], 220, 8);
        EXPECT_NEAR(bottom[2], 30, 8);
    }
    // A full load announces "-1" (not a raw file); a preview logs nothing.
    EXPECT_EQ(m_log.progress(), std::vector<int>{-1});
}

// PNG is lossless, so the comparison is exact. Column 0 is fully transparent: blending with a
// background would change its colour, while dropping the alpha leaves it as written. At x 4 and y
// 2 the expected blue, green, red is 246, 102, 160.
TEST_F(ImageFileLoaderTest, RgbaPngDropsAlphaAndKeepsColour)
{
    Bitmap bitmap(FreeImage_Allocate(5, 3, 32));
    for (int y = 0; y < 3; ++y) {
        BYTE* row = rowFromTop<BYTE>(bitmap.get(), y);
        for (int x = 0; x < 5; ++x) {
            // The FI_RGBA_ constants give the byte position of each sample in memory, which
            // FreeImage defines by platform, so the test does not assume an order of its own.
            row[4 * x + FI_RGBA_RED] = static_cast<BYTE>(40 * x);
            row[4 * x + FI_RGBA_GREEN] = static_cast<BYTE>(100 + y);
            row[4 * x + FI_RGBA_BLUE] = static_cast<BYTE>(250 - x);
            row[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>(x == 0 ? 0 : 60 * x); // transparent too
        }
    }
    const QString path = m_dir.path("rgba.png");
    ASSERT_TRUE(save(FIF_PNG, bitmap.get(), path));

    for (bool preview : {false, true}) {
        const cv::Mat image = decode(path, preview);
        ASSERT_EQ(image.type(), CV_8UC3);
        ASSERT_EQ(image.size(), cv::Size(5, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image.at<cv::Vec3b>(y, x), cv::Vec3b(250 - x, 100 + y, 40 * x)) << x << "," << y;
    }
}

TEST_F(ImageFileLoaderTest, NonAsciiPathIsRead)
{
    // FreeImage gets the path in the file system's 8-bit encoding.
    Bitmap bitmap = makeSolidRgb8(3, 2, 1, 2, 3);
    // The name mixes accented Latin letters with Japanese ones, so no single-byte Latin encoding
    // can hold it.
    const QString path = m_dir.path(QStringLiteral("Gr\u00FC\u00DFe \u65E5\u672C.png"));
    ASSERT_TRUE(save(FIF_PNG, bitmap.get(), path));
    // Confirms that the file was saved under the very name Qt looks up. Otherwise a failure of the
    // load below could come from the saving side.
    ASSERT_TRUE(QFile::exists(path));
    const cv::Mat image = decode(path, false);
    // Stops the test here when the load failed, since at() on an empty matrix would read memory
    // that is not there.
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.at<cv::Vec3b>(1, 2), cv::Vec3b(3, 2, 1));
}

// The bitmap goes straight to convertBitmapToImage, without a file in between. Taking 16 bits a
// pixel for a grey sample would give three equal channels. The five red bits are all set, so red
// has to widen to the full 255 while blue and green stay 0.
TEST_F(ImageFileLoaderTest, SixteenBitRgb565IsColourNotGrey)
{
    // 16 bits a pixel is also the packed colour of old BMP files.
    Bitmap bitmap(FreeImage_Allocate(4, 2, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK));
    for (int y = 0; y < 2; ++y) {
        WORD* row = rowFromTop<WORD>(bitmap.get(), y);
        for (int x = 0; x < 4; ++x)
            row[x] = FI16_565_RED_MASK; // pure red
    }
    const cv::Mat image = Loader::convertBitmapToImage(bitmap.get(), 0, false);
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.at<cv::Vec3b>(1, 3), cv::Vec3b(0, 0, 255));
}

// ------------------------------------------------------------ 16-bit files

struct DeepFileCase {
    const char* name;
    FREE_IMAGE_FORMAT format;
    const char* file;
};

// The base fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class DeepRgbFileTest : public ImageFileLoaderTest, public ::testing::WithParamInterface<DeepFileCase> {};

// PNG and TIFF both store 16-bit samples without loss, so the full load must match exactly. Each
// channel follows its own formula in x and y, which makes swapped channels, reversed rows or a
// wrong row stride show up as a mismatch.
TEST_P(DeepRgbFileTest, FullLoadKeepsSixteenBitsPreviewHasEight)
{
    // 7 pixels a row: 42 bytes padded to 44.
    auto red = [](int x, int y) { return static_cast<WORD>(1000 * x + 7 + y); };
    auto green = [](int, int y) { return static_cast<WORD>(30000 + 100 * y); };
    // The product x * y reaches 24 at most, so blue stays between 64335 and 65535 and does not
    // wrap in a WORD.
    auto blue = [](int x, int y) { return static_cast<WORD>(65535 - 50 * x * y); };
    Bitmap bitmap = makeRgb16(7, 5, [&](int x, int y, FIRGB16& p) {
        p.red = red(x, y);
        p.green = green(x, y);
        p.blue = blue(x, y);
    });
    const QString path = m_dir.path(GetParam().file);
    ASSERT_TRUE(save(GetParam().format, bitmap.get(), path));

    const cv::Mat full = decode(path, false);
    ASSERT_EQ(full.type(), CV_16UC3);
    ASSERT_EQ(full.size(), cv::Size(7, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(full.at<cv::Vec3w>(y, x), cv::Vec3w(blue(x, y), green(x, y), red(x, y))) << x << "," << y;

    const cv::Mat preview = decode(path, true);
    ASSERT_EQ(preview.type(), CV_8UC3);
    // FreeImage keeps the high byte of each sample.
    const cv::Vec3b p = preview.at<cv::Vec3b>(4, 6);
    // At x 6 and y 4 the samples are blue 64335, green 30400 and red 6011, with high bytes 251,
    // 118 and 23. One level of slack also admits a conversion that scales by 255/65535 instead of
    // shifting.
    EXPECT_NEAR(p[0], blue(6, 4) >> 8, 1);
    EXPECT_NEAR(p[1], green(6, 4) >> 8, 1);
    EXPECT_NEAR(p[2], red(6, 4) >> 8, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, DeepRgbFileTest,
                         ::testing::Values(DeepFileCase{"png48", FIF_PNG, "deep.png"},
                                           DeepFileCase{"tiff48", FIF_TIFF, "deep.tif"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike 16-bit colour, 16-bit grey comes out with 8 bits in a full load as well, so both passes
// of the loop expect the same type and the same values.
TEST_F(ImageFileLoaderTest, SixteenBitGreyPngBecomesEightBitGreyBgr)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_UINT16, 5, 3));
    // The sum passes 65535 at one place, x 4 and y 2: 64000 + 1554 = 65554 wraps to 18. The
    // expected value below calls the same lambda and so wraps with it.
    auto value = [](int x, int y) { return static_cast<WORD>(x * 16000 + y * 777); };
    for (int y = 0; y < 3; ++y) {
        WORD* row = rowFromTop<WORD>(bitmap.get(), y);
        for (int x = 0; x < 5; ++x)
            row[x] = value(x, y);
    }
    const QString path = m_dir.path("grey16.png");
    ASSERT_TRUE(save(FIF_PNG, bitmap.get(), path));

    for (bool preview : {false, true}) {
        const cv::Mat image = decode(path, preview);
        ASSERT_EQ(image.type(), CV_8UC3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // The conversion scales and cuts off the fraction, which is not the same as taking
                // the high byte: 64000 / 65535 * 255 is 249.03 and gives 249, while 64000 >> 8 is
                // 250.
                const uchar v = static_cast<uchar>(static_cast<int>(value(x, y) / 65535.0 * 255));
                EXPECT_EQ(image.at<cv::Vec3b>(y, x), cv::Vec3b(v, v, v)) << x << "," << y;
            }
    }
}

// Alpha is 0 in every pixel, so multiplying it in would turn the picture black. At x 2 and y 1 red
// is 65534, green 2000 and blue 300, three values far enough apart to show any swap, and row 0 has
// a different red.
TEST_F(ImageFileLoaderTest, Rgba16DropsAlphaAndSwapsToBgr)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_RGBA16, 3, 2));
    for (int y = 0; y < 2; ++y) {
        FIRGBA16* row = rowFromTop<FIRGBA16>(bitmap.get(), y);
        for (int x = 0; x < 3; ++x)
            row[x] = FIRGBA16{static_cast<WORD>(65535 - y), static_cast<WORD>(1000 * x), static_cast<WORD>(300), 0};
    }
    const cv::Mat full = Loader::convertBitmapToImage(bitmap.get(), 0, false);
    ASSERT_EQ(full.type(), CV_16UC3);
    EXPECT_EQ(full.at<cv::Vec3w>(1, 2), cv::Vec3w(300, 2000, 65534));
    const cv::Mat preview = Loader::convertBitmapToImage(bitmap.get(), 0, true);
    ASSERT_EQ(preview.type(), CV_8UC3);
    // (int)(v / 65535.0 * 255): 300 -> 1, 2000 -> 7, 65534 -> 254.
    EXPECT_EQ(preview.at<cv::Vec3b>(1, 2), cv::Vec3b(1, 7, 254));
}

// ------------------------------------------------------------- float files

struct FloatFileCase {
    const char* name;
    FREE_IMAGE_FORMAT format;
    const char* file;
    // Largest difference allowed for a sample after the file was written and read back.
    float tolerance; // storage precision: RGBE keeps 8 mantissa bits shared by the three samples, EXR half 11
};

class FloatFileTest : public ImageFileLoaderTest, public ::testing::WithParamInterface<FloatFileCase> {};

// The full load has to return the stored values, including those above 1.0, so clamping to the
// display range would fail here. The preview goes through tone mapping instead and is checked for
// type, size and the order of two channels.
TEST_P(FloatFileTest, FullLoadIsFloatBgrPreviewIsToneMapped)
{
    auto red = [](int x, int) { return 1.0f + 0.1f * x; };
    auto green = [](int, int y) { return 0.5f + 0.1f * y; };
    auto blue = [](int x, int y) { return 2.0f + 0.05f * (x + y); };
    Bitmap bitmap = makeRgbF(9, 6, [&](int x, int y, FIRGBF& p) {
        p.red = red(x, y);
        p.green = green(x, y);
        p.blue = blue(x, y);
    });
    const QString path = m_dir.path(GetParam().file);
    ASSERT_TRUE(save(GetParam().format, bitmap.get(), path));

    const cv::Mat full = decode(path, false);
    ASSERT_EQ(full.type(), CV_32FC3);
    ASSERT_EQ(full.size(), cv::Size(9, 6));
    // Blue runs from 2.0 to 2.65 and sets the shared exponent in the Radiance file, where one step
    // is then 4 / 256 = 0.0156, below 0.02. Half floats between 2 and 4 are 2 / 1024 = 0.002
    // apart, below 0.005.
    const float tolerance = GetParam().tolerance;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const cv::Vec3f p = full.at<cv::Vec3f>(y, x);
            ASSERT_NEAR(p[0], blue(x, y), tolerance) << x << "," << y;
            ASSERT_NEAR(p[1], green(x, y), tolerance) << x << "," << y;
            ASSERT_NEAR(p[2], red(x, y), tolerance) << x << "," << y;
        }

    const cv::Mat preview = decode(path, true);
    ASSERT_EQ(preview.type(), CV_8UC3);
    ASSERT_EQ(preview.size(), cv::Size(9, 6));
    // Blue is the strongest sample everywhere, red the weakest on the left.
    const cv::Vec3b p = preview.at<cv::Vec3b>(0, 0);
    // The source pixel has blue 2.0 and red 1.0. The exact levels depend on the tone mapper, so
    // the test fixes just their order, which swapped channels would reverse.
    EXPECT_GT(p[0], p[2]);
}

INSTANTIATE_TEST_SUITE_P(Files, FloatFileTest,
                         ::testing::Values(FloatFileCase{"radiance", FIF_HDR, "float.hdr", 0.02f},
                                           FloatFileCase{"openexr", FIF_EXR, "float.exr", 0.005f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageFileLoaderTest, ToneMappedPreviewKeepsGreyAndOrder)
{
    // A grey ramp over five decades, from left to right.
    Bitmap bitmap = makeRgbF(64, 4, [](int x, int, FIRGBF& p) {
        // The exponent runs from 0 to 63 / 12.6 = 5, so the grey goes from 0.001 at the left to
        // 100 at the right.
        p.red = p.green = p.blue = 0.001f * std::pow(10.0f, x / 12.6f);
    });
    const QString path = m_dir.path("ramp.exr");
    // EXR_FLOAT stores the ramp as 32-bit floats instead of FreeImage's default half floats.
    ASSERT_TRUE(save(FIF_EXR, bitmap.get(), path, EXR_FLOAT));
    const cv::Mat image = decode(path, true);
    ASSERT_EQ(image.type(), CV_8UC3);
    for (int x = 0; x < 64; ++x) {
        const cv::Vec3b p = image.at<cv::Vec3b>(2, x);
        // Grey in must give grey out. One level is allowed for rounding each channel separately.
        EXPECT_NEAR(p[0], p[1], 1);
        EXPECT_NEAR(p[2], p[1], 1);
        if (x > 0) {
            // Equal neighbours are accepted, because close greys may land on the same 8-bit level.
            // A fall from left to right is not.
            EXPECT_GE(p[1], image.at<cv::Vec3b>(2, x - 1)[1]);
        }
    }
    // A flat picture would pass the checks in the loop, so the two ends must also lie clearly
    // apart. The uchar operands are promoted to int, so the difference can be negative without
    // wrapping.
    EXPECT_GT(image.at<cv::Vec3b>(2, 63)[1] - image.at<cv::Vec3b>(2, 0)[1], 150);
}

// The samples are exact in binary, so the comparison needs no tolerance. Blue at -1.0 and green at
// 11.0 must come through unchanged: the float conversion neither clamps nor scales, and the alpha
// of 0.5 is not multiplied in.
TEST_F(ImageFileLoaderTest, FloatRgbaDropsAlpha)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_RGBAF, 3, 2));
    for (int y = 0; y < 2; ++y) {
        FIRGBAF* row = rowFromTop<FIRGBAF>(bitmap.get(), y);
        for (int x = 0; x < 3; ++x)
            row[x] = FIRGBAF{0.25f * x, 10.0f + y, -1.0f, 0.5f};
    }
    const cv::Mat image = Loader::floatBitmapToImage(bitmap.get());
    ASSERT_EQ(image.type(), CV_32FC3);
    EXPECT_EQ(image.at<cv::Vec3f>(1, 2), cv::Vec3f(-1.0f, 11.0f, 0.5f));
    // Checks that tone mapping accepts the four-channel type and a negative sample. The resulting
    // pixels are not compared.
    EXPECT_FALSE(Loader::toneMapFloatBitmap(bitmap.get(), 0).empty());
}

// The ratios to the screen box are 64 / 30 = 2.13 and 40 / 20 = 2, so the whole factor is 2 and
// the result 32 x 20. It may stick out of the box, here by 2 pixels in width, because the factor
// is cut down to a whole number.
TEST_F(ImageFileLoaderTest, FloatFilesShrinkToTheScreenUnlessLoadedFull)
{
    Bitmap bitmap = makeRgbF(64, 40, [](int x, int y, FIRGBF& p) { p.red = p.green = p.blue = 0.01f * (x + y); });
    const QString path = m_dir.path("big.hdr");
    ASSERT_TRUE(save(FIF_HDR, bitmap.get(), path));

    ImageFileDecodeOptions options;
    options.screenWidth = 30;
    options.screenHeight = 20;
    EXPECT_EQ(Loader::decodeImageFile(path, options).image.size(), cv::Size(32, 20));
    // loadFull wins over a screen box that is still set.
    options.loadFull = true;
    EXPECT_EQ(Loader::decodeImageFile(path, options).image.size(), cv::Size(64, 40));
    options.loadFull = false;
    options.screenWidth = 0; // no screen box: no shrinking, and no division by zero
    EXPECT_EQ(Loader::decodeImageFile(path, options).image.size(), cv::Size(64, 40));
}

// convertBitmapToImage refuses this type by returning an empty image and logging why. The samples
// are left unset, since the test looks at the refusal alone.
TEST_F(ImageFileLoaderTest, OneChannelFloatCannotBeConverted)
{
    Bitmap bitmap(FreeImage_AllocateT(FIT_FLOAT, 4, 4));
    for (bool preview : {false, true}) {
        EXPECT_TRUE(Loader::convertBitmapToImage(bitmap.get(), 0, preview).empty());
    }
    EXPECT_TRUE(m_log.contains(QStringLiteral("Can not convert to 24 bits, need ToneMapping!"), 3, 0));
}

// The counterpart of the test above: the same bitmap type, read back from a file through
// decodeImageFile, does load. The one channel is repeated in blue, green and red, and the preview
// becomes an ordinary 8-bit picture.
TEST_F(ImageFileLoaderTest, OneChannelFloatFileIsGrey)
{
    // FreeImage stores a one-channel float bitmap as a luminance-only file.
    Bitmap bitmap(FreeImage_AllocateT(FIT_FLOAT, 4, 4));
    // Row 3, column 2 gets 0.25 * 5 = 1.25, the value expected below. The column differs from the
    // row on purpose, and the rows differ, so a picture left upside down would not match.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            rowFromTop<float>(bitmap.get(), y)[x] = 0.25f * float(x + y);
    const QString path = m_dir.path("grey_float.exr");
    ASSERT_TRUE(save(FIF_EXR, bitmap.get(), path));
    const cv::Mat full = decode(path, false);
    ASSERT_EQ(full.type(), CV_32FC3);
    // Stored as half: quarters come back exactly.
    EXPECT_EQ(full.at<cv::Vec3f>(3, 2), cv::Vec3f(1.25f, 1.25f, 1.25f));
    const cv::Mat preview = decode(path, true);
    ASSERT_EQ(preview.type(), CV_8UC3);
    EXPECT_EQ(preview.size(), cv::Size(4, 4));
}

// ------------------------------------------------------------ ICC profiles

// Mid grey 128 of a ProPhoto picture (gamma 1.8) is (128/255)^1.8 = 0.289 in
// linear light, which the sRGB curve encodes as 0.574, i.e. 146.
constexpr int kProPhotoGrey128InSrgb = 146;

struct IccCase {
    const char* name;
    // Passed to ScratchDirectory. With false there is no sRGB profile to convert to, and the
    // embedded profile is left unused.
    bool srgbProfileInDirectory;
    // 0 and 1 are intents the conversion accepts, while 77 stands for a number it does not know.
    int intent;
    bool preview;
    int expectedGrey;
};

// The scratch folder is not a member here, because each case decides whether it contains the sRGB
// profile.
class EmbeddedProfileTest : public ::testing::TestWithParam<IccCase> {
protected:
    FreeImageSession m_session;
};

// Grey fills the left half and red the right. The embedded profile travels inside the JPEG and is
// applied while decoding. Columns 4 and 28 are far from the boundary at column 16, so JPEG ringing
// at the edge does not reach the pixels compared.
TEST_P(EmbeddedProfileTest, JpegGreyGoesToSrgb)
{
    const IccCase& c = GetParam();
    ScratchDirectory dir(c.srgbProfileInDirectory);
    Bitmap bitmap = makeRgb8(32, 16, [](int x, int, BYTE* r, BYTE* g, BYTE* b) {
        *r = x < 16 ? 128 : 200;
        *g = x < 16 ? 128 : 60;
        *b = x < 16 ? 128 : 60;
    });
    const QByteArray profile = readAll(testData(QStringLiteral("icc/ProPhotoRGB.icc")));
    // With an empty profile the picture would be decoded without a conversion, and the grey checks
    // would fail for a misleading reason.
    ASSERT_FALSE(profile.isEmpty());
    // The profile has to be attached before saving, or the file would not carry it. The cast is
    // needed because FreeImage's C function takes a non-const pointer.
    FreeImage_CreateICCProfile(bitmap.get(), const_cast<char*>(profile.constData()), profile.size());
    const QString path = dir.path("prophoto.jpg");
    ASSERT_TRUE(save(FIF_JPEG, bitmap.get(), path, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444));

    ImageFileDecodeOptions options;
    options.preview = c.preview;
    options.intent = c.intent;
    const cv::Mat image = Loader::decodeImageFile(path, options).image;
    ASSERT_EQ(image.type(), CV_8UC3);
    // JPEG rounding and the profiles' curve tables: within 3 levels.
    const cv::Vec3b grey = image.at<cv::Vec3b>(8, 4);
    // The two possible greys, 146 and 128, lie 18 levels apart, so a tolerance of 3 still tells a
    // converted picture from a copied one.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(grey[channel], c.expectedGrey, 3) << channel;
    // The red half stays red after the conversion (blue-green-red order kept).
    const cv::Vec3b red = image.at<cv::Vec3b>(8, 28);
    EXPECT_GT(red[2], red[0] + 60);
}

// Both known intents expect the same grey, since a neutral mid grey lies inside either colour
// space and needs no gamut mapping. The last two cases fix the fallback: when the conversion
// cannot be set up, the picture still loads with its pixels unchanged instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedProfileTest,
    ::testing::Values(IccCase{"perceptual", true, 0, false, kProPhotoGrey128InSrgb},
                      IccCase{"relative_colorimetric", true, 1, false, kProPhotoGrey128InSrgb},
                      IccCase{"preview", true, 0, true, kProPhotoGrey128InSrgb},
                      IccCase{"no_srgb_profile_copies_pixels", false, 0, false, 128},
                      IccCase{"unknown_intent_copies_pixels", true, 77, false, 128}),
    [](const auto& info) { return std::string(info.param.name); });

// Same conversion on deep samples: the result has to stay CV_16UC3, where going through 8 bits
// would change the type. Columns 0 to 2 are grey and 3 to 5 red, and the checks read the middle
// column of each half.
TEST(EmbeddedProfile, SixteenBitTiffGoesToSrgbInSixteenBits)
{
    FreeImageSession session;
    ScratchDirectory dir(true);
    Bitmap bitmap = makeRgb16(6, 2, [](int x, int, FIRGB16& p) {
        if (x < 3)
            p = FIRGB16{32768, 32768, 32768};
        else
            p = FIRGB16{50000, 12000, 12000};
    });
    const QByteArray profile = readAll(testData(QStringLiteral("icc/ProPhotoRGB.icc")));
    FreeImage_CreateICCProfile(bitmap.get(), const_cast<char*>(profile.constData()), profile.size());
    const QString path = dir.path("prophoto16.tif");
    ASSERT_TRUE(save(FIF_TIFF, bitmap.get(), path));

    ImageFileDecodeOptions options;
    const cv::Mat image = Loader::decodeImageFile(path, options).image;
    ASSERT_EQ(image.type(), CV_16UC3);
    // (32768/65535)^1.8 = 0.287 linear, 0.5725 in sRGB: 37520; 1% for the
    // profiles' curve tables.
    const cv::Vec3w grey = image.at<cv::Vec3w>(1, 1);
    // An unconverted grey would still be 32768, some 4750 below the expected value and far outside
    // the tolerance of 400.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(grey[channel], 37520, 400) << channel;
    const cv::Vec3w red = image.at<cv::Vec3w>(1, 4);
    EXPECT_GT(red[2], red[0] + 20000);
}

// ----------------------------------------------------------- pure functions

struct ShrinkCase {
    const char* name;
    cv::Size size;
    int screenWidth, screenHeight;
    // Expected size when the picture is shrunk for the screen; equal to the original size where
    // the factor is 1.
    cv::Size shrunk;
    // Expected whole divisor for a raw file of the same size; 1 means no shrinking.
    int rawFactor;
};

class ScreenShrinkTest : public ::testing::TestWithParam<ShrinkCase> {};

// Runs the same numbers through both functions, which must agree on the factor: the smaller of the
// two side ratios, cut down to a whole number and never below 1.
TEST_P(ScreenShrinkTest, ShrinksByWholeFactors)
{
    const ShrinkCase& c = GetParam();
    EXPECT_EQ(Loader::screenShrinkSize(c.size, c.screenWidth, c.screenHeight), c.shrunk);
    EXPECT_EQ(Loader::rawShrinkFactor(c.size.width, c.size.height, c.screenWidth, c.screenHeight, false), c.rawFactor);
    // With the last argument true the factor is 1 in each case, whatever the screen size.
    EXPECT_EQ(Loader::rawShrinkFactor(c.size.width, c.size.height, c.screenWidth, c.screenHeight, true), 1);
}

// In "tighter_height" the ratios are 5 and 4, so the factor is 4 and the size 1250 x 1000. In
// "odd_sizes" they are 4.001 and 2.999: the factor is 2, and 2000.5 x 1499.5 is cut to 2000 x
// 1499. In "narrower_than_screen" the width ratio is below 1, so nothing shrinks although the
// height is 2.78 times the screen's. A zero or negative screen side also leaves the size alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenShrinkTest,
    ::testing::Values(ShrinkCase{"smaller_than_screen", {800, 600}, 1920, 1080, {800, 600}, 1},
                      ShrinkCase{"narrower_than_screen", {1900, 3000}, 1920, 1080, {1900, 3000}, 1},
                      ShrinkCase{"same_size", {1920, 1080}, 1920, 1080, {1920, 1080}, 1},
                      ShrinkCase{"below_twice", {3000, 2000}, 1920, 1080, {3000, 2000}, 1},
                      ShrinkCase{"tighter_height", {5000, 4000}, 1000, 1000, {1250, 1000}, 4},
                      ShrinkCase{"odd_sizes", {4001, 2999}, 1000, 1000, {2000, 1499}, 2},
                      ShrinkCase{"raw_fraction_truncated", {6016, 4000}, 1920, 1080, {2005, 1333}, 3},
                      ShrinkCase{"no_screen_width", {4000, 3000}, 0, 1080, {4000, 3000}, 1},
                      ShrinkCase{"no_screen_height", {4000, 3000}, 1920, 0, {4000, 3000}, 1},
                      ShrinkCase{"negative_screen", {4000, 3000}, -5, -5, {4000, 3000}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TargetFit, KeepsProportionsAndNeverVanishes)
{
    // The tighter side decides: 200 / 3000 scales the height of 2000 to 133.3, cut to 133. Unlike
    // the screen shrink, the scale need not be a whole factor.
    EXPECT_EQ(Loader::targetFitSize({3000, 2000}, 200, 200), cv::Size(200, 133));
    EXPECT_EQ(Loader::targetFitSize({2000, 3000}, 200, 200), cv::Size(133, 200));
    EXPECT_EQ(Loader::targetFitSize({100, 50}, 400, 400), cv::Size(400, 200)); // may grow
    // A target side of zero or less means no box, and the size comes back unchanged.
    EXPECT_EQ(Loader::targetFitSize({3000, 2000}, 0, 200), cv::Size(3000, 2000));
    EXPECT_EQ(Loader::targetFitSize({3000, 2000}, 200, -1), cv::Size(3000, 2000));
    // The height would be 1 * 200 / 5000 = 0.04, hence 0 after cutting. It is held at 1 so that
    // the size stays usable.
    EXPECT_EQ(Loader::targetFitSize({5000, 1}, 200, 200), cv::Size(200, 1));
}

TEST(SrgbCurve, EncodesSixteenBitSamples)
{
    EXPECT_EQ(Loader::srgbEncode16(0), 0);
    // Linear segment: 100 / 65536 * 12.92 * 65536 = 1292.
    EXPECT_EQ(Loader::srgbEncode16(100), 1292);
    // Mid grey 0.5 linear is 1.055 * 0.5^(1/2.4) - 0.055 = 0.735357 encoded.
    EXPECT_EQ(Loader::srgbEncode16(32768), 48192);
    // On the scale used above this comes to 65535.56. Rounded up it would be 65536, which 16 bits
    // cannot hold.
    EXPECT_EQ(Loader::srgbEncode16(65535), 65535);
    // Never falls, and the two segments meet without a jump.
    int previous = 0;
    // The counter is an int because a 16-bit one would wrap from 65535 to 0 and the loop would not
    // end.
    for (int v = 0; v < 65536; ++v) {
        const int e = Loader::srgbEncode16(static_cast<std::uint16_t>(v));
        ASSERT_GE(e, previous) << v;
        // The curve is steepest in its linear part, with a slope of 12.92, so neighbouring samples
        // differ by 12 or 13 there. A larger step would mean a gap where the segments meet.
        ASSERT_LE(e - previous, 13) << v;
        previous = e;
    }
}

// The expected samples come from srgbEncode16, whose values the test above checks on their own.
// What is left to verify here is the layout: red and blue swapped, top row first, and each sample
// encoded once.
TEST(SrgbCurve, LinearBitmapBecomesEncodedBgrWithProgress)
{
    FreeImageSession session;
    // The recorder has to exist before the conversion runs, since it collects the progress steps
    // compared at the end.
    ImportLogRecorder log;
    Vesk::startImportProgress(1);
    Bitmap bitmap = makeRgb16(5, 4, [](int x, int y, FIRGB16& p) {
        p.red = static_cast<WORD>(100 * x);
        p.green = static_cast<WORD>(20000 + y);
        p.blue = static_cast<WORD>(65535 - x);
    });
    const cv::Mat image = Loader::linearBitmapToSrgb(bitmap.get());
    ASSERT_EQ(image.type(), CV_16UC3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.at<cv::Vec3w>(y, x),
                      cv::Vec3w(Loader::srgbEncode16(static_cast<std::uint16_t>(65535 - x)),
                                Loader::srgbEncode16(static_cast<std::uint16_t>(20000 + y)),
                                Loader::srgbEncode16(static_cast<std::uint16_t>(100 * x))));
    // Comparing the whole list fixes the number of steps and their order, not just the last value.
    EXPECT_EQ(log.progress(), (std::vector<int>{30, 50, 70, 80}));
}

// ----------------------------------------------------------- multi-file rule

TEST_F(ImageFileLoaderTest, EightBitFilesShrinkOnlyInMultiFileImports)
{
    Bitmap bitmap = makeSolidRgb8(100, 60, 10, 20, 30);
    const QString path = m_dir.path("wide.jpg");
    ASSERT_TRUE(save(FIF_JPEG, bitmap.get(), path));
    ImageFileDecodeOptions options;
    options.screenWidth = 40;
    options.screenHeight = 25;
    // A screen box alone does not shrink an 8-bit file, unlike the float files tested earlier.
    EXPECT_EQ(Loader::decodeImageFile(path, options).image.size(), cv::Size(100, 60));
    options.multiFile = true;
    // 100 / 40 = 2.5 and 60 / 25 = 2.4 both cut down to 2, which gives 50 x 30. The options carry
    // over from one check to the next, so the box is still the one set above.
    EXPECT_EQ(Loader::decodeImageFile(path, options).image.size(), cv::Size(50, 30));
    options.loadFull = true;
    // loadFull also wins over multiFile.
    EXPECT_EQ(Loader::decodeImageFile(path, options).image.size(), cv::Size(100, 60));
}

// ----------------------------------------------------- damaged and odd files

TEST_F(ImageFileLoaderTest, JpegEndMarkerDecidesCompleteness)
{
    Bitmap bitmap = makeRgb8(64, 48, [](int x, int y, BYTE* r, BYTE* g, BYTE* b) {
        *r = static_cast<BYTE>(x * 4);
        *g = static_cast<BYTE>(y * 5);
        *b = static_cast<BYTE>((x * y) & 0xFF);
    });
    // A progressive JPEG holds several scans, each with a start marker of its own, so the search
    // for the end must carry on after the first scan.
    for (int flags : {JPEG_QUALITYGOOD, JPEG_QUALITYGOOD | JPEG_PROGRESSIVE}) {
        SCOPED_TRACE(flags);
        const QString path = m_dir.path("whole.jpg");
        ASSERT_TRUE(save(FIF_JPEG, bitmap.get(), path, flags));
        const QByteArray whole = readAll(path);
        // The cuts below count from the end of the file, so the marker must really be its last two
        // bytes.
        ASSERT_EQ(whole.right(2), QByteArray("\xFF\xD9", 2));

        // Bytes after the end marker (as some cameras append) do not matter.
        const QString trailing = m_dir.path("trailing.jpg");
        // The appended bytes begin like another scan, 0xFF 0xDA, to tempt a walk that does not
        // stop at the end marker. The length of 16 is given because the literal contains a zero
        // byte, where QByteArray would otherwise stop.
        ASSERT_TRUE(writeAll(trailing, whole + QByteArray("\xFF\xDA\x00\x08 camera data", 16)));
        EXPECT_FALSE(decode(trailing, false).empty());

        // A file that lost its end, even only the end marker, is damaged.
        for (int keep : {int(whole.size()) - 2, int(whole.size()) * 3 / 4, int(whole.size()) / 2}) {
            const QString cut = m_dir.path("cut.jpg");
            ASSERT_TRUE(truncateCopy(path, cut, keep));
            // With two bytes gone the whole scan is still there and a decoder could show the
            // picture, so the refusal rests on the missing marker alone.
            EXPECT_TRUE(decode(cut, false).empty()) << keep;
            EXPECT_TRUE(decode(cut, true).empty()) << keep;
        }
    }
}

// The end-marker walk reads the file a block at a time: whatever falls on a
// block's edge (the scan's start marker, a segment's length, a stuffed
// 0xFF 0x00 of the scan, a restart marker, the end marker itself) is read as
// if in one piece. The real photo is moved along by an application segment
// after its start marker until each such byte lies on the edge of the 64 KiB
// blocks.
TEST_F(ImageFileLoaderTest, JpegEndMarkerIsFoundAcrossReadBlocks)
{
    const QByteArray photo = readAll(testData(QStringLiteral("kde_FallenLeaf_2560x1600.jpg")));
    // The photo must span several blocks, as the search for a stuffed byte starts 100000 bytes
    // into the scan.
    ASSERT_GT(photo.size(), 200000);
    const int scan = photo.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    const int stuffed = photo.indexOf(QByteArray("\xFF\x00", 2), scan + 100000);
    const int end = photo.lastIndexOf(QByteArray("\xFF\xD9", 2));
    ASSERT_GT(stuffed, scan);
    ASSERT_EQ(end, photo.size() - 2);
    // Each offset is the position of the target's first byte in the unmoved photo.
    std::vector<std::pair<const char*, int>> targets{
        {"scan marker", scan}, {"scan length", scan + 2}, {"stuffed byte", stuffed}, {"end marker", end}};
    const int restart = photo.indexOf(QByteArray("\xFF\xD0", 2), scan);
    // Restart markers are optional in a JPEG, so this target is used just when the photo has one.
    if (restart > 0)
        targets.push_back({"restart marker", restart});

    constexpr int kBlock = 64 * 1024;
    for (const auto& [what, offset] : targets) {
        // An edge one below a block boundary splits a two-byte target between two blocks, while
        // kBlock puts its first byte at the start of one. The remainder is made positive by adding
        // a block, as C++ keeps the sign. For an offset of 70000 and the edge 65535, -4465 becomes
        // 61071, and 70000 + 61071 = 131071 is the last byte of the second block.
        for (int edge : {kBlock - 1, kBlock, 2 * kBlock - 1}) {
            SCOPED_TRACE(std::string(what) + " at " + std::to_string(edge));
            // An APP15 segment of `length` bytes, marker and length field
            // included, moves every byte after the start marker on by that.
            int length = ((edge - offset) % kBlock + kBlock) % kBlock;
            // The segment needs at least 4 bytes, two for its marker and two for its length field.
            // A whole block more leaves the position within the block unchanged.
            if (length < 4)
                length += kBlock;
            QByteArray segment("\xFF\xEF", 2);
            // The field is stored high byte first and counts itself but not the marker, hence the
            // 2 taken off. A segment of 300 bytes stores 298, that is 0x01 0x2A.
            segment += char((length - 2) >> 8);
            segment += char((length - 2) & 0xFF);
            segment += QByteArray(length - 4, '\0');
            const QByteArray moved = photo.left(2) + segment + photo.mid(2);
            // Guards the arithmetic above: the target's two bytes must now stand exactly `length`
            // further on.
            ASSERT_EQ(moved.mid(offset + length, 2), photo.mid(offset, 2));

            const QString path = m_dir.path(QStringLiteral("moved.jpg"));
            ASSERT_TRUE(writeAll(path, moved));
            EXPECT_TRUE(Loader::jpegIsComplete(path));
            // Cut just after the byte on the edge: no end marker.
            ASSERT_TRUE(writeAll(path, moved.left(offset + length + 1)));
            // For the end marker this leaves a lone 0xFF as the last byte, which must not count as
            // the end.
            EXPECT_FALSE(Loader::jpegIsComplete(path));
        }
    }
}

struct DamagedCase {
    const char* name;
    FREE_IMAGE_FORMAT format;
    const char* file;
    // Chooses the source bitmap: float samples for Radiance and OpenEXR, 16-bit ones for the other
    // formats.
    bool floatPicture;
};

class DamagedFileTest : public ImageFileLoaderTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, TruncatedFilesGiveNoImage)
{
    const DamagedCase& c = GetParam();
    Bitmap bitmap = c.floatPicture
        ? makeRgbF(80, 60, [](int x, int y, FIRGBF& p) { p.red = p.green = p.blue = 0.1f * x + 0.01f * y; })
        : makeRgb16(80, 60, [](int x, int y, FIRGB16& p) { p.red = p.green = p.blue = static_cast<WORD>(700 * x + y); });
    // JPEG takes 8-bit samples here, so it needs a converted copy; the other formats store the
    // original bitmap.
    Bitmap eightBit(FreeImage_ConvertTo24Bits(bitmap.get()));
    // A borrowed pointer: the two Bitmap objects keep ownership and outlive the save.
    FIBITMAP* stored = c.format == FIF_JPEG ? eightBit.get() : bitmap.get();
    const QString path = m_dir.path(c.file);
    ASSERT_TRUE(save(c.format, stored, path));
    // The whole file must load first. Otherwise the empty results below would prove nothing about
    // the truncation.
    ASSERT_FALSE(decode(path, false).empty());

    const int size = static_cast<int>(readAll(path).size());
    // Half the file, the header only, and a few bytes of the signature.
    for (int keep : {size / 2, 60, 10}) {
        const QString cut = m_dir.path(QStringLiteral("cut_") + c.file);
        ASSERT_TRUE(truncateCopy(path, cut, keep));
        EXPECT_TRUE(decode(cut, false).empty()) << keep;
        EXPECT_TRUE(decode(cut, true).empty()) << keep;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedFileTest,
                         ::testing::Values(DamagedCase{"jpeg", FIF_JPEG, "d.jpg", false},
                                           DamagedCase{"png", FIF_PNG, "d.png", false},
                                           DamagedCase{"tiff", FIF_TIFF, "d.tif", false},
                                           DamagedCase{"radiance", FIF_HDR, "d.hdr", true},
                                           DamagedCase{"openexr", FIF_EXR, "d.exr", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ files refused with a reason

// What stands at a path named as a picture and is none the program reads:
// refused with the reason beside the path, full and preview. A text file
// named as a picture, or named as nothing at all, reads as no format; an
// empty file is told as empty whatever its name claims (the float formats'
// readers said it in words of their own); a folder is named a folder.
struct RefusedFileCase {
    const char* name;
    const char* file; // its name in the scratch folder
    // Tells the test what to create at the path before decoding.
    enum Kind { Folder, Empty, Text, Missing, Unreadable } kind;
    const char* reason;
};

// GoogleTest finds this overload by argument type and prints the case by its name. Without it a
// failure would show the raw bytes of the struct, pointers included.
void PrintTo(const RefusedFileCase& c, std::ostream* out)
{
    *out << c.name;
}

const QByteArray kTextNotes("Day 1: harbour at dawn, bracket of five.\nDay 2: rain.\n");

class RefusedFile : public ::testing::TestWithParam<RefusedFileCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{true};
    ImportLogRecorder m_log;
};

// Puts the case's object at the path, decodes it as full load and as preview, and expects the same
// message from both, so the reason does not depend on which way the file is opened.
TEST_P(RefusedFile, GivesTheReason)
{
    const RefusedFileCase& c = GetParam();
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    switch (c.kind) {
    case RefusedFileCase::Folder: ASSERT_TRUE(QDir().mkdir(path)); break;
    case RefusedFileCase::Empty: ASSERT_TRUE(writeAll(path, QByteArray())); break;
    case RefusedFileCase::Text: ASSERT_TRUE(writeAll(path, kTextNotes)); break;
    // Nothing is created, so the path does not exist when it is decoded.
    case RefusedFileCase::Missing: break;
    case RefusedFileCase::Unreadable:
        // A whole picture, which the user may not read.
        ASSERT_TRUE(UnreadableFile::make(path, readAll(testData(QStringLiteral("kart_green_400x266.jpg")))));
        break;
    }

    Vesk::ImageFileDecodeResult full;
    Vesk::ImageFileDecodeResult preview;
    // Kept as a lambda because the unreadable case has to run the same two calls inside
    // readWithoutOverride. The first field of the options is `preview`, so {false} is the full
    // load.
    auto decodeBoth = [&] {
        full = Loader::decodeImageFile(path, ImageFileDecodeOptions{false});
        preview = Loader::decodeImageFile(path, ImageFileDecodeOptions{true});
    };
    if (c.kind == RefusedFileCase::Unreadable) {
        // A non-empty answer says why the check cannot be made in this environment; the test is
        // then skipped, not failed.
        const QString why = UnreadableFile::readWithoutOverride(path, decodeBoth);
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    } else {
        decodeBoth();
    }
    // Both values go into one arg() call, which replaces the markers together. With two chained
    // calls, a "%2" in the path would be taken for a marker.
    const QString expected = QStringLiteral("Can not load image:%1: %2").arg(path, QLatin1String(c.reason));
    EXPECT_TRUE(full.image.empty());
    EXPECT_EQ(full.fileError, expected);
    EXPECT_TRUE(preview.image.empty());
    EXPECT_EQ(preview.fileError, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFile,
    ::testing::Values(
        RefusedFileCase{"folder_named_jpg", "folder.jpg", RefusedFileCase::Folder, "Is a folder, not a file"},
        RefusedFileCase{"folder_named_exr", "folder.exr", RefusedFileCase::Folder, "Is a folder, not a file"},
        RefusedFileCase{"empty_png", "empty.png", RefusedFileCase::Empty, "The file is empty"},
        RefusedFileCase{"empty_exr", "empty.exr", RefusedFileCase::Empty, "The file is empty"},
        RefusedFileCase{"text_named_jpg", "notes.jpg", RefusedFileCase::Text,
                        "Not a picture format the program reads"},
        RefusedFileCase{"text_named_tif", "notes.tif", RefusedFileCase::Text,
                        "Not a picture format the program reads"},
        RefusedFileCase{"text_without_extension", "notes", RefusedFileCase::Text,
                        "Not a picture format the program reads"},
        RefusedFileCase{"missing", "missing.jpg", RefusedFileCase::Missing, "No such file or directory"},
        RefusedFileCase{"unreadable_jpg", "unreadable.jpg", RefusedFileCase::Unreadable, "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty path (the empty part of a list of paths) names no file: it fails
// without a message of its own.
TEST_F(ImageFileLoaderTest, EmptyPathFailsWithoutAFileMessage)
{
    for (bool preview : {false, true}) {
        const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(QString(), ImageFileDecodeOptions{preview});
        EXPECT_TRUE(result.image.empty()) << preview;
        // An empty fileError is therefore no sign of success: a caller has to test the image as
        // well.
        EXPECT_TRUE(result.fileError.isEmpty()) << preview;
    }
}

// ---------------------------------------------- pipes, devices and sockets

// A named pipe, a device or a socket where a picture should be is never
// opened by a decoder: refused at once, the reason beside the file's name.
class SpecialPictureFile : public ::testing::TestWithParam<SpecialFiles::Case> {
protected:
    // A failed assertion in SetUp makes GoogleTest skip the test body, so no decoder is tried on a
    // path where nothing was made.
    void SetUp() override { ASSERT_TRUE(SpecialFiles::make(GetParam().kind, path)); }

    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
    // Initialised from m_dir and so declared after it, since members are initialised in the order
    // of their declaration.
    const QString path = m_dir.path(QStringLiteral("picture.jpg"));
};

TEST_P(SpecialPictureFile, IsRefusedWithTheReason)
{
    Vesk::ImageFileDecodeResult full;
    Vesk::ImageFileDecodeResult preview;
    // type, complete and streamed start at values the checks below reject (0 is FIF_BMP, while
    // FIF_UNKNOWN is -1), so a call that left them untouched would be noticed.
    int type = 0;
    FIBITMAP* bitmap = nullptr;
    bool complete = true;
    bool streamed = true;
    cv::Mat rawPreview;
    // Opening a pipe with no writer can block for good, so the calls run under a guard that
    // reports being stuck. The lower-level functions are called directly too, as each takes a path
    // itself and must refuse it without help from decodeImageFile.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(path, [&] {
        full = Loader::decodeImageFile(path, ImageFileDecodeOptions{false});
        preview = Loader::decodeImageFile(path, ImageFileDecodeOptions{true});
        type = Loader::contentType(path);
        bitmap = Loader::loadBitmap(path, false);
        complete = Loader::jpegIsComplete(path);
        streamed = Vesk::MemoryStream::openMemoryStream(path) != nullptr;
        rawPreview = Vesk::RawPreview::loadWithFreeImage(path);
    }));
    const QString expected = QStringLiteral("Can not load image:%1: Not a regular file").arg(path);
    EXPECT_TRUE(full.image.empty());
    EXPECT_EQ(full.fileError, expected);
    EXPECT_TRUE(preview.image.empty());
    EXPECT_EQ(preview.fileError, expected);
    EXPECT_EQ(type, FIF_UNKNOWN);
    EXPECT_EQ(bitmap, nullptr);
    // loadBitmap returns a plain pointer without an owner. The check above is an EXPECT, so after
    // a failure the test gets here and can still release the bitmap.
    if (bitmap)
        FreeImage_Unload(bitmap);
    EXPECT_FALSE(complete);
    EXPECT_FALSE(streamed);
    EXPECT_TRUE(rawPreview.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialPictureFile, ::testing::ValuesIn(SpecialFiles::everyKind()),
                         [](const auto& info) { return info.param.name; });

// A named pipe where "sRGB.icc" should be: a picture with a profile of its
// own loads as it is, without waiting for a writer.
TEST(EmbeddedProfile, APipeForTheSrgbProfileLeavesThePixels)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    const QString pipe = dir.path(QStringLiteral("sRGB.icc"));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    Bitmap bitmap = makeSolidRgb8(16, 8, 128, 128, 128);
    const QByteArray profile = readAll(testData(QStringLiteral("icc/ProPhotoRGB.icc")));
    ASSERT_FALSE(profile.isEmpty());
    FreeImage_CreateICCProfile(bitmap.get(), const_cast<char*>(profile.constData()), profile.size());
    const QString path = dir.path(QStringLiteral("prophoto.jpg"));
    ASSERT_TRUE(save(FIF_JPEG, bitmap.get(), path, JPEG_QUALITYSUPERB));

    cv::Mat image;
    // The guarded path is the pipe and not the picture, because the pipe is where a read would
    // wait.
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(pipe, [&] {
        image = Loader::decodeImageFile(path, ImageFileDecodeOptions{}).image;
    }));
    ASSERT_EQ(image.type(), CV_8UC3);
    // JPEG rounding: within 3 levels of the grey it was.
    const cv::Vec3b grey = image.at<cv::Vec3b>(4, 8);
    // A conversion would have given about 146, far outside the 3 levels allowed around 128.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(grey[channel], 128, 3) << channel;
}

} // namespace

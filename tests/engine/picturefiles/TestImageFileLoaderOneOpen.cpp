// One decode opens the picture file's name once: the type, every check the
// file passes and the decoder read that one open file, for every format the
// loader reads. A file renamed over the name while a decode runs (a sync
// client or a tethering tool writing by rename), or a named pipe put in its
// place, is then never what any of them reads.
//
// And a JPEG decode reads the file it opened about twice, not once for every
// 0xFF of its coded data.
//
// The test program stands in front of the C library's open functions
// (FileOpenWatch.h) and counts the calls that name the watched file, and the
// bytes read from what they opened; armed
// with a replacement, it renames that over the name at the moment of a given
// open of it, the first open excepted, and an open that would wait on a named
// pipe is counted and refused instead of left to wait.

#include "ExifBlock.h"
#include "FileOpenWatch.h"
#include "TestImageFileLoaderSupport.h"

#include "KitDng.h"

#include "picturefiles/ImageFileLoader.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cstdint>
#include <ostream>
#include <string>

#include <sys/stat.h>

using namespace TestSupport;
using Vesk::ImageFileDecodeOptions;
using Vesk::ImageFileDecodeResult;

namespace {

bool writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    return writeAll(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
}

// A small camera raw file the engine's decoder develops and FreeImage's raw
// reader reads: a kit DNG of a grey ramp.
bool writeKitDng(const QString& path)
{
    RawTestKit::KitDngOptions o;
    o.width = 64;
    o.height = 48;
    o.colorMatrix = RawTestKit::srgbCameraMatrix();
    o.samples.resize(size_t(o.width) * size_t(o.height));
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x)
            o.samples[size_t(y) * size_t(o.width) + size_t(x)] = std::uint16_t(3000 + 400 * x + 100 * y);
    return writeBytes(path, RawTestKit::writeKitDng(o));
}

Bitmap colourPicture()
{
    return makeRgb8(64, 48, [](int x, int y, BYTE* r, BYTE* g, BYTE* b) {
        *r = BYTE(x * 4);
        *g = BYTE(y * 5);
        *b = BYTE((x * y) & 0xFF);
    });
}

bool writePicture(const QString& path, FREE_IMAGE_FORMAT format)
{
    if (format == FIF_EXR || format == FIF_HDR) {
        Bitmap floats = makeRgbF(64, 48, [](int x, int y, FIRGBF& p) {
            p.red = 0.05f * float(x);
            p.green = 0.1f * float(y);
            p.blue = 0.5f;
        });
        return save(format, floats.get(), path);
    }
    Bitmap picture = colourPicture();
    if (format == FIF_GIF) {
        Bitmap palette(FreeImage_ColorQuantize(picture.get(), FIQ_WUQUANT));
        return palette && save(format, palette.get(), path);
    }
    return save(format, picture.get(), path);
}

struct FormatCase {
    const char* name;
    const char* file;
    FREE_IMAGE_FORMAT format; // FIF_RAW: a kit DNG; FIF_UNKNOWN: the test data file `file`
    bool preview;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class OneOpenTest : public ::testing::TestWithParam<FormatCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(OneOpenTest, DecodeOpensTheFileOnce)
{
    const FormatCase& c = GetParam();
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    if (c.format == FIF_RAW)
        ASSERT_TRUE(writeKitDng(path));
    else if (c.format == FIF_UNKNOWN)
        ASSERT_TRUE(QFile::copy(testData(QString::fromLatin1(c.file)), path));
    else
        ASSERT_TRUE(writePicture(path, c.format));

    ImageFileDecodeOptions options;
    options.preview = c.preview;
    options.loadFull = true;
    FileOpenWatch watch({path});
    const ImageFileDecodeResult result = Vesk::ImageFileLoader::decodeImageFile(path, options);
    EXPECT_FALSE(result.image.empty()) << result.fileError.toStdString();
    EXPECT_EQ(watch.opens(path), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OneOpenTest,
    ::testing::Values(FormatCase{"jpeg", "p.jpg", FIF_JPEG, false}, FormatCase{"jpeg_preview", "p.jpg", FIF_JPEG, true},
                      // Turned by its EXIF orientation: the profile is read again after the decode.
                      FormatCase{"jpeg_turned", "iphone_orientation6_48x48.jpg", FIF_UNKNOWN, false},
                      FormatCase{"png", "p.png", FIF_PNG, false}, FormatCase{"png_preview", "p.png", FIF_PNG, true},
                      FormatCase{"tiff", "p.tif", FIF_TIFF, false}, FormatCase{"tiff_preview", "p.tif", FIF_TIFF, true},
                      FormatCase{"bmp", "p.bmp", FIF_BMP, false}, FormatCase{"gif", "p.gif", FIF_GIF, false},
                      FormatCase{"targa", "p.tga", FIF_TARGA, false}, FormatCase{"ppm", "p.ppm", FIF_PPMRAW, false},
                      FormatCase{"jpeg2000_codestream", "p.j2k", FIF_J2K, false},
                      FormatCase{"jpeg2000_file", "p.jp2", FIF_JP2, false},
                      FormatCase{"openexr", "p.exr", FIF_EXR, false},
                      FormatCase{"openexr_preview", "p.exr", FIF_EXR, true},
                      FormatCase{"radiance", "p.hdr", FIF_HDR, false},
                      FormatCase{"radiance_preview", "p.hdr", FIF_HDR, true},
                      FormatCase{"camera_raw", "p.dng", FIF_RAW, false},
                      FormatCase{"camera_raw_preview", "p.dng", FIF_RAW, true},
                      FormatCase{"sony_srf", "p.SRF", FIF_RAW, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ a file swapped meanwhile

// A JPEG file too small for the 4000 x 3000 picture its frame header
// claims: the checks refuse it before the JPEG library allocates that
// picture (36 MB), which the library then fills in from the little data
// there is.
QByteArray claimingLarger(const QByteArray& jpeg)
{
    QByteArray bytes = jpeg;
    const int frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return QByteArray();
    // length (2), precision (1), lines (2), samples a line (2)
    bytes[frame + 5] = char(3000 >> 8);
    bytes[frame + 6] = char(3000 & 0xFF);
    bytes[frame + 7] = char(4000 >> 8);
    bytes[frame + 8] = char(4000 & 0xFF);
    return bytes;
}

class SwappedFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Bitmap picture = colourPicture();
        ASSERT_TRUE(save(FIF_JPEG, picture.get(), m_good));
        m_goodBytes = readAll(m_good);
        m_hostileBytes = claimingLarger(m_goodBytes);
        ASSERT_FALSE(m_hostileBytes.isEmpty());
        // Alone, the replacement is refused by the checks.
        ASSERT_TRUE(writeAll(m_replacement, m_hostileBytes));
        const ImageFileDecodeResult refused = Vesk::ImageFileLoader::decodeImageFile(m_replacement, options());
        ASSERT_TRUE(refused.image.empty());
        ASSERT_TRUE(refused.fileError.contains(QStringLiteral("fewer than"))) << refused.fileError.toStdString();
    }

    ImageFileDecodeOptions options() const
    {
        ImageFileDecodeOptions o;
        o.preview = GetParam();
        o.loadFull = true;
        return o;
    }

    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
    const QString m_good = m_dir.path(QStringLiteral("taken.jpg"));
    const QString m_replacement = m_dir.path(QStringLiteral(".taken.jpg.partial"));
    QByteArray m_goodBytes;
    QByteArray m_hostileBytes;
};

// However late the replacement is renamed over the name, the decode reads
// the file it opened: the picture that passed the checks, never the one put
// in its place. (A decode that opened the name again would read the
// replacement from then on, checked or not.)
TEST_P(SwappedFileTest, ReplacementRenamedOverTheNameIsNeverRead)
{
    for (int swapAt = 2; swapAt <= 12; ++swapAt) {
        SCOPED_TRACE(swapAt);
        QFile::remove(m_good);
        ASSERT_TRUE(writeAll(m_good, m_goodBytes));
        ASSERT_TRUE(writeAll(m_replacement, m_hostileBytes));
        FileOpenWatch watch(m_good, swapAt, m_replacement);
        const ImageFileDecodeResult result = Vesk::ImageFileLoader::decodeImageFile(m_good, options());
        EXPECT_FALSE(watch.swapped());
        EXPECT_EQ(result.image.cols, 64) << result.fileError.toStdString();
        EXPECT_EQ(result.image.rows, 48);
    }
}

// A named pipe renamed over the name after the file was found regular:
// nothing waits for a writer, and the decode reads the file it opened.
TEST_P(SwappedFileTest, PipePutInItsPlaceIsNeverWaitedOn)
{
    const QString pipe = m_dir.path(QStringLiteral("pipe"));
    for (int swapAt = 2; swapAt <= 12; ++swapAt) {
        SCOPED_TRACE(swapAt);
        // Where an earlier round left the pipe, writing would wait on it.
        QFile::remove(m_good);
        ASSERT_TRUE(writeAll(m_good, m_goodBytes));
        QFile::remove(pipe);
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        FileOpenWatch watch(m_good, swapAt, pipe);
        const ImageFileDecodeResult result = Vesk::ImageFileLoader::decodeImageFile(m_good, options());
        EXPECT_EQ(watch.waitsOnPipe(), 0);
        EXPECT_EQ(result.image.cols, 64) << result.fileError.toStdString();
        EXPECT_EQ(result.image.rows, 48);
    }
}

INSTANTIATE_TEST_SUITE_P(Decodes, SwappedFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("preview") : std::string("full"); });

// ------------------------------------------------ the bytes a decode reads

// A JPEG decode reads each byte of the file about once in its checks' walk
// of the segments and scans (which the end-marker check and the EXIF screen
// share) and once more in the decode: a walk that read its 32 KB window again
// after every 0xFF of the coded data read a megabyte file a hundred times
// over. At most three times the file's bytes, whatever the file: a noisy
// picture (coded data of every byte value, a fixed seed), baseline and
// progressive, full and preview, and one turned by its orientation with a
// profile, whose header is read again for the profile the turn loses.
struct BytesReadCase {
    const char* name;
    int flags;     // FreeImage's JPEG save flags
    bool turned;   // orientation 6 and an embedded sRGB profile
    bool preview;
};

void PrintTo(const BytesReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class JpegBytesRead : public ::testing::TestWithParam<BytesReadCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{true};
};

TEST_P(JpegBytesRead, ReadsAtMostThreeTimesTheFile)
{
    const BytesReadCase& c = GetParam();
    std::uint32_t seed = 20250101;
    Bitmap picture = makeRgb8(2400, 1600, [&seed](int x, int y, BYTE* r, BYTE* g, BYTE* b) {
        seed = seed * 1103515245u + 12345u;
        *r = BYTE(x / 10 + (seed >> 24) % 48);
        *g = BYTE(y / 8 + (seed >> 16) % 48);
        *b = BYTE((x + y) / 16 + (seed >> 8) % 48);
    });
    if (c.turned) {
        QByteArray profile = readAll(m_dir.path(QStringLiteral("sRGB.icc")));
        ASSERT_FALSE(profile.isEmpty());
        FreeImage_CreateICCProfile(picture.get(), profile.data(), long(profile.size()));
        ExifBlock::attach(picture.get(), ExifBlock::withOrientation(6));
    }
    const QString path = m_dir.path(QStringLiteral("noisy.jpg"));
    ASSERT_TRUE(save(FIF_JPEG, picture.get(), path, c.flags));
    const qint64 size = QFileInfo(path).size();

    ImageFileDecodeOptions options;
    options.preview = c.preview;
    options.loadFull = true;
    FileOpenWatch watch({path});
    const ImageFileDecodeResult result = Vesk::ImageFileLoader::decodeImageFile(path, options);
    ASSERT_FALSE(result.image.empty()) << result.fileError.toStdString();
    EXPECT_EQ(result.image.cols, c.turned ? 1600 : 2400);
    EXPECT_EQ(watch.opens(path), 1);
    EXPECT_GE(watch.bytesRead(path), static_cast<unsigned long long>(size)); // the watch sees the decode's reads
    EXPECT_LE(watch.bytesRead(path), 3 * static_cast<unsigned long long>(size)) << "of a file of " << size;
}

INSTANTIATE_TEST_SUITE_P(Decodes, JpegBytesRead,
                         ::testing::Values(BytesReadCase{"baseline", JPEG_QUALITYGOOD, false, false},
                                           BytesReadCase{"baseline_preview", JPEG_QUALITYGOOD, false, true},
                                           BytesReadCase{"progressive", JPEG_PROGRESSIVE, false, false},
                                           BytesReadCase{"turned_with_profile", JPEG_QUALITYGOOD, true, false},
                                           BytesReadCase{"turned_with_profile_preview", JPEG_QUALITYGOOD, true,
                                                         true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

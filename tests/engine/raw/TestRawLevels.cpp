// Sensor levels through the importer's whole road: a clipped highlight
// develops to the full scale in every channel and a frame at the sensor's
// black to 0, whether the black comes from the file channel by channel (a
// DNG), the black from the camera table (a Sony-like file) or the white from
// the camera table (a Nikon-like file at either of its sample depths). Then
// Konica Minolta bodies, the two colour filter layouts that are not two by
// two, and files whose pixel data ends before their frame does.

#include "MakerRawEncoders.h"
#include "RawDecoderTestSupport.h"
#include "RawDevelopTestSupport.h"
#include "RawPackers.h"
#include "TiffWriter.h"

#include "raw/RawDecoderCore.h"
#include "raw/RawDevelopDriver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Vesk;
using namespace RawTestKit;

namespace {

class RawLevelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setRawDecoderOperations(nullptr);
    }
    void TearDown() override { EXPECT_EQ(rawDevelopmentInProgress(), nullptr); }
    QString write(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }
    // The importer's sequence, with what the decoder writes to the error
    // stream kept out of the test's output.
    Development develop(const QString& path)
    {
        testing::internal::CaptureStderr();
        Development d = developLikeTheImporter(path);
        m_messages = testing::internal::GetCapturedStderr();
        return d;
    }

    QTemporaryDir m_dir;
    std::string m_messages;
};

// Smallest and largest value of each channel of the developed picture over
// the frame rectangle [left, right) x [top, bottom) (the picture starts 4
// pixels inside the frame).
struct Span {
    int low[3] = {65535, 65535, 65535};
    int high[3] = {0, 0, 0};
};

Span spanOf(const cv::Mat& picture, int left, int top, int right, int bottom)
{
    Span s;
    for (int y = top - 4; y < bottom - 4; ++y) {
        for (int x = left - 4; x < right - 4; ++x) {
            const cv::Vec3w p = picture.at<cv::Vec3w>(y, x);
            for (int c = 0; c < 3; ++c) {
                s.low[c] = std::min<int>(s.low[c], p[c]);
                s.high[c] = std::max<int>(s.high[c], p[c]);
            }
        }
    }
    return s;
}

// Every channel over the rectangle at the full scale. The white gain meets
// the weakest channel's samples truncated, up to a step below its share of
// the full scale, and the colour matrix spreads that step: a few steps of
// slack, against the 3 to 4 % that a white level left above a channel's
// range used to cost.
void expectFullScale(const Span& s, const char* what)
{
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(s.low[c], 65535 - 16) << what << ", channel " << c;
        EXPECT_LE(s.high[c] - s.low[c], 16) << what << ", channel " << c;
    }
}

void expectBlack(const Span& s, const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(s.high[c], 0) << what << ", channel " << c;
}

// Frames of two patches: the left half of the visible width clipped, the
// right half at the black. The patches are read 8 pixels inside their
// halves, clear of the demosaic's reach across the seam.
void expectClippedLeftBlackRight(const Development& d, int width, int height, const char* what)
{
    ASSERT_EQ(d.code, 1) << what;
    ASSERT_EQ(d.picture.cols, width - 8) << what;
    ASSERT_EQ(d.picture.rows, height - 8) << what;
    expectFullScale(spanOf(d.picture, 8, 8, width / 2 - 8, height - 8), what);
    expectBlack(spanOf(d.picture, width / 2 + 8, 8, width - 8, height - 8), what);
}

// --- the files --------------------------------------------------------------

// A DNG of RGGB samples with a black level for each of the four positions.
KitDngOptions dngWithBlackPerChannel(int width, int height, const std::function<bool(int, int)>& clipped)
{
    KitDngOptions o;
    o.width = width;
    o.height = height;
    o.colorMatrix = srgbCameraMatrix();
    o.whiteLevel = 16383;
    o.blackLevels = {256, 1024, 1032, 512};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint16_t black = o.blackLevels[static_cast<std::size_t>((y % 2) * 2 + x % 2)];
            o.samples.push_back(clipped(y, x) ? std::uint16_t(16383) : black);
        }
    }
    return o;
}

// The Sony curve of the file tag: straight up to 2000, then steps of 2, 4,
// 8 and 16 from 2000, 2600, 3225 and 3525 on (the four words hold 4 times
// those points).
const std::vector<std::uint16_t> kSonyCurvePoints = {8000, 10400, 12900, 14100};

// The 11-bit value whose curve entry is 4 x `sample` on the straight part.
int sonyValueOf(int sample)
{
    return sample * 2;
}

// An ARW file of compressed blocks (one byte a sample) from a Sony body of
// the colour table, 11-bit values given by `value`; `cut` bytes are left off
// its data. Blocks of 16 values cover every other column of 32.
std::vector<std::uint8_t> sonyArw(const char* model, int width, int height, const std::function<int(int, int)>& value,
                                  std::size_t cut = 0, std::size_t minimumSize = 0)
{
    std::vector<std::uint8_t> data;
    for (int row = 0; row < height; ++row) {
        for (int k = 0; k < width / 16; ++k) {
            const int first = 32 * (k / 2) + k % 2;
            std::vector<int> values;
            for (int i = 0; i < 16; ++i)
                values.push_back(value(row, first + 2 * i));
            const int imax = static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
            int imin = static_cast<int>(std::min_element(values.begin(), values.end()) - values.begin());
            if (imin == imax)
                imin = (imax + 1) % 16;
            const std::vector<std::uint8_t> block = encodeArw2Block(values, imax, imin);
            data.insert(data.end(), block.begin(), block.end());
        }
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(data.size());
    data.resize(data.size() - cut);
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "SONY");
    tiff.addAscii(ifd, 272, model);
    tiff.addLong(ifd, 256, {static_cast<std::uint32_t>(width)});
    tiff.addLong(ifd, 257, {static_cast<std::uint32_t>(height)});
    tiff.addShort(ifd, 258, {8});
    tiff.addShort(ifd, 259, {32767});
    tiff.addShort(ifd, 262, {32803});
    tiff.addShort(ifd, 28688, kSonyCurvePoints);
    // The byte count is the whole frame's, whatever is left of it: the
    // loader is chosen by it.
    tiff.addData(ifd, 273, 0, data);
    tiff.addLong(ifd, 279, {bytes});
    return tiff.build(minimumSize);
}

// An uncompressed NEF of a NIKON D300 (whose visible frame is 32 columns
// narrower than its data): 12-bit samples packed most significant first, or
// 14-bit samples in 16-bit words. `cut` bytes are left off the data.
std::vector<std::uint8_t> nikonNef(int bits, int rawWidth, int height, const std::function<unsigned(int, int)>& sample,
                                   std::size_t cut = 0, std::size_t minimumSize = 0)
{
    std::vector<std::uint32_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rawWidth; ++x)
            samples.push_back(sample(y, x));
    std::vector<std::uint8_t> data;
    if (bits == 12) {
        data = packBitsMsbFirst(samples, 12);
    } else {
        for (std::uint32_t s : samples)
            appendU16(data, s, true);
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(data.size());
    data.resize(data.size() - cut);
    TiffWriter tiff(true);
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "NIKON CORPORATION");
    tiff.addAscii(ifd, 272, "NIKON D300");
    tiff.addLong(ifd, 256, {static_cast<std::uint32_t>(rawWidth)});
    tiff.addLong(ifd, 257, {static_cast<std::uint32_t>(height)});
    tiff.addShort(ifd, 258, {static_cast<std::uint16_t>(bits)});
    tiff.addShort(ifd, 259, {1});
    tiff.addShort(ifd, 262, {32803});
    tiff.addData(ifd, 273, 0, data);
    tiff.addLong(ifd, 279, {bytes});
    return tiff.build(minimumSize);
}

// A RAF of a FUJIFILM X-Pro1 (the 6 x 6 layout): the header, the EXIF TIFF
// that names the camera, the RAF directory (frame size, neutral white
// balance) and big-endian 16-bit samples. `cut` bytes are left off the data.
std::vector<std::uint8_t> xPro1Raf(int width, int height, const std::function<unsigned(int, int)>& sample,
                                   std::size_t cut = 0, std::size_t minimumSize = 0)
{
    const std::size_t thumb = 200, directory = 1000, data = 4096;
    std::vector<std::uint8_t> out(data, 0);
    const char magic[] = "FUJIFILMCCD-RAW ";
    std::copy(magic, magic + 16, out.begin());
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(84, static_cast<std::uint32_t>(thumb));
    put32(88, 100);
    put32(92, static_cast<std::uint32_t>(directory));
    put32(100, static_cast<std::uint32_t>(data));

    TiffWriter exif(true);
    const int ifd = exif.addIfd();
    exif.addAscii(ifd, 271, "FUJIFILM");
    exif.addAscii(ifd, 272, "X-Pro1");
    const std::vector<std::uint8_t> tiff = exif.build();
    std::copy(tiff.begin(), tiff.end(), out.begin() + static_cast<long>(thumb + 12));

    std::vector<std::uint8_t> dir;
    appendU32(dir, 3, true);
    for (unsigned tag : {0x100u, 0x121u}) {
        appendU16(dir, tag, true);
        appendU16(dir, 4, true);
        appendU16(dir, static_cast<unsigned>(height), true);
        appendU16(dir, static_cast<unsigned>(width), true);
    }
    appendU16(dir, 0x2FF0, true);
    appendU16(dir, 8, true);
    for (int c = 0; c < 4; ++c)
        appendU16(dir, 302, true);
    std::copy(dir.begin(), dir.end(), out.begin() + static_cast<long>(directory));

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            appendU16(out, sample(y, x), true);
    out.resize(out.size() - cut);
    if (out.size() < minimumSize)
        out.resize(minimumSize, 0);
    return out;
}

// --- levels -----------------------------------------------------------------

TEST_F(RawLevelsTest, DngBlackPerChannelAndAClippedPatch)
{
    const int width = 64, height = 48;
    const KitDngOptions o = dngWithBlackPerChannel(width, height, [&](int, int x) { return x < width / 2; });
    const Development d = develop(write(QStringLiteral("black_per_channel.dng"), writeKitDng(o)));
    expectClippedLeftBlackRight(d, width, height, "DNG");
}

TEST_F(RawLevelsTest, SonyLikeFileAtTheBlackOfTheTable)
{
    // NEX-5N: black 130 and maximum 4149 (the source's 520 and 16596 on the
    // ARW loader's 12-bit scale). 2047 is the clip of the curve, above the
    // maximum; 130 is 520 on the straight part of the curve.
    const int width = 128, height = 48;
    const auto value = [&](int, int x) { return x < width / 2 ? 2047 : sonyValueOf(130); };
    const Development d = develop(write(QStringLiteral("nex5n.arw"), sonyArw("NEX-5N", width, height, value, 0, 120000)));
    expectClippedLeftBlackRight(d, width, height, "NEX-5N");

    // The curve, the loader and the table agree on the scale: the black
    // reaches the frame as 130.
    auto decoder = decoderOver(sonyArw("NEX-5N", width, height, value, 0, 120000));
    const ProtectedRun run = runCaptured(*decoder, [&] {
        decoder->identifyRawFormat();
        decoder->allocateFrame();
        decoder->seek(decoder->dataOffset);
        decoder->loadRawData();
    });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(decoder->blackLevel, 130u);
    EXPECT_EQ(decoder->whiteLevel, 4149u);
    EXPECT_EQ(decoder->raw(0, width - 1), 130);
    EXPECT_EQ(decoder->raw(0, 0), 4301);   // 17204 / 4
}

TEST_F(RawLevelsTest, NikonLikeFileAtTheMaximumOfTheTableInEitherDepth)
{
    // The D300 records 12 or 14 bits a sample; the table's maximum, 15236,
    // is for 14 bits and is 3809 in 12. The visible frame is 128 wide.
    struct Depth {
        int bits;
        unsigned maximum;
    };
    for (const Depth depth : {Depth{14, 15236}, Depth{12, 3809}}) {
        const int rawWidth = 160, width = 128, height = 48;
        const auto sample = [&](int, int x) { return x < width / 2 ? depth.maximum : 0u; };
        const QString name = QStringLiteral("d300_%1.nef").arg(depth.bits);
        const Development d = develop(write(name, nikonNef(depth.bits, rawWidth, height, sample, 0, 120000)));
        expectClippedLeftBlackRight(d, width, height, depth.bits == 14 ? "14 bits" : "12 bits");
    }
}

TEST(RawLevels, TableLevelsOnTheDecodersScale)
{
    struct Case {
        const char* make;
        const char* model;
        int bits;                    // the file's sample depth (0: not stated)
        std::uint32_t black, white;  // 77 and 0: the row gives none
    };
    const Case cases[] = {
        {"SONY", "NEX-5N", 12, 130, 4149},
        {"SONY", "DSLR-A350", 12, 77, 1023},
        {"SONY", "DSLR-A100", 12, 77, 4095},
        {"NIKON", "D300", 14, 77, 15236},
        {"NIKON", "D300", 12, 77, 3809},
        {"NIKON", "D300", 0, 77, 15236},
        {"NIKON", "D90", 12, 77, 3767},
        {"Panasonic", "DMC-GF3", 12, 150, 3956},
        {"FUJIFILM", "X-Pro1", 0, 256, 4094},
        {"Canon", "EOS 40D", 14, 77, 13600},   // black from the masked strips
        {"OLYMPUS", "E-3", 12, 77, 4015},      // black from the maker note
        {"Canon", "EOS 5D Mark II", 14, 77, 0},
    };
    for (const Case& c : cases) {
        RawDecoder d;
        d.colorCount = 3;
        d.blackLevel = 77;
        d.bitsPerSample = c.bits;
        d.lookup_camera_colors(c.make, c.model);
        EXPECT_EQ(d.blackLevel, c.black) << c.model << " " << c.bits;
        EXPECT_EQ(d.whiteLevel, c.white) << c.model << " " << c.bits;
    }
}

// --- Konica Minolta ------------------------------------------------------------

TEST(RawLevels, KonicaMinoltaBodiesAreReadAsMinolta)
{
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Konica Minolta Camera, Inc.");
    tiff.addAscii(ifd, 272, "DiMAGE A2");
    tiff.addLong(ifd, 256, {640});
    tiff.addLong(ifd, 257, {480});
    tiff.addShort(ifd, 258, {16});
    tiff.addShort(ifd, 259, {1});
    tiff.addShort(ifd, 262, {32803});
    tiff.addLong(ifd, 273, {4096});
    tiff.addLong(ifd, 279, {640 * 480 * 2});
    auto decoder = decoderOver(tiff.build(100000));
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->identifyRawFormat(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    RawDecoder& d = *decoder;
    EXPECT_STREQ(d.make, "Minolta");
    EXPECT_EQ(d.rawCount, 1);
    // The Minolta rule for the DiMAGE A bodies, and the A2's row of the table.
    EXPECT_EQ(d.loadRaw, &RawDecoder::bitpacked_load_raw);
    EXPECT_EQ(d.bitsPerSample, 12);
    EXPECT_EQ(d.rawColor, 0);
    EXPECT_EQ(d.whiteLevel, 3965u);
    EXPECT_EQ(run.messages, "");
}

// --- colour filter layouts that are not two by two ----------------------------

TEST_F(RawLevelsTest, SixBySixLayoutDevelopsFlatAndNeutral)
{
    // A flat grey frame of an X-Pro1 (black 256, maximum 4094, neutral white
    // balance): every developed pixel grey and alike.
    const int width = 48, height = 48;
    const Development d = develop(
        write(QStringLiteral("xpro1.raf"), xPro1Raf(width, height, [](int, int) { return 256u + 1500u; }, 0, 120000)));
    ASSERT_EQ(d.code, 1) << m_messages;
    ASSERT_EQ(d.picture.cols, width - 8);
    const Span s = spanOf(d.picture, 4, 4, width - 4, height - 4);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(s.high[c] - s.low[c], 2) << "channel " << c;
    EXPECT_LE(std::abs(s.low[0] - s.low[1]), 2);
    EXPECT_LE(std::abs(s.low[2] - s.low[1]), 2);
    EXPECT_GT(s.low[1], 30000);
}

TEST(RawLevels, SixBySixLayoutIsInterpolatedToFullColour)
{
    // Flat colour under the pattern: every pixel gets the three values, the
    // edges of the frame too.
    auto decoder = decoderOver({});
    RawDecoder& d = *decoder;
    d.rawWidth = d.width = 18;
    d.rawHeight = d.height = 12;
    d.cfaPattern = 2;
    d.colorCount = 3;
    d.allocateFrame();
    const std::uint16_t flat[3] = {1000, 2000, 3000};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 18; ++x)
            d.pixel(y, x)[d.cfa_color(y, x)] = flat[d.cfa_color(y, x)];
    d.interpolateSixBySixPattern();
    EXPECT_EQ(d.cfaPattern, 0u);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 18; ++x) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(d.pixel(y, x)[c], flat[c]) << y << ", " << x << ", " << c;
        }
    }
}

TEST_F(RawLevelsTest, SixteenBySixteenLayoutIsRefusedByName)
{
    // A Leaf back of 2048 x 2048 one-sample pixels is the CatchLight, whose
    // layout is the 16 x 16 table.
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Leaf");
    tiff.addAscii(ifd, 272, "Kit Back");
    tiff.addLong(ifd, 256, {2048});
    tiff.addLong(ifd, 257, {2048});
    tiff.addShort(ifd, 258, {16});
    tiff.addShort(ifd, 259, {1});
    tiff.addShort(ifd, 262, {32803});
    tiff.addShort(ifd, 277, {1});
    tiff.addLong(ifd, 273, {4096});
    tiff.addLong(ifd, 279, {2048 * 2048 * 2});
    const QString path = write(QStringLiteral("catchlight.mos"), tiff.build(120000));
    RawDecoder decoder;
    RawDecoderResult result;
    testing::internal::CaptureStderr();
    const int code = decodeRawFile(decoder, path, result);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 100);
    EXPECT_EQ(messages, path.toStdString() + ": Colour filter layout of 16 x 16 pixels is not supported\n");
    EXPECT_TRUE(decoder.image.empty());
    EXPECT_TRUE(result.pixels.empty());
    // Refused before the frame was made.
    EXPECT_TRUE(decoder.rawImage.empty());
}

// --- pixel data cut short --------------------------------------------------

struct CutCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> file;
};

class RawPixelDataCutShort : public ::testing::TestWithParam<CutCase> {};

// Each file's header declares more pixel data than the file holds: the
// decode ends with the end-of-file report naming the file, result 100, and
// no buffers behind.
TEST_P(RawPixelDataCutShort, EndsWithUnexpectedEndOfFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(writeBytes(path, GetParam().file()));
    RawDecoder decoder;
    RawDecoderResult result;
    testing::internal::CaptureStderr();
    const int code = decodeRawFile(decoder, path, result);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 100);
    EXPECT_NE(messages.find(path.toStdString() + ": Unexpected end of file\n"), std::string::npos) << messages;
    EXPECT_TRUE(decoder.image.empty());
    EXPECT_TRUE(decoder.rawImage.empty());
    EXPECT_TRUE(result.pixels.empty());
}

// 150,000 bytes of a header and zeros, as a short download would leave.
std::vector<std::uint8_t> contaxHeader()
{
    std::vector<std::uint8_t> bytes(150000, 0);
    const char mark[] = "ARECOYK";
    std::copy(mark, mark + 7, bytes.begin() + 25);
    return bytes;
}

std::vector<std::uint8_t> rw2Header()
{
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Panasonic");
    tiff.addAscii(ifd, 272, "DMC-G1");
    tiff.addLong(ifd, 256, {1400});
    tiff.addLong(ifd, 257, {1000});
    tiff.addShort(ifd, 258, {12});
    tiff.addData(ifd, 280, 0, std::vector<std::uint8_t>(64, 0));
    return tiff.build(150000);
}

// The size floor holds: every cut file is still over 100,000 bytes.
std::vector<std::uint8_t> rw2Cut()
{
    const int width = 420, height = 300;
    // One value a block of 14, as the blocks' code holds it exactly.
    std::vector<int> samples;
    for (int i = 0; i < width * height; ++i)
        samples.push_back(500 + (i / 14 * 7) % 3000);
    std::vector<std::uint8_t> data = encodePanasonic(samples, 0x2008);
    data.resize(data.size() - 20000);
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Panasonic");
    tiff.addAscii(ifd, 272, "DMC-G1");
    tiff.addLong(ifd, 256, {static_cast<std::uint32_t>(width)});
    tiff.addLong(ifd, 257, {static_cast<std::uint32_t>(height)});
    tiff.addShort(ifd, 258, {12});
    tiff.addData(ifd, 280, 0, data);
    return tiff.build();
}

std::vector<std::uint8_t> dngCut(bool tiles)
{
    KitDngOptions o;
    o.width = o.height = 256;
    o.colorMatrix = srgbCameraMatrix();
    for (int i = 0; i < 256 * 256; ++i)
        o.samples.push_back(static_cast<std::uint16_t>(1000 + (i * 37) % 20000));
    o.losslessTiles = tiles;
    o.tileSize = 64;
    o.minimumSize = 0;
    std::vector<std::uint8_t> bytes = writeKitDng(o);
    bytes.resize(bytes.size() - 2000);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    LoaderFamilies, RawPixelDataCutShort,
    ::testing::Values(
        CutCase{"contax_header_padded.raw", contaxHeader},
        CutCase{"rw2_header_padded.rw2", rw2Header},
        CutCase{"panasonic_blocks_cut.rw2", rw2Cut},
        CutCase{"arw_blocks_cut.arw",
                [] { return sonyArw("NEX-5N", 384, 320, [](int r, int c) { return (r * 37 + c / 32 * 101) % 2048; }, 5000); }},
        CutCase{"nef_packed_12_bits_cut.nef",
                [] { return nikonNef(12, 160, 720, [](int r, int c) { return unsigned(r * 3 + c) % 4000; }, 3000); }},
        CutCase{"nef_words_14_bits_cut.nef",
                [] { return nikonNef(14, 160, 420, [](int r, int c) { return unsigned(r * 3 + c) % 15000; }, 3000); }},
        CutCase{"raf_words_cut.raf",
                [] { return xPro1Raf(96, 600, [](int r, int c) { return 256u + unsigned(r + c) % 3000u; }, 3000); }},
        CutCase{"dng_words_cut.dng", [] { return dngCut(false); }},
        CutCase{"dng_lossless_tiles_cut.dng", [] { return dngCut(true); }}),
    [](const ::testing::TestParamInfo<CutCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c && *c != '.'; ++c)
            name += *c;
        return name;
    });

} // namespace

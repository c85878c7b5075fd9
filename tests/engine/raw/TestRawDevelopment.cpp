// The engine's raw development: decode driver, demosaic, output stage, and
// the importer's calls on kit DNG files written by the tests.

#include "RawDevelopTestSupport.h"

#include "raw/RawDecoderCore.h"
#include "raw/RawDemosaic.h"
#include "raw/RawDevelopDriver.h"
#include "raw/RawOutputStage.h"
#include "picturefiles/ImageImportProgress.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Every test leaves no development behind and the engine's own decoder.
class RawDevelopmentTest : public ::testing::Test {
protected:
    // The log is registered under this fixture and collects the channel 1 texts as percentages.
    // The callback captures the fixture, so TearDown has to remove it before the object goes away.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setRawDecoderOperations(nullptr);
        startImportProgress(1);
        setImportLog(this, [this](const QString& text, int, int channel) {
            if (channel == 1)
                m_progress.push_back(text.toInt());
        });
    }
    void TearDown() override
    {
        clearImportLog(this);
        // The check comes before the cleanup: a test that leaves a development open fails here,
        // and ending it afterwards keeps the failure from spreading to the next test.
        EXPECT_EQ(rawDevelopmentInProgress(), nullptr);
        endRawDevelopment();
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Returns the full path so that a call can be nested in the development call. It uses EXPECT
    // because gtest's ASSERT macros need a function returning void.
    QString write(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        EXPECT_TRUE(writeBytes(path(name), bytes));
        return path(name);
    }

    // The folder and the files written into it are removed when the fixture is destroyed.
    QTemporaryDir m_dir;
    std::vector<int> m_progress;
};

// A small RGGB scene with some colour and detail, linear 16-bit BGR.
cv::Mat smallScene(int width, int height)
{
    cv::Mat out(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The factor stays between 0.1 and 0.9, so blue runs from 5000 to 21000, green from
            // 4000 to 28000 and red, which moves the opposite way, from 12500 to 32500. Nothing
            // reaches either end of the 16-bit range.
            const double a = 0.5 + 0.4 * std::sin(x * 0.3) * std::cos(y * 0.2);
            out.at<cv::Vec3w>(y, x) = cv::Vec3w(static_cast<std::uint16_t>(20000 * a + 3000),
                                                static_cast<std::uint16_t>(30000 * a + 1000),
                                                static_cast<std::uint16_t>(10000 + 25000 * (1 - a)));
        }
    }
    return out;
}

// The optional edit runs after the defaults are filled in and before the bytes are written, so a
// test changes only the options it is about.
std::vector<std::uint8_t> smallDng(int width, int height, const std::function<void(KitDngOptions&)>& edit = nullptr)
{
    KitDngOptions o = srgbKitDng(smallScene(width, height));
    if (edit)
        edit(o);
    return writeKitDng(o);
}

// ---------------------------------------------------------------------------
// Decode driver and development results

TEST_F(RawDevelopmentTest, MissingFileIsNotOpenedAndSaysSo)
{
    testing::internal::CaptureStdout();
    const Development d = developLikeTheImporter(path("absent.dng"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
    EXPECT_EQ(d.code, RawDevelopCannotOpen);
}

TEST_F(RawDevelopmentTest, JpegIsUnknownAndSilent)
{
    QFile::copy(QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg"), path("kart.jpg"));
    // Padded past the decoder's smallest raw size, so identification decides.
    QFile file(path("kart.jpg"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(120000, '\0'));
    file.close();
    testing::internal::CaptureStderr();
    // Both streams are captured because a file of another format must pass without a word, whereas
    // a missing file prints "error".
    testing::internal::CaptureStdout();
    const Development d = developLikeTheImporter(path("kart.jpg"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(d.code, RawDevelopUnknownFormat);
}

TEST_F(RawDevelopmentTest, TruncatedDngFailsCleanlyAndTheNextFileDecodes)
{
    // 400 x 300 samples (240 000 bytes) cut after 150 000 bytes: long enough
    // to be taken for raw, too short for its strip.
    std::vector<std::uint8_t> bytes = smallDng(400, 300);
    bytes.resize(150000);
    const QString truncated = write("truncated.dng", bytes);
    {
        // The decoder core is called directly first, because the importer's route shows only a
        // result code and not what the failed decode leaves in the decoder and the result.
        RawDecoder decoder;
        RawDecoderResult result;
        testing::internal::CaptureStderr();
        const int code = decodeRawFile(decoder, truncated, result);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 100);
        // A search with rfind from position 0 can match only at the start, so this checks that the
        // message begins with the file's path.
        EXPECT_EQ(messages.rfind(truncated.toStdString() + ": Unexpected end of file", 0), 0u) << messages;
        EXPECT_TRUE(result.pixels.empty());
        EXPECT_TRUE(result.rows.empty());
        EXPECT_TRUE(decoder.image.empty());
        EXPECT_TRUE(decoder.rawImage.empty());
        // After a failure the stream must be closed off and the buffers empty, so that nothing of
        // a half-read file can pass for a picture.
        EXPECT_EQ(decoder.stream, nullptr);
    }
    testing::internal::CaptureStderr();
    const Development failed = developLikeTheImporter(truncated);
    testing::internal::GetCapturedStderr();
    // On the importer's route the core's code 100 becomes the general decode error, and the
    // development is already ended when the helper returns.
    EXPECT_EQ(failed.code, RawDevelopDecodeError);
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);

    const Development next = developLikeTheImporter(write("next.dng", smallDng(64, 48)));
    EXPECT_EQ(next.code, RawDevelopOk);
    // The border of 4 takes 8 from each dimension: 64 x 48 becomes 56 x 40.
    EXPECT_EQ(next.picture.size(), cv::Size(56, 40));
}

TEST_F(RawDevelopmentTest, HugeHeaderIsRefusedBeforeAnythingIsReserved)
{
    KitDngOptions o = srgbKitDng(smallScene(32, 32));
    std::vector<std::uint8_t> bytes = writeKitDng(o);
    // Rewrite the raw directory's width and height (LONG values) to 65535.
    auto patchLong = [&](std::uint16_t tag, std::uint32_t from, std::uint32_t to) {
        // The search starts behind the 8-byte TIFF header and looks for a 12-byte directory entry:
        // two bytes of tag, low byte first, two of type (4 is LONG), four of count, then the value
        // at offset 8. Comparing the old value as well keeps it from taking an entry of the same
        // tag with another size.
        for (std::size_t i = 8; i + 12 < 4096; ++i) {
            if (bytes[i] == (tag & 0xFF) && bytes[i + 1] == (tag >> 8) && bytes[i + 2] == 4 && bytes[i + 8] == (from & 0xFF)
                && bytes[i + 9] == 0) {
                // Only the two low bytes are replaced. 65535 fits in them, and the upper two are
                // already zero for a value of 32.
                bytes[i + 8] = static_cast<std::uint8_t>(to);
                bytes[i + 9] = static_cast<std::uint8_t>(to >> 8);
                return true;
            }
        }
        return false;
    };
    // Tags 256 and 257 are the TIFF image width and height. The ASSERT makes sure the entry was
    // really found; otherwise the file would simply decode.
    ASSERT_TRUE(patchLong(256, 32, 65535));
    ASSERT_TRUE(patchLong(257, 32, 65535));
    const QString file = write("huge.dng", bytes);
    testing::internal::CaptureStderr();
    const Development d = developLikeTheImporter(file);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.code, RawDevelopDecodeError);
    // At two bytes a sample this frame would take about 8.6 GB, so the size has to be turned down
    // from the header alone.
    EXPECT_NE(messages.find(": Image too large (65535 x 65535)"), std::string::npos) << messages;
}

TEST_F(RawDevelopmentTest, ProgressOfOneFile)
{
    const Development d = developLikeTheImporter(write("a.dng", smallDng(40, 30)));
    ASSERT_EQ(d.code, RawDevelopOk);
    // All eight values come from developRawImage. 40 and 60 belong to the demosaic method; the
    // four-colour method reports 30 and 50 in their place.
    EXPECT_EQ(m_progress, (std::vector<int>{10, 20, 30, 35, 40, 60, 70, 80}));
}

struct LayoutCase {
    const char* name;
    int orientation;         // the file's Orientation tag
    std::string model;
    // 0 is the ordinary rectangular pattern, 2 the 45-degree one that must set the context's
    // fujiLayout.
    int cfaLayout;
    int rotation;            // the development's turn
    int width, height;       // developed output size
};

class RawLayoutTest : public RawDevelopmentTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RawLayoutTest, SizeAndTurn)
{
    const LayoutCase& c = GetParam();
    const QString file = write("layout.dng", smallDng(60, 40, [&](KitDngOptions& o) {
                                   o.orientation = static_cast<std::uint16_t>(c.orientation);
                                   o.model = c.model;
                                   o.cfaLayout = c.cfaLayout;
                               }));
    // Starting at -1, which no case expects, makes the test fail if the callback is never called.
    int rotation = -1;
    bool d1x = false, fuji = false;
    // The callback sees the context while the development is still recorded. Its fields are copied
    // out here because the context is gone once the helper returns.
    const Development d = developLikeTheImporter(file, 1, QStringLiteral("hphd"), [&](RawDevelopContext& context) {
        rotation = context.orientation;
        d1x = context.d1xLayout;
        fuji = context.fujiLayout;
    });
    ASSERT_EQ(d.code, RawDevelopOk);
    EXPECT_EQ(rotation, c.rotation);
    EXPECT_EQ(d1x, c.model == "D1X");
    EXPECT_EQ(fuji, c.cfaLayout == 2);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.picture.size(), cv::Size(c.width, c.height));
    EXPECT_EQ(d.picture.type(), CV_16UC3);
}

// Worked sizes: plain is 60 - 8 = 52 by 40 - 8 = 32, and a quarter turn swaps them. The d1x case
// is 60 - 16 = 44 by 79 - 16 = 63, the fuji case 61 - 8 = 53 by 79 - 8 = 71. A mirrored
// orientation gives no turn, so its size is that of the plain case.
INSTANTIATE_TEST_SUITE_P(
    Files, RawLayoutTest,
    ::testing::Values(LayoutCase{"plain", 1, "Kit", 0, 0, 52, 32},
                      // Orientation 8 (turned 270) reads as flip 5, 3 as 3, 6 as 6.
                      LayoutCase{"orientation_8", 8, "Kit", 0, 270, 32, 52},
                      LayoutCase{"orientation_3", 3, "Kit", 0, 180, 52, 32},
                      LayoutCase{"orientation_6", 6, "Kit", 0, 90, 32, 52},
                      LayoutCase{"mirrored", 2, "Kit", 0, 0, 52, 32},
                      // 40 half-height rows give 79 lines; border 8.
                      LayoutCase{"d1x", 1, "D1X", 0, 0, 44, 63},
                      // 45 degrees: F = 30, frame 70 x 69, 2F + 1 = 61 by 2 (69 - 30) + 1 = 79.
                      LayoutCase{"fuji", 1, "Kit", 2, 0, 53, 71},
                      LayoutCase{"fuji_turned", 6, "Kit", 2, 90, 71, 53}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawDevelopmentTest, NothingLeftInsideTheBorderIsAnError)
{
    // A 45-degree frame of width 3: F = 1, so 2F + 1 = 3 columns before a
    // border of 4 on each side.
    KitDngOptions o;
    o.width = 3;
    o.height = 60;
    o.samples.assign(3 * 60, 1000);
    o.colorMatrix = srgbCameraMatrix();
    o.cfaLayout = 2;
    testing::internal::CaptureStderr();
    const Development d = developLikeTheImporter(write("thin.dng", writeKitDng(o)));
    const std::string messages = testing::internal::GetCapturedStderr();
    // Taking 8 columns from 3 leaves nothing, and this has to surface as an error of the
    // development rather than as an empty picture later.
    EXPECT_EQ(d.code, RawDevelopDecodeError);
    EXPECT_NE(messages.find("empty"), std::string::npos) << messages;
}

TEST_F(RawDevelopmentTest, FourColoursAreDevelopedByVng)
{
    KitDngOptions o;
    o.width = 48;
    o.height = 40;
    o.samples.assign(48 * 40, 20000);
    o.cfa = {3, 4, 5, 1};           // cyan magenta / yellow green
    // The plane order also sets the order of the matrix rows: twelve numbers are four planes of
    // three values each, and every row sums to 1.
    o.planeColours = {3, 4, 5, 1};
    o.colorMatrix = {0.5, 0.3, 0.2, 0.3, 0.4, 0.3, 0.2, 0.3, 0.5, 0.3, 0.5, 0.2};
    o.asShotNeutral = {1, 1, 1, 1};
    int colours = 0;
    // The test asks for hphd on purpose: with four colours the request must give way to the VNG
    // method, which the progress values below reveal.
    const Development d = developLikeTheImporter(write("cmyg.dng", writeKitDng(o)), 1, QStringLiteral("hphd"),
                                                 [&](RawDevelopContext& c) { colours = c.result.colorCount; });
    ASSERT_EQ(d.code, RawDevelopOk);
    EXPECT_EQ(colours, 4);
    // The four-colour method's own progress values.
    EXPECT_EQ(m_progress, (std::vector<int>{10, 20, 30, 35, 30, 50, 70, 80}));
}

TEST_F(RawDevelopmentTest, AContextWithItsOwnReporterKeepsTheProgressFromTheImport)
{
    const QString file = write("a.dng", smallDng(40, 30));
    std::vector<int> own;
    RawDevelopContext* context = createRawDevelopContext();
    ASSERT_NE(context, nullptr);
    // The callback holds a reference to the local vector, so the development must end before the
    // vector goes out of scope.
    context->reporter.progress = [&own](int percent) { own.push_back(percent); };
    context->demosaicMethod = QStringLiteral("hphd");
    beginRawDevelopment(context);
    EXPECT_EQ(developRawImage(file), RawDevelopOk);
    endRawDevelopment();
    EXPECT_EQ(own, (std::vector<int>{10, 20, 30, 35, 40, 60, 70, 80}));
    // A reporter set on the context replaces the import log and does not add to it.
    EXPECT_TRUE(m_progress.empty());
}

TEST_F(RawDevelopmentTest, CancelDuringTheDemosaicEndsAtTheOutputStage)
{
    const QString file = write("a.dng", smallDng(40, 30));
    // The import log sits on the importing thread: cancel when the demosaic
    // reports, as the GUI thread could at any time.
    setImportLog(this, [](const QString& text, int, int channel) {
        // Registering under the same key replaces the fixture's own log. 60 is the second value
        // the demosaic reports, so the cancel falls inside developRawImage.
        if (channel == 1 && text == "60")
            cancelRawDevelopment();
    });
    RawDevelopContext* context = createRawDevelopContext();
    context->demosaicMethod = QStringLiteral("hphd");
    beginRawDevelopment(context);
    // The cancel does not change the decode result. The flag stays set in the context, and
    // convertRawToImage acts on it by returning an empty picture and ending the development.
    EXPECT_EQ(developRawImage(file), RawDevelopOk);
    int width = 0, height = 0;
    getRawOutputSize(width, height);
    EXPECT_TRUE(convertRawToImage(0, width, height, 1).empty());
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);
    // Without this the next import would also report 60 and cancel itself.
    clearImportLog(this);

    // The next import starts uncancelled.
    const Development next = developLikeTheImporter(file);
    EXPECT_EQ(next.code, RawDevelopOk);
    EXPECT_FALSE(next.picture.empty());
}

// ---------------------------------------------------------------------------
// Demosaic

TEST(RawHphd, FlatAreaUsesAllFourDirections)
{
    auto context = frameContext(24, 24, kRggb, [](int, int, int) { return 5000; });
    demosaicHphd(*context);
    // Five pixels at each edge are left out, as the directional sums need neighbours on both
    // sides.
    for (int y = 5; y < 19; ++y) {
        for (int x = 5; x < 19; ++x) {
            // Decision 0 means that neither direction wins, so green is taken from all four
            // neighbours.
            EXPECT_EQ(context->decisionMap[y * 24 + x], 0) << y << "," << x;
            EXPECT_EQ(context->greenPlane[y * 24 + x], 5000);
        }
    }
}

TEST(RawHphd, HorizontalEdgeTakesGreenAlongTheRow)
{
    // Rows above 12 dark, below bright; columns all alike.
    auto context = frameContext(32, 32, kRggb, [](int y, int, int) { return y < 12 ? 1000 : 20000; });
    demosaicHphd(*context);
    for (int x = 6; x < 26; ++x) {
        // Decision 1 means along the row. Rows 11 and 12 lie on either side of the edge, and a
        // green mixed down the column would land somewhere between 1000 and 20000.
        EXPECT_EQ(context->decisionMap[11 * 32 + x], 1) << x;
        EXPECT_EQ(context->decisionMap[12 * 32 + x], 1) << x;
        // Red and blue pixels next to the edge take the green of their row.
        EXPECT_EQ(context->greenPlane[11 * 32 + x], 1000) << x;
        EXPECT_EQ(context->greenPlane[12 * 32 + x], 20000) << x;
    }
}

TEST(RawHphd, VerticalDifferenceIsFractionalHorizontalIsWhole)
{
    // A period-4 ripple (0, 0, 10, 10) in both directions: every directional
    // sum is +-160, which is 1.6 down the columns and 1 along the rows.
    const int ripple[4] = {0, 0, 10, 10};
    auto context = frameContext(40, 40, kRggb, [&](int y, int x, int) { return 1000 + ripple[y % 4] + ripple[x % 4]; });
    std::vector<float> map(40 * 40, 0.0f);
    // The vertical pass fills the map that the horizontal pass then compares against, so the two
    // must run in this order. Called directly, they also need their buffers allocated by the test.
    hphdVerticalPass(*context, map.data(), 0, 40);
    EXPECT_FLOAT_EQ(map[20 * 40 + 20], 1.6f);
    EXPECT_EQ(map[4 * 40 + 20], 0.0f); // no vertical value outside rows 5 .. H - 6
    context->decisionMap.assign(40 * 40, 0);
    hphdHorizontalPass(*context, map.data(), 0, 40);
    // 0.8 x 1.6 > 1: along the row. With 1.6 along the rows too it would be 0.
    EXPECT_EQ(context->decisionMap[20 * 40 + 20], 1);
    // Rows without a vertical value: 2 where the horizontal value is positive.
    EXPECT_EQ(context->decisionMap[2 * 40 + 20], 2);
}

TEST(RawHphd, HalvingRoundsTowardMinusInfinityAndGreensStay)
{
    // Along row 10 at the red pixel x = 10: C = 100, C[x -+ 2] = 103, C[x -+ 1]
    // = 50, so both candidates are 50 + half(-3) = 48 whatever their weights.
    auto context = frameContext(24, 24, kRggb, [](int y, int x, int) {
        if (y == 10 && (x == 8 || x == 12))
            return 103;
        if (y == 10 && x == 10)
            return 100;
        if (y == 10 && (x == 9 || x == 11))
            return 50;
        return 60 + x;
    });
    // Decision 1 everywhere forces the row direction, so the result depends only on the rounding.
    // The green plane is allocated by hand because hphdGreenRows runs here without the passes
    // before it.
    context->decisionMap.assign(24 * 24, 1);
    context->greenPlane.assign(24 * 24, 0);
    hphdGreenRows(3, 21, *context);
    // Half of 100 - 103 = -3 must become -2, giving 50 - 2 = 48. Rounding toward zero would give
    // -1 and 49.
    EXPECT_EQ(context->greenPlane[10 * 24 + 10], 48);
    // Green pixels of the pattern keep their samples.
    EXPECT_EQ(context->greenPlane[10 * 24 + 11], 50);
    // Row 11 holds green at even columns, so x = 10 keeps its sample 60 + 10 = 70.
    EXPECT_EQ(context->greenPlane[11 * 24 + 10], 70);
}

TEST(RawVng, ConstantColourPlanesKeepTheirBilinearValues)
{
    // Every gradient is 0: each pixel keeps the bilinear estimate, which for
    // constant planes is the plane's own value.
    const std::uint32_t rggbMarked = 0xB4B4B4B4u; // second green as colour 3
    auto context = frameContext(20, 20, kRggb, [&](int y, int x, int) {
        // Each cell of the pattern takes two bits, in eight rows of two columns, lowest bits
        // first. For y = 1, x = 0 the shift is 4, and 0xB4 >> 4 ends in binary 11, which is colour
        // 3, the second green. Colours 1 and 3 both get 16000.
        const unsigned c = (rggbMarked >> (((y % 8) * 2 + (x % 2)) * 2)) & 3;
        return c == 0 ? 30000 : (c == 2 ? 9000 : 16000);
    });
    context->result.preMergePattern = rggbMarked;
    demosaicVng4(*context);
    for (int y = 1; y < 19; ++y) {
        for (int x = 1; x < 19; ++x)
            EXPECT_EQ(context->greenPlane[y * 20 + x], 16000) << y << "," << x;
    }
}

// Takes the border off both sides, because developRawOutput is given the size of the finished
// picture. It allows for neither a turn nor a special layout, so it suits plain frames only.
cv::Mat developedPicture(RawDevelopContext& context, int shrink)
{
    const int w = context.result.width - 2 * context.border;
    const int h = context.result.height - 2 * context.border;
    return developRawOutput(context, w, h, shrink);
}

TEST(RawThreads, OneAndEightThreadsGiveTheSamePicture)
{
    // The fixed seed gives the same noise in every run, so a difference can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(0, 60000);
    std::vector<int> values(97 * 75);
    for (int& v : values)
        v = noise(random);
    auto run = [&](int threads, int shrink) {
        // Each run builds its own context, since the demosaic writes its planes into it. They are
        // copied out below because the context ends with the run.
        auto context = frameContext(97, 75, kRggb, [&](int y, int x, int) { return values[y * 97 + x]; });
        context->whiteGain = 1.3;
        omp_set_num_threads(threads);
        demosaicHphd(*context);
        const cv::Mat picture = developedPicture(*context, shrink);
        std::vector<std::uint16_t> green(context->greenPlane.begin(), context->greenPlane.end());
        std::vector<std::uint8_t> decisions(context->decisionMap.begin(), context->decisionMap.end());
        return std::make_tuple(picture, green, decisions);
    };
    // The thread count is a setting of the whole process, so it is put back at the end for the
    // tests that follow.
    const int saved = omp_get_max_threads();
    for (int shrink : {1, 3}) {
        const auto one = run(1, shrink);
        const auto eight = run(8, shrink);
        ASSERT_FALSE(std::get<0>(one).empty());
        // The infinity norm is the largest single difference, so 0 means that every sample is
        // identical.
        EXPECT_EQ(cv::norm(std::get<0>(one), std::get<0>(eight), cv::NORM_INF), 0) << shrink;
        EXPECT_EQ(std::get<1>(one), std::get<1>(eight));
        EXPECT_EQ(std::get<2>(one), std::get<2>(eight));
    }
    omp_set_num_threads(saved);
}

// ---------------------------------------------------------------------------
// Output stage

// The inverse of the sRGB encoding, as 16-bit values.
double decode(std::uint16_t v)
{
    // Lets the tests compare in linear values, where the numbers put into a frame can be expected
    // back directly.
    return srgbToLinear(v / 65535.0) * 65535.0;
}

TEST(RawOutput, EncodingOfTheEnds)
{
    auto context = frameContext(22, 22, 0, [](int, int, int) { return 0; });
    // The table has to be built before any sample is encoded with it.
    ASSERT_TRUE(buildSrgbEncodeTable(*context));
    cv::Mat picture(1, 1, CV_16UC3, cv::Scalar(0, 100, 65535));
    encodeSrgbSamples(*context, picture);
    // The ends map onto themselves. 100 lies in the straight part of the sRGB curve, so it is just
    // multiplied by 12.92.
    EXPECT_EQ(picture.at<cv::Vec3w>(0, 0), cv::Vec3w(0, 1292, 65535));
}

TEST(RawOutput, OddWidthIsEncodedToTheLastSample)
{
    auto context = frameContext(31, 27, 0, [](int, int, int) { return 100; });
    // 31 - 8 = 23 and 27 - 8 = 19. A row has 23 x 3 = 69 samples, an odd number, so a loop working
    // in even blocks has some left over at the end.
    const cv::Mat picture = developRawOutput(*context, 23, 19, 1);
    ASSERT_EQ(picture.size(), cv::Size(23, 19));
    // Camera value 100 stays about 100 through the sRGB matrices, then encodes
    // near 1292; every sample is the same.
    const cv::Vec3w first = picture.at<cv::Vec3w>(0, 0);
    EXPECT_NEAR(first[0], 1292, 13);
    for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 23; ++x)
            ASSERT_EQ(picture.at<cv::Vec3w>(y, x), first) << y << "," << x;
    }
}

TEST(RawOutput, ShrinkTwoSamplesEveryOtherFramePixel)
{
    // Full-colour frame with a value per position: the reduced picture holds
    // the frame's pixels at border + 2 i.
    auto context = frameContext(60, 44, 0, [](int y, int x, int c) { return 100 * y + 3 * x + 1000 * c; });
    const cv::Mat picture = developRawOutput(*context, 52, 36, 2);
    ASSERT_EQ(picture.size(), cv::Size(26, 18));
    for (int y : {0, 7, 17}) {
        for (int x : {0, 11, 25}) {
            const cv::Vec3w p = picture.at<cv::Vec3w>(y, x);
            // For picture position (7, 11) this is frame position (18, 26), whose red is 1800 + 78
            // = 1878.
            const int fy = 4 + 2 * y, fx = 4 + 2 * x;
            // The picture is BGR while the frame counts red as colour 0, so the offsets of 0, 1000
            // and 2000 belong to channels 2, 1 and 0.
            EXPECT_NEAR(decode(p[2]), 100 * fy + 3 * fx, 2.5) << y << "," << x;
            EXPECT_NEAR(decode(p[1]), 100 * fy + 3 * fx + 1000, 2.5);
            EXPECT_NEAR(decode(p[0]), 100 * fy + 3 * fx + 2000, 2.5);
        }
    }
}

TEST(RawOutput, ShrinkTwoOnAMosaicInterpolatesOnlyKeptPositions)
{
    auto context = frameContext(64, 48, kRggb, [](int y, int x, int) { return 4000 + 37 * x + 11 * y; });
    demosaicHphd(*context);
    const cv::Mat reduced = developRawOutput(*context, 56, 40, 2);
    ASSERT_EQ(reduced.size(), cv::Size(28, 20));
    // Each kept pixel is the red of frame (4 + 2i, 4 + 2j) as the row
    // interpolation gives it; no false-colour pass runs.
    for (int i : {0, 9, 19}) {
        const int r = 4 + 2 * i;
        std::vector<std::uint16_t> red(28), blue(28);
        const std::uint16_t* g = context->greenPlane.data() + r * 64;
        // Interpolates 28 pixels from column 4 in steps of 2, with the green rows above, at and
        // below row r. The largest r is 42, so the row below still lies inside the 48 rows.
        interpolateRedBlueRow(*context, r, 4, 28, 2, g - 64, g, g + 64, red.data(), blue.data());
        for (int j = 0; j < 28; ++j) {
            // The tolerance grows with the value because the colour matrices and the 16-bit
            // encoding do not return it exactly.
            EXPECT_NEAR(decode(reduced.at<cv::Vec3w>(i, j)[2]), red[j], 0.02 * red[j] + 3) << i << "," << j;
            EXPECT_NEAR(decode(reduced.at<cv::Vec3w>(i, j)[0]), blue[j], 0.02 * blue[j] + 3) << i << "," << j;
        }
    }
}

TEST(RawOutput, TurnedNinetyPutsTheFirstLineInTheLastColumn)
{
    auto context = frameContext(40, 30, 0, [](int y, int x, int) { return 1000 + 200 * y + 10 * x; });
    context->orientation = 90;
    // The raw size stays that of the unturned frame. The turned picture is 30 - 8 = 22 wide and 40
    // - 8 = 32 high.
    context->rawWidth = 40;
    context->rawHeight = 30;
    const cv::Mat picture = developRawOutput(*context, 22, 32, 1);
    ASSERT_EQ(picture.size(), cv::Size(22, 32));
    for (int j : {0, 15, 31}) {
        // Frame row 4 (the first developed line), column 4 + j.
        EXPECT_NEAR(decode(picture.at<cv::Vec3w>(j, 21)[1]), 1000 + 200 * 4 + 10 * (4 + j), 3) << j;
        // The last line: frame row 25 in column 0.
        EXPECT_NEAR(decode(picture.at<cv::Vec3w>(j, 0)[1]), 1000 + 200 * 25 + 10 * (4 + j), 3) << j;
    }
}

TEST(RawOutput, D1xRowsAreInterpolatedBetweenTheFrameRows)
{
    // Frame rows of values that grow with the square of the row, so the
    // four-tap rule and the average differ.
    auto value = [](int y) { return 1000 + 40 * y * y; };
    auto context = frameContext(40, 30, 0, [&](int y, int, int) { return value(y); });
    context->d1xLayout = true;
    context->border = 8;
    // 30 rows: 59 lines less 16 = 43 rows, 40 - 16 = 24 columns.
    const cv::Mat picture = developRawOutput(*context, 24, 43, 1);
    ASSERT_EQ(picture.size(), cv::Size(24, 43));
    auto at = [&](int row) { return decode(picture.at<cv::Vec3w>(row, 10)[1]); };
    // The weights sum to 1, and the fraction is cut off as in a conversion to an integer.
    auto fourTap = [&](int a, int b, int c, int d) {
        return std::trunc(-0.0625 * value(a) + 0.5625 * value(b) + 0.5625 * value(c) - 0.0625 * value(d));
    };
    // Picture row 2k is frame row 4 + k.
    for (int k : {0, 1, 5, 21})
        EXPECT_NEAR(at(2 * k), value(4 + k), 3) << k;
    // The first odd line has no frame row above row 4 to draw on, so it is the average (1640 +
    // 2000) / 2 = 1820.
    EXPECT_NEAR(at(1), (value(4) + value(5)) >> 1, 3);
    // Picture row 3 lies between frame rows 5 and 6. The four taps give -185 + 1372.5 + 1125 -
    // 102.5 = 2210, the plain average 2220, so a tolerance of 3 tells the two rules apart.
    EXPECT_NEAR(at(3), fourTap(7, 6, 5, 4), 3);
    EXPECT_NEAR(at(5), fourTap(8, 7, 6, 5), 3);
    EXPECT_NEAR(at(37), fourTap(24, 23, 22, 21), 3);
    // The last two odd lines are averages, and the last line is the last
    // frame row read.
    EXPECT_NEAR(at(39), (value(23) + value(24)) >> 1, 3);
    EXPECT_NEAR(at(41), (value(24) + value(25)) >> 1, 3);
    EXPECT_NEAR(at(42), value(25), 3);
}

TEST(RawOutput, NeutralStaysNeutral)
{
    // A real camera's matrix (rows of camera-to-sRGB that sum to 1): equal
    // camera values are grey.
    auto context = frameContext(40, 40, kRggb, [](int, int, int) { return 21000; });
    const double camera[3][3] = {{1.72, -0.62, -0.10}, {-0.19, 1.55, -0.36}, {0.04, -0.48, 1.44}};
    const double srgbToXyz[3][3] = {{0.435859, 0.222385, 0.0139162},
                                    {0.385336, 0.717021, 0.0971389},
                                    {0.143023, 0.0605936, 0.713817}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += camera[k][i] * srgbToXyz[k][j];
            // Chains camera to linear sRGB with sRGB to XYZ. The result is indexed by camera
            // colour first and XYZ component second, which is why the camera matrix is read by
            // column.
            context->cameraToXyz[i][j] = sum;
        }
    }
    // 21000 x 1.5 = 31500 stays well below 65535, so the channels cannot agree merely because they
    // were all clipped.
    context->whiteGain = 1.5;
    demosaicHphd(*context);
    const cv::Mat picture = developRawOutput(*context, 32, 32, 1);
    ASSERT_FALSE(picture.empty());
    for (int y = 0; y < 32; y += 5) {
        for (int x = 0; x < 32; x += 5) {
            const cv::Vec3w p = picture.at<cv::Vec3w>(y, x);
            EXPECT_LE(std::abs(p[0] - p[1]), 2) << y << "," << x;
            EXPECT_LE(std::abs(p[2] - p[1]), 2) << y << "," << x;
        }
    }
}

TEST(RawOutput, OnePassFinishMatchesTheStepsInTurn)
{
    // The output stage finishes white gain, working space, encoding and the
    // BGR triples in one pass; it must give exactly what the separate steps
    // give, clipping at both ends included (gain 1.7 on bright samples, a
    // matrix with negative terms on saturated colours).
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(0, 65535);
    std::vector<int> values(45 * 37);
    for (int& v : values)
        v = noise(random);
    // Each path gets its own context with the same input, so neither can pick up what the other
    // left behind.
    auto fresh = [&] {
        auto context = frameContext(45, 37, kRggb, [&](int y, int x, int) { return values[y * 45 + x]; });
        const double cameraToXyz[3][3] = {{0.61, 0.31, 0.02}, {0.22, 0.75, -0.08}, {0.13, -0.06, 0.88}};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                context->cameraToXyz[i][j] = cameraToXyz[i][j];
        }
        context->whiteGain = 1.7;
        demosaicHphd(*context);
        return context;
    };
    auto whole = fresh();
    const cv::Mat onePass = developRawOutput(*whole, 41, 33, 1);
    ASSERT_EQ(onePass.size(), cv::Size(41, 33));

    auto steps = fresh();
    // The matrix only provides the memory: writeDevelopedImage fills each row as three runs of 41
    // samples, one per channel, not as triples.
    cv::Mat planar(33, 41, CV_16UC3);
    ASSERT_TRUE(writeDevelopedImage(*steps, 41, 33, 1, planar));
    ASSERT_TRUE(buildSrgbEncodeTable(*steps));
    encodeSrgbSamples(*steps, planar);
    int clippedHigh = 0;
    for (int y = 0; y < 33; ++y) {
        const std::uint16_t* row = planar.ptr<std::uint16_t>(y);
        for (int x = 0; x < 41; ++x) {
            // The three runs start at 0, 41 and 82 in blue, green, red order, so one sample of
            // each makes the BGR triple.
            const cv::Vec3w expected(row[x], row[41 + x], row[82 + x]);
            ASSERT_EQ(onePass.at<cv::Vec3w>(y, x), expected) << y << "," << x;
            clippedHigh += expected[0] == 65535 || expected[1] == 65535 || expected[2] == 65535;
        }
    }
    // Makes sure the noise and the gain really drove some samples to the upper limit; without that
    // the comparison would not cover clipping there.
    EXPECT_GT(clippedHigh, 0);
}

TEST(RawOutput, EveryCancelCheckStops)
{
    auto fresh = [] {
        auto context = frameContext(40, 40, kRggb, [](int y, int x, int) { return 1000 + 10 * x + 20 * y; });
        demosaicHphd(*context);
        // The flag is set after the demosaic, so each stage finds its planes ready and the flag is
        // what makes it stop.
        context->cancel.store(true);
        return context;
    };
    {
        auto c = fresh();
        cv::Mat picture(32, 32, CV_16UC3);
        EXPECT_FALSE(writeDevelopedImage(*c, 32, 32, 1, picture));
    }
    {
        auto c = fresh();
        cv::Mat picture(32, 32, CV_16UC3, cv::Scalar::all(0));
        EXPECT_FALSE(suppressFalseColour(*c, picture));
    }
    {
        auto c = fresh();
        EXPECT_FALSE(buildSrgbEncodeTable(*c));
    }
    {
        auto c = fresh();
        // The whole output stage signals a cancel by an empty picture, while its single steps
        // return false.
        EXPECT_TRUE(developRawOutput(*c, 32, 32, 1).empty());
    }
}

TEST_F(RawDevelopmentTest, CancelDuringTheConversionLeavesNothing)
{
    const QString file = write("a.dng", smallDng(40, 30));
    RawDevelopContext* context = createRawDevelopContext();
    context->demosaicMethod = QStringLiteral("hphd");
    beginRawDevelopment(context);
    ASSERT_EQ(developRawImage(file), RawDevelopOk);
    int width = 0, height = 0;
    getRawOutputSize(width, height);
    // Set after a successful development and before the conversion starts, on the same thread, so
    // the outcome does not depend on timing.
    cancelRawDevelopment();
    EXPECT_TRUE(convertRawToImage(0, width, height, 1).empty());
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);
    const Development next = developLikeTheImporter(file);
    EXPECT_FALSE(next.picture.empty());
}

// ---------------------------------------------------------------------------
// Accuracy on a real picture

double linearCpsnr(const cv::Mat& developed, const cv::Mat& truth, int border, int margin)
{
    double squares = 0;
    long long count = 0;
    for (int y = margin; y < developed.rows - margin; ++y) {
        for (int x = margin; x < developed.cols - margin; ++x) {
            const cv::Vec3w d = developed.at<cv::Vec3w>(y, x);
            // The developed picture lacks the border, so its pixel (0, 0) is the truth's (border,
            // border). The margin further leaves out the outer pixels, where the demosaic has
            // fewer neighbours.
            const cv::Vec3w t = truth.at<cv::Vec3w>(y + border, x + border);
            for (int c = 0; c < 3; ++c) {
                const double e = decode(d[c]) - t[c];
                squares += e * e;
                ++count;
            }
        }
    }
    return 10 * std::log10(65535.0 * 65535.0 / (squares / count));
}

TEST_F(RawDevelopmentTest, KartPictureComesBackClose)
{
    const cv::Mat photo = readPhoto(QStringLiteral(BRIVANE_TEST_DATA_DIR "/nikon_d100_400x266.jpg"));
    ASSERT_FALSE(photo.empty());
    // The photo is sRGB encoded. It is made linear first because a raw file holds linear samples
    // and the measure compares linear values.
    const cv::Mat truth = linearise(photo);
    const Development d = developLikeTheImporter(write("kart.dng", writeKitDng(srgbKitDng(truth))));
    ASSERT_EQ(d.code, RawDevelopOk);
    // 400 x 266 less the border of 4 on each side.
    ASSERT_EQ(d.picture.size(), cv::Size(392, 258));
    const double cpsnr = linearCpsnr(d.picture, truth, 4, 12);
    std::printf("kart: linear CPSNR %.2f dB\n", cpsnr);
    // An independent development of the same picture measured 31.7 dB;
    // bilinear demosaicing gives 25.6 dB.
    EXPECT_GT(cpsnr, 31.0);
}

} // namespace

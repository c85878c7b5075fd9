// The per-camera rules of identification: the chain's order, the kinds of
// key, the Canon visible areas taken from the geometry data, the rules whose
// values are unknown, and whole files (headerless, kit-made and real) through
// identification.

#include "RawDecoderTestSupport.h"
#include "KitCanonFiles.h"
#include "LosslessJpegEncoder.h"
#include "TiffWriter.h"
#include "raw/RawDecoder.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopment.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <string>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// A decoder in the state identification leaves before its step 11.
std::unique_ptr<RawDecoder> beforeRules(const char* make, const char* model, int rawWidth = 0, int rawHeight = 0)
{
    // The rules work on the fields set below; 64 zero bytes merely give the decoder a stream to
    // hold.
    auto d = decoderOver(std::vector<std::uint8_t>(64, 0));
    std::snprintf(d->make, sizeof d->make, "%s", make);
    std::snprintf(d->model, sizeof d->model, "%s", model);
    // The visible area starts as the whole raw frame, so a rule that leaves the size alone shows
    // up as width equal to rawWidth.
    d->rawWidth = d->width = static_cast<std::uint16_t>(rawWidth);
    d->rawHeight = d->height = static_cast<std::uint16_t>(rawHeight);
    // A marker for "no rule has set the pattern"; the key cases compare against it to prove that a
    // rule left the pattern alone.
    d->cfaPattern = 0xFFFFFFFFu;
    d->colorCount = 3;
    d->rawCount = 1;
    // Together with the identity matrix below this means that no camera colours are known yet. A
    // successful colour lookup turns it to 0, which the colour tests rely on.
    d->rawColor = 1;
    d->toneCurve.assign(65536, 0);
    for (int i = 0; i < 3; ++i)
        d->rgbFromCamera[i][i] = 1;
    return d;
}

// `tableSize` is the size by which a headerless file was recognised; 0 stands for a file that has
// a signature. The zero-filled head keeps rules from matching on leading bytes, so make, model,
// sizes and id decide.
ProtectedRun applyRules(RawDecoder& d, std::int64_t tableSize = 0)
{
    const unsigned char head[32] = {};
    return runCaptured(d, [&] { d.apply_camera_rules(tableSize, head, d.stream->size); });
}

// A file that cannot be opened gives an empty vector, so callers must check for that before they
// use the bytes.
std::vector<std::uint8_t> readTestFile(const char* name)
{
    QFile file(QStringLiteral(BRIVANE_TEST_DATA_DIR "/raw/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// --- Keys and order ---------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    const char* make;
    const char* model;
    int rawWidth, rawHeight;
    // The Canon body id; 0 where the case does not depend on it.
    std::uint32_t id;
    // Expected
    int width, height, left, top;
    std::uint32_t pattern;   // 0xFFFFFFFF: untouched
};

class RawCameraRuleKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(RawCameraRuleKeys, FirstMatchingRuleApplies)
{
    // The expected numbers differ between the rules that compete for a case, so a wrong order of
    // the chain shows up as a wrong size. The final check on rawCount makes sure that the rule did
    // not refuse the file.
    const KeyCase& c = GetParam();
    auto d = beforeRules(c.make, c.model, c.rawWidth, c.rawHeight);
    d->uniqueId = c.id;
    const ProtectedRun run = applyRules(*d);
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->width, c.width);
    EXPECT_EQ(d->height, c.height);
    EXPECT_EQ(d->leftMargin, c.left);
    EXPECT_EQ(d->topMargin, c.top);
    EXPECT_EQ(d->cfaPattern, c.pattern);
    EXPECT_EQ(d->rawCount, 1);
}

// In the first case the raw width 2144 would also match the width key and give 2088 columns; 854
// proves that the model key won. Likewise a D40X caught by the "D40" prefix would come out 3899
// wide instead of 3896. For the 5D the left margin 52 plus the width 3684 makes 3736, which leaves
// 8 of the 3744 columns cut off on the right.
INSTANTIATE_TEST_SUITE_P(
    Rules, RawCameraRuleKeys,
    testing::Values(
        // A model key before the raw-width key it would also match.
        KeyCase{"model_before_width", "Canon", "PowerShot 600", 2144, 700, 0, 854, 613, 0, 0, 0xe1e4e1e4},
        KeyCase{"width_key", "Canon", "PowerShot G2", 2144, 1560, 0, 2088, 1550, 4, 8, 0xFFFFFFFF},
        KeyCase{"width_key_with_model", "Canon", "PowerShot G1", 2144, 1560, 0, 2088, 1550, 4, 8, 0xb4b4b4b4},
        // Raw-width keys apply to Canon files only.
        KeyCase{"width_key_other_make", "Maker", "PowerShot G2", 2144, 1560, 0, 2144, 1560, 0, 0, 0xFFFFFFFF},
        // The exact "D40X" comes before the prefix "D40".
        KeyCase{"exact_before_prefix", "NIKON", "D40X", 3900, 2600, 0, 3896, 2597, 0, 0, 0xFFFFFFFF},
        KeyCase{"prefix", "NIKON", "D40 Special", 3900, 2600, 0, 3899, 2600, 0, 0, 0xFFFFFFFF},
        KeyCase{"id_chooses_margins", "Canon", "EOS 5D", 3744, 2800, 0x2720001, 3684, 2760, 52, 12, 0xFFFFFFFF},
        KeyCase{"margin_subtraction", "Canon", "EOS 500D", 4832, 3228, 0x80000261, 4832 - 62, 3228 - 51, 62, 51,
                0xFFFFFFFF},
        KeyCase{"make_any_case", "Minolta", "DiMAGE G400", 2400, 1800, 0, 2304, 1716, 0, 0, 0x61616161}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(RawCameraRules, PowerShot600TakesItsLoaderAndCorrection)
{
    auto d = beforeRules("Canon", "PowerShot 600", 896, 613);
    ASSERT_EQ(applyRules(*d).code, 0);
    EXPECT_TRUE(d->loadRaw == &RawDecoder::canon_ps600_load_raw);
    EXPECT_TRUE(d->blackCorrection == &RawDecoder::ps600_correct);
    // beforeRules set 3, so the 4 comes from the rule.
    EXPECT_EQ(d->colorCount, 4);
}

TEST(RawCameraRules, CanonSmallRawTakesTheLumaChromaLoader)
{
    auto d = beforeRules("Canon", "EOS 40D", 3344, 2000);
    // 15 bits per sample is what marks a small raw file. The same body with another depth would
    // keep its mosaic loader.
    d->bitsPerSample = 15;
    ASSERT_EQ(applyRules(*d).code, 0);
    EXPECT_TRUE(d->loadRaw == &RawDecoder::canon_ycc_load_raw);
    EXPECT_EQ(d->width, 3344 - 72);
    // Zero means no mosaic: the file holds luma and chroma, not one colour per photosite. The rule
    // still takes its 72 columns off the width, leaving 3272.
    EXPECT_EQ(d->cfaPattern, 0u);
}

// The body's id names its colours, whatever the model text says.
TEST(RawCameraRules, CanonIdNamesTheBodyWhoseColoursAreUsed)
{
    auto expected = beforeRules("Canon", "EOS 300D");
    expected->lookup_camera_colors("Canon", "EOS 300D");
    // Needed for the comparison below to mean something: if the lookup found nothing, both
    // matrices would still be the identity and would agree.
    ASSERT_EQ(expected->rawColor, 0) << "the table holds the body";

    // The model says 10D while the id belongs to the 300D, so matching colours can only have come
    // through the id.
    auto named = beforeRules("Canon", "EOS 10D", 3152, 2068);
    named->uniqueId = 0x80000170;
    ASSERT_EQ(applyRules(*named).code, 0);
    EXPECT_EQ(named->rawColor, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(named->rgbFromCamera[i][j], expected->rgbFromCamera[i][j]);

    auto other = beforeRules("Canon", "EOS 10D", 3152, 2068);
    // One above the id used before, and not one that names a body. The rules then leave the
    // colours untouched instead of taking those of a near match.
    other->uniqueId = 0x80000171;
    ASSERT_EQ(applyRules(*other).code, 0);
    EXPECT_EQ(other->rawColor, 1) << "the colours are left to the model's own lookup";
}

// The pattern value of the file's directory, moved by the parity of the
// margins the table gives.
TEST(RawCameraRules, PanasonicPatternRemap)
{
    // The pattern words hold two bits per photosite, lowest bits first. 0x94 reads red, green,
    // green, blue. An odd left margin moves it by one column to 0x61, green, red, blue, green; an
    // odd top margin moves it by one row to 0x49, green, blue, red, green. Even margins such as 18
    // change nothing.
    struct Case {
        int rawWidth, rawHeight;
        std::uint32_t pattern;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {3000, 2000, 1, 0x94949494},   // no table row: both margins 0
        {3330, 2463, 1, 0x61616161},   // left margin 9
        {3170, 2367, 1, 0x49494949},   // left 18, top 13
        {3000, 2000, 2, 0x61616161},
    };
    for (const Case& c : cases) {
        auto d = beforeRules("Panasonic", "DMC-X", c.rawWidth, c.rawHeight);
        d->cfaPattern = c.pattern;
        // The loader is set beforehand, so these cases turn on the pattern and the margins alone.
        d->loadRaw = &RawDecoder::unpacked16_load_raw;
        ASSERT_EQ(applyRules(*d).code, 0);
        EXPECT_EQ(d->cfaPattern, c.expected) << c.rawWidth << "x" << c.rawHeight;
        EXPECT_EQ(d->zeroIsBad, 1);
    }
}

// --- Keys whose values are unknown ------------------------------------------------------------------------

struct OpenCase {
    const char* name;
    const char* make;
    const char* model;
    // Nonzero only for the cases whose key is the size of a headerless file.
    std::int64_t tableSize;
};

// A camera that is recognised but whose layout is not known must be refused, not decoded with
// guessed margins. The refusal is no error: the run ends with code 0, rawCount drops from 1 to 0,
// and one message names the camera, such as "test.raw: camera layout unknown for PENTAX Optio S4".
class RawCameraRuleOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(RawCameraRuleOpen, FileIsRefusedWithItsMessage)
{
    const OpenCase& c = GetParam();
    auto d = beforeRules(c.make, c.model, 2000, 1500);
    const ProtectedRun run = applyRules(*d, c.tableSize);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(d->rawCount, 0);
    EXPECT_EQ(run.messages, std::string("test.raw: camera layout unknown for ") + c.make + " " + c.model + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RawCameraRuleOpen,
    testing::Values(OpenCase{"sd300", "Canon", "PowerShot SD300", 0},
                    OpenCase{"s3is", "Canon", "PowerShot S3 IS", 0},
                    OpenCase{"sx30", "Canon", "PowerShot SX30 IS", 0},
                    OpenCase{"optio_s4_by_size", "PENTAX", "Optio S4", 6114240},
                    OpenCase{"optio_750z", "PENTAX", "Optio 750Z", 0},
                    OpenCase{"avt", "AVT", "F-080C", 0},
                    OpenCase{"pixelink", "Pixelink", "A782", 0},
                    OpenCase{"casio", "CASIO", "EX-Z750", 0},
                    OpenCase{"casio_by_size", "CASIO", "EX-Z1050", 15499264}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// --- Canon geometry data ------------------------------------------------------------------------------------

struct GeometryCase {
    const char* name;
    const char* model;
    int rawWidth, rawHeight;
    int width, height, left, top;
    std::uint32_t pattern;
};

class RawCameraRuleCanonGeometry : public testing::TestWithParam<GeometryCase> {};

// Margins and sizes come from a lookup by model name. The pattern is given for the first visible
// photosite, so it depends on whether the margins are odd or even.
TEST_P(RawCameraRuleCanonGeometry, VisibleAreaFromTheData)
{
    const GeometryCase& c = GetParam();
    auto d = beforeRules("Canon", c.model, c.rawWidth, c.rawHeight);
    const ProtectedRun run = applyRules(*d);
    ASSERT_EQ(run.code, 0) << run.messages;
    // An empty message shows that the model was found: one missing from the data would be reported
    // even though the run ends with code 0.
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(d->leftMargin, c.left);
    EXPECT_EQ(d->topMargin, c.top);
    EXPECT_EQ(d->width, c.width);
    EXPECT_EQ(d->height, c.height);
    EXPECT_EQ(d->cfaPattern, c.pattern);
}

// For the 5D Mark II, 5792 - 158 is 5634 and 3804 - 51 is 3753, so the visible area reaches the
// right and bottom edges. Its left margin is even and its top margin odd, which moves green-blue
// at the raw origin down one row to 0x94. The 60D has two even margins and keeps 0x49. The D60
// loses 4 more columns and rows at the far edges, which leaves 3088 by 2078.
INSTANTIATE_TEST_SUITE_P(
    Models, RawCameraRuleCanonGeometry,
    testing::Values(
        // Green-blue at raw (0, 0) and an odd top margin: red at the origin.
        GeometryCase{"eos_5d_mark_ii", "EOS 5D Mark II", 5792, 3804, 5634, 3753, 158, 51, 0x94949494},
        // Sizes of 0 or below cut from the frame's far edges.
        GeometryCase{"eos_d60", "EOS D60", 3160, 2100, 3160 - 68 - 4, 2100 - 18 - 4, 68, 18, 0x94949494},
        GeometryCase{"eos_60d", "EOS 60D", 5360, 3516, 5360 - 146, 3516 - 54, 146, 54, 0x49494949},
        // The 4480 rule keeps its own pattern and starts a row lower when
        // the data's origin colour is not its green.
        GeometryCase{"powershot_g10", "PowerShot G10", 4480, 3348, 4432, 3322, 12, 14, 0x49494949}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// Unlike a camera with an unknown layout, a Canon body that the data does not list stays usable:
// the message is written, rawCount stays 1 and the frame is kept uncropped.
TEST(RawCameraRules, CanonModelMissingFromTheDataKeepsTheWholeFrame)
{
    auto d = beforeRules("Canon", "EOS Unreleased", 5792, 3804);
    const ProtectedRun run = applyRules(*d);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.messages, "test.raw: no layout for EOS Unreleased\n");
    EXPECT_EQ(d->width, 5792);
    EXPECT_EQ(d->height, 3804);
    EXPECT_EQ(d->leftMargin, 0);
    EXPECT_EQ(d->topMargin, 0);
    EXPECT_EQ(d->rawCount, 1);
}

// --- Whole files through identification ---------------------------------------------------------------------

TEST(RawCameraRulesFiles, HeaderlessAvtFileOfTenMegabytes)
{
    // The length is the only thing that identifies this file. It equals 2588 * 1958 * 2, two bytes
    // for each photosite with no header, which is why the data offset must be 0.
    std::vector<std::uint8_t> bytes(10134608, 0);
    auto d = decoderOver(bytes);
    const ProtectedRun run = runCaptured(*d, [&] { d->identifyRawFormat(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_STREQ(d->make, "AVT");
    EXPECT_STREQ(d->model, "F-510C");
    EXPECT_EQ(d->dataOffset, 0);
    EXPECT_TRUE(d->loadRaw == &RawDecoder::unpacked16_load_raw);
    EXPECT_EQ(d->width, 2588);
    EXPECT_EQ(d->height, 1958);
    EXPECT_EQ(d->rawCount, 1);
}

// "Optio S" takes its branch by the headerless size; a file with a
// signature has no such size, whatever its length.
TEST(RawCameraRulesFiles, SizeKeysNeverFireForFilesWithASignature)
{
    // A TIFF with make, model, a 640 by 480 image at 12 bits, no compression, and one strip at
    // 4096. The strip holds 460800 bytes, exactly three bytes for every two samples.
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "PENTAX");
    tiff.addAscii(ifd, 272, "Optio S");
    tiff.addLong(ifd, 256, {640});
    tiff.addLong(ifd, 257, {480});
    tiff.addShort(ifd, 258, {12});
    tiff.addShort(ifd, 259, {1});
    tiff.addLong(ifd, 273, {4096});
    tiff.addLong(ifd, 279, {640 * 480 * 3 / 2});
    // Padded to the very length of the headerless file below, so that the two differ in their
    // signature and not in their size.
    auto signed_ = decoderOver(tiff.build(3178560));
    ASSERT_EQ(runCaptured(*signed_, [&] { signed_->identifyRawFormat(); }).code, 0);
    EXPECT_STREQ(signed_->model, "Optio S");
    EXPECT_TRUE(signed_->loadRaw == &RawDecoder::bitpacked_load_raw);
    // 2068 comes from the rule for the model name, not from the 640 in the directory.
    EXPECT_EQ(signed_->width, 2068);

    // Zeros only, so the length has to supply the make and model too. It equals 2064 * 1540, one
    // byte for each photosite, which fits the eight-bit loader.
    auto headerless = decoderOver(std::vector<std::uint8_t>(3178560, 0));
    const ProtectedRun run = runCaptured(*headerless, [&] { headerless->identifyRawFormat(); });
    ASSERT_EQ(run.code, 0);
    EXPECT_STREQ(headerless->model, "Optio S");
    EXPECT_TRUE(headerless->loadRaw == &RawDecoder::eight_bit_load_raw);
    EXPECT_EQ(headerless->width, 2064);
}

// The metadata-only files name their body (the CR2 through its maker note's
// id) and, holding no raw data, are reported as not raw or as damaged.
TEST(RawCameraRulesFiles, RealCanonFilesIdentifyAndEndCleanly)
{
    std::vector<std::uint8_t> cr2 = readTestFile("CanonRaw.cr2");
    ASSERT_FALSE(cr2.empty());
    // Zeros are added at the end to get past the decoder's minimum file size. The max keeps a
    // longer file from being cut.
    cr2.resize(std::max<std::size_t>(cr2.size(), 100000), 0);
    auto d = decoderOver(cr2);
    const ProtectedRun run = runCaptured(*d, [&] { d->identifyRawFormat(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_STREQ(d->make, "Canon");
    EXPECT_STREQ(d->model, "EOS 350D DIGITAL");
    EXPECT_EQ(d->uniqueId, 0x80000189u);

    for (const char* name : {"CanonRaw.cr2", "CanonRaw.crw"}) {
        // The context has to be filled in before beginRawDevelopment, and endRawDevelopment must
        // run before the next file starts. The expectation comes after it, so a failed check
        // cannot leave a development open.
        RawDevelopContext* context = createRawDevelopContext();
        context->demosaicMethod = QStringLiteral("hphd");
        beginRawDevelopment(context);
        // The messages are swallowed to keep the test log readable; only the result code is
        // checked.
        testing::internal::CaptureStderr();
        const int result = developRawImage(QStringLiteral(BRIVANE_TEST_DATA_DIR "/raw/") + QString::fromLatin1(name));
        testing::internal::GetCapturedStderr();
        endRawDevelopment();
        EXPECT_TRUE(result == RawDevelopUnknownFormat || result == RawDevelopDecodeError) << name << ": " << result;
    }
}

TEST(RawCameraRulesFiles, Cr2LikeFileDecodesToItsSamples)
{
    const int width = 96, height = 24;
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(width) * height);
    // A step of 37 per column, plus 11 more per row, wrapped to 12 bits. Each row starts 3563
    // above the one before, modulo 4096, so swapped or shifted rows do not go unnoticed.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>((i * 37 + i / width * 11) & 0xFFF);
    std::vector<std::uint8_t> file = canonMosaicFile(frame, width, height, 64);
    file.resize(std::max<std::size_t>(file.size(), 100000), 0);
    auto d = decoderOver(file);
    const ProtectedRun run = runCaptured(*d, [&] { d->identifyRawFormat(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_STREQ(d->make, "Canon");
    EXPECT_STREQ(d->model, "EOS Kit");
    ASSERT_EQ(d->rawCount, 1) << run.messages;
    EXPECT_EQ(d->uniqueId, 0x80000169u);
    // The file stores the factors as red, green, green, blue, while the decoder keeps the second
    // green at index 3, hence the order 0, 1, 3, 2 here. The greens differ by one, 1000 and 1001,
    // so that a swap would show.
    EXPECT_EQ(d->cameraMultipliers[0], 2000);
    EXPECT_EQ(d->cameraMultipliers[1], 1000);
    EXPECT_EQ(d->cameraMultipliers[3], 1001);
    EXPECT_EQ(d->cameraMultipliers[2], 1500);
    EXPECT_TRUE(d->loadRaw == &RawDecoder::ljpeg_load_raw);
    ASSERT_EQ(d->rawWidth, width);
    ASSERT_EQ(d->rawHeight, height);
    // The order matters: the frame must exist before the loader writes to it, and the loader reads
    // from the current position of the stream.
    const ProtectedRun load = runCaptured(*d, [&] {
        d->allocateFrame();
        d->seek(d->dataOffset);
        d->loadRawData();
    });
    ASSERT_EQ(load.code, 0) << load.messages;
    // Mismatches are counted and checked once, so a broken decode gives one failure instead of up
    // to 2304.
    int wrong = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            wrong += d->raw(row, col) != frame[static_cast<std::size_t>(row) * width + col];
    EXPECT_EQ(wrong, 0);
}

// The kit's mosaic file with its frame header rewritten to a 5D Mark II's
// raw frame: identification reads only the header, and takes the visible
// area from the geometry data.
TEST(RawCameraRulesFiles, Cr2LikeFileTakesItsVisibleAreaFromTheData)
{
    const int width = 32, height = 24;
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(width) * height, 1000);
    // The scan still holds 32 by 24 samples after the header is rewritten, so this file must only
    // be identified and never loaded.
    std::vector<std::uint8_t> file = canonMosaicFile(frame, width, height, 16, "EOS 5D Mark II", 0x80000218);
    // The frame header: FF C3, length, precision, height, columns (of two
    // components each).
    const std::uint8_t sof[2] = {0xFF, 0xC3};
    // Takes the first FF C3 in the file, which relies on no earlier bytes forming that pair.
    const auto at = std::search(file.begin(), file.end(), sof, sof + 2);
    ASSERT_NE(at, file.end());
    const std::size_t header = static_cast<std::size_t>(at - file.begin());
    // Big-endian: 3804 is stored as 0E DC and 2896 as 0B 50. Two components for each of the 2896
    // columns give the raw width 5792.
    file[header + 5] = 3804 >> 8;
    file[header + 6] = 3804 & 0xFF;
    file[header + 7] = 2896 >> 8;
    file[header + 8] = 2896 & 0xFF;
    file.resize(std::max<std::size_t>(file.size(), 100000), 0);
    auto d = decoderOver(file);
    const ProtectedRun run = runCaptured(*d, [&] { d->identifyRawFormat(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(run.messages, "");
    EXPECT_STREQ(d->model, "EOS 5D Mark II");
    ASSERT_EQ(d->rawCount, 1);
    EXPECT_EQ(d->rawWidth, 5792);
    EXPECT_EQ(d->rawHeight, 3804);
    EXPECT_EQ(d->leftMargin, 158);
    EXPECT_EQ(d->topMargin, 51);
    EXPECT_EQ(d->width, 5634);
    EXPECT_EQ(d->height, 3753);
    // The rule's word 0x94949494, with the second green told apart at the
    // end of identification, as for every three-colour mosaic.
    EXPECT_EQ(d->cfaPattern, d->markSecondGreen(0x94949494u));
    // In 0x94 both greens have the code 1. Marking turns the one in the second row into 3, so
    // binary 10 01 01 00 becomes 10 11 01 00, which is 0xB4. The literal guards against a
    // markSecondGreen that changes nothing.
    EXPECT_EQ(d->cfaPattern, 0xB4B4B4B4u);
}

// Identify as the decode driver does, then load; the kit's files are
// smaller than the decoder's size floor.
ProtectedRun identifyAndLoad(RawDecoder& d)
{
    // Has to be lifted before identification, which is where a file that is too small would be
    // turned away.
    d.limits.minimumFileSize = 0;
    return runCaptured(d, [&] {
        d.identifyRawFormat();
        // A refused file ends here with code 0 and no frame, so callers must check rawCount before
        // they read any samples.
        if (d.rawCount == 0)
            return;
        d.allocateFrame();
        d.seek(d.dataOffset);
        d.loadRawData();
    });
}

struct CrwFileCase {
    const char* name;
    bool ramp;
    bool lowBits;
    // The code table set the file is written with; identification must report it as the decoder's
    // compression.
    int set;
};

class RawCameraRulesCrwFile : public testing::TestWithParam<CrwFileCase> {};

TEST_P(RawCameraRulesCrwFile, IdentifiesAndDecodesToItsSamples)
{
    const CrwFileCase& c = GetParam();
    // With low bits the low-bit area must cover the bytes that tell the two
    // kinds of file apart, as in the camera's files: 256 x 256.
    const int width = c.lowBits ? 256 : 128;
    const int height = c.lowBits ? 256 : 24;
    // Ten bits in the coded data, twelve when the separate low bits are added. The constant 0xABC
    // therefore becomes 0x2BC without them, and the ramps wrap around at 1024 or 4096.
    const unsigned mask = c.lowBits ? 0xFFF : 0x3FF;
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            samples[static_cast<std::size_t>(row) * width + col] =
                static_cast<std::uint16_t>((c.ramp ? row * 37 + col * 5 : 0xABC) & mask);
    auto d = decoderOver(canonCrwFile(samples, width, height, c.set, c.lowBits));
    // Decodes as well as identifies, so the comparison below covers the code table set and the low
    // bits together.
    const ProtectedRun run = identifyAndLoad(*d);
    ASSERT_EQ(run.code, 0) << run.messages;
    ASSERT_EQ(d->rawCount, 1) << run.messages;
    EXPECT_STREQ(d->make, "Canon");
    EXPECT_STREQ(d->model, "EOS Kit");
    EXPECT_TRUE(d->loadRaw == &RawDecoder::canon_crw_load_raw);
    EXPECT_EQ(d->compression, c.set);
    ASSERT_EQ(d->rawWidth, width);
    ASSERT_EQ(d->rawHeight, height);
    if (!c.lowBits) {
        EXPECT_EQ(d->whiteLevel, 0x3FFu);
    }
    int wrong = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            wrong += d->raw(row, col) != samples[static_cast<std::size_t>(row) * width + col];
    EXPECT_EQ(wrong, 0);
}

// The three table sets 0, 1 and 2 each occur, and both kinds of content are run with and without
// low bits.
INSTANTIATE_TEST_SUITE_P(
    Files, RawCameraRulesCrwFile,
    testing::Values(CrwFileCase{"constant", false, false, 0}, CrwFileCase{"ramp", true, false, 1},
                    CrwFileCase{"constant_low_bits", false, true, 2}, CrwFileCase{"ramp_low_bits", true, true, 0}),
    [](const testing::TestParamInfo<CrwFileCase>& info) { return std::string(info.param.name); });

TEST(RawCameraRulesFiles, SmallRawFileDecodesToItsSamples)
{
    // The sizes checked below come from the kit's result and not from these arguments.
    const CanonSmallRaw kit = canonSmallRawFile(32, 24);
    std::vector<std::uint8_t> file = kit.bytes;
    file.resize(std::max<std::size_t>(file.size(), 100000), 0);
    auto d = decoderOver(file);
    const ProtectedRun run = identifyAndLoad(*d);
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->rawWidth, kit.width);
    EXPECT_EQ(d->rawHeight, kit.height);
    // Here the 15 must come out of identification; it is the value that makes the rules choose the
    // luma and chroma loader.
    EXPECT_EQ(d->bitsPerSample, 15);
    ASSERT_EQ(d->rawCount, 1) << run.messages;
    EXPECT_STREQ(d->model, "EOS Kit");
    EXPECT_EQ(d->uniqueId, 0x80000285u);
    EXPECT_TRUE(d->loadRaw == &RawDecoder::canon_ycc_load_raw);
    EXPECT_EQ(d->cfaPattern, 0u);
    ASSERT_EQ(d->width, kit.width);
    ASSERT_EQ(d->height, kit.height);
    // This loader fills the image with four values per pixel instead of the raw mosaic. Only the
    // first three are compared below.
    ASSERT_EQ(d->image.size(), static_cast<std::size_t>(kit.width) * kit.height * 4);
    int wrong = 0;
    for (int row = 0; row < kit.height; ++row) {
        for (int col = 0; col < kit.width; ++col) {
            const std::size_t at = static_cast<std::size_t>(row) * kit.width + col;
            const int y = kit.luma[at];
            // Odd columns take the mean of their neighbours' chroma (the left
            // one alone on the last column).
            const std::size_t left = at - static_cast<std::size_t>(col % 2);
            // Even columns carry their own chroma, so `left` is the pixel itself there and the one
            // before it in odd columns.
            int cb = kit.cb[left], cr = kit.cr[left];
            if (col % 2 && col + 1 < kit.width) {
                // The 1 added before the shift rounds halves up: 3 and 6 give 10 >> 1, which is 5.
                // The entry at left + 2 is the right neighbour, and the condition above keeps it
                // inside the row.
                cb = (cb + kit.cb[left + 2] + 1) >> 1;
                cr = (cr + kit.cr[left + 2] + 1) >> 1;
            }
            // Red is luma plus cr, blue luma plus cb, and green takes fixed-point weights in units
            // of 1/4096. The shift rounds down for negative sums: cb 100 and cr 50 give -180200 >>
            // 12, which is -44 and not -43.
            const int want[3] = {y + cr, y + ((-778 * cb - cr * 2048) >> 12), y + cb};
            for (int k = 0; k < 3; ++k)
                if (d->pixel(row, col)[k] != want[k] && wrong++ < 5)
                    ADD_FAILURE() << row << "," << col << "," << k << ": " << d->pixel(row, col)[k] << " vs " << want[k];
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace

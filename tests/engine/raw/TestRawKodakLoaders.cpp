// The loaders of Kodak and Apple QuickTake data: streams whose samples are
// worked out by hand from the formats' rules (QuickTake 100, radial code,
// DC120, 8-bit luma/chroma), round trips through the kit's encoders (262,
// 65000), damaged data, and a kit-made 65000 file through identification.

#include "MakerRawEncoders.h"
#include "RawDecoderTestSupport.h"
#include "TiffWriter.h"

#include <random>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Readies a decoder for a loader to run on bytes in memory without identifying a file first. The
// sizes, pattern and colour count go in before allocateFrame, which takes no arguments and relies
// on the fields. Sizes are narrowed to 16 bits. A pattern of 0 (mosaic false) stands for a picture
// with full colour at each pixel.
std::unique_ptr<RawDecoder> frameOver(const std::vector<std::uint8_t>& bytes, int rawWidth, int rawHeight, int width,
                                      int height, bool mosaic = true)
{
    auto decoder = decoderOver(bytes);
    decoder->rawWidth = static_cast<std::uint16_t>(rawWidth);
    decoder->rawHeight = static_cast<std::uint16_t>(rawHeight);
    decoder->width = static_cast<std::uint16_t>(width);
    decoder->height = static_cast<std::uint16_t>(height);
    decoder->cfaPattern = mosaic ? 0x94949494 : 0;
    decoder->colorCount = 3;
    decoder->rawCount = 1;
    decoder->allocateFrame();
    return decoder;
}

// Goes through loadRawData with the loader set as a member pointer, the same entry that the
// identified file at the end uses. The loader reads from the stream's current position, so a
// caller whose data starts later must move the position first.
ProtectedRun load(RawDecoder& decoder, RawDecoder::Loader loader)
{
    decoder.loadRaw = loader;
    return runCaptured(decoder, [&] { decoder.loadRawData(); });
}

// Checks the code and the message together, so a run that stops for some other reason does not
// count as a corrupt-data report.
void expectCorrupt(const ProtectedRun& run)
{
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

// ------------------------------------------------------------ QuickTake ---

// A 2 x 2 picture: green steps 8 (+2) and 9 (+8), red/blue steps of
// sharpness 2, codes 3 (+8) and 0 (-8). In the plane: green 130 and 138,
// red/blue 136 and 120, sharpened to 146 and 122; through the output curve:
// 192, 230, 175 and 210.
TEST(QuickTake, TwoByTwoWorkedOut)
{
    // 0x89 gives the two green codes 8 and 9, high half first; 0xC0 begins with the bits 11 00,
    // the red/blue codes 3 and 0. The four codes take 12 bits and the zeros behind them are spare.
    auto decoder = frameOver({0x89, 0xC0, 0, 0, 0, 0}, 2, 2, 2, 2);
    const ProtectedRun run = load(*decoder, &RawDecoder::quicktake_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    // Green lies on the diagonal: 130 becomes 192 and 138 becomes 210. The sharpened red/blue
    // samples lie off it: 146 becomes 230 and 122 becomes 175.
    EXPECT_EQ(decoder->raw(0, 0), 192);
    EXPECT_EQ(decoder->raw(0, 1), 230);
    EXPECT_EQ(decoder->raw(1, 0), 175);
    EXPECT_EQ(decoder->raw(1, 1), 210);
    // The white level belongs to the output curve's 10-bit scale, not to the 8-bit values of the
    // plane.
    EXPECT_EQ(decoder->whiteLevel, 1023u);
}

TEST(QuickTake, PictureLargerThanThePlaneIsRefused)
{
    const std::vector<std::uint8_t> bytes(64, 0);
    // Each picture is one step too large in one direction only, 481 rows here and 641 columns
    // below, so both limits are exercised.
    auto tall = frameOver(bytes, 640, 481, 640, 481);
    expectCorrupt(load(*tall, &RawDecoder::quicktake_load_raw));
    auto wide = frameOver(bytes, 641, 2, 641, 2);
    expectCorrupt(load(*wide, &RawDecoder::quicktake_load_raw));
}

// ---------------------------------------------------------- radial code ---

// One group of 4 x 4 with all multipliers 16 (the working rows stay 2048).
// Colour 0, first pass: tree 1 gives 8, so the cell takes four values of
// tree 18 (12, 4, 20, 28, times 16), column 1 before column 0. Second pass
// and colours 1 and 2: tree 1 gives 0, one cell of predictions. Worked out,
// the samples before the curve are
//   320  256  192  192
//   448  448  256   64
//  1324 1038  752  752
//  1200 1200 1300 1400
TEST(KodakRadial, OneGroupWorkedOut)
{
    RawBitWriter writer;
    for (int c = 0; c < 3; ++c)
        writer.put(16, 6);
    writer.put(0xFF, 8);   // tree 1: value 8
    // The cell is filled column by column, top before bottom, starting with column 1. So 12 x 16 =
    // 192 lands at (0,2), 4 x 16 = 64 at (1,3), 20 x 16 = 320 at (0,0) and 28 x 16 = 448 at (1,1).
    writer.put(1, 5);      // tree 18: 12
    writer.put(0, 5);      // 4
    writer.put(2, 5);      // 20
    writer.put(3, 5);      // 28
    writer.put(0, 1);      // colour 0, second pass: tree 1 gives 0
    // With one zero bit each, colours 1 and 2 stay at the neutral 2048, so the positions between
    // colour 0 samples become the mean of their left and right neighbours: (0,1) is (320 + 192) /
    // 2 = 256. At the edge the single neighbour serves for both sides, which makes (0,3) 192.
    writer.put(0, 1);      // colour 1
    writer.put(0, 1);      // colour 2
    writer.flushWithZeros();
    std::vector<std::uint8_t> bytes = writer.bytes();
    // The codes fill only 49 bits; the extra zero bytes keep the stream from ending right behind
    // the last one.
    bytes.insert(bytes.end(), 8, 0);
    auto decoder = frameOver(bytes, 4, 4, 4, 4);
    const ProtectedRun run = load(*decoder, &RawDecoder::kodak_rdc_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    // Through the curve: 0..1280 -> 0..1344, 1280..2320 -> 1344..3616.
    const int expected[4][4] = {
        {336, 269, 202, 202}, {470, 470, 269, 67}, {1440, 1090, 790, 790}, {1260, 1260, 1388, 1606}};
    // The curve is straight between its points and rounds to the nearest whole number: 256 x 1344
    // / 1280 = 268.8 gives 269, and 1324 gives 1344 + 44 x 2272 / 1040 = 1440.1, hence 1440.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(decoder->raw(row, col), expected[row][col]) << row << "," << col;
    }
    EXPECT_EQ(decoder->toneCurve[1280], 1344);
    // The last point of the curve is at 4095; the entries above it, up to the end of the table,
    // keep its value.
    EXPECT_EQ(decoder->toneCurve[4095], 16383);
    EXPECT_EQ(decoder->toneCurve[65535], 16383);
    EXPECT_EQ(decoder->whiteLevel, 0x3FFFu);
}

TEST(KodakRadial, ZeroMultiplierAndTooWidePicturesAreRefused)
{
    // All-zero data makes the first 6-bit multiplier 0, which cannot be used as a divisor.
    auto zero = frameOver(std::vector<std::uint8_t>(32, 0), 4, 4, 4, 4);
    expectCorrupt(load(*zero, &RawDecoder::kodak_rdc_load_raw));
    // The fill 0x41 reads as the multipliers 16, 20 and 5, none of them 0, so the refusal of this
    // picture does not come from the check above.
    auto wide = frameOver(std::vector<std::uint8_t>(32, 0x41), 772, 4, 772, 4);
    expectCorrupt(load(*wide, &RawDecoder::kodak_rdc_load_raw));
}

// An odd half width makes the last cell reach one column left of the
// picture; it must stay inside the working rows.
TEST(KodakRadial, OddHalfWidthStaysInside)
{
    // The half width is 3 and cells are two columns wide, taken from the right: the start column
    // goes from 3 to 1 to -1. The multipliers read from 0x42 are 16, 36 and 9, so the zero check
    // does not end the load early.
    std::vector<std::uint8_t> bytes(256, 0x42);
    auto decoder = frameOver(bytes, 6, 4, 6, 4);
    const ProtectedRun run = load(*decoder, &RawDecoder::kodak_rdc_load_raw);
    // Either ending will do, because the test is about where the last cell is written and not
    // about the sample values.
    EXPECT_TRUE(run.code == 0 || isCorruptReport(run.messages)) << run.messages;
}

// ----------------------------------------------------------------- DC120 ---

TEST(KodakDc120, RowsAreRotated)
{
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < 2; ++row) {
        // Each stored row has 848 bytes however narrow the picture is. Since 7 is odd, 256
        // neighbouring bytes are all different, so a shift that is wrong by a few columns shows up
        // in the samples.
        for (int i = 0; i < 848; ++i)
            bytes.push_back(static_cast<std::uint8_t>((i * 7 + row * 3) & 0xFF));
    }
    auto decoder = frameOver(bytes, 30, 2, 30, 2);
    const ProtectedRun run = load(*decoder, &RawDecoder::dc120_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(decoder->raw(0, 5), bytes[5]);
    // Row 1: shift 192 + 636 = 828.
    EXPECT_EQ(decoder->raw(1, 0), bytes[848 + 828]);
    // Column 19 plus the shift of 828 is 847, the last byte of the row; column 20 reaches 848 and
    // wraps to the row's first byte.
    EXPECT_EQ(decoder->raw(1, 19), bytes[848 + 847]);
    EXPECT_EQ(decoder->raw(1, 20), bytes[848 + 0]);
    EXPECT_EQ(decoder->whiteLevel, 255u);

    // 900 bytes hold the first row of 848 and only 52 bytes of the second.
    auto shortRow = frameOver(std::vector<std::uint8_t>(900, 1), 30, 2, 30, 2);
    expectCorrupt(load(*shortRow, &RawDecoder::dc120_load_raw));
}

// ---------------------------------------------------- 8-bit luma/chroma ---

TEST(KodakYrgb, LumaAndSharedChromaThroughTheCurve)
{
    // Even-row luma, chroma pairs (cb, cr) for columns 0-1 and 2-3, odd-row luma.
    const std::vector<std::uint8_t> bytes = {100, 2, 250, 255, 136, 132, 148, 88, 50, 60, 70, 80};
    auto decoder = frameOver(bytes, 4, 2, 4, 2, false);
    // The curve gives a different odd number for each input, so a sample that skipped the curve or
    // took the wrong entry is noticed. Its entry for 255 is 511, the white level expected below.
    for (int i = 0; i < 256; ++i)
        decoder->toneCurve[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(2 * i + 1);
    const ProtectedRun run = load(*decoder, &RawDecoder::kodak_yrgb_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    // cb 8, cr 4: G = y - 3; cb 20, cr -40: G = y + 5. R = G + cr, B = G + cb,
    // each limited to 0..255.
    const int rgb[2][4][3] = {{{101, 97, 105}, {3, 0, 7}, {215, 255, 255}, {220, 255, 255}},
                              {{51, 47, 55}, {61, 57, 65}, {35, 75, 95}, {45, 85, 105}}};
    // Red and blue are formed from green before green is limited. At (0,1) luma 2 gives green -1,
    // so red is -1 + 4 = 3 and blue -1 + 8 = 7, while green itself is stored as 0. From the
    // limited green, red would come out as 4.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(decoder->pixel(row, col)[c], 2 * rgb[row][col][c] + 1) << row << "," << col << "," << c;
        }
    }
    EXPECT_EQ(decoder->whiteLevel, 511u);

    // A pair of rows four columns wide needs 4 + 4 + 4 = 12 bytes; this is one short.
    auto shortData = frameOver(std::vector<std::uint8_t>(11, 1), 4, 2, 4, 2, false);
    expectCorrupt(load(*shortData, &RawDecoder::kodak_yrgb_load_raw));
}

// ------------------------------------------------------------------ 262 ---

TEST(Kodak262, TwoStripsRoundTrip)
{
    const int width = 6, height = 40;
    // The fixed seed gives the same samples on each run and platform, so a failing index can be
    // reproduced.
    std::mt19937 random(262);
    std::vector<int> values;
    for (int i = 0; i < width * height; ++i)
        values.push_back(static_cast<int>(random() % 256));
    // Four filler bytes stand before the data. The encoder is told about them and the stream
    // starts behind them, so offsets counted from the start of the data instead of the stream
    // would miss the strips.
    std::vector<std::uint8_t> bytes = {9, 9, 9, 9};
    const std::vector<std::uint8_t> data = encodeKodak262(values, width, height, 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    auto decoder = frameOver(bytes, width, height, width, height);
    decoder->stream->position = 4;
    const ProtectedRun run = load(*decoder, &RawDecoder::kodak_262_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(decoder->rawImage[i], values[i]) << i;

    // A first value of -1 lies outside 0..255.
    auto negative = frameOver(encodeKodak262({-1, 0}, 2, 1, 0), 2, 1, 2, 1);
    expectCorrupt(load(*negative, &RawDecoder::kodak_262_load_raw));
}

// ---------------------------------------------------------------- 65000 ---

struct BlockCase {
    // Becomes part of the test's name, so it must be unique in its suite and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<int> values;
};

class Kodak65000Block : public ::testing::TestWithParam<BlockCase> {};

TEST_P(Kodak65000Block, DifferencesComeBack)
{
    const BlockCase& param = GetParam();
    std::vector<std::uint8_t> bytes = encodeKodak65000Differences(param.values);
    const std::size_t blockBytes = bytes.size();
    // The bytes behind the block give a reader that goes too far something to consume, so the
    // mistake shows in the final position rather than as an end of data.
    bytes.insert(bytes.end(), 16, 0xEE);
    auto decoder = decoderOver(bytes);
    int out[32] = {};
    // Starts at neither of the expected answers: read_block returns 0 for differences and 1 for
    // literal samples.
    int literal = -1;
    const ProtectedRun run = runCaptured(*decoder, [&] {
        literal = decoder->kodak_65000_read_block(out, static_cast<int>(param.values.size()));
    });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(literal, 0);
    for (std::size_t i = 0; i < param.values.size(); ++i)
        EXPECT_EQ(out[i], param.values[i]) << i;
    EXPECT_EQ(static_cast<std::size_t>(decoder->stream->position), blockBytes);
}

// n = 6: m = 8, four length bytes, no two-byte start; n = 4 and 12: m mod 8
// is 4, so the bits start with two bytes.
INSTANTIATE_TEST_SUITE_P(Counts, Kodak65000Block,
                         ::testing::Values(BlockCase{"six_values", {5, -3, 0, 100, -2048, 4095}},
                                           BlockCase{"four_values_two_byte_start", {1, -1, 7, -7}},
                                           BlockCase{"twelve_values", {0, 1, 2, 3, -4, 5, 600, -700, 800, 0, 0, 12}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kodak65000, LengthByte0xD0MakesTheBlockLiteral)
{
    const std::vector<int> values = {0xD01, 0x234, 0x0AB, 0xFFF, 0, 1, 2, 3};
    std::vector<std::uint8_t> bytes = encodeKodak65000Literal(values, true);
    // Taken as two bit lengths, 0xD0 has 13 in its upper half, more than the 12 bits a difference
    // of 12-bit samples can need. That impossible length marks the block as literal.
    ASSERT_EQ(bytes[0], 0xD0);
    auto decoder = decoderOver(bytes);
    // Literal samples are packed in 16-bit words read in the file's byte order. 0x4D4D is
    // big-endian, which has to match the true passed to the encoder.
    decoder->byteOrder = 0x4D4D;
    int out[16] = {};
    int literal = -1;
    // Six values are asked for but eight are written, since literal samples come in groups of
    // eight. The output array needs room for the count rounded up.
    const ProtectedRun run = runCaptured(*decoder, [&] { literal = decoder->kodak_65000_read_block(out, 6); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(literal, 1);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(out[i], values[i]) << i;
}

TEST(Kodak65000, MosaicBlocksOfDifferencesAndLiterals)
{
    // A row is split into blocks of 256 samples, so 300 columns give a full block and one of 44.
    const int width = 300;
    std::mt19937 random(65000);
    std::vector<int> row(width);
    for (int& v : row)
        v = static_cast<int>(random() % 4096);
    // The leading digit E plays the part of the impossible length, 14 here, that turns the block
    // literal.
    row[256] = 0xE00;   // the second block is stored literally
    std::vector<int> diffs;
    int pred[2] = {};
    for (int i = 0; i < 256; ++i) {
        // Each difference is taken from the sample two columns back, the nearest of the same
        // colour in the row; the first two are taken from 0.
        diffs.push_back(row[static_cast<std::size_t>(i)] - pred[i & 1]);
        pred[i & 1] = row[static_cast<std::size_t>(i)];
    }
    std::vector<std::uint8_t> bytes = encodeKodak65000Differences(diffs);
    const std::vector<std::uint8_t> literal =
        encodeKodak65000Literal(std::vector<int>(row.begin() + 256, row.end()), true);
    bytes.insert(bytes.end(), literal.begin(), literal.end());
    auto decoder = frameOver(bytes, width, 1, width, 1);
    decoder->byteOrder = 0x4D4D;
    const ProtectedRun run = load(*decoder, &RawDecoder::kodak_cfa65000_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    for (int i = 0; i < width; ++i)
        ASSERT_EQ(decoder->raw(0, i), row[static_cast<std::size_t>(i)]) << i;
}

TEST(Kodak65000, NegativePredictorReadsTheCurveAtZero)
{
    auto decoder = frameOver(encodeKodak65000Differences({-5}), 1, 1, 1, 1);
    // The predictor becomes 0 - 5 = -5, which is no index into the curve. A distinctive value at
    // entry 0 proves that this entry was read in its place.
    decoder->toneCurve[0] = 77;
    const ProtectedRun run = load(*decoder, &RawDecoder::kodak_cfa65000_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(decoder->raw(0, 0), 77);

    // Columns 0 and 2 share a predictor: 4000 + 96 = 4096, the first value that no longer fits in
    // 12 bits. The 7 belongs to column 1 and has no part in it.
    auto above = frameOver(encodeKodak65000Differences({4000, 7, 96}), 3, 1, 3, 1);
    expectCorrupt(load(*above, &RawDecoder::kodak_cfa65000_load_raw));
}

TEST(Kodak65000, LumaChromaPair)
{
    // y00 500, y01 510, y10 600, y11 580; cb 40, cr -80: G 10, B 50, R -70.
    auto decoder = frameOver(encodeKodak65000Differences({500, 10, 600, -20, 40, -80}), 2, 2, 2, 2, false);
    // Luma is predicted within its own row: 500 + 10 = 510 above, and 600 - 20 = 580 below, where
    // the row starts again from 0. The one chroma pair serves all four pixels.
    const ProtectedRun run = load(*decoder, &RawDecoder::kodak_65000_ycc_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    const int y[2][2] = {{500, 510}, {600, 580}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(decoder->pixel(r, c)[0], y[r][c] - 70);
            EXPECT_EQ(decoder->pixel(r, c)[1], y[r][c] + 10);
            EXPECT_EQ(decoder->pixel(r, c)[2], y[r][c] + 50);
        }
    }
    // The second luma is 1000 + 30 = 1030, past the 10-bit limit of 1023, though the first one is
    // still inside.
    auto outside = frameOver(encodeKodak65000Differences({1000, 30, 0, 0, 0, 0}), 2, 2, 2, 2, false);
    expectCorrupt(load(*outside, &RawDecoder::kodak_65000_ycc_load_raw));
}

TEST(Kodak65000, RgbRunningSums)
{
    auto decoder = frameOver(encodeKodak65000Differences({100, 200, 300, 5, -5, 10, 1, 1, 1}), 3, 1, 3, 1);
    const ProtectedRun run = load(*decoder, &RawDecoder::kodak_65000_rgb_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    // The frame was set up as a mosaic, but this loader delivers full colour: the mosaic samples
    // are gone afterwards and the result is read through pixel().
    EXPECT_TRUE(decoder->rawImage.empty());
    // Each colour keeps its own sum along the row, for example green 200, 200 - 5 = 195, 195 + 1 =
    // 196.
    const int expected[3][3] = {{100, 200, 300}, {105, 195, 310}, {106, 196, 311}};
    for (int col = 0; col < 3; ++col) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(decoder->pixel(0, col)[c], expected[col][c]) << col << "," << c;
    }
    auto negative = frameOver(encodeKodak65000Differences({-1, 0, 0}), 1, 1, 1, 1);
    expectCorrupt(load(*negative, &RawDecoder::kodak_65000_rgb_load_raw));
}

// ----------------------------------------------------------- bad input ---

struct DamagedCase {
    const char* name;
    RawDecoder::Loader loader;
    std::size_t bytes;
    std::uint8_t fill;
};

class DamagedKodakData : public ::testing::TestWithParam<DamagedCase> {};

// In the cfa65000_cut case the 60 visible columns form one block whose lengths, two to a byte,
// take 30 of the 32 bytes.
TEST_P(DamagedKodakData, EndsWithACorruptDataReportInsideTheArrays)
{
    const DamagedCase& param = GetParam();
    // The raw frame is larger than the visible one in both directions, so loaders that count by
    // either size are covered.
    auto decoder = frameOver(std::vector<std::uint8_t>(param.bytes, param.fill), 64, 8, 60, 6);
    expectCorrupt(load(*decoder, param.loader));
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, DamagedKodakData,
    ::testing::Values(DamagedCase{"quicktake_empty", &RawDecoder::quicktake_load_raw, 0, 0},
                      DamagedCase{"radial_empty", &RawDecoder::kodak_rdc_load_raw, 0, 0},
                      DamagedCase{"radial_ones", &RawDecoder::kodak_rdc_load_raw, 40, 0xFF},
                      DamagedCase{"dc120_empty", &RawDecoder::dc120_load_raw, 0, 0},
                      DamagedCase{"yrgb_empty", &RawDecoder::kodak_yrgb_load_raw, 0, 0},
                      DamagedCase{"kodak262_empty", &RawDecoder::kodak_262_load_raw, 0, 0},
                      DamagedCase{"kodak262_offsets_past_the_end", &RawDecoder::kodak_262_load_raw, 40, 0x7F},
                      DamagedCase{"cfa65000_empty", &RawDecoder::kodak_cfa65000_load_raw, 0, 0},
                      DamagedCase{"cfa65000_ones", &RawDecoder::kodak_cfa65000_load_raw, 100, 0xFF},
                      // Lengths of one bit for the first row's block, then
                      // only two bytes of its differences.
                      DamagedCase{"cfa65000_cut", &RawDecoder::kodak_cfa65000_load_raw, 32, 0x11},
                      DamagedCase{"ycc65000_empty", &RawDecoder::kodak_65000_ycc_load_raw, 0, 0},
                      DamagedCase{"rgb65000_empty", &RawDecoder::kodak_65000_rgb_load_raw, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A small Kodak file made by the kit: compression 65000, mosaic (photometric
// 32803), 32 x 24 samples in one block of differences per row.
TEST(Kodak65000File, IdentifiedAndLoaded)
{
    const int width = 32, height = 24;
    std::vector<std::uint8_t> data;
    std::vector<int> expected;
    for (int row = 0; row < height; ++row) {
        std::vector<int> diffs;
        // Each row is a block of its own, so the predictors start again from 0.
        int pred[2] = {};
        for (int col = 0; col < width; ++col) {
            // The largest value is 23 x 97 + 31 x 31 = 3192, so the samples stay within 12 bits
            // without wrapping.
            const int value = (row * 97 + col * 31) % 4096;
            expected.push_back(value);
            diffs.push_back(value - pred[col & 1]);
            pred[col & 1] = value;
        }
        const std::vector<std::uint8_t> block = encodeKodak65000Differences(diffs);
        data.insert(data.end(), block.begin(), block.end());
    }
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Kodak");
    tiff.addAscii(ifd, 272, "Test Camera");
    tiff.addLong(ifd, 256, {width});
    tiff.addLong(ifd, 257, {height});
    tiff.addShort(ifd, 258, {12});
    tiff.addShort(ifd, 259, {65000});
    tiff.addShort(ifd, 262, {32803});
    tiff.addData(ifd, 273, 279, data);
    // The samples alone make a far smaller file; it is padded to the size floor of 100,000 bytes.
    auto decoder = decoderOver(tiff.build(100000));
    const ProtectedRun identified = runCaptured(*decoder, [&] { decoder->identifyRawFormat(); });
    ASSERT_EQ(identified.code, 0) << identified.messages;
    ASSERT_NE(decoder->rawCount, 0);
    // Nothing here sets the loader by hand: it has to follow from the compression and photometric
    // tags.
    EXPECT_TRUE(decoder->loadRaw == &RawDecoder::kodak_cfa65000_load_raw);
    ASSERT_EQ(decoder->width, width);
    ASSERT_EQ(decoder->height, height);
    // The order matters: the frame is sized from what identification found, and the stream has to
    // stand at the data before the loader reads.
    const ProtectedRun loaded = runCaptured(*decoder, [&] {
        decoder->allocateFrame();
        decoder->seek(decoder->dataOffset);
        decoder->loadRawData();
    });
    ASSERT_EQ(loaded.code, 0) << loaded.messages;
    for (int row = 0; row < height; ++row) {
        // The expected samples go through the decoder's own curve, so the comparison holds
        // whatever curve identification left in place.
        for (int col = 0; col < width; ++col)
            ASSERT_EQ(decoder->raw(row, col), decoder->toneCurve[static_cast<std::size_t>(expected[static_cast<std::size_t>(row * width + col)])])
                << row << "," << col;
    }
}

} // namespace

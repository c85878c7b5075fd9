// The loaders of Nikon, Pentax, Olympus, Panasonic and Sony data: round trips
// through the kit's encoders, streams worked out by hand from the formats'
// rules, and damaged data.

#include "MakerRawEncoders.h"
#include "RawDecoderTestSupport.h"
#include "RawPackers.h"

#include <algorithm>
#include <cstring>
#include <random>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Gives a decoder over `bytes` whose frame fields are set by hand, so that a loader can run
// without a parsed file: raw size, visible size, a three-colour mosaic and one raw image. The
// frame is allocated last, after its sizes are set, so pass other sizes in here and do not change
// them afterwards. The casts keep 16 bits, so no side may exceed 65535.
std::unique_ptr<RawDecoder> mosaicOver(const std::vector<std::uint8_t>& bytes, int rawWidth, int rawHeight, int width,
                                       int height)
{
    auto decoder = decoderOver(bytes);
    decoder->rawWidth = static_cast<std::uint16_t>(rawWidth);
    decoder->rawHeight = static_cast<std::uint16_t>(rawHeight);
    decoder->width = static_cast<std::uint16_t>(width);
    decoder->height = static_cast<std::uint16_t>(height);
    decoder->cfaPattern = 0x94949494;
    decoder->colorCount = 3;
    decoder->rawCount = 1;
    decoder->allocateFrame();
    return decoder;
}

// Runs one loader through loadRawData and returns what runCaptured caught: `code` is 0 when the
// loader finished and 1 when it gave up on the data, with the reason in `messages`. The samples
// stay in the decoder, so a test must keep it alive until it has compared them.
ProtectedRun load(RawDecoder& decoder, RawDecoder::Loader loader)
{
    decoder.loadRaw = loader;
    return runCaptured(decoder, [&] { decoder.loadRawData(); });
}

// ---------------------------------------------------------------- Nikon ---

const TreeSource kNikonTrees[6] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {0x05, 0x04, 0x03, 0x06, 0x02, 0x07, 0x01, 0x00, 0x08, 0x09, 0x0b, 0x0a, 0x0c, 0x00, 0x00, 0x00}},
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {0x39, 0x5a, 0x38, 0x27, 0x16, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x0b, 0x0c, 0x0c, 0x00, 0x00}},
    {{0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x05, 0x04, 0x06, 0x03, 0x07, 0x02, 0x08, 0x01, 0x09, 0x00, 0x0a, 0x0b, 0x0c, 0x00, 0x00, 0x00}},
    {{0, 1, 4, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {0x05, 0x06, 0x04, 0x07, 0x08, 0x03, 0x09, 0x02, 0x01, 0x00, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x00}},
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0}, {0x08, 0x5c, 0x4b, 0x3a, 0x29, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x0d, 0x0e, 0x00}},
    {{0, 1, 4, 2, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {0x07, 0x06, 0x08, 0x05, 0x09, 0x04, 0x0a, 0x03, 0x0b, 0x0c, 0x02, 0x00, 0x01, 0x0d, 0x0e}},
};

// A finished file image whose offsets count from its first byte. dataOffset depends on the skip,
// the curve's length and the padding, so take it from here and do not work it out again in a test.
struct NikonFile {
    std::vector<std::uint8_t> bytes;
    int metaOffset;
    int dataOffset;
};

// Maker data at offset 16 (version bytes, `skip` bytes, predictors, curve
// size, points, and the split row at +562 for a version 0x44 0x20 curve),
// then the coded rows.
NikonFile nikonFile(std::uint8_t p, std::uint8_t q, int skip, const int vertical[4], const std::vector<unsigned>& curve,
                    int splitRow, const std::vector<std::uint8_t>& data)
{
    NikonFile file;
    file.metaOffset = 16;
    std::vector<std::uint8_t> meta = {p, q};
    // The filler is not zero: a loader that skipped too few bytes would take 0xAAAA for a
    // predictor, and the samples would come out wrong.
    meta.insert(meta.end(), static_cast<std::size_t>(skip), 0xAA);
    // Predictors, curve size and points are all big-endian here, which is the order that
    // nikonDecoder sets. The predictors go row by row: columns 0 and 1 of row 0, then columns 0
    // and 1 of row 1.
    for (int i = 0; i < 4; ++i)
        appendU16(meta, static_cast<unsigned>(vertical[i]), true);
    appendU16(meta, static_cast<unsigned>(curve.size()), true);
    for (const unsigned point : curve)
        appendU16(meta, point, true);
    if (p == 0x44 && q == 0x20) {
        // Offsets 562 and 563 count from the version bytes. Five points end at 2 + 8 + 2 + 10 =
        // 22, and zeros fill the gap up to the split row. With this version a curve may have at
        // most 275 points, since 12 + 2 * 275 = 562; more would have bytes overwritten by the
        // split row.
        meta.resize(std::max<std::size_t>(meta.size(), 564), 0);
        meta[562] = static_cast<std::uint8_t>(splitRow >> 8);
        meta[563] = static_cast<std::uint8_t>(splitRow);
    }
    // The leading bytes keep the maker data away from offset 0, so a loader that ignored
    // metaOffset would read zeros in its place.
    file.bytes.assign(16, 0);
    file.bytes.insert(file.bytes.end(), meta.begin(), meta.end());
    file.dataOffset = static_cast<int>(file.bytes.size());
    file.bytes.insert(file.bytes.end(), data.begin(), data.end());
    return file;
}

// The order mark 0x4D4D is TIFF's big-endian one and has to agree with how nikonFile writes its
// numbers. Raw and visible sizes are equal, so no margin hides a wrong sample, and the stream is
// left at the first coded row.
std::unique_ptr<RawDecoder> nikonDecoder(const NikonFile& file, int bits, int width, int height)
{
    auto decoder = mosaicOver(file.bytes, width, height, width, height);
    decoder->byteOrder = 0x4D4D;
    decoder->bitsPerSample = bits;
    decoder->metaOffset = file.metaOffset;
    decoder->dataOffset = file.dataOffset;
    decoder->stream->position = file.dataOffset;
    return decoder;
}

// `firstTree` is an index into kNikonTrees and may be at most 4, because the rows from the split
// onward use the entry after it.
struct NikonSplitCase {
    const char* name;
    int bits;
    int firstTree;
};

class NikonSplit : public ::testing::TestWithParam<NikonSplitCase> {};

// A curve of five points, rows coded with tree t up to the split row and with
// tree t + 1 from there on; the samples come back through the curve.
TEST_P(NikonSplit, RowsFromTheSplitUseTheNextTree)
{
    const NikonSplitCase& param = GetParam();
    const int width = 6, height = 4, split = 2;
    const int max = 1 << param.bits;
    // Five points bound four equal intervals, 1024 wide at 12 bits and 4096 wide at 14 bits. The
    // slopes differ between the first two intervals, so a sample looked up in the wrong one gives
    // another result.
    const std::vector<unsigned> points = param.bits == 12 ? std::vector<unsigned>{0, 100, 1000, 2000, 4000}
                                                          : std::vector<unsigned>{0, 4000, 5000, 6000, 7000};
    // The curve between its points, as the maker data defines it.
    const int step = max / 4;
    // Linear interpolation in whole numbers, rounded down. At 12 bits, 1000 lies in interval 0 and
    // gives (0 * 24 + 100 * 1000) / 1024 = 97; 2000 lies 976 into interval 1 and gives (100 * 48 +
    // 1000 * 976) / 1024 = 957. `h` must stay below `max`, or i + 1 would pass the fifth point.
    auto curveAt = [&](int h) {
        const int i = h / step;
        return (static_cast<int>(points[static_cast<std::size_t>(i)]) * (step - h % step)
                + static_cast<int>(points[static_cast<std::size_t>(i + 1)]) * (h % step))
               / step;
    };
    const int vertical[4] = {990, 1000, 1990, 2000};
    // Columns 0 and 1 are predicted from the row two above, or from `vertical` in the first two
    // rows; later columns from the sample two to the left. Row 0 therefore starts with 1000 - 990
    // = 10 and row 2 with 1003 - 1000 = 3, while 1101 - 1003 and 1060 - 1101 give the two large
    // differences.
    const std::vector<int> values = {1000, 1010, 1020, 1030, 1040, 1050,    //
                                     2000, 2005, 2010, 2015, 2020, 2025,    //
                                     1003, 1012, 1101, 1033, 1060, 1049,    // 98 and -41: shifted codes of tree 1
                                     2010, 2001, 2012, 2016, 2030, 2021};
    // Rows 0 and 1 get the first tree, rows 2 and 3 the next. A loader that changed trees at
    // another row would read codes of the wrong length and lose its place in the stream.
    std::vector<const TreeSource*> trees;
    for (int row = 0; row < height; ++row)
        trees.push_back(&kNikonTrees[param.firstTree + (row >= split ? 1 : 0)]);
    const std::vector<std::uint8_t> data =
        encodeNikonData(alternatingDifferences(values, width, height, vertical), width, trees);

    const NikonFile file = nikonFile(0x44, 0x20, 0, vertical, points, split, data);
    auto decoder = nikonDecoder(file, param.bits, width, height);
    const ProtectedRun run = load(*decoder, &RawDecoder::nikon_nef_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col)
            EXPECT_EQ(decoder->raw(row, col), curveAt(values[static_cast<std::size_t>(row * width + col)]))
                << row << "," << col;
    }
}

// The tree goes with the depth: 12 bits start at entry 0, 14 bits at entry 3. The names end up in
// the test names, where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Trees, NikonSplit,
                         ::testing::Values(NikonSplitCase{"twelve_bits_tree0_then_1", 12, 0},
                                           NikonSplitCase{"fourteen_bits_tree3_then_4", 14, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The samples must come back as they were coded, with no curve applied. The points are still
// written into the file, so that reading them by mistake would change the result.
TEST(NikonVersion, Version46ReadsNoCurveAndUsesTree2)
{
    const int width = 4, height = 2;
    const int vertical[4] = {10, 20, 30, 40};
    const std::vector<int> values = {15, 25, 35, 45, 50, 60, 70, 80};
    const std::vector<int> diffs = alternatingDifferences(values, width, height, vertical);
    const std::vector<const TreeSource*> trees(height, &kNikonTrees[2]);
    // Points that a reader of the curve would take: 7, 7, 7.
    const NikonFile file = nikonFile(0x46, 0x30, 0, vertical, {7, 7, 7}, 0, encodeNikonData(diffs, width, trees));
    auto decoder = nikonDecoder(file, 12, width, height);
    const ProtectedRun run = load(*decoder, &RawDecoder::nikon_nef_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    for (int i = 0; i < width * height; ++i)
        EXPECT_EQ(decoder->rawImage[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)]);
    // The table still maps 0 and 1 to themselves; an entry filled from the points would hold 7.
    EXPECT_EQ(decoder->toneCurve[0], 0);
    EXPECT_EQ(decoder->toneCurve[1], 1);
}

// A plain curve of `size` points (value 2i) after the 2110 bytes that
// version 0x49 skips.
TEST(NikonVersion, Version49SkipsBeforeThePredictors)
{
    const int width = 4, height = 2;
    const int vertical[4] = {100, 200, 300, 400};
    const std::vector<int> values = {101, 202, 303, 404, 305, 406, 307, 408};
    // One point for each 12-bit value leaves nothing to interpolate. The doubling shows that the
    // curve was read from the right place: sample 101 has to come back as 202, not as 101.
    std::vector<unsigned> curve(4096);
    for (unsigned i = 0; i < curve.size(); ++i)
        curve[i] = 2 * i;
    const std::vector<const TreeSource*> trees(height, &kNikonTrees[0]);
    const NikonFile file = nikonFile(0x49, 0x00, 2110, vertical, curve, 0,
                                     encodeNikonData(alternatingDifferences(values, width, height, vertical), width, trees));
    auto decoder = nikonDecoder(file, 12, width, height);
    const ProtectedRun run = load(*decoder, &RawDecoder::nikon_nef_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    for (int i = 0; i < width * height; ++i)
        EXPECT_EQ(decoder->rawImage[static_cast<std::size_t>(i)], 2 * values[static_cast<std::size_t>(i)]);
}

// `largestAccepted` is the last index of the curve once its equal tail is cut, so it tells how
// many points the loader is expected to keep: that number plus one.
struct NikonCurveCase {
    const char* name;
    std::vector<unsigned> curve;
    int largestAccepted;   // -1: no sample is accepted
};

class NikonCurveEnd : public ::testing::TestWithParam<NikonCurveCase> {};

// Equal points at the curve's end are dropped: the largest sample the data
// may hold is one below the shortened length.
TEST_P(NikonCurveEnd, SamplesBeyondTheShortenedCurveAreCorrupt)
{
    const NikonCurveCase& param = GetParam();
    const int vertical[4] = {0, 0, 0, 0};
    // Builds and decodes a file with a single sample. With all predictors at zero the coded
    // difference is the sample itself, so the limit is tested directly. Version 0x44 0x00 has no
    // split row, and tree 0 is used throughout.
    auto decodeOne = [&](int sample) {
        const std::vector<int> values = {sample};
        const std::vector<const TreeSource*> trees(1, &kNikonTrees[0]);
        const NikonFile file = nikonFile(0x44, 0x00, 0, vertical, param.curve, 0,
                                         encodeNikonData(alternatingDifferences(values, 1, 1, vertical), 1, trees));
        auto decoder = nikonDecoder(file, 12, 1, 1);
        return load(*decoder, &RawDecoder::nikon_nef_load_raw);
    };
    // With -1 there is no good sample to try, and the check below then uses 0, which must be
    // refused as well.
    if (param.largestAccepted >= 0) {
        const ProtectedRun ok = decodeOne(param.largestAccepted);
        EXPECT_EQ(ok.code, 0) << ok.messages;
    }
    const ProtectedRun beyond = decodeOne(param.largestAccepted + 1);
    EXPECT_EQ(beyond.code, 1);
    EXPECT_TRUE(isCorruptReport(beyond.messages)) << beyond.messages;
}

// Gives 0, 1, ... ramp - 1 and then `flat` points equal to `ramp`, so the curve rises right up to
// the first point of its flat end. The length is ramp + flat.
std::vector<unsigned> rampThenFlat(int ramp, int flat)
{
    std::vector<unsigned> curve;
    for (int i = 0; i < ramp; ++i)
        curve.push_back(static_cast<unsigned>(i));
    curve.insert(curve.end(), static_cast<std::size_t>(flat), static_cast<unsigned>(ramp));
    return curve;
}

// The first curve has 400 points; 99 of its 100 equal ones go, 301 stay, and so 300 is accepted
// and 301 is not. Fifty equal points shrink to one, which puts them on a level with the single
// point: 0 passes and 1 fails. An empty curve leaves room for no sample.
INSTANTIATE_TEST_SUITE_P(Curves, NikonCurveEnd,
                         ::testing::Values(NikonCurveCase{"last_100_equal_shortened_by_99", rampThenFlat(300, 100), 300},
                                           NikonCurveCase{"all_equal_keeps_one_point", std::vector<unsigned>(50, 9), 0},
                                           NikonCurveCase{"single_point", {5}, 0},
                                           NikonCurveCase{"no_points", {}, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- Pentax ---

TEST(Pentax, TableFromTheMakerDataDecodesTheSamples)
{
    const int width = 8, height = 4;
    // The first list holds code lengths, the second the symbols, each being the bit width of a
    // difference: width 0 has a code of 2 bits, width 12 one of 10 bits. Samples below 4096 differ
    // by at most 4095, which fits in 12 bits, so no wider symbol is needed.
    const HuffmanCode code({2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10},
                           {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(36);
    std::vector<int> values;
    for (int i = 0; i < width * height; ++i)
        values.push_back(static_cast<int>(random() % 4096));
    const int zero[4] = {0, 0, 0, 0};
    RawBitWriter writer;
    // Zero predictors mean that the first two samples of rows 0 and 1 are coded as their own
    // values; the rest are differences from two columns left or two rows up.
    for (const int diff : alternatingDifferences(values, width, height, zero))
        putDifference(writer, code, diff);
    writer.flushWithZeros();

    // Only the code table depends on the file's byte order. The coded samples are the same bytes
    // in both rounds, so the stream is written once, above.
    for (const bool bigEndian : {false, true}) {
        // Eight bytes ahead of the table make metaOffset differ from zero, and dataOffset follows
        // from the table's length.
        std::vector<std::uint8_t> bytes(8, 0);
        const std::vector<std::uint8_t> meta = pentaxCodeTable(code, 13, bigEndian);
        bytes.insert(bytes.end(), meta.begin(), meta.end());
        const int dataOffset = static_cast<int>(bytes.size());
        bytes.insert(bytes.end(), writer.bytes().begin(), writer.bytes().end());
        // The spare bytes leave room for a loader that fetches more bits than it has used when it
        // comes to the last sample.
        bytes.insert(bytes.end(), 8, 0);
        auto decoder = mosaicOver(bytes, width, height, width, height);
        decoder->byteOrder = bigEndian ? 0x4D4D : 0x4949;
        decoder->metaOffset = 8;
        decoder->dataOffset = dataOffset;
        decoder->bitsPerSample = 12;
        const ProtectedRun run = load(*decoder, &RawDecoder::pentax_huff_load_raw);
        ASSERT_EQ(run.code, 0) << run.messages;
        for (int i = 0; i < width * height; ++i)
            EXPECT_EQ(decoder->rawImage[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)]) << i;
    }
}

// 1024 is the smallest value that needs 11 bits, one more than the depth of 10 set below. The code
// itself is valid, with a width of 11 in the table, so the report can only come from the check on
// the sample.
TEST(Pentax, SampleWiderThanTheDepthIsCorrupt)
{
    const HuffmanCode code({2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    RawBitWriter writer;
    putDifference(writer, code, 1024);   // first sample 1024 at 10 bits
    writer.flushWithZeros();
    // The table starts at byte 0 here, with nothing in front of it, so dataOffset is simply its
    // length.
    std::vector<std::uint8_t> bytes = pentaxCodeTable(code, 13, false);
    const int dataOffset = static_cast<int>(bytes.size());
    bytes.insert(bytes.end(), writer.bytes().begin(), writer.bytes().end());
    bytes.insert(bytes.end(), 8, 0);
    auto decoder = mosaicOver(bytes, 1, 1, 1, 1);
    decoder->dataOffset = dataOffset;
    decoder->bitsPerSample = 10;
    const ProtectedRun run = load(*decoder, &RawDecoder::pentax_huff_load_raw);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

// -------------------------------------------------------------- Olympus ---

// One column's code: 3 bits (sign and low bits), `high` zero bits and a one,
// then `nbits` bits.
void putOlympus(RawBitWriter& writer, unsigned s, int high, unsigned bits, int nbits)
{
    // Of these 3 bits the top one is the sign and the lower two are the low bits of the step. The
    // number after them, (high << nbits) | bits, is the magnitude; the sample moves by four times
    // the difference made from it, plus the low bits.
    writer.put(s, 3);
    // Writing 1 in high + 1 bits gives `high` zeros and the closing one. The caller has to pass
    // the `nbits` that the loader will derive from its own state at this column, or everything
    // after it is read out of step.
    writer.put(1, high + 1);
    writer.put(bits, nbits);
}

// Flushes the writer, so all codes have to be put before this call. The seven bytes in front are
// not zero: a loader that started too early would decode them and give wrong samples.
std::unique_ptr<RawDecoder> olympusOver(RawBitWriter& writer, int width, int height)
{
    writer.flushWithZeros();
    // The 7 bytes the loader skips, then the coded rows.
    const std::vector<std::uint8_t>& coded = writer.bytes();
    std::vector<std::uint8_t> bytes(7 + coded.size(), 0x5A);
    std::copy(coded.begin(), coded.end(), bytes.begin() + 7);
    bytes.insert(bytes.end(), 8, 0);
    auto decoder = mosaicOver(bytes, width, height, width, height);
    decoder->dataOffset = 0;
    return decoder;
}

// One row of 10 columns. Parity 0: three small magnitudes raise carry2 to 3,
// so column 6 reads 2 bits; its magnitude 20 resets carry2, so column 8 reads
// 4 bits again. Parity 1 shows the same switch to 2 bits at column 7.
TEST(Olympus, LargeMagnitudeResetsTheSmallCount)
{
    // Even and odd columns keep separate state, and the codes alternate between the two. Each
    // sample adds to the one two columns left, with nothing before columns 0 and 1. Column 2, for
    // example, is 20 + 4 * 3 + 1 = 33.
    RawBitWriter writer;
    putOlympus(writer, 0, 0, 5, 4);   // col 0: carry0 5, diff 5 -> 20
    putOlympus(writer, 0, 0, 1, 4);   // col 1: diff 1 -> 4
    putOlympus(writer, 1, 0, 3, 4);   // col 2: diff 3, low 1 -> 20 + 13
    putOlympus(writer, 0, 0, 1, 4);   // col 3: -> 8
    putOlympus(writer, 0, 0, 2, 4);   // col 4: diff 2 -> 33 + 8
    putOlympus(writer, 0, 0, 1, 4);   // col 5: -> 12, carry2 3
    putOlympus(writer, 0, 5, 0, 2);   // col 6: nbits 2, carry0 5 << 2 = 20 -> 41 + 80; carry1 1
    putOlympus(writer, 0, 0, 1, 2);   // col 7: nbits 2 -> 16
    putOlympus(writer, 0, 0, 7, 4);   // col 8: nbits 4 again, diff 7 + 1 -> 121 + 32
    putOlympus(writer, 0, 0, 1, 2);   // col 9: -> 20
    auto decoder = olympusOver(writer, 10, 1);
    const ProtectedRun run = load(*decoder, &RawDecoder::olympus_orf_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    const int expected[10] = {20, 4, 33, 8, 41, 12, 121, 16, 153, 20};
    for (int col = 0; col < 10; ++col)
        EXPECT_EQ(decoder->raw(0, col), expected[col]) << col;
}

// Three rows of three: the first rows predict from two columns left, the
// first columns from two rows up, and (2, 2) from its neighbours, with the
// north-west value between the west and north ones.
TEST(Olympus, GradientPredictor)
{
    // All codes use 4 bits, because the small count starts anew in each row. Three columns give a
    // parity at most two codes per row, short of the three that bring 2 bits; a count kept from
    // row 0 would make (1, 2) read 2 bits and shift the rest.
    RawBitWriter writer;
    putOlympus(writer, 0, 0, 5, 4);   // (0,0): 20
    putOlympus(writer, 0, 0, 3, 4);   // (0,1): 12
    putOlympus(writer, 0, 0, 1, 4);   // (0,2): 20 + 4
    for (int col = 0; col < 3; ++col)
        putOlympus(writer, 0, 0, 1, 4);   // row 1: 4, 4, 8
    // With the sign bit set the magnitude is inverted, not negated: 1 becomes -2, and the sample
    // moves by -8. The -1 left in carry1 is what lowers the difference at (2, 2).
    putOlympus(writer, 4, 0, 1, 4);   // (2,0): diff -2 -> 20 - 8 = 12; carry1 -1
    putOlympus(writer, 0, 0, 2, 4);   // (2,1): 12 + 8
    // West is 12, north-west 20 and north 24, so the prediction is the mean, 18. The difference of
    // 1 adds 4 and gives 22.
    putOlympus(writer, 0, 0, 2, 4);   // (2,2): diff 2 - 1; prediction (12 + 24) / 2
    auto decoder = olympusOver(writer, 3, 3);
    const ProtectedRun run = load(*decoder, &RawDecoder::olympus_orf_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    const int expected[3][3] = {{20, 12, 24}, {4, 4, 8}, {12, 20, 22}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(decoder->raw(row, col), expected[row][col]) << row << "," << col;
    }
}

// After twelve zeros no closing one follows; the high part comes as a plain number, whose last bit
// is dropped. The sample is 4 * 49 = 196, with low bits and sign at zero.
TEST(Olympus, TwelveZeroBitsEscapeToALiteralHighPart)
{
    RawBitWriter writer;
    writer.put(0, 3);
    writer.put(0, 12);        // escape
    writer.put(6, 12);        // 16 - 4 bits: high = 6 >> 1 = 3
    writer.put(1, 4);         // carry0 = 3 << 4 | 1 = 49
    auto decoder = olympusOver(writer, 1, 1);
    const ProtectedRun run = load(*decoder, &RawDecoder::olympus_orf_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(decoder->raw(0, 0), 196);
}

// ------------------------------------------------------------ Panasonic ---

// Rows of smooth stretches (steps within +-100) and jumps that keep the low
// four bits of the previous sample of their parity, group by group.
std::vector<int> panasonicSamples(int width, int height, unsigned seed)
{
    // width * height must be a multiple of 14, or the last samples would be missing from the
    // result. The seed fixes the sequence, so both split values are tested with the same samples.
    std::mt19937 random(seed);
    std::vector<int> samples;
    for (int block = 0; block < width * height / 14; ++block) {
        // Each block starts afresh with one value per parity, from 500 to 3499, and nothing
        // carries over from the block before.
        int last[2] = {static_cast<int>(random() % 3000) + 500, static_cast<int>(random() % 3000) + 500};
        samples.push_back(last[0]);
        samples.push_back(last[1]);
        // The twelve samples after the first two form four groups of three, at 2, 5, 8 and 11. A
        // group is either all jumps or all small steps, since the choice is made once, before the
        // inner loop.
        for (int i = 2; i < 14; i += 3) {
            const bool jump = random() % 4 == 0;
            for (int k = i; k < std::min(i + 3, 14); ++k) {
                int& p = last[k & 1];
                // A jump moves the sample by a multiple of 16 and lands between 16 * 20 = 320 and
                // 15 + 16 * 240 = 3855. Small steps are clamped to 300..3900, so no sample comes
                // near the limit of 4098.
                if (jump)
                    p = (p & 15) + 16 * static_cast<int>(random() % 221 + 20);
                else
                    p = std::clamp(p + static_cast<int>(random() % 201) - 100, 300, 3900);
                samples.push_back(p);
            }
        }
    }
    return samples;
}

// `split` is the position within each 16 KB buffer that the encoder and the loader must agree on;
// it reaches the loader as loadFlags. width * height has to be a multiple of 14.
struct PanasonicCase {
    const char* name;
    unsigned split;
    int width;
    int height;
};

class PanasonicRoundTrip : public ::testing::TestWithParam<PanasonicCase> {};

TEST_P(PanasonicRoundTrip, BlocksOfFourteenComeBack)
{
    const PanasonicCase& param = GetParam();
    const std::vector<int> samples = panasonicSamples(param.width, param.height, 7);
    const std::vector<std::uint8_t> bytes = encodePanasonic(samples, param.split);
    auto decoder = mosaicOver(bytes, param.width, param.height, param.width, param.height);
    decoder->loadFlags = param.split;
    const ProtectedRun run = load(*decoder, &RawDecoder::panasonic_packed_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    // Stops at the first wrong sample, since one bad block or refill would otherwise report
    // thousands.
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(decoder->rawImage[i], samples[i]) << i;
}

// 1280 blocks of 16 bytes: the second 16 KB refill is needed.
INSTANTIATE_TEST_SUITE_P(Splits, PanasonicRoundTrip,
                         ::testing::Values(PanasonicCase{"split_0_one_buffer", 0, 28, 3},
                                           PanasonicCase{"split_0_two_refills", 0, 1120, 16},
                                           PanasonicCase{"split_0x2008_one_buffer", 0x2008, 28, 3},
                                           PanasonicCase{"split_0x2008_two_refills", 0x2008, 1120, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// The other thirteen samples lie below the limit, so the report can only come from the third one.
TEST(Panasonic, SampleAbove4098IsCorrupt)
{
    std::vector<int> block = {4000, 4000, 4200};
    block.resize(14, 4000);
    auto decoder = mosaicOver(encodePanasonic(block, 0), 14, 1, 14, 1);
    const ProtectedRun run = load(*decoder, &RawDecoder::panasonic_packed_load_raw);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

// 0x4001 is 16385, one more than the 16384 bytes of the buffer. Only the code is checked, not the
// text of the report.
TEST(Panasonic, SplitBeyondTheBufferIsCorrupt)
{
    auto decoder = mosaicOver(std::vector<std::uint8_t>(64, 0), 14, 1, 14, 1);
    decoder->loadFlags = 0x4001;
    const ProtectedRun run = load(*decoder, &RawDecoder::panasonic_packed_load_raw);
    EXPECT_EQ(run.code, 1);
}

// ---------------------------------------------------------------- Sony ---

TEST(SonyKeyStream, CountZeroChangesNothingAndTheSameKeyGivesTheSameStream)
{
    // The key stream works on memory alone, so the decoder needs no file data.
    auto decoder = decoderOver({});
    std::uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    decoder->sony_keystream_xor(words, 0, true, 0x12345678);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[5], 6u);

    // XOR over zeros leaves the bare stream, which can then be compared. The second array takes it
    // in two calls of 2 and 4 words: the third argument starts a new stream, and without it the
    // decoder goes on from its stored state and the key given, here 0, has no effect.
    std::uint32_t first[6] = {};
    std::uint32_t second[6] = {};
    decoder->sony_keystream_xor(first, 6, true, 0x12345678);
    decoder->sony_keystream_xor(second, 2, true, 0x12345678);
    decoder->sony_keystream_xor(second + 2, 4, false, 0);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);

    // The stream's bytes run most significant first within each word.
    std::uint8_t expected[24] = {};
    // The kit has a generator of its own that works on bytes, so this also checks the two against
    // each other.
    SonyKeyStream(0x12345678).apply(expected, sizeof expected);
    EXPECT_EQ(std::memcmp(first, expected, sizeof expected), 0);

    // Applied twice, the stream gives the data back.
    std::uint32_t data[6] = {10, 20, 30, 40, 50, 60};
    // Both calls start the stream anew. Continuing in the second would use later words, which
    // would not cancel the first ones.
    decoder->sony_keystream_xor(data, 6, true, 99);
    decoder->sony_keystream_xor(data, 6, true, 99);
    EXPECT_EQ(data[0], 10u);
    EXPECT_EQ(data[5], 60u);
}

// The SRF layout: a key at 200896 (after a skip byte), a scrambled header at
// 164600 that holds the data key, and scrambled big-endian rows.
std::vector<std::uint8_t> srfFile(const std::vector<unsigned>& samples, int dataOffset, std::size_t size)
{
    const std::uint32_t fileKey = 0xCAFE1234;
    const std::uint32_t dataKey = 0x0BADF00D;
    // The image must reach past the key, which ends at 200904, and the rows must not overlap the
    // header at 164600 to 164639 or the key itself.
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[200896] = 1;   // the key follows 1 * 4 - 1 bytes later
    for (int k = 0; k < 4; ++k)
        bytes[200900 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(fileKey >> (24 - 8 * k));
    // The file key is stored high byte first, but the data key inside the header low byte first,
    // at 22 to 25. The header is scrambled only after the data key has been put in, so a loader
    // has to undo it to find that key.
    std::uint8_t head[40] = {};
    for (int k = 0; k < 4; ++k)
        head[22 + k] = static_cast<std::uint8_t>(dataKey >> (8 * k));
    SonyKeyStream(fileKey).apply(head, sizeof head);
    std::memcpy(&bytes[164600], head, sizeof head);
    std::vector<std::uint8_t> data;
    for (const unsigned s : samples)
        appendU16(data, s, true);
    // One stream runs over all rows without a restart, so the loader must start its key at the
    // first row only.
    SonyKeyStream(dataKey).apply(data.data(), data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + dataOffset);
    return bytes;
}

TEST(SonySrf, ScrambledRowsComeBack)
{
    // 0x3FFF is the largest sample allowed. It has to be accepted although it lies above the white
    // level of 0x3FF0 that the loader sets.
    const std::vector<unsigned> samples = {0, 1, 0x3FFF, 0x1234, 500, 600, 700, 800, 900, 1000, 1100, 0x2000};
    auto decoder = mosaicOver(srfFile(samples, 4096, 201000), 4, 3, 4, 3);
    decoder->dataOffset = 4096;
    decoder->stream->position = 4096;
    const ProtectedRun run = load(*decoder, &RawDecoder::sony_srf_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(decoder->rawImage[i], samples[i]) << i;
    EXPECT_EQ(decoder->whiteLevel, 0x3FF0u);
}

// 0x4000 is one above the largest 14-bit value and stands third in the row, after two good
// samples.
TEST(SonySrf, SampleAbove0x3FFFIsCorrupt)
{
    auto decoder = mosaicOver(srfFile({1, 2, 0x4000, 3}, 4096, 201000), 4, 1, 4, 1);
    decoder->dataOffset = 4096;
    const ProtectedRun run = load(*decoder, &RawDecoder::sony_srf_load_raw);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

struct Arw1Case {
    const char* name;
    int rawHeight;
    std::vector<std::pair<int, int>> visits;   // (row, column) in decoding order
};

class Arw1Order : public ::testing::TestWithParam<Arw1Case> {};

// The loader adds each difference to one running sum over the whole frame, so the order of the
// visits decides which pixel gets which sum. Steps of 997 modulo 4096 (3, 1000, 1997, ...) keep
// the sums distinct, and a sample in the wrong place shows up.
TEST_P(Arw1Order, ColumnsRightToLeftEvenRowsThenOdd)
{
    const Arw1Case& param = GetParam();
    std::vector<int> sums;
    for (std::size_t i = 0; i < param.visits.size(); ++i)
        sums.push_back(static_cast<int>((i * 997 + 3) % 4096));
    auto decoder = mosaicOver(encodeArw1(sums), 2, param.rawHeight, 2, param.rawHeight);
    const ProtectedRun run = load(*decoder, &RawDecoder::sony_arw1_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    // Pixels that are not visited are expected to stay at zero. At height 5 these are rows 1 and
    // 3.
    std::vector<int> expected(static_cast<std::size_t>(2 * param.rawHeight), 0);
    for (std::size_t i = 0; i < param.visits.size(); ++i)
        expected[static_cast<std::size_t>(param.visits[i].first * 2 + param.visits[i].second)] = sums[i];
    for (int row = 0; row < param.rawHeight; ++row) {
        for (int col = 0; col < 2; ++col)
            EXPECT_EQ(decoder->raw(row, col), expected[static_cast<std::size_t>(row * 2 + col)]) << row << "," << col;
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, Arw1Order,
                         ::testing::Values(Arw1Case{"height_4_rows_0_2_1_3", 4, {{0, 1}, {2, 1}, {1, 1}, {3, 1}, {0, 0}, {2, 0}, {1, 0}, {3, 0}}},
                                           Arw1Case{"height_5_even_rows_only", 5, {{0, 1}, {2, 1}, {4, 1}, {0, 0}, {2, 0}, {4, 0}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first sum, 4000, is good; the second is one above the largest 12-bit value.
TEST(SonyArw1, SumAbove4095IsCorrupt)
{
    auto decoder = mosaicOver(encodeArw1({4000, 4096}), 1, 2, 1, 2);
    const ProtectedRun run = load(*decoder, &RawDecoder::sony_arw1_load_raw);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

// Four blocks of a 64-column row, with max - min of 127 (shift 0), 128
// (shift 1), 2047 (shift 4) and 300 (shift 2). The curve doubles, so the
// stored samples are the block values themselves.
TEST(SonyArw2, BlocksForEachShift)
{
    struct Block {
        int min, range, imax, imin;
    };
    const Block blocks[4] = {{100, 127, 3, 0}, {1000, 128, 0, 15}, {0, 2047, 15, 7}, {500, 300, 8, 9}};
    std::vector<std::uint8_t> row;
    std::vector<std::vector<int>> values;
    for (const Block& b : blocks) {
        // Takes the smallest shift at which the range is below 128 << shift, but at most 4. For
        // 300 the test holds at 128 and 256 and fails at 512, which gives 2; 2047 runs into the
        // cap.
        int shift = 0;
        while (shift < 4 && b.range >= (128 << shift))
            ++shift;
        std::vector<int> v(16);
        // The offsets stay below the range and are multiples of 1 << shift, so nothing is lost
        // when the shift is taken out. In the second block i = 2 gives 74 << 1 = 148, modulo 128
        // that is 20, and the value is 1020.
        for (int i = 0; i < 16; ++i)
            v[static_cast<std::size_t>(i)] = b.min + (((i * 37) % 128) << shift) % b.range;
        // Set after the loop, over whatever it wrote, so that the extremes stand exactly at the
        // positions handed to the encoder. A maximum of 2047 is no multiple of 16, so it cannot be
        // held as a shifted offset.
        v[static_cast<std::size_t>(b.imax)] = b.min + b.range;
        v[static_cast<std::size_t>(b.imin)] = b.min;
        const std::vector<std::uint8_t> bytes = encodeArw2Block(v, b.imax, b.imin);
        row.insert(row.end(), bytes.begin(), bytes.end());
        values.push_back(v);
    }
    // Each block packs 16 values into 16 bytes, so a row takes one byte per column: 4 * 16 = 64.
    auto decoder = mosaicOver(row, 64, 1, 64, 1);
    for (int i = 0; i < 4096; ++i)
        decoder->toneCurve[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(2 * i);
    const ProtectedRun run = load(*decoder, &RawDecoder::sony_arw2_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    // Block k covers columns 32 (k / 2) + (k mod 2) + 2i.
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 16; ++i) {
            // Blocks come in pairs that share 32 columns, the first taking the even ones and the
            // second the odd ones. Block 3, value 15, lands in column 32 + 1 + 30 = 63.
            const int col = 32 * (k / 2) + (k % 2) + 2 * i;
            EXPECT_EQ(decoder->raw(0, col), values[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)])
                << "block " << k << " value " << i;
        }
    }
}

TEST(SonyArw2, ShortRowsAndNarrowFramesStayInside)
{
    // A row of 40 bytes announced, 20 present: cut short.
    auto narrow = mosaicOver(std::vector<std::uint8_t>(20, 0xFF), 40, 2, 40, 2);
    const ProtectedRun cut = load(*narrow, &RawDecoder::sony_arw2_load_raw);
    EXPECT_EQ(cut.code, 1);
    EXPECT_EQ(cut.messages, kEndOfFile);
    // Fewer than 31 columns hold no block.
    auto tiny = mosaicOver(std::vector<std::uint8_t>(64, 0xFF), 20, 2, 20, 2);
    // The loader ends normally, and the pixels keep their zeros although the data is all ones.
    EXPECT_EQ(load(*tiny, &RawDecoder::sony_arw2_load_raw).code, 0);
    EXPECT_EQ(tiny->raw(1, 19), 0);
}

// ----------------------------------------------------------- bad input ---

struct DamagedCase {
    const char* name;
    RawDecoder::Loader loader;
    std::size_t bytes;   // of 0xFF, or of 0x00 when `zeros`
    bool zeros;
    int expectedCode;    // 1: a corrupt-data report
};

class DamagedMakerData : public ::testing::TestWithParam<DamagedCase> {};

// Data cut short or made of one repeated byte: each loader ends with its
// report and stays inside its arrays.
TEST_P(DamagedMakerData, EndsWithTheReportInsideTheArrays)
{
    const DamagedCase& param = GetParam();
    // The raw frame is larger than the visible one, 64 by 8 against 60 by 6, so the loaders also
    // run with margins at the right and at the bottom.
    auto decoder = mosaicOver(std::vector<std::uint8_t>(param.bytes, param.zeros ? 0x00 : 0xFF), 64, 8, 60, 6);
    decoder->bitsPerSample = 12;
    decoder->metaOffset = 0;
    const ProtectedRun run = load(*decoder, param.loader);
    EXPECT_EQ(run.code, param.expectedCode) << run.messages;
    if (param.expectedCode == 1) {
        EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
    }
}

// The ones give Nikon a curve size of 0xFFFF, 65535 points in a file of 300 bytes; the zeros give
// a curve without points. The 100 bytes of arw2_cut hold one full row of 64 bytes and part of the
// second, so the data ends in the middle of the work.
INSTANTIATE_TEST_SUITE_P(
    Loaders, DamagedMakerData,
    ::testing::Values(DamagedCase{"pentax_empty", &RawDecoder::pentax_huff_load_raw, 0, false, 1},
                      DamagedCase{"pentax_ones", &RawDecoder::pentax_huff_load_raw, 300, false, 1},
                      DamagedCase{"nikon_empty", &RawDecoder::nikon_nef_load_raw, 0, false, 1},
                      DamagedCase{"nikon_ones_huge_curve", &RawDecoder::nikon_nef_load_raw, 300, false, 1},
                      DamagedCase{"nikon_zeros", &RawDecoder::nikon_nef_load_raw, 300, true, 1},
                      DamagedCase{"olympus_empty", &RawDecoder::olympus_orf_load_raw, 0, false, 1},
                      DamagedCase{"olympus_ones", &RawDecoder::olympus_orf_load_raw, 100, false, 1},
                      DamagedCase{"panasonic_empty", &RawDecoder::panasonic_packed_load_raw, 0, false, 1},
                      DamagedCase{"panasonic_cut", &RawDecoder::panasonic_packed_load_raw, 200, false, 1},
                      DamagedCase{"srf_empty", &RawDecoder::sony_srf_load_raw, 0, false, 1},
                      DamagedCase{"arw1_empty", &RawDecoder::sony_arw1_load_raw, 0, false, 1},
                      DamagedCase{"arw1_ones", &RawDecoder::sony_arw1_load_raw, 100, false, 1},
                      DamagedCase{"arw2_empty", &RawDecoder::sony_arw2_load_raw, 0, false, 1},
                      DamagedCase{"arw2_cut", &RawDecoder::sony_arw2_load_raw, 100, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The medium-format loaders: both Phase One layouts, the calibration records
// that run before the visible area is copied, and the Hasselblad lossless
// JPEG variant; then data that is cut short or claims more than it holds.

#include "LosslessJpegEncoder.h"
#include "RawBitWriter.h"
#include "RawDecoderTestSupport.h"

#include <cstring>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Big-endian bytes with values placed at chosen offsets.
struct Bytes {
    // The file image, whose size is the highest end written so far; append therefore places its
    // data right after the last write or grow.
    std::vector<std::uint8_t> v;

    explicit Bytes(std::size_t size = 0) : v(size, 0) {}
    // Extends with zeros and leaves a longer buffer alone, so fields can be written in any order
    // and the gaps between them read as zero.
    void grow(std::size_t end)
    {
        if (v.size() < end)
            v.resize(end, 0);
    }
    // Stores the low 16 bits with the high byte first, so negative values are passed as their
    // 16-bit pattern, as 0xFFFD is for -3.
    void u16(std::size_t at, unsigned value)
    {
        grow(at + 2);
        v[at] = static_cast<std::uint8_t>(value >> 8);
        v[at + 1] = static_cast<std::uint8_t>(value);
    }
    void u32(std::size_t at, std::uint32_t value)
    {
        u16(at, value >> 16);
        u16(at + 2, value & 0xFFFF);
    }
    // Copies the float's bit pattern instead of converting the value: 1.0f is 0x3F800000 and lands
    // as the bytes 3F 80 00 00.
    void f32(std::size_t at, float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(at, bits);
    }
    void append(const std::vector<std::uint8_t>& more) { v.insert(v.end(), more.begin(), more.end()); }
};

// Gives a loader the state that parsing a header would otherwise have left. The visible size
// equals the raw size, so a test that needs hidden columns narrows `width` afterwards. The sizes
// are cut to 16 bits and must be in place before allocateFrame.
std::unique_ptr<RawDecoder> frameOver(const std::vector<std::uint8_t>& bytes, int rawWidth, int rawHeight)
{
    auto decoder = decoderOver(bytes);
    decoder->rawWidth = static_cast<std::uint16_t>(rawWidth);
    decoder->rawHeight = static_cast<std::uint16_t>(rawHeight);
    decoder->width = static_cast<std::uint16_t>(rawWidth);
    decoder->height = static_cast<std::uint16_t>(rawHeight);
    // Read two bits at a time from the low end, 0x94 gives 0, 1 for row 0 and 1, 2 for row 1: red
    // and green, then green and blue. The defect repairs below depend on this layout.
    decoder->cfaPattern = 0x94949494;
    decoder->colorCount = 3;
    decoder->rawCount = 1;
    // Big-endian, to match the order in which Bytes writes its values.
    decoder->byteOrder = 0x4D4D;
    decoder->allocateFrame();
    return decoder;
}

// Runs one loader from dataOffset, so a test must set dataOffset first. A failure comes back as a
// code with its messages and does not end the test.
ProtectedRun load(RawDecoder& decoder, RawDecoder::Loader loader)
{
    decoder.loadRaw = loader;
    decoder.seek(decoder.dataOffset);
    return runCaptured(decoder, [&] { decoder.loadRawData(); });
}

// --- uncompressed -----------------------------------------------------------

struct UncompressedCase {
    const char* name;
    int format;
    unsigned keyA, keyB;
    unsigned expect0, expect1;
};

class PhaseOneUncompressed : public ::testing::TestWithParam<UncompressedCase> {};

// The two key words sit at keyOffset 0 and the pair of samples follows at 4, hence dataOffset 4.
// The loader must also leave phase_one_correct behind as the correction to run before the copy.
TEST_P(PhaseOneUncompressed, UnmasksPairsOfWords)
{
    const UncompressedCase& example = GetParam();
    Bytes file;
    file.u16(0, example.keyA);
    file.u16(2, example.keyB);
    file.u16(4, 0x1234);
    file.u16(6, 0xABCD);
    auto d = frameOver(file.v, 2, 1);
    d->phaseOneInfo.format = example.format;
    d->phaseOneInfo.keyOffset = 0;
    d->dataOffset = 4;
    const ProtectedRun run = load(*d, &RawDecoder::phase_one_load_raw_u);
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->raw(0, 0), example.expect0);
    EXPECT_EQ(d->raw(0, 1), example.expect1);
    EXPECT_TRUE(d->preCopyCorrection == &RawDecoder::phase_one_correct);
}

// Format 0 ignores its non-zero keys. Format 1 on 0x1234, 0xABCD gives 0x1014 | 0xAA88 = 0xBA9C
// and 0x0145 | 0x0220 = 0x0365. Format 2 first applies the keys, 0x1234 ^ 0x00FF = 0x12CB and
// 0xABCD ^ 0xFF00 = 0x54CD, then exchanges the bits outside 0x3007: 0x1003 | 0x44C8 = 0x54CB and
// 0x1005 | 0x02C8 = 0x12CD.
INSTANTIATE_TEST_SUITE_P(
    Formats, PhaseOneUncompressed,
    ::testing::Values(UncompressedCase{"format0_as_read", 0, 0x1111, 0x2222, 0x1234, 0xABCD},
                      // w0 = (w0 & 0x5555) | (w1 & 0xAAAA), w1 the other way.
                      UncompressedCase{"format1_zero_keys", 1, 0, 0, 0xBA9C, 0x0365},
                      UncompressedCase{"format2_keys_mask_3007", 2, 0x00FF, 0xFF00, 0x54CB, 0x12CD}),
    [](const auto& info) { return std::string(info.param.name); });

// Six bytes follow dataOffset, three samples where the 4 x 4 frame needs sixteen.
TEST(PhaseOneUncompressedBad, ShortDataIsCorrupt)
{
    Bytes file(10);
    auto d = frameOver(file.v, 4, 4);
    d->dataOffset = 4;
    const ProtectedRun run = load(*d, &RawDecoder::phase_one_load_raw_u);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

// --- compressed -------------------------------------------------------------

// Length code for table index (z - 1) * 2 + bit: z zeros, a one, the bit.
void putLength(RawBitWriter& bits, int zeros, int bit)
{
    // For example (1, 0) writes 0 1 0 for index 0, and (3, 1) writes 0 0 0 1 1 for index (3 - 1) *
    // 2 + 1 = 5.
    bits.put(0, zeros);
    bits.put(1, 1);
    bits.put(static_cast<std::uint32_t>(bit), 1);
}

// Pads the row to whole 32-bit words and adds one spare zero word. The data_cut case counts on
// that spare word when it removes eight bytes.
std::vector<std::uint8_t> wordAligned(RawBitWriter& bits)
{
    bits.flushWithZeros();
    std::vector<std::uint8_t> out = bits.bytes();
    while (out.size() % 4)
        out.push_back(0);
    out.insert(out.end(), 4, 0);
    return out;
}

// Each parity has its own length and its own running value: even columns stay at 100 and odd ones
// at 50 through 4079. A stored sample is four times the value, plus the row's black for its side
// of the split, minus the common black: 5 + 400 - 20 = 385 in column 0.
TEST(PhaseOneCompressed, LastColumnsOfAWideRowAreRawWordsAndOneBitKeepsTheLength)
{
    const int width = 4085;   // 4080 columns in groups of 8, then 5 plain words
    RawBitWriter bits;
    for (int col = 0; col < 4080; ++col) {
        if (col == 0) {
            putLength(bits, 1, 0);   // length 8 for both parities
            putLength(bits, 1, 0);
        } else if (col % 8 == 0) {
            // One bit for each parity. Without these two bits at every eighth column the reader
            // would take the first bits of the next difference as a length code.
            bits.put(1, 1);          // a lone one: keep the length
            bits.put(1, 1);
        }
        if (col == 0)
            bits.put(227, 8);        // 227 + 1 - 128 = 100
        else if (col == 1)
            bits.put(177, 8);        // 50
        else
            bits.put(127, 8);        // no change
    }
    // The plain words follow the last difference directly, without alignment, and they are scaled
    // by four like the coded samples: 1000 becomes 4000.
    for (unsigned value : {1000u, 2000u, 3000u, 4000u, 500u})
        bits.put(value, 16);

    Bytes file;
    file.u32(0, 16);                 // row 0 starts 16 bytes after dataOffset
    file.u16(8, 5);                  // black left of the split column
    file.u16(10, 0xFFFD);            // -3 from the split column on
    // The black pair ends at 12; growing to 16 makes the appended row start where the row table
    // says it does.
    file.grow(16);
    file.append(wordAligned(bits));
    auto d = frameOver(file.v, width, 1);
    d->stripOffset = 0;
    d->dataOffset = 0;
    d->phaseOneInfo.format = 4;
    d->phaseOneInfo.blackOffset = 8;
    d->phaseOneInfo.splitColumn = 4082;
    d->phaseOneInfo.black = 20;
    const ProtectedRun run = load(*d, &RawDecoder::phase_one_load_raw_c);
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->raw(0, 0), 5 + 400 - 20);
    EXPECT_EQ(d->raw(0, 1), 5 + 200 - 20);
    EXPECT_EQ(d->raw(0, 4078), 5 + 400 - 20);
    EXPECT_EQ(d->raw(0, 4079), 5 + 200 - 20);
    EXPECT_EQ(d->raw(0, 4080), 5 + 4000 - 20);
    EXPECT_EQ(d->raw(0, 4081), 5 + 8000 - 20);
    // The split at 4082 falls among the plain words, so the change from 5 to the signed -3 shows
    // between two neighbouring columns: -3 + 12000 - 20 = 11977.
    EXPECT_EQ(d->raw(0, 4082), -3 + 12000 - 20);
    EXPECT_EQ(d->raw(0, 4083), -3 + 16000 - 20);
    EXPECT_EQ(d->raw(0, 4084), -3 + 2000 - 20);
    EXPECT_EQ(d->whiteLevel, 0xFFFCu - 20);
}

// Format 5 sends small values through a curve before the scaling by four, which format 4 in the
// test above does not do.
TEST(PhaseOneCompressed, FormatFiveCurvesSmallValuesAndNonPositiveSamplesStayZero)
{
    RawBitWriter bits;
    putLength(bits, 3, 1);   // index 5: length 10
    putLength(bits, 1, 1);   // index 1: length 7
    bits.put(100 + 511, 10);  // column 0: 100 + 1 - 512 + 511 = 100
    bits.put(63, 7);          // column 1: 63 + 1 - 64 = 0
    // 511 in ten bits and 63 in seven both mean no change (511 + 1 - 512 and 63 + 1 - 64), so the
    // even columns stay at 100 and the odd ones at 0.
    for (int col = 2; col < 8; ++col)
        bits.put(col % 2 ? 63 : 511, col % 2 ? 7 : 10);
    Bytes file;
    file.u32(0, 8);
    file.grow(8);
    file.append(wordAligned(bits));
    auto d = frameOver(file.v, 8, 1);
    d->phaseOneInfo.format = 5;
    d->stripOffset = 0;
    const ProtectedRun run = load(*d, &RawDecoder::phase_one_load_raw_c);
    ASSERT_EQ(run.code, 0) << run.messages;
    // The curve i * i / 3.969 + 0.5 maps 100 to 2520; the sample is 4 times it.
    EXPECT_EQ(d->toneCurve[100], 2520);
    // 100 * 100 / 3.969 + 0.5 is 2520.03, cut to 2520, which makes the sample 10080.
    EXPECT_EQ(d->raw(0, 0), 4 * 2520);
    EXPECT_EQ(d->raw(0, 1), 0);
}

struct CompressedBadCase {
    const char* name;
    // Damages the file bytes, the decoder's fields or both. Only the fields that the test copies
    // from the probe take effect.
    std::function<void(Bytes&, RawDecoder&)> spoil;
};

class PhaseOneCompressedBad : public ::testing::TestWithParam<CompressedBadCase> {};

// The spoiler works on a probe, because the decoder under test can be built only once the bytes
// and the frame size are final. Raw size, stripOffset and phaseOneInfo are carried over; a new
// case that changes another field needs it copied here too.
TEST_P(PhaseOneCompressedBad, EndsAsCorruptData)
{
    // The row takes 6 + 64 = 70 bits: nine bytes, padded to twelve, plus the spare word. With the
    // eight bytes before it the file is 24 bytes long, and cutting eight leaves 64 bits, six too
    // few.
    RawBitWriter bits;
    putLength(bits, 1, 0);
    putLength(bits, 1, 0);
    for (int col = 0; col < 8; ++col)
        bits.put(127, 8);
    Bytes file;
    file.u32(0, 8);
    file.grow(8);
    file.append(wordAligned(bits));
    auto probe = frameOver({}, 8, 1);
    GetParam().spoil(file, *probe);
    auto d = frameOver(file.v, probe->rawWidth, probe->rawHeight);
    d->stripOffset = probe->stripOffset;
    d->phaseOneInfo = probe->phaseOneInfo;
    const ProtectedRun run = load(*d, &RawDecoder::phase_one_load_raw_c);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

// In negative_predictor the bits of 0x50 0x00 read as 0 1 0 (length 8), a lone 1 for the other
// parity, then eight zeros: 0 + 1 - 128 = -127, a value below zero. In huge_height_for_the_table
// 60000 rows need 240000 bytes of row offsets from a 24-byte file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhaseOneCompressedBad,
    ::testing::Values(
        CompressedBadCase{"negative_predictor",
                          [](Bytes& f, RawDecoder&) { f.v[8] = 0x50; f.v[9] = 0x00; }},
        CompressedBadCase{"row_table_past_the_end",
                          [](Bytes& f, RawDecoder& d) { d.stripOffset = static_cast<std::int64_t>(f.v.size()) - 2; }},
        CompressedBadCase{"huge_height_for_the_table",
                          [](Bytes&, RawDecoder& d) { d.rawHeight = 60000; }},
        CompressedBadCase{"row_outside_the_data", [](Bytes& f, RawDecoder&) { f.u32(0, 0x7FFFFFF0); }},
        CompressedBadCase{"black_table_cut", [](Bytes& f, RawDecoder& d) {
                              // A row's black values are two 16-bit words, so two bytes before the
                              // end only the first one fits.
                              d.phaseOneInfo.blackOffset = static_cast<std::int32_t>(f.v.size()) - 2;
                          }},
        // The spare word and the row's last word are missing: the reader
        // would take ones for them.
        CompressedBadCase{"data_cut", [](Bytes& f, RawDecoder&) { f.v.resize(f.v.size() - 8); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- calibration records ----------------------------------------------------

// Metadata at offset 0: byte order, directory at 16, then records whose data
// follows from 256 on.
struct Meta {
    Bytes bytes;
    // Start of the next record's data. Entries grow from 24 towards 256, which leaves room for 19
    // of them before they would run into the first record's data.
    std::size_t dataAt = 256;
    int records = 0;

    Meta()
    {
        // Byte 8 holds the directory's offset, 16; the record count stands there and the entries
        // begin at 24.
        bytes.u16(0, 0x4D4D);
        bytes.u32(8, 16);
    }
    // Writes the next entry as tag, length and data offset, raises the count and returns where the
    // record's data goes. The length is only declared: 256 zeroed bytes are reserved whatever it
    // says, so a case can claim far more than the file holds.
    std::size_t add(unsigned tag, unsigned length)
    {
        const std::size_t entry = 24 + 12 * static_cast<std::size_t>(records++);
        bytes.u32(16, static_cast<std::uint32_t>(records));
        bytes.u32(entry, tag);
        bytes.u32(entry + 4, length);
        bytes.u32(entry + 8, static_cast<std::uint32_t>(dataAt));
        const std::size_t at = dataAt;
        dataAt += 256;
        bytes.grow(dataAt);
        return at;
    }
};

// Puts an evenly filled frame over the metadata, in place of a loader's output, so that a change
// in a sample comes from the correction alone.
std::unique_ptr<RawDecoder> corrected(const Meta& meta, int rawWidth, int rawHeight, unsigned fill)
{
    auto d = frameOver(meta.bytes.v, rawWidth, rawHeight);
    d->metaOffset = 0;
    d->metaLength = static_cast<int>(meta.bytes.v.size());
    for (int r = 0; r < rawHeight; ++r)
        for (int c = 0; c < rawWidth; ++c)
            d->raw(r, c) = static_cast<std::uint16_t>(fill);
    return d;
}

ProtectedRun correct(RawDecoder& d)
{
    return runCaptured(d, [&] { d.phase_one_correct(); });
}

// The record would turn 7 into 7 + 1000 = 1007, so an unchanged sample shows that a metaLength of
// 0 keeps the directory from being used.
TEST(PhaseOneCorrect, NoMetadataDoesNothing)
{
    Meta meta;
    meta.bytes.f32(meta.add(0x41A, 16), 1000.0f);
    auto d = corrected(meta, 2, 2, 7);
    d->metaLength = 0;
    ASSERT_EQ(correct(*d).code, 0);
    EXPECT_EQ(d->raw(1, 1), 7);
}

// Tag 0x419 starts at the split column: 10 becomes 2 * 10 + 5 = 25 there and stays 10 to the left.
// Tag 0x41A ignores the split and gives 10 + (10 + 3) = 23 in both halves.
TEST(PhaseOneCorrect, SplitCurveCurvesTheRightPartAndWholeCurveEverything)
{
    Meta split;
    const std::size_t at = split.add(0x419, 36);
    // p3 = 0 + (tag210 3 - p7 1) * p6 0.5 + 1 = 2; curve 2i + p1 5.
    split.bytes.f32(at + 4 + 4 * 1, 5.0f);
    split.bytes.f32(at + 4 + 4 * 6, 0.5f);
    split.bytes.f32(at + 4 + 4 * 7, 1.0f);
    auto d = corrected(split, 4, 2, 10);
    d->phaseOneInfo.tag210 = 3.0f;
    d->phaseOneInfo.splitColumn = 2;
    ASSERT_EQ(correct(*d).code, 0);
    EXPECT_EQ(d->raw(0, 1), 10);
    EXPECT_EQ(d->raw(1, 1), 10);
    EXPECT_EQ(d->raw(0, 2), 25);
    EXPECT_EQ(d->raw(1, 3), 25);

    Meta whole;
    const std::size_t w = whole.add(0x41A, 16);
    whole.bytes.f32(w, 3.0f);        // i + (i + 3)
    whole.bytes.f32(w + 4, 1.0f);
    auto e = corrected(whole, 4, 2, 10);
    e->phaseOneInfo.splitColumn = 2;
    ASSERT_EQ(correct(*e).code, 0);
    EXPECT_EQ(e->raw(0, 0), 23);
    EXPECT_EQ(e->raw(1, 3), 23);
}

TEST(PhaseOneCorrect, CurveLimitsToTheWordRange)
{
    Meta meta;
    const std::size_t w = meta.add(0x41A, 16);
    meta.bytes.f32(w, -100.0f);
    // The four floats are the coefficients of rising powers, so offset 12 is the cubic one.
    meta.bytes.f32(w + 12, 1.0f);    // + i^3
    auto d = corrected(meta, 2, 1, 0);
    d->raw(0, 1) = 50;
    ASSERT_EQ(correct(*d).code, 0);
    EXPECT_EQ(d->raw(0, 0), 0);      // 0 - 100
    EXPECT_EQ(d->raw(0, 1), 65535);  // 50 + 125000 - 100
}

// The quadrant record nearest to tag21a wins; the first of equal ones.
TEST(PhaseOneCorrect, QuadrantRecordClosestToTheHeaderValueIsApplied)
{
    // The records differ only in Y0, which tells the result which one was used: in row 1 the first
    // would give 102, the second 104 and the third 106.
    Meta meta;
    const unsigned values[3] = {15, 7, 13};   // distances 5, 3, 3 from 10
    for (int k = 0; k < 3; ++k) {
        const std::size_t at = meta.add(0x412, 64);
        meta.bytes.u32(at + 4, 1);    // h1: one x entry per tile column
        meta.bytes.u32(at + 12, 1);   // h3: one tile column
        // The word at 36 is compared with tag21a, and the Y table starts right after it at 38.
        meta.bytes.u16(at + 36, values[k]);
        meta.bytes.f32(at + 38, static_cast<float>(k + 1));   // Y0[0]
        meta.bytes.u16(at + 42, 0);                           // X0[0]
    }
    auto d = corrected(meta, 2, 3, 100);
    d->phaseOneInfo.tag21a = 10;
    ASSERT_EQ(correct(*d).code, 0);
    // sample = (mult x row + sample / 2) x 2 with mult = Y0[0] = 2.
    EXPECT_EQ(d->raw(0, 0), 100);
    EXPECT_EQ(d->raw(1, 1), 104);
    EXPECT_EQ(d->raw(2, 0), 108);
}

// Two x entries per tile column: a sample between them interpolates the
// y values; the column past the last tile uses the last entry.
TEST(PhaseOneCorrect, QuadrantInterpolatesBetweenTableEntries)
{
    // With two entries the Y table takes 38 to 45, so the X table starts at 46 instead of 42. Half
    // of the sample 400 is looked up: (200 - 100) / (300 - 100) is half-way from 1.0 to 3.0.
    Meta meta;
    const std::size_t at = meta.add(0x412, 64);
    meta.bytes.u32(at + 4, 2);    // h1
    meta.bytes.u32(at + 12, 1);   // h3
    meta.bytes.f32(at + 38, 1.0f);
    meta.bytes.f32(at + 42, 3.0f);
    meta.bytes.u16(at + 46, 100);
    meta.bytes.u16(at + 48, 300);
    auto d = corrected(meta, 2, 3, 400);
    ASSERT_EQ(correct(*d).code, 0);
    // num 200 lies half-way: 2.0 in the tile column, 3.0 past it; column 1
    // weighs both halves (f = 0.5): 2.5.
    EXPECT_EQ(d->raw(2, 0), (2 * 2 + 200) * 2);
    // Column 1 of 2 lies half a tile in: 0.5 * 2.0 + 0.5 * 3.0 = 2.5, times row 2 is 5. Row 0
    // multiplies the gain by zero and keeps its 400.
    EXPECT_EQ(d->raw(2, 1), (5 + 200) * 2);
    EXPECT_EQ(d->raw(0, 1), 400);
}

// An entry of the defect list takes eight bytes: column, row, kind, and a fourth word left at
// zero. Kind 129 repairs one pixel, 131 a whole column, whose row word does not matter.
TEST(PhaseOneCorrect, DefectivePixelAndColumnAreRebuiltFromTheirNeighbours)
{
    Meta meta;
    const std::size_t at = meta.add(0x400, 16);
    meta.bytes.u16(at, 2);        // column 2, row 2, pixel
    meta.bytes.u16(at + 2, 2);
    meta.bytes.u16(at + 4, 129);
    meta.bytes.u16(at + 8, 3);    // column 3, column repair
    meta.bytes.u16(at + 12, 131);
    auto d = corrected(meta, 6, 6, 0);
    // Pattern 0x94949494: rows 0 and 2 R G, rows 1 and 3 G B.
    d->raw(2, 2) = 999;                      // red: neighbours 4..11
    d->raw(0, 2) = 80;                       // (-2, 0)
    d->raw(2, 0) = 16;                       // (0, -2)
    d->raw(0, 0) = 8;                        // (-2, -2)
    // Row 0, column 3 is green: diagonal neighbours (1, 2) (1, 4) and two
    // outside the frame; the largest deviation (60) is dropped.
    d->raw(1, 2) = 20;
    d->raw(1, 4) = 60;
    // Row 1, column 3 is blue: 0.5 + (left + right) x 0.3535534.
    d->raw(1, 1) = 100;
    d->raw(1, 5) = 100;
    ASSERT_EQ(correct(*d).code, 0);
    // The mean of the eight red neighbours two places away, rounded by the 4: 108 >> 3 = 13. The
    // five neighbours not set above are 0.
    EXPECT_EQ(d->raw(2, 2), (80 + 16 + 8 + 4) >> 3);
    // The places outside the frame count as 0, so the mean of 20, 60, 0 and 0 is 20 and 60 lies
    // furthest from it. The other three give 20 / 3 + 0.5, cut to 7.
    EXPECT_EQ(d->raw(0, 3), 7);              // (80 - 60) / 3 + 0.5
    EXPECT_EQ(d->raw(1, 3), 71);
}

// The header describes a 4 x 4 area at 0, 0 in 2 x 2 tiles, so four gains follow at offset 16,
// with 32768 standing for 1.0.
TEST(PhaseOneCorrect, FlatFieldScalesTilesWithInterpolatedGains)
{
    Meta meta;
    const std::size_t at = meta.add(0x410, 64);
    const unsigned header[8] = {0, 0, 4, 4, 2, 2, 0, 0};
    for (int k = 0; k < 8; ++k)
        meta.bytes.u16(at + 2 * static_cast<std::size_t>(k), header[k]);
    const unsigned gains[4] = {16384, 49152, 49152, 49152};   // 0.5 1.5 / 1.5 1.5
    for (int k = 0; k < 4; ++k)
        meta.bytes.u16(at + 16 + 2 * static_cast<std::size_t>(k), gains[k]);
    auto d = corrected(meta, 4, 4, 100);
    ASSERT_EQ(correct(*d).code, 0);
    EXPECT_EQ(d->raw(0, 0), 50);
    EXPECT_EQ(d->raw(0, 1), 100);
    EXPECT_EQ(d->raw(1, 0), 100);
    // Half-way in both directions: the left edge is (0.5 + 1.5) / 2 = 1.0, the right edge 1.5, and
    // the middle 1.25.
    EXPECT_EQ(d->raw(1, 1), 125);
    // A tile is scaled only between its own gains and those of the next tile, so the last column
    // and row of tiles keep their samples in spite of a gain of 1.5.
    EXPECT_EQ(d->raw(0, 2), 100);   // no tile to the right
    EXPECT_EQ(d->raw(2, 0), 100);   // no tile row below
}

struct CorrectBadCase {
    const char* name;
    std::function<void(Meta&)> build;
    // 0 where the bad record is passed over without an error, 1 where it must be reported as
    // corrupt data.
    int code;
};

class PhaseOneCorrectBad : public ::testing::TestWithParam<CorrectBadCase> {};

// The header value is set to 0, the same as the untouched comparison word of a quadrant record, so
// such a record is an exact match and its tables are reached.
TEST_P(PhaseOneCorrectBad, StaysInsideTheFileAndTheFrame)
{
    Meta meta;
    GetParam().build(meta);
    auto d = corrected(meta, 4, 4, 100);
    d->phaseOneInfo.tag21a = 0;
    const ProtectedRun run = correct(*d);
    EXPECT_EQ(run.code, GetParam().code) << run.messages;
    if (run.code) {
        EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhaseOneCorrectBad,
    ::testing::Values(
        CorrectBadCase{"huge_record_count", [](Meta& m) { m.bytes.u32(16, 0xFFFFFFFF); }, 0},
        CorrectBadCase{"huge_defect_list", [](Meta& m) { m.add(0x400, 0xFFFFFFF8); }, 0},
        CorrectBadCase{"defects_outside_the_frame",
                       [](Meta& m) {
                           // Column 65535 as a column repair, then column 1 in row 65535 as a
                           // single pixel: both would write outside the 4 x 4 frame if they were
                           // not skipped.
                           const std::size_t at = m.add(0x400, 16);
                           m.bytes.u16(at, 0xFFFF);
                           m.bytes.u16(at + 4, 131);
                           m.bytes.u16(at + 8, 1);
                           m.bytes.u16(at + 10, 0xFFFF);
                           m.bytes.u16(at + 12, 129);
                       },
                       0},
        CorrectBadCase{"flat_field_without_tile_width",
                       [](Meta& m) {
                           // The area is 4 x 4 and the tile height 2, but the tile width at offset
                           // 8 stays 0, and the number of tiles across is a division by it.
                           const std::size_t at = m.add(0x40B, 16);
                           m.bytes.u16(at + 4, 4);
                           m.bytes.u16(at + 6, 4);
                           m.bytes.u16(at + 10, 2);
                       },
                       0},
        CorrectBadCase{"flat_field_claiming_more_than_the_file",
                       [](Meta& m) {
                           // Tiles of 1 x 1 over 65535 x 65535 claim more than four billion gains
                           // from a file of 512 bytes.
                           const std::size_t at = m.add(0x401, 16);
                           m.bytes.u16(at + 4, 0xFFFF);
                           m.bytes.u16(at + 6, 0xFFFF);
                           m.bytes.u16(at + 8, 1);
                           m.bytes.u16(at + 10, 1);
                       },
                       1},
        CorrectBadCase{"quadrant_tables_larger_than_the_file",
                       [](Meta& m) {
                           // With 0x7FFF for each count, a single table would have 32767 * 32767
                           // entries, over a billion.
                           const std::size_t at = m.add(0x412, 16);
                           for (int k = 0; k < 9; ++k)
                               m.bytes.u32(at + 4 * static_cast<std::size_t>(k), 0x7FFF);
                       },
                       1},
        CorrectBadCase{"record_data_past_the_end", [](Meta& m) {
                           // Taken before add, which raises `records`; the offset can be spoiled
                           // only after add has written it.
                           const std::size_t entry = 24 + 12 * static_cast<std::size_t>(m.records);
                           m.add(0x412, 16);
                           m.bytes.u32(entry + 8, 0x7FFFFFF0);
                       },
                       1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Hasselblad -------------------------------------------------------------

// A lossless JPEG header (default difference code) followed by the loader's
// own code: per pair of columns two length symbols, then the two
// differences, in 32-bit little-endian words.
std::vector<std::uint8_t> hasselbladFile(const std::vector<std::vector<int>>& rows, bool cut = false)
{
    // A real one-sample stream is encoded only for its header; everything from the segment named
    // scan on is replaced by the loader's own coding.
    LjpegEncodeOptions options;
    options.precision = 16;
    const LjpegStream stream = encodeLosslessJpeg({0}, 1, 1, options);
    std::size_t scan = 0;
    for (const auto& segment : stream.segments)
        if (segment.name == "scan")
            scan = segment.begin;
    std::vector<std::uint8_t> bytes(stream.bytes.begin(), stream.bytes.begin() + static_cast<long>(scan));
    const HuffmanCode code = HuffmanCode::losslessDefault();
    RawBitWriter bits;
    // The smallest length whose range holds the size of the difference: 0 gives 0, 5 and -7 give
    // 3, 300 gives 9.
    auto category = [](int diff) {
        int length = 0;
        while ((diff < 0 ? -diff : diff) >= (1 << length))
            ++length;
        return length;
    };
    for (const auto& row : rows) {
        // Columns are taken in pairs, so a row must have an even number of differences.
        for (std::size_t col = 0; col < row.size(); col += 2) {
            const int pair[2] = {row[col], row[col + 1]};
            for (int diff : pair)
                bits.put(code.code(static_cast<std::uint8_t>(category(diff))), code.length(static_cast<std::uint8_t>(category(diff))));
            for (int diff : pair) {
                const int length = category(diff);
                // A zero difference has no bits after its length symbol. Negative ones are stored
                // offset by 2^length - 1: -7 in three bits is -7 + 8 - 1 = 0, while 5 stays 101.
                if (length)
                    bits.put(static_cast<std::uint32_t>(diff < 0 ? diff + (1 << length) - 1 : diff), length);
            }
        }
    }
    bits.flushWithZeros();
    std::vector<std::uint8_t> data = bits.bytes();
    while (data.size() % 4)
        data.push_back(0);
    // Reverses the bytes of each word, since the loader reads little-endian words. The padding
    // above keeps i + 3 inside the data.
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
    }
    if (cut)
        data.resize(data.size() / 2);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Each row starts again at the midpoint: row 1 begins at base - 1000, not at base + 5 - 1000.
// Within a row a column adds to the one two places before it, so column 2 of row 1 is -1000 + 2 =
// -998.
TEST(Hasselblad, PairsOfDifferencesFromTheMidpointPlusTheFlags)
{
    // Differences per column; predictors per parity start at 0x8000 + 16.
    const std::vector<std::vector<int>> rows = {{5, -7, 0, 300}, {-1000, 1, 2, 3}};
    auto d = frameOver(hasselbladFile(rows), 4, 2);
    // One less than the raw width: the fourth column must still be decoded as half of its pair,
    // but its sample is not stored.
    d->width = 3;
    d->loadFlags = 16;
    const ProtectedRun run = load(*d, &RawDecoder::hasselblad_ljpeg_load_raw);
    ASSERT_EQ(run.code, 0) << run.messages;
    const int base = 0x8000 + 16;
    EXPECT_EQ(d->raw(0, 0), base + 5);
    EXPECT_EQ(d->raw(0, 1), base - 7);
    EXPECT_EQ(d->raw(0, 2), base + 5);
    EXPECT_EQ(d->raw(0, 3), 0);              // past `width`
    EXPECT_EQ(d->raw(1, 0), base - 1000);
    EXPECT_EQ(d->raw(1, 1), base + 1);
    EXPECT_EQ(d->raw(1, 2), base - 998);
    EXPECT_EQ(d->whiteLevel, 0xFFFFu);
    // The loader leaves the byte order little-endian, although frameOver had set it to big-endian.
    EXPECT_EQ(d->byteOrder, 0x4949);
}

// Data that does not begin as a JPEG is no error and leaves the frame at zero. A JPEG header that
// starts properly and stops after ten bytes is one.
TEST(Hasselblad, NoJpegHeaderLoadsNothingAndCutHeaderIsCorrupt)
{
    auto d = frameOver(std::vector<std::uint8_t>(64, 0x11), 4, 1);
    ASSERT_EQ(load(*d, &RawDecoder::hasselblad_ljpeg_load_raw).code, 0);
    EXPECT_EQ(d->raw(0, 0), 0);

    std::vector<std::uint8_t> file = hasselbladFile({{1, 2, 3, 4}});
    file.resize(10);
    auto e = frameOver(file, 4, 1);
    const ProtectedRun run = load(*e, &RawDecoder::hasselblad_ljpeg_load_raw);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

TEST(Hasselblad, CodeTheTableDoesNotHoldIsCorruptData)
{
    // One-bits throughout: the default code has no all-ones code of its
    // longest length. Read as a code of no bits, 64 bytes would fill a frame
    // of any size.
    std::vector<std::uint8_t> file = hasselbladFile({});
    // Equal bytes read the same in either order, so these need no swapping into words. The 512
    // one-bits face a frame of 64 x 32 = 2048 samples.
    file.insert(file.end(), 64, 0xFF);
    auto d = frameOver(file, 64, 32);
    const ProtectedRun run = load(*d, &RawDecoder::hasselblad_ljpeg_load_raw);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

TEST(Hasselblad, CutDataEndsWithinTheFrame)
{
    std::vector<std::vector<int>> rows(8, std::vector<int>(16, 3));
    auto d = frameOver(hasselbladFile(rows, true), 16, 8);
    const ProtectedRun run = load(*d, &RawDecoder::hasselblad_ljpeg_load_raw);
    // Past the end the reader would deliver one-bits: taking them ends the
    // decode, with what came before stored inside the frame.
    EXPECT_EQ(run.code, 1);
    // Running out of data reports the end of the file, unlike the unknown code in the test above,
    // which reports corrupt data.
    EXPECT_EQ(run.messages, kEndOfFile);
    EXPECT_EQ(d->raw(0, 0), 0x8000 + 3);
}

} // namespace

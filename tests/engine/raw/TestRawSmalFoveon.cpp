// SMaL segments and gap filling; the Foveon code tree, packed triples and
// Huffman planes; then segments and data that lie outside what they claim.

#include "RawBitWriter.h"
#include "RawDecoderTestSupport.h"
#include "SmalEncoder.h"

#include <random>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Writes the high byte first, the order the decoder is told to expect where byteOrder is 0x4D4D.
// Bits above the low 16 are dropped, so -3 converted to 16 bits comes out as FF FD.
void putU16(std::vector<std::uint8_t>& v, unsigned value)
{
    v.push_back(static_cast<std::uint8_t>(value >> 8));
    v.push_back(static_cast<std::uint8_t>(value));
}

void putU32(std::vector<std::uint8_t>& v, std::uint32_t value)
{
    putU16(v, value >> 16);
    putU16(v, value & 0xFFFF);
}

// Sets the sizes before allocateFrame, since the frame is allocated from them. Full and visible
// size are equal, so there are no margins and raw(row, col) covers every sample. The gap tests
// pass no bytes at all, because they fill the frame themselves and decode nothing.
std::unique_ptr<RawDecoder> smalFrame(const std::vector<std::uint8_t>& bytes, int rawWidth, int rawHeight)
{
    auto d = decoderOver(bytes);
    d->rawWidth = static_cast<std::uint16_t>(rawWidth);
    d->rawHeight = static_cast<std::uint16_t>(rawHeight);
    d->width = static_cast<std::uint16_t>(rawWidth);
    d->height = static_cast<std::uint16_t>(rawHeight);
    d->cfaPattern = 0x94949494;
    d->colorCount = 3;
    d->allocateFrame();
    return d;
}

// --- SMaL -------------------------------------------------------------------

// From an all-zero stream the coder's first three symbols are 7, 7 and 3
// (every count is 0 and falls into the last bin: 9 bins for the first two
// kinds, 5 for the third); sym0 has bit 2 set, so the difference
// (3 << 5 | 7 << 2 | 3) = 127 is negated: 0x81.
TEST(Smal, FirstSampleOfAnAllZeroStream)
{
    auto d = smalFrame(std::vector<std::uint8_t>(200, 0), 4, 2);
    // The arguments run start sample, start offset, end sample, end offset, as in SegmentCase. One
    // sample is decoded from byte 10, and the huge end offset keeps the segment's end from
    // limiting the data.
    const ProtectedRun run = runCaptured(*d, [&] { d->smal_segment_decode(0, 10, 1, 0x7FFFFFFF, 0); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->raw(0, 0), 0x81);
    EXPECT_EQ(d->whiteLevel, 255u);
}

// Every difference 0..255 once, through the kit's writer of the code: the
// first two symbol kinds use all of their 8 intervals (9 bounds), the third
// its 4 (5 bounds). The first sample's difference 0x80 is sym0 = 4 with
// sym1 = sym2 = 0, a negated zero.
TEST(Smal, EveryDifferenceRoundTripsThroughTheCode)
{
    const int width = 16, height = 16;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height);
    // Even and odd samples have separate predictors, each wrapping modulo 256. Sample 0 has
    // difference 128 and gives 128; sample 1 has 295 & 255 = 39 and gives 39 from its own zero
    // start; sample 2 has 206 and gives (128 + 206) & 255 = 78.
    unsigned char predictor[2] = {0, 0};
    for (int p = 0; p < width * height; ++p) {
        const unsigned diff = static_cast<unsigned>(p * 167 + 0x80) & 0xFF;   // 167 is odd: every value once
        predictor[p & 1] = static_cast<unsigned char>(predictor[p & 1] + diff);
        frame[static_cast<std::size_t>(p)] = predictor[p & 1];
    }
    const std::vector<std::uint8_t> segment = encodeSmalSegment(frame, width, height, 0, width * height, 0);
    ASSERT_FALSE(segment.empty());
    // The 20 bytes in front make the segment's place in the file differ from 0, and must match the
    // start offset 20 passed to the decoder below.
    std::vector<std::uint8_t> bytes(20, 0);
    bytes.insert(bytes.end(), segment.begin(), segment.end());
    auto d = smalFrame(bytes, width, height);
    const ProtectedRun run = runCaptured(*d, [&] { d->smal_segment_decode(0, 20, width * height, 0x7FFFFFFF, 0); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->raw(0, 0), 0x80);
    // Mismatches are counted and checked once, so a broken decoder gives one failure instead of up
    // to 256.
    int wrong = 0;
    for (int p = 0; p < width * height; ++p)
        wrong += d->raw(p / width, p % width) != frame[static_cast<std::size_t>(p)];
    EXPECT_EQ(wrong, 0);
}

TEST(Smal, DataWithinTwelveBytesOfTheSegmentEndAddsNothing)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(400);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    auto d = smalFrame(bytes, 4, 2);
    // All 8 samples of the 4 x 2 frame are asked for, but the segment ends at byte 1, so the very
    // first read is already within twelve bytes of the end. The random bytes would give nonzero
    // samples if they were used.
    const ProtectedRun run = runCaptured(*d, [&] { d->smal_segment_decode(0, 0, 8, 1, 0); });
    // Two outcomes are accepted: a normal return with row 0 still zero, or a report of corrupt
    // data.
    if (run.code == 0) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(d->raw(0, c), 0);
    } else {
        EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
    }
}

// The two ends of a segment, each a sample number with a byte offset, in the order
// smal_segment_decode takes them. The fields are signed so that a case can start before sample 0.
struct SegmentCase {
    const char* name;
    std::int64_t startSample, startOffset, endSample, endOffset;
};

class SmalBadSegment : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SmalBadSegment, IsCorruptData)
{
    const SegmentCase& s = GetParam();
    // The limits the cases are built against: 4 x 2 gives 8 samples, and the file has 64 bytes.
    auto d = smalFrame(std::vector<std::uint8_t>(64, 0), 4, 2);
    const ProtectedRun run =
        runCaptured(*d, [&] { d->smal_segment_decode(s.startSample, s.startOffset, s.endSample, s.endOffset, 0); });
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

// Each case breaks one rule: end sample 9 is one past the frame's 8, samples run from 6 back to 2,
// the start is -4, offsets run from 40 back to 20, and a start at byte 62 leaves 2 bytes for 8
// samples.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmalBadSegment,
    ::testing::Values(SegmentCase{"end_past_the_frame", 0, 0, 9, 0x7FFFFFFF},
                      SegmentCase{"samples_backwards", 6, 0, 2, 0x7FFFFFFF},
                      SegmentCase{"negative_start", -4, 0, 2, 0x7FFFFFFF},
                      SegmentCase{"offsets_backwards", 0, 40, 8, 20},
                      SegmentCase{"data_runs_out", 0, 62, 8, 0x7FFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Smal, NineWithATableOfSegmentsPastTheEndIsCorrupt)
{
    std::vector<std::uint8_t> bytes(100, 0);
    // Bytes 67 to 70 form one big-endian offset, 0x0000005A = 90, and byte 71 is the segment
    // count. Only 10 of the file's 100 bytes lie at or after 90.
    bytes[67] = 0x00;
    bytes[68] = 0x00;
    bytes[69] = 0x00;
    bytes[70] = 90;    // table at 90, 255 segments: 2040 bytes wanted
    bytes[71] = 0xFF;
    auto d = smalFrame(bytes, 4, 2);
    d->byteOrder = 0x4D4D;
    // No identification runs in this test, so the loader and the byte order are set by hand before
    // loadRawData.
    d->loadRaw = &RawDecoder::smal9_load_raw;
    const ProtectedRun run = runCaptured(*d, [&] { d->loadRawData(); });
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

TEST(Smal, RandomStreamsStayInsideTheFrame)
{
    // One generator serves all rounds, so each round gets new bytes, while the fixed seed repeats
    // the same 20 files on every run.
    std::mt19937 random(37);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint8_t> bytes(256);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // These two bytes are fixed to the big-endian value 20 in each round; the other bytes stay
        // random.
        bytes[16] = 0;
        bytes[17] = 20;
        auto d = smalFrame(bytes, 8, 6);
        d->byteOrder = 0x4D4D;
        d->loadRaw = &RawDecoder::smal6_load_raw;
        const ProtectedRun run = runCaptured(*d, [&] { d->loadRawData(); });
        // Random data may decode or be rejected, and both are fine. Any other failure code must
        // come with a corrupt data report to pass.
        EXPECT_TRUE(run.code == 0 || isCorruptReport(run.messages)) << run.messages;
    }
}

// Every sample holds row x row: a filled column-1 position becomes the mean
// of (r - 1)^2 and (r + 1)^2, which is r^2 + 1, so the rows that changed are
// the hole rows.
TEST(Smal, HoleRowsFollowTheMaskCountedFromTheFrameHeight)
{
    auto d = smalFrame({}, 12, 100);
    // The largest value is 99 x 99 = 9801, so the squares fit 16 bits without wrapping.
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 12; ++c)
            d->raw(r, c) = static_cast<std::uint16_t>(r * r);
    d->smal_fill_gaps(0x01);
    std::vector<int> holes;
    for (int r = 0; r < 100; ++r) {
        // In hole row 4 the neighbours are 9 and 25, whose mean 17 differs from the old 16 by one.
        // A row left alone still holds its exact square.
        if (d->raw(r, 5) != r * r) {
            EXPECT_EQ(d->raw(r, 5), r * r + 1) << r;
            holes.push_back(r);
        }
    }
    std::vector<int> expected;
    // These are the rows whose distance to the height 100 is a multiple of 8: 96 for row 4, down
    // to 8 for row 92. Counting from the top would give rows 8, 16 and so on instead.
    for (int r = 4; r <= 92; r += 8)
        expected.push_back(r);
    EXPECT_EQ(holes, expected);
}

TEST(Smal, GapsTakeTheMedianOrTheHorizontalMean)
{
    // Mask 5 has bits 0 and 2 set. Bit 0 selects row 4, and bit 2 adds row 6, as (6 - 100) & 7 is
    // 2; row 2 is not a hole under either mask.
    for (unsigned mask : {0x01u, 0x05u}) {
        auto d = smalFrame({}, 12, 100);
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 12; ++c)
                d->raw(r, c) = static_cast<std::uint16_t>(r * r);
        // The four diagonal neighbours of the hole at (4, 1). Their median is the sum without the
        // smallest and largest, halved.
        d->raw(3, 0) = 10;
        d->raw(3, 2) = 20;
        d->raw(5, 0) = 30;
        d->raw(5, 2) = 40;
        // The left and right neighbours of the hole at (4, 6), two columns away on each side. With
        // mask 1 the sum 50 + 60 + 4 + 36 = 150 loses 4 and 60, and 86 >> 1 is 43; with mask 5
        // only (50 + 60) / 2 = 55 remains.
        d->raw(4, 4) = 50;
        d->raw(4, 8) = 60;
        d->smal_fill_gaps(mask);
        EXPECT_EQ(d->raw(4, 1), 25);    // (100 - 10 - 40) >> 1
        // Mask 1: median of 50, 60, row 2 (4) and row 6 (36). Mask 5 makes
        // row 6 a hole row too: the mean of left and right.
        EXPECT_EQ(d->raw(4, 6), mask == 1 ? 43 : 55) << mask;
    }
}

// --- Foveon -----------------------------------------------------------------

std::unique_ptr<RawDecoder> foveonFrame(const std::vector<std::uint8_t>& bytes, int width, int height)
{
    auto d = decoderOver(bytes);
    d->rawWidth = d->width = static_cast<std::uint16_t>(width);
    d->rawHeight = d->height = static_cast<std::uint16_t>(height);
    d->colorCount = 3;
    // Must agree with putU16 and putU32, which write the high byte first.
    d->byteOrder = 0x4D4D;
    d->allocateFrame();
    return d;
}

// Builds the table that opens these files: 1024 values of 16 bits, 2048 bytes, from (index, value)
// pairs. Entries not named are 0, and negative values are stored in two's complement.
std::vector<std::uint8_t> differences(const std::vector<std::pair<int, int>>& set)
{
    std::vector<std::uint16_t> table(1024, 0);
    for (const auto& [index, value] : set)
        table[static_cast<std::size_t>(index)] = static_cast<std::uint16_t>(value);
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : table)
        putU16(bytes, v);
    return bytes;
}

// Builds the code list, 1024 words of 32 bits, 4096 bytes in all. The code length sits from bit 27
// up and the code itself in the low bits, so 1u << 27 is the one-bit code 0. The zero words used
// as filler have length 0.
std::vector<std::uint8_t> codeList(const std::vector<std::uint32_t>& first)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 1024; ++i)
        putU32(bytes, i < static_cast<int>(first.size()) ? first[static_cast<std::size_t>(i)] : 0);
    return bytes;
}

// Puts together differences, code list and bit stream, so the stream starts at byte 2048 + 4096 =
// 6144. Entry 0 gets the conspicuous value 1000, which would show in the samples if it were ever
// picked.
std::vector<std::uint8_t> treeFile(const std::vector<std::uint32_t>& codes, const std::vector<int>& bitsToWrite)
{
    std::vector<std::uint8_t> bytes = differences({{0, 1000}, {1, 10}, {2, -3}});
    const std::vector<std::uint8_t> list = codeList(codes);
    bytes.insert(bytes.end(), list.begin(), list.end());
    RawBitWriter bits;
    for (int b : bitsToWrite)
        bits.put(static_cast<std::uint32_t>(b), 1);
    bits.flushWithZeros();
    std::vector<std::uint8_t> data = bits.bytes();
    // Rounds the stream up to whole 32-bit words: 5 bytes become 8, and an empty stream stays
    // empty.
    data.resize((data.size() + 3) / 4 * 4, 0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Listed code 0 (entry 0) can never match: the one-bit codes 0 and 1 are
// entries 1 and 2.
TEST(Foveon, TreeCodesPickDifferences)
{
    // Bit 0 picks entry 1 (+10) and bit 1 picks entry 2 (-3). The first pixel reads 0, 1, 1 and
    // gets 10, -3, -3; the second reads 0, 0, 0 and adds 10 to each channel's running sum, giving
    // 20, 7, 7. Stored in 16 bits, -3 is 65533.
    auto d = foveonFrame(treeFile({0, 1u << 27, (1u << 27) | 1}, {0, 1, 1, 0, 0, 0}), 2, 1);
    d->loadRaw = &RawDecoder::foveon_tree_load_raw;
    const ProtectedRun run = runCaptured(*d, [&] { d->loadRawData(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->pixel(0, 0)[0], 10);
    EXPECT_EQ(d->pixel(0, 0)[1], 65533);
    EXPECT_EQ(d->pixel(0, 0)[2], 65533);
    EXPECT_EQ(d->pixel(0, 1)[0], 20);
    EXPECT_EQ(d->pixel(0, 1)[1], 7);
    EXPECT_EQ(d->pixel(0, 1)[2], 7);
}

TEST(Foveon, TreeWithoutMatchingCodesOverflowsWithCodeTwo)
{
    // The code list is all zeros, so no bit pattern ever finds an entry. This ends with code 2 and
    // its own message, unlike the corrupt data cases, which end with 1.
    auto d = foveonFrame(treeFile({}, {0}), 2, 1);
    d->loadRaw = &RawDecoder::foveon_tree_load_raw;
    const ProtectedRun run = runCaptured(*d, [&] { d->loadRawData(); });
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.messages, "test.raw: decoder table overflow\n");
}

TEST(Foveon, PackedTriplesIndexTheDifferences)
{
    std::vector<std::uint8_t> bytes = differences({{1, 5}, {2, 7}, {3, -1}});
    // Each word holds three 10-bit indices, with channel 0 in the highest. The first word gives 5,
    // 7, -1; the second adds -1, -1, 5 to the running sums, giving 4, 6, 4.
    putU32(bytes, (1u << 20) | (2u << 10) | 3u);
    putU32(bytes, (3u << 20) | (3u << 10) | 1u);
    auto d = foveonFrame(bytes, 2, 1);
    // Selects the packed form in the same loader: the words follow the differences directly, with
    // no code list between them.
    d->loadFlags = 1;
    d->loadRaw = &RawDecoder::foveon_tree_load_raw;
    const ProtectedRun run = runCaptured(*d, [&] { d->loadRawData(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->pixel(0, 0)[0], 5);
    EXPECT_EQ(d->pixel(0, 0)[1], 7);
    EXPECT_EQ(d->pixel(0, 0)[2], 65535);
    EXPECT_EQ(d->pixel(0, 1)[0], 4);
    EXPECT_EQ(d->pixel(0, 1)[1], 6);
    EXPECT_EQ(d->pixel(0, 1)[2], 4);
}

// Holds a function instead of a finished decoder, because test parameters are copied and a
// unique_ptr cannot be. Each function also sets loadRaw, so the shared test body only has to run
// it.
struct FoveonBadCase {
    const char* name;
    std::function<std::unique_ptr<RawDecoder>()> make;
};

class FoveonBad : public ::testing::TestWithParam<FoveonBadCase> {};

TEST_P(FoveonBad, IsCorruptData)
{
    auto d = GetParam().make();
    const ProtectedRun run = runCaptured(*d, [&] { d->loadRawData(); });
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoveonBad,
    ::testing::Values(
        FoveonBadCase{"tree_bits_run_out",
                      [] {
                          // 40 pixels of three channels need 120 one-bit codes, but only one bit
                          // is written, followed by padding.
                          auto d = foveonFrame(treeFile({0, 1u << 27, (1u << 27) | 1}, {0}), 40, 1);
                          d->loadRaw = &RawDecoder::foveon_tree_load_raw;
                          return d;
                      }},
        FoveonBadCase{"code_list_cut",
                      [] {
                          std::vector<std::uint8_t> bytes = differences({});
                          // Leaves 100 of the code list's 4096 bytes.
                          bytes.resize(bytes.size() + 100, 0);
                          auto d = foveonFrame(bytes, 2, 1);
                          d->loadRaw = &RawDecoder::foveon_tree_load_raw;
                          return d;
                      }},
        FoveonBadCase{"predictor_out_of_range",
                      [] {
                          std::vector<std::uint8_t> bytes = treeFile({0, 1u << 27, (1u << 27) | 1}, {});
                          // Replaces the high byte of entry 1, whose low byte is already 0x0A.
                          // Each zero bit then adds 32522, so the third pixel would reach 97566,
                          // beyond 16 bits.
                          bytes[2] = 0x7F;   // difference 1 = 0x7F0A
                          // Despite its name this holds zeros, since the zero bit is the code for
                          // entry 1. Its 128 bits exceed the 24 that 8 pixels need, so the sum
                          // fails before the data can run out.
                          std::vector<std::uint8_t> ones(16, 0);
                          bytes.insert(bytes.end(), ones.begin(), ones.end());
                          auto d = foveonFrame(bytes, 8, 1);
                          d->loadRaw = &RawDecoder::foveon_tree_load_raw;
                          return d;
                      }},
        FoveonBadCase{"packed_cut",
                      [] {
                          std::vector<std::uint8_t> bytes = differences({});
                          putU32(bytes, 0);
                          // The 4 x 2 frame needs 8 packed words and the file has one.
                          auto d = foveonFrame(bytes, 4, 2);
                          d->loadFlags = 1;
                          d->loadRaw = &RawDecoder::foveon_tree_load_raw;
                          return d;
                      }},
        FoveonBadCase{"differences_cut", [] {
                          // The table of differences alone would need 2048 bytes.
                          auto d = foveonFrame(std::vector<std::uint8_t>(100, 0), 2, 1);
                          d->loadFlags = 1;
                          d->loadRaw = &RawDecoder::foveon_tree_load_raw;
                          return d;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// Header: 8 skipped bytes, 13 (length, code) pairs, a skipped word and three
// plane sizes; planes at 48, 48 + 1000 rounded up (1056) and 1056 + 2000
// (3056). Codes: "0" no difference, "10" one bit, "11" two bits.
std::vector<std::uint8_t> dpFile(const std::vector<std::uint8_t>& plane0, const std::vector<std::uint8_t>& plane2)
{
    // The header adds up to 8 + 26 + 2 + 12 = 48 bytes, which is where plane 0 starts. Codes are
    // stored left-aligned in their byte, so 0x80 with length 2 means "10".
    std::vector<std::uint8_t> bytes(8, 0);
    const std::uint8_t pairs[3][2] = {{1, 0x00}, {2, 0x80}, {2, 0xC0}};
    for (int i = 0; i < 13; ++i) {
        bytes.push_back(i < 3 ? pairs[i][0] : 8);
        // The ten unused pairs share an eight-bit code of all ones, which the planes written here
        // do not contain.
        bytes.push_back(i < 3 ? pairs[i][1] : 0xFF);
    }
    putU16(bytes, 0);
    // 48 + 1000 = 1048 is not a multiple of 16, so plane 1 moves up to 1056; a decoder that skips
    // the rounding would start in the 0xB6 filler. The last size is 0, as no plane follows it.
    putU32(bytes, 1000);
    putU32(bytes, 2000);
    putU32(bytes, 0);
    bytes.resize(4000, 0xB6);   // a wrong offset decodes these
    std::copy(plane0.begin(), plane0.end(), bytes.begin() + 48);
    // Plane 1 is all zero bits, six "0" codes for 3 x 2 samples, so that channel keeps its
    // starting value of 512.
    std::fill(bytes.begin() + 1056, bytes.begin() + 1066, 0);
    std::copy(plane2.begin(), plane2.end(), bytes.begin() + 3056);
    return bytes;
}

std::vector<std::uint8_t> dpPlane()
{
    // Row 0: +1, 0, -1; row 1: +2, 0, 0.
    RawBitWriter bits;
    // Code "10" followed by the bit 1 means +1; followed by 0, as in 0b100 below, it means -1. In
    // 0b1110 the code "11" is followed by the bits 10, which is +2.
    bits.put(0b101, 3);
    bits.put(0, 1);
    bits.put(0b100, 3);
    bits.put(0b1110, 4);
    bits.put(0, 1);
    bits.put(0, 1);
    bits.flushWithZeros();
    std::vector<std::uint8_t> out = bits.bytes();
    out.resize(10, 0);
    return out;
}

TEST(Foveon, HuffmanPlanesAtRoundedOffsets)
{
    auto d = foveonFrame(dpFile(dpPlane(), dpPlane()), 3, 2);
    d->loadRaw = &RawDecoder::foveon_huff_load_raw;
    const ProtectedRun run = runCaptured(*d, [&] { d->loadRawData(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    // Sums start at 512. Column 2 builds on column 0, not on column 1: 513 - 1 = 512 in row 0 and
    // 514 + 0 = 514 in row 1. Row 1 starts again from 512, since continuing from row 0 would give
    // 513 + 2 = 515.
    const int expected[2][3] = {{513, 512, 512}, {514, 512, 514}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(d->pixel(r, c)[0], expected[r][c]) << r << "," << c;
            EXPECT_EQ(d->pixel(r, c)[1], 512) << r << "," << c;
            EXPECT_EQ(d->pixel(r, c)[2], expected[r][c]) << r << "," << c;
        }
    }
}

TEST(Foveon, HuffmanPlanesPastTheEndAreCorrupt)
{
    std::vector<std::uint8_t> bytes = dpFile(dpPlane(), dpPlane());
    // Keeps plane 0 whole and 4 bytes of plane 1, while plane 2 would start at 3056, far past the
    // end.
    bytes.resize(1060);
    auto d = foveonFrame(bytes, 3, 2);
    d->loadRaw = &RawDecoder::foveon_huff_load_raw;
    const ProtectedRun run = runCaptured(*d, [&] { d->loadRawData(); });
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

} // namespace

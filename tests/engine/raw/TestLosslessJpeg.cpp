// The lossless JPEG reader: round trips through the kit's encoder, the
// header checks, the 16-bit difference rule and streams cut short.

#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"

#include <random>
#include <sstream>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// One value per component, interleaved pixel by pixel, in the order the encoder takes them and
// decodeAll returns them. The same seed gives the same samples on every platform, because the
// standard fixes the output of mt19937 and no library distribution is used.
std::vector<std::uint16_t> testSamples(int width, int height, int comps, int bits, unsigned seed)
{
    std::mt19937 random(seed);
    const int top = (1 << bits) - 1;
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height * comps);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A smooth ramp with noise, and the extremes now and then so that the
        // largest differences (category 16 at 16 bits) occur.
        const int base = static_cast<int>((i * 37) % (top + 1));
        // The noise runs from -32 to 31, so a value near either end can leave the range and needs
        // the clamp below. At 2 bits top is 3, and most samples end up as 0 or 3.
        int value = base + static_cast<int>(random() % 64) - 32;
        if (random() % 11 == 0)
            value = (random() & 1) ? top : 0;
        samples[i] = static_cast<std::uint16_t>(std::clamp(value, 0, top));
    }
    return samples;
}

// Decodes every line of `bytes`; false when the header was refused.
bool decodeAll(RawDecoder& decoder, std::vector<std::uint16_t>& decoded)
{
    LjpegHeader header;
    // A refused header returns before ljpeg_free, which is called here only after a successful
    // start.
    if (!decoder.ljpeg_start(header, false))
        return false;
    const std::size_t line = static_cast<std::size_t>(header.wide) * header.clrs;
    for (int row = 0; row < header.high; ++row) {
        // The row is copied out before the next one is decoded, so nothing depends on the buffer
        // outliving the next call. The copy appends, so callers must pass `decoded` in empty.
        const std::uint16_t* samples = decoder.ljpeg_decode_row(row, header);
        decoded.insert(decoded.end(), samples, samples + line);
    }
    decoder.ljpeg_free(header);
    return true;
}

struct RoundTrip {
    const char* name;
    int predictor;
    int components;
    int precision;
    int restartRows;   // restart every this many rows; 0 none
    bool secondTable;
};

// Each case is encoded and decoded at one small odd size, 13 by 9, so a mix-up of width and height
// or a wrong row stride shows up in the comparison.
class LosslessJpegRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LosslessJpegRoundTrip, DecodesWhatWasEncoded)
{
    const RoundTrip& p = GetParam();
    const int width = 13;
    const int height = 9;
    LjpegEncodeOptions options;
    options.predictor = p.predictor;
    options.components = p.components;
    options.precision = p.precision;
    // The option counts pixels, not rows: 3 rows of 13 pixels give 39, so restarts fall before
    // rows 3 and 6. With 0 rows the product stays 0, which means no restarts.
    options.restartInterval = p.restartRows * width;
    options.secondTable = p.secondTable;
    const auto samples = testSamples(width, height, p.components, p.precision, 7u + p.predictor);
    const LjpegStream stream = encodeLosslessJpeg(samples, width, height, options);

    auto decoder = decoderOver(stream.bytes);
    std::vector<std::uint16_t> decoded;
    // Stays false if the decoder stops with an error before decodeAll returns, so an error and a
    // refused header are told apart by the two assertions below.
    bool started = false;
    const ProtectedRun run = runCaptured(*decoder, [&] { started = decodeAll(*decoder, decoded); });
    ASSERT_EQ(run.code, 0) << run.messages;
    ASSERT_TRUE(started);
    EXPECT_EQ(decoded, samples);
}

std::vector<RoundTrip> roundTrips()
{
    // Predictors 1 to 7 each appear at least once, with one to four components and precisions from
    // 2 to 16 bits. Restarts and a second table are then combined with some of them.
    std::vector<RoundTrip> cases = {
        {"predictor1_gray12", 1, 1, 12, 0, false},
        {"predictor2_gray12", 2, 1, 12, 0, false},
        {"predictor3_gray12", 3, 1, 12, 0, false},
        {"predictor4_gray14", 4, 1, 14, 0, false},
        {"predictor5_two16", 5, 2, 16, 0, false},
        {"predictor6_three16", 6, 3, 16, 0, false},
        {"predictor7_four8", 7, 4, 8, 0, false},
        {"predictor1_restarts_every_row", 1, 2, 12, 1, false},
        {"predictor4_restarts_every_third_row", 4, 1, 16, 3, false},
        {"predictor6_restarts_two_tables", 6, 4, 10, 2, true},
        {"predictor7_two_tables", 7, 2, 16, 0, true},
        {"predictor2_gray2", 2, 1, 2, 0, false},
    };
    return cases;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, LosslessJpegRoundTrip, ::testing::ValuesIn(roundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(LosslessJpeg, RestartIntervalZeroMeansNone)
{
    LjpegEncodeOptions options;
    // Asks for a restart segment whose interval is 0. In JPEG that switches restarts off, so the
    // scan must decode as one unbroken run.
    options.writeZeroRestart = true;
    const auto samples = testSamples(8, 4, 1, 12, 3);
    const LjpegStream stream = encodeLosslessJpeg(samples, 8, 4, options);
    auto decoder = decoderOver(stream.bytes);
    std::vector<std::uint16_t> decoded;
    // The result of decodeAll is not looked at: a refused header leaves `decoded` empty, and the
    // comparison with the 32 samples then fails.
    const ProtectedRun run = runCaptured(*decoder, [&] { decodeAll(*decoder, decoded); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(decoded, samples);
}

// A first sample of 0 at 16 bits is a difference of -32768 from the start
// predictor 32768: category 16.
TEST(LosslessJpeg, SixteenBitDifferenceRuleInAndOutOfDng10)
{
    // With a single line, samples after the first are predicted from their left neighbour. The
    // differences are 5, then 65530, which is -6 modulo 65536, then -65532, which is 4. Only the
    // first sample therefore reaches category 16.
    const std::vector<std::uint16_t> samples = {0, 5, 65535, 3};
    struct Case {
        const char* name;
        bool extraBits;
        unsigned dngVersion;
        bool decodesExactly;
    };
    const Case cases[] = {
        {"not DNG: no bits after category 16", false, 0, true},
        {"DNG 1.1: no bits after category 16", false, 0x01010000, true},
        {"DNG 1.0: 16 bits after category 16", true, 0x01000000, true},
        {"DNG 1.0 reader, stream without the bits", false, 0x01000000, false},
    };
    for (const Case& c : cases) {
        LjpegEncodeOptions options;
        options.precision = 16;
        options.sixteenBitsAfterCategory16 = c.extraBits;
        // Only the case without a DNG version asks for the padded frame; the three cases with a
        // version leave the pad out.
        options.padOneComponentFrame = c.dngVersion == 0;
        const LjpegStream stream = encodeLosslessJpeg(samples, 4, 1, options);
        auto decoder = decoderOver(stream.bytes);
        // Set by hand before decoding, since no identification step runs here to find the version.
        decoder->dngVersion = c.dngVersion;
        std::vector<std::uint16_t> decoded;
        const ProtectedRun run = runCaptured(*decoder, [&] { decodeAll(*decoder, decoded); });
        if (c.decodesExactly) {
            EXPECT_EQ(run.code, 0) << c.name << run.messages;
            EXPECT_EQ(decoded, samples) << c.name;
        } else {
            // The reader takes 16 bits that belong to the following codes. Whether it then runs
            // into an error or returns wrong samples depends on those bits, so either outcome
            // passes.
            EXPECT_TRUE(run.code != 0 || decoded != samples) << c.name;
        }
    }
}

TEST(LosslessJpeg, SampleAboveThePrecisionIsCorruptData)
{
    // 4096 does not fit 12 bits; the encoder writes it anyway.
    const std::vector<std::uint16_t> samples = {100, 4096, 7, 8};
    // The differences themselves are legal: from the start predictor 2048 to 100 is -1948, and
    // from 100 to 4096 is 3996. Only the rebuilt sample breaks the limit of 4095, so the check has
    // to be made on the sum.
    const LjpegStream stream = encodeLosslessJpeg(samples, 4, 1, LjpegEncodeOptions());
    auto decoder = decoderOver(stream.bytes);
    std::vector<std::uint16_t> decoded;
    const ProtectedRun run = runCaptured(*decoder, [&] { decodeAll(*decoder, decoded); });
    EXPECT_EQ(run.code, 1);
    // rfind with position 0 tests for a prefix. The offset printed after 0x is left open.
    EXPECT_EQ(run.messages.rfind("test.raw: Corrupt data near 0x", 0), 0u) << run.messages;
}

TEST(LosslessJpeg, OnlyTheSecondStartByteIsTested)
{
    const auto samples = testSamples(4, 2, 1, 12, 5);
    LjpegStream stream = encodeLosslessJpeg(samples, 4, 2, LjpegEncodeOptions());
    stream.bytes[0] = 0x00;
    auto decoder = decoderOver(stream.bytes);
    LjpegHeader header;
    EXPECT_TRUE(decoder->ljpeg_start(header, true));
    EXPECT_EQ(header.wide, 4);
    EXPECT_EQ(header.high, 2);
    EXPECT_EQ(header.bits, 12);

    // The first byte is right and the second is not the D8 of a start marker, so the reader
    // refuses at once.
    auto endOfImage = decoderOver({0xFF, 0xD9, 0xFF, 0xC3});
    EXPECT_FALSE(endOfImage->ljpeg_start(header, true));
}

// Patches one byte of an encoded stream.
struct HeaderFault {
    const char* name;
    const char* segment;
    // Offset 1 is the marker code, 2 and 3 hold the length with the high byte first, and the
    // segment's data begins at 4.
    std::size_t offset;   // from the segment's first byte (its 0xFF)
    std::uint8_t value;
};

TEST(LosslessJpeg, RefusesHeadersItCannotDecode)
{
    // SOF3 data starts at offset 4: precision, lines (2), samples (2), components.
    const HeaderFault faults[] = {
        {"segment length below 2", "DHT", 3, 1},
        {"zero lines", "SOF3", 6, 0},
        {"zero samples", "SOF3", 8, 0},
        {"precision 0", "SOF3", 4, 0},
        {"precision 17", "SOF3", 4, 17},
        {"seven components", "SOF3", 9, 7},
        {"no table defined", "DHT", 1, 0xC8},   // becomes an ignored segment
    };
    const auto samples = testSamples(4, 3, 2, 12, 9);
    LjpegEncodeOptions options;
    options.components = 2;
    const LjpegStream original = encodeLosslessJpeg(samples, 4, 3, options);
    for (const HeaderFault& fault : faults) {
        // A fresh copy for each fault, so that one patch cannot hide the effect of the next.
        LjpegStream stream = original;
        for (const LjpegSegment& segment : stream.segments) {
            if (segment.name == fault.segment)
                stream.bytes[segment.begin + fault.offset] = fault.value;
        }
        // A line count of 0 needs both bytes cleared, and the table can patch only one. The index
        // relies on the encoder recording SOF3 as its second segment.
        if (std::string(fault.segment) == "SOF3" && fault.offset == 6)
            stream.bytes[stream.segments[1].begin + 5] = 0;   // both bytes of the line count
        if (std::string(fault.segment) == "SOF3" && fault.offset == 8)
            stream.bytes[stream.segments[1].begin + 7] = 0;
        auto decoder = decoderOver(stream.bytes);
        LjpegHeader header;
        // Starts as true so that a call which never assigns it cannot pass as a refusal. A refused
        // header is an ordinary false result, not an error, hence the expected code 0.
        bool started = true;
        const ProtectedRun run = runCaptured(*decoder, [&] { started = decoder->ljpeg_start(header, false); });
        EXPECT_EQ(run.code, 0) << fault.name;
        EXPECT_FALSE(started) << fault.name;
    }
}

// Cutting the stream anywhere before the end of its scan data ends the load
// with a report; nothing is read or written outside an array (the sanitizer
// build checks that).
TEST(LosslessJpeg, CutInsideAnySegmentIsReported)
{
    const int width = 6, height = 4;
    for (int comps : {1, 3}) {
        LjpegEncodeOptions options;
        options.components = comps;
        // Restarts every two of the four rows, so a marker lies inside the scan and some cuts fall
        // on and around it.
        options.restartInterval = 2 * width;
        const auto samples = testSamples(width, height, comps, 12, 11);
        const LjpegStream stream = encodeLosslessJpeg(samples, width, height, options);
        // The last recorded segment must be the scan; the end marker after it is not part of the
        // list.
        const std::size_t scanEnd = stream.segments.back().end;
        for (std::size_t cut = 0; cut < scanEnd; ++cut) {
            std::vector<std::uint8_t> bytes(stream.bytes.begin(), stream.bytes.begin() + static_cast<long>(cut));
            auto decoder = decoderOver(bytes);
            // Identification is skipped, so the frame is described by hand. Components lie side by
            // side in a raw row: 6 pixels of 3 components make it 18 wide.
            decoder->rawWidth = decoder->width = static_cast<std::uint16_t>(width * comps);
            decoder->rawHeight = decoder->height = height;
            decoder->cfaPattern = 0x94949494;
            decoder->allocateFrame();
            std::string where;
            for (const LjpegSegment& s : stream.segments) {
                // Segments are half-open, so a cut at a boundary is named after the segment that
                // lost its first byte.
                if (cut >= s.begin && cut < s.end)
                    where = s.name;
            }
            const ProtectedRun run = runCaptured(*decoder, [&] { decoder->ljpeg_load_raw(); });
            EXPECT_EQ(run.code, 1) << "cut at " << cut << " in " << where;
            EXPECT_TRUE(isCorruptReport(run.messages)) << "cut at " << cut << ": " << run.messages;
        }
        // Without only the end marker the data is whole.
        std::vector<std::uint8_t> bytes(stream.bytes.begin(), stream.bytes.begin() + static_cast<long>(scanEnd));
        auto decoder = decoderOver(bytes);
        decoder->rawWidth = decoder->width = static_cast<std::uint16_t>(width * comps);
        decoder->rawHeight = decoder->height = height;
        decoder->cfaPattern = 0x94949494;
        decoder->allocateFrame();
        const ProtectedRun run = runCaptured(*decoder, [&] { decoder->ljpeg_load_raw(); });
        ASSERT_EQ(run.code, 0) << run.messages;
        // Compares as many raw values as there are samples, 24 or 72.
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), decoder->rawImage.begin()));
    }
}

} // namespace

// The shared loaders: the examples of their layouts as one table, then the
// DNG, Leaf and small layouts, and truncated data for every loader.

#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"
#include "RawPackers.h"

#include <random>

using namespace Vesk;
using namespace RawTestKit;

namespace {

using Setup = std::function<std::unique_ptr<RawDecoder>()>;
using Check = std::function<void(RawDecoder&)>;

// A decoder over `bytes` with a raw frame of rawWidth x rawHeight, the
// visible area width x height at (top, left), and a Bayer pattern.
std::unique_ptr<RawDecoder> frameOver(const std::vector<std::uint8_t>& bytes, int rawWidth, int rawHeight,
                                      int width, int height, int top = 0, int left = 0)
{
    // The casts narrow each size to 16 bits, so callers must pass values from 0 to 65535.
    auto decoder = decoderOver(bytes);
    decoder->rawWidth = static_cast<std::uint16_t>(rawWidth);
    decoder->rawHeight = static_cast<std::uint16_t>(rawHeight);
    decoder->width = static_cast<std::uint16_t>(width);
    decoder->height = static_cast<std::uint16_t>(height);
    decoder->topMargin = static_cast<std::uint16_t>(top);
    decoder->leftMargin = static_cast<std::uint16_t>(left);
    // A nonzero pattern makes this a mosaic frame, whose samples are read back through raw(row,
    // col). Tests that want full-colour pixels without a mosaic start from decoderOver instead and
    // leave the pattern alone.
    decoder->cfaPattern = 0x94949494;
    decoder->colorCount = 3;
    decoder->rawCount = 1;
    // The frame is sized from the fields above, so this has to come after them. It also runs
    // outside runCaptured, which is why the test of the pixel limit can't use this helper and
    // calls allocateFrame itself.
    decoder->allocateFrame();
    return decoder;
}

// One row of the layout table. The runner calls setup, installs loader, runs it and hands the
// decoder to check, so a new layout needs only a new entry in loaderExamples().
struct LoaderExample {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, or GoogleTest rejects it.
    const char* name;
    Setup setup;
    RawDecoder::Loader loader;
    Check check;
};

// Carries no state of its own; each example builds a fresh decoder in its setup, so the examples
// can run in any order or alone.
class LoaderExamples : public ::testing::TestWithParam<LoaderExample> {};

TEST_P(LoaderExamples, StoreWhereTheLayoutSays)
{
    const LoaderExample& example = GetParam();
    std::unique_ptr<RawDecoder> decoder = example.setup();
    // The loader goes in through the loadRaw member and runs by way of loadRawData, the path a
    // decode takes, whereas the separate tests further down call the loader methods directly.
    decoder->loadRaw = example.loader;
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->loadRawData(); });
    // A fatal assertion, because after a failed load the frame may be half filled and the checks
    // on single samples would only add noise to the captured message.
    ASSERT_EQ(run.code, 0) << run.messages;
    example.check(*decoder);
}

std::vector<std::uint8_t> minoltaLines()
{
    std::vector<std::uint8_t> bytes;
    for (int line = 0; line < 1481; ++line) {
        std::uint8_t value = static_cast<std::uint8_t>(line % 250 + 1);
        // Ordinary lines hold 1 to 250, so 0xFE (254) and 0xFD (253) occur only in the two lines
        // that must be skipped. Finding either one, doubled, in the frame proves that a skipped
        // line was stored.
        if (line == 1477)
            value = 0xFE;
        if (line == 1479)
            value = 0xFD;
        bytes.insert(bytes.end(), 768, value);
    }
    return bytes;
}

// Samples for a frame of 3984 x 2 in stream order. Both the encoder call and the check use this
// function, so the expected values can't drift from the encoded ones.
std::vector<std::uint16_t> sliceSamples()
{
    std::vector<std::uint16_t> samples(1992 * 2 * 2);
    // Values stay below 4096, and since 7 is odd a value comes back only after 4096 samples. A
    // sample that lands a few columns or one slice row of 1992 away therefore shows up as a wrong
    // number.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>((i * 7 + 100) % 4096);
    return samples;
}

std::vector<LoaderExample> loaderExamples()
{
    std::vector<LoaderExample> cases;
    cases.push_back({"bitpacked_12bit_flags0",
                     [] {
                         auto d = frameOver({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 4, 1, 4, 1);
                         d->bitsPerSample = 12;
                         return d;
                     },
                     &RawDecoder::bitpacked_load_raw,
                     [](RawDecoder& d) {
                         // Without flags the bits are taken in file order, highest first: bytes 12
                         // 34 56 give 0x123 and 0x456, with byte 34 split between the two samples.
                         EXPECT_EQ(d.raw(0, 0), 0x123);
                         EXPECT_EQ(d.raw(0, 1), 0x456);
                         EXPECT_EQ(d.raw(0, 2), 0x789);
                         EXPECT_EQ(d.raw(0, 3), 0xABC);
                     }});
    cases.push_back({"bitpacked_12bit_flags16_little_endian_words",
                     [] {
                         auto d = frameOver({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 4, 1, 4, 1);
                         d->bitsPerSample = 12;
                         d->loadFlags = 16;
                         return d;
                     },
                     &RawDecoder::bitpacked_load_raw,
                     [](RawDecoder& d) {
                         // With flag 16 the bits come in groups of three bytes, the last byte
                         // being the most significant. Bytes 12 34 56 form 0x563412, which splits
                         // into 0x563 and 0x412; bytes 78 9A BC form 0xBC9A78, hence 0xBC9 and
                         // 0xA78.
                         EXPECT_EQ(d.raw(0, 0), 0x563);
                         EXPECT_EQ(d.raw(0, 1), 0x412);
                         EXPECT_EQ(d.raw(0, 2), 0xBC9);
                         EXPECT_EQ(d.raw(0, 3), 0xA78);
                     }});
    cases.push_back({"bitpacked_interlaced_rows",
                     [] {
                         // Stored row i holds the byte 10 + i in both columns.
                         std::vector<std::uint8_t> bytes;
                         for (int i = 0; i < 5; ++i)
                             bytes.insert(bytes.end(), 2, static_cast<std::uint8_t>(10 + i));
                         auto d = frameOver(bytes, 2, 5, 2, 5);
                         d->bitsPerSample = 8;
                         // Flag 2 selects interlaced storage: the even raw rows come first in the
                         // file, then the odd ones. An odd height is used here because the halves
                         // then differ, three even rows against two odd.
                         d->loadFlags = 2;
                         return d;
                     },
                     &RawDecoder::bitpacked_load_raw,
                     [](RawDecoder& d) {
                         // Stored rows 0, 1, 2 go to raw rows 0, 2, 4 and stored rows 3, 4 to raw
                         // rows 1, 3. Raw row 1 thus holds stored row 3, which is 13.
                         const int expected[5] = {10, 13, 11, 14, 12};   // raw rows 0..4
                         for (int row = 0; row < 5; ++row)
                             EXPECT_EQ(d.raw(row, 1), expected[row]) << row;
                     }});
    cases.push_back({"unpacked16_over_range_in_masked_column",
                     [] {
                         std::vector<std::uint8_t> bytes;
                         // The first word, 0x1000, is one above the white level of 4095 set below.
                         // It lies in the masked column, where the loader must keep it without a
                         // report; Unpacked16OverRangeInsideTheVisibleAreaIsCorrupt puts the same
                         // value in a visible column and expects a failure.
                         for (int i = 0; i < 4; ++i)
                             appendU16(bytes, i == 0 ? 0x1000 : 0x0FFF, false);
                         auto d = frameOver(bytes, 4, 1, 3, 1, 0, 1);   // column 0 is masked
                         d->whiteLevel = 4095;
                         return d;
                     },
                     &RawDecoder::unpacked16_load_raw,
                     [](RawDecoder& d) {
                         EXPECT_EQ(d.raw(0, 0), 0x1000);
                         EXPECT_EQ(d.raw(0, 3), 0x0FFF);
                     }});
    cases.push_back({"unpacked16_shifted_by_load_flags",
                     [] {
                         std::vector<std::uint8_t> bytes;
                         appendU16(bytes, 0xFFF0, true);
                         appendU16(bytes, 0x0010, true);
                         auto d = frameOver(bytes, 2, 1, 2, 1);
                         d->byteOrder = 0x4D4D;
                         d->whiteLevel = 4095;
                         // Here loadFlags is a count of bits to shift right. 0xFFF0 becomes
                         // 0x0FFF, which just fits the white level of 4095, so the range check has
                         // to look at the shifted value; before the shift the word would be far
                         // over range.
                         d->loadFlags = 4;
                         return d;
                     },
                     &RawDecoder::unpacked16_load_raw,
                     [](RawDecoder& d) {
                         EXPECT_EQ(d.raw(0, 0), 0x0FFF);
                         EXPECT_EQ(d.raw(0, 1), 0x0001);
                     }});
    // Both byte orders carry the same samples and share one check, so the only difference lies in
    // how packTenBitGroups lays out the bytes and in the byteOrder that tells the loader about it.
    for (bool little : {true, false}) {
        cases.push_back({little ? "nokia_little_endian_groups_reversed" : "nokia_big_endian",
                         [little] {
                             std::vector<std::uint16_t> samples(16);
                             // The largest sample is 15 * 61 + 3 = 918, which fits ten bits. The
                             // step of 61 makes all sixteen values differ, so a swap inside a
                             // group is noticed.
                             for (int i = 0; i < 16; ++i)
                                 samples[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 61 + 3);
                             auto d = frameOver(packTenBitGroups(samples, little), 16, 1, 16, 1);
                             d->byteOrder = little ? 0x4949 : 0x4D4D;
                             return d;
                         },
                         &RawDecoder::nokia_load_raw,
                         [](RawDecoder& d) {
                             for (int i = 0; i < 16; ++i)
                                 EXPECT_EQ(d.raw(0, i), i * 61 + 3) << i;
                             // The loader sets the white level itself; setup never does.
                             EXPECT_EQ(d.whiteLevel, 1023u);
                         }});
    }
    cases.push_back({"ljpeg_3984_columns_wrap_to_the_row_before",
                     [] {
                         LjpegEncodeOptions options;
                         options.components = 2;
                         // The width given is in units of two components, so 1992 units make lines
                         // of 3984 samples, and two lines hold all 7968 samples.
                         const LjpegStream stream = encodeLosslessJpeg(sliceSamples(), 1992, 2, options);
                         auto d = frameOver(stream.bytes, 3984, 2, 3984, 2);
                         // One slice of 1992 columns followed by a last slice of 1992, together
                         // the full 3984. The stream fills slice 0 over both rows before slice 1
                         // begins, so slice 1 starts at sample 3984 and its second row at 3984 +
                         // 1992.
                         d->sliceDescription[0] = 1;
                         d->sliceDescription[1] = 1992;
                         d->sliceDescription[2] = 1992;
                         return d;
                     },
                     &RawDecoder::ljpeg_load_raw,
                     [](RawDecoder& d) {
                         // At this width every sample is stored two columns to the left, and the
                         // first two columns of a row wrap to the end of the row before. Samples 0
                         // and 1 have no row before them, so the checks leave them out.
                         const auto samples = sliceSamples();
                         // Slice 0, row 1, column 0 and 1 (samples 1992, 1993)
                         // move to the end of row 0.
                         EXPECT_EQ(d.raw(0, 3982), samples[1992]);
                         EXPECT_EQ(d.raw(0, 3983), samples[1993]);
                         // Sample 2 is slice 0, row 0, column 2: column 0.
                         EXPECT_EQ(d.raw(0, 0), samples[2]);
                         // Slice 1 starts at column 1992: row 0 column 1990.
                         EXPECT_EQ(d.raw(0, 1990), samples[3984]);
                         // Slice 1, row 1 starts at column 1990 of row 1.
                         EXPECT_EQ(d.raw(1, 1990), samples[3984 + 1992]);
                     }});
    cases.push_back({"ljpeg_interlaced_lines",
                     [] {
                         std::vector<std::uint16_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
                         // Four lines of two samples: {1, 2}, {3, 4}, {5, 6}, {7, 8}. The first
                         // sample of each line is odd and the second even, so a value names both
                         // its line and its column.
                         const LjpegStream stream = encodeLosslessJpeg(samples, 2, 4, LjpegEncodeOptions());
                         auto d = frameOver(stream.bytes, 2, 4, 2, 4);
                         d->loadFlags = 1;
                         return d;
                     },
                     &RawDecoder::ljpeg_load_raw,
                     [](RawDecoder& d) {
                         // Lines 0, 1, 2, 3 go to rows 0, 3, 1, 2.
                         EXPECT_EQ(d.raw(0, 0), 1);
                         EXPECT_EQ(d.raw(3, 0), 3);
                         EXPECT_EQ(d.raw(1, 0), 5);
                         EXPECT_EQ(d.raw(2, 1), 8);
                     }});
    cases.push_back({"four_shot_frame_3_lands_on_pixel_0_0",
                     [] {
                         // Four frames of 4 x 4 words after a table of their offsets.
                         std::vector<std::uint8_t> bytes;
                         // The table takes 4 * 4 = 16 bytes and a frame 4 * 4 * 2 = 32, so the
                         // frames start at 16, 48, 80 and 112.
                         for (int s = 0; s < 4; ++s)
                             appendU32(bytes, static_cast<std::uint32_t>(16 + s * 32), false);
                         for (int s = 0; s < 4; ++s) {
                             for (int r = 0; r < 4; ++r) {
                                 // A value spells out its source: 3022 is frame 3, row 2, column
                                 // 2. This lets the check see which frame and which raw position a
                                 // colour came from.
                                 for (int c = 0; c < 4; ++c)
                                     appendU16(bytes, static_cast<unsigned>(1000 * s + 10 * r + c), false);
                             }
                         }
                         // The margins of one row and one column put visible pixel (0, 0) at raw
                         // (1, 1). Frame 0 supplies it from there, while frame 2 is read one row
                         // further down and frame 3 one row down and one column right.
                         return frameOver(bytes, 4, 4, 2, 2, 1, 1);
                     },
                     &RawDecoder::sinar_4shot_load_raw,
                     [](RawDecoder& d) {
                         // The four shots merge into full-colour pixels, so afterwards no mosaic
                         // may remain: the raw buffer is released and the pattern cleared.
                         EXPECT_TRUE(d.rawImage.empty());
                         EXPECT_EQ(d.cfaPattern, 0u);
                         EXPECT_EQ(d.pixel(0, 0)[0], 3022);   // frame 3, raw (2, 2), red
                         EXPECT_EQ(d.pixel(0, 0)[1], 2021);   // frame 2, raw (2, 1), green
                         EXPECT_EQ(d.pixel(0, 0)[2], 11);     // frame 0, raw (1, 1), blue
                     }});
    cases.push_back({"minolta_skips_two_lines",
                     [] { return frameOver(minoltaLines(), 1534, 986, 1524, 986); },
                     &RawDecoder::minolta_rd_load_raw,
                     [](RawDecoder& d) {
                         const auto value = [](int line) { return 2 * (line % 250 + 1); };
                         for (std::uint16_t sample : d.rawImage) {
                             ASSERT_NE(sample, 2 * 0xFE);
                             ASSERT_NE(sample, 2 * 0xFD);
                         }
                         EXPECT_EQ(d.raw(984, 0), value(1476));
                         EXPECT_EQ(d.raw(984, 1), value(1478));
                         EXPECT_EQ(d.raw(985, 0), value(1478));
                         EXPECT_EQ(d.raw(985, 1), value(1480));
                         EXPECT_EQ(d.whiteLevel, 510u);
                     }});
    cases.push_back({"empty_loader_leaves_zeros",
                     [] { return frameOver({1, 2, 3, 4}, 2, 2, 2, 2); },
                     &RawDecoder::empty_load_raw,
                     [](RawDecoder& d) {
                         // The input bytes are nonzero, so zeros here mean that the loader stored
                         // nothing and the frame is as allocated.
                         for (std::uint16_t sample : d.rawImage)
                             ASSERT_EQ(sample, 0);
                     }});
    cases.push_back({"eight_bit_through_the_curve",
                     [] {
                         auto d = frameOver({0, 1, 255, 7}, 2, 2, 2, 2);
                         // A curve other than the identity shows that the lookup takes place: byte
                         // 255 becomes 765 and byte 7 becomes 21. The white level is expected to
                         // be the curve's last used entry, 765.
                         for (int i = 0; i < 256; ++i)
                             d->toneCurve[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 3);
                         return d;
                     },
                     &RawDecoder::eight_bit_load_raw,
                     [](RawDecoder& d) {
                         EXPECT_EQ(d.raw(1, 0), 765);
                         EXPECT_EQ(d.raw(1, 1), 21);
                         EXPECT_EQ(d.whiteLevel, 765u);
                     }});
    cases.push_back({"rollei_ten_bit_groups",
                     [] {
                         // 4 x 2 frame: main part at index 0, low part at 4 x 2 x 5 / 8 = 5.
                         std::vector<std::uint8_t> bytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32};
                         return frameOver(bytes, 4, 2, 4, 2);
                     },
                     &RawDecoder::rollei_10bit_load_raw,
                     [](RawDecoder& d) {
                         // The low ten bits of each big-endian byte pair make one sample: 0x0123
                         // gives 0x123 and 0x4567 gives 0x167. The five pairs fill indices 0 to 4,
                         // which leaves six spare bits in every pair.
                         EXPECT_EQ(d.rawImage[0], 0x123);
                         EXPECT_EQ(d.rawImage[1], 0x167);
                         EXPECT_EQ(d.rawImage[4], 0x032);
                         // Accumulator of the high six bits of bytes 0, 2, 4, 6, 8.
                         const unsigned acc = (0x01u >> 2) << 24 | (0x45u >> 2) << 18 | (0x89u >> 2) << 12
                                              | (0xCDu >> 2) << 6 | (0x10u >> 2);
                         // Five times six spare bits make 30, enough for three more samples after
                         // the first five. With these bytes they come to 4, 395 and 196, so eight
                         // samples fit in ten bytes.
                         EXPECT_EQ(d.rawImage[5], (acc >> 20) & 0x3FF);
                         EXPECT_EQ(d.rawImage[6], (acc >> 10) & 0x3FF);
                         EXPECT_EQ(d.rawImage[7], acc & 0x3FF);
                         EXPECT_EQ(d.whiteLevel, 0x3FFu);
                     }});
    cases.push_back({"imacon_three_words_a_pixel",
                     [] {
                         std::vector<std::uint8_t> bytes;
                         for (unsigned v = 1; v <= 6; ++v)
                             appendU16(bytes, v * 100, true);
                         auto d = frameOver(bytes, 2, 1, 2, 1);
                         d->byteOrder = 0x4D4D;
                         return d;
                     },
                     &RawDecoder::imacon_rgb_load_raw,
                     [](RawDecoder& d) {
                         // Words 4 to 6 (400, 500, 600) belong to the second pixel. The fourth
                         // channel has no word in the file and must stay zero.
                         EXPECT_EQ(d.pixel(0, 1)[0], 400);
                         EXPECT_EQ(d.pixel(0, 1)[2], 600);
                         EXPECT_EQ(d.pixel(0, 1)[3], 0);
                     }});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LoaderExamples, ::testing::ValuesIn(loaderExamples()),
                         [](const ::testing::TestParamInfo<LoaderExample>& info) { return std::string(info.param.name); });

TEST(RawLoaders, Unpacked16OverRangeInsideTheVisibleAreaIsCorrupt)
{
    std::vector<std::uint8_t> bytes;
    // Index 2 is raw column 2, and with a left margin of 1 and a width of 3 the visible columns
    // are 1 to 3. The value that passes in the masked column must end the load here.
    for (int i = 0; i < 4; ++i)
        appendU16(bytes, i == 2 ? 0x1000 : 0x0FFF, false);
    auto decoder = frameOver(bytes, 4, 1, 3, 1, 0, 1);
    decoder->whiteLevel = 4095;
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->unpacked16_load_raw(); });
    EXPECT_EQ(run.code, 1);
    // Comparing rfind at position 0 with 0 tests for a prefix, so the file offset that follows
    // "0x" is left open.
    EXPECT_EQ(run.messages.rfind("test.raw: Corrupt data near 0x", 0), 0u) << run.messages;
}

TEST(RawLoaders, CfaColourOfTheSpecialPatterns)
{
    RawDecoder decoder;
    // Patterns 2 and 1 are not packed colours but select a lookup table, of 6 x 6 and 16 x 16
    // entries. Coordinates wrap round the table, also below zero: row -1 reads row 5.
    decoder.cfaPattern = 2;
    EXPECT_EQ(decoder.cfa_color(0, 0), 1);
    EXPECT_EQ(decoder.cfa_color(2, 0), 2);
    EXPECT_EQ(decoder.cfa_color(5, 5), 1);
    EXPECT_EQ(decoder.cfa_color(5, 4), 0);
    EXPECT_EQ(decoder.cfa_color(-1, 0), 0);   // row 5 of the table
    decoder.cfaPattern = 1;
    // The 16 x 16 table is addressed with the margins added. (0, 0) reads row 1, column 2, and
    // (15, 14) reaches (16, 16), which wraps to (0, 0).
    decoder.topMargin = 1;
    decoder.leftMargin = 2;
    EXPECT_EQ(decoder.cfa_color(0, 0), 0);    // row 1, column 2 of the 16 x 16 table
    EXPECT_EQ(decoder.cfa_color(15, 14), 2);  // row 0, column 0
    // Taken two bits at a time from the low end, 0x16 gives 2, 1, 1, 0 for (0, 0), (0, 1), (1, 0),
    // (1, 1). The margins set above are still 1 and 2, and the expected colours show that a packed
    // pattern ignores them.
    decoder.cfaPattern = 0x16161616;
    EXPECT_EQ(decoder.cfa_color(0, 1), 1);
    EXPECT_EQ(decoder.cfa_color(1, 0), 1);
    EXPECT_EQ(decoder.cfa_color(1, 1), 0);
}

TEST(RawLoaders, PackedDngBitsAndWords)
{
    // 12-bit mosaic: two rows of three samples, each row starting on a byte.
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < 2; ++row) {
        // Three 12-bit samples take 36 bits, so a row fills five bytes with four bits of padding.
        // The second row comes out right only if the loader drops those bits and starts again at
        // byte 5.
        const auto packed = packBitsMsbFirst({0xABCu + row, 0x001u, 0x800u}, 12);
        bytes.insert(bytes.end(), packed.begin(), packed.end());
    }
    auto decoder = frameOver(bytes, 3, 2, 3, 2);
    decoder->bitsPerSample = 12;
    decoder->samplesPerPixel = 1;
    ProtectedRun run = runCaptured(*decoder, [&] { decoder->packed_dng_load_raw(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(decoder->raw(1, 0), 0xABD);
    EXPECT_EQ(decoder->raw(1, 2), 0x800);

    // 16-bit full colour with four samples a pixel: all four stored.
    std::vector<std::uint8_t> words;
    for (unsigned v = 1; v <= 8; ++v)
        appendU16(words, v, false);
    // Built with decoderOver because frameOver would set a Bayer pattern and so a mosaic frame,
    // while this case needs pixels with four channels.
    decoder = decoderOver(words);
    decoder->rawWidth = decoder->width = 2;
    decoder->rawHeight = decoder->height = 1;
    decoder->colorCount = 4;
    decoder->bitsPerSample = 16;
    decoder->samplesPerPixel = 4;
    decoder->allocateFrame();
    run = runCaptured(*decoder, [&] { decoder->packed_dng_load_raw(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_TRUE(decoder->rawImage.empty());
    // Words 1 to 4 belong to pixel 0 and 5 to 8 to pixel 1, so 5 and 8 are the first and last
    // channel of the second pixel.
    EXPECT_EQ(decoder->pixel(0, 1)[0], 5);
    EXPECT_EQ(decoder->pixel(0, 1)[3], 8);
}

TEST(RawLoaders, DngLosslessTilesPlaceEverySample)
{
    // A 6 x 4 mosaic in four tiles of 4 x 2 (the right tiles overhang).
    const int rawWidth = 6, rawHeight = 4, tileWidth = 4, tileLength = 2;
    std::vector<std::uint8_t> tiles;
    std::vector<std::uint32_t> offsets;
    // Four offsets of four bytes each, written ahead of the tiles. Every offset below counts from
    // the start of the file and therefore includes these 16 bytes.
    const std::size_t tableSize = 4 * 4;
    for (int ty = 0; ty < rawHeight; ty += tileLength) {
        for (int tx = 0; tx < rawWidth; tx += tileWidth) {
            std::vector<std::uint16_t> samples;
            for (int r = 0; r < tileLength; ++r) {
                // The value gives the frame position as 100 * row + column. The right tiles cover
                // columns 4 to 7, so they also encode columns 6 and 7, which the loader must
                // discard rather than let run into the next row.
                for (int c = 0; c < tileWidth; ++c)
                    samples.push_back(static_cast<std::uint16_t>(100 * (ty + r) + tx + c));
            }
            LjpegEncodeOptions options;
            options.components = 2;   // two samples a unit, as DNG writes mosaics
            options.padOneComponentFrame = false;
            // The width is halved since each unit carries two samples: two units make a tile row
            // of four.
            const LjpegStream stream = encodeLosslessJpeg(samples, tileWidth / 2, tileLength, options);
            // The offset has to be taken before the stream is appended, while tiles.size() is
            // still the place where this tile begins.
            offsets.push_back(static_cast<std::uint32_t>(tableSize + tiles.size()));
            tiles.insert(tiles.end(), stream.bytes.begin(), stream.bytes.end());
        }
    }
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t offset : offsets)
        appendU32(bytes, offset, false);
    bytes.insert(bytes.end(), tiles.begin(), tiles.end());
    auto decoder = frameOver(bytes, rawWidth, rawHeight, rawWidth, rawHeight);
    decoder->dngVersion = 0x01010000;
    decoder->tileWidth = tileWidth;
    decoder->tileLength = tileLength;
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->dng_lossless_load_raw(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    for (int r = 0; r < rawHeight; ++r) {
        for (int c = 0; c < rawWidth; ++c)
            EXPECT_EQ(decoder->raw(r, c), 100 * r + c) << r << "," << c;
    }
}

TEST(RawLoaders, LeafPlanesInStrips)
{
    // Full colour, two planes of 2 x 2 words, strips of one row.
    std::vector<std::uint8_t> bytes;
    const std::uint32_t dataStart = 4 * 4;
    for (std::uint32_t strip = 0; strip < 4; ++strip)
        appendU32(bytes, dataStart + (3 - strip) * 4, true);   // strips stored backwards
    std::vector<std::uint8_t> data(16);
    for (int strip = 0; strip < 4; ++strip) {
        const std::size_t at = static_cast<std::size_t>(3 - strip) * 4;
        for (int col = 0; col < 2; ++col) {
            // Strips run through all rows of one plane before the next: strips 0 and 1 are plane
            // 0, strips 2 and 3 plane 1. Strip 3, column 0 holds 1000 + 10 + 0 = 1010.
            const unsigned value = static_cast<unsigned>(1000 * (strip / 2) + 10 * (strip % 2) + col);
            // High byte first, to match the byte order set on the decoder below.
            data[at + 2 * col] = static_cast<std::uint8_t>(value >> 8);
            data[at + 2 * col + 1] = static_cast<std::uint8_t>(value);
        }
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    auto decoder = decoderOver(bytes);
    decoder->byteOrder = 0x4D4D;
    decoder->rawWidth = decoder->width = 2;
    decoder->rawHeight = decoder->height = 2;
    decoder->colorCount = 3;
    decoder->samplesPerPixel = 2;
    decoder->tileLength = 1;
    decoder->allocateFrame();
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->leaf_hdr_load_raw(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    // Strip 1, column 1, and below it strip 2 + 1, column 0: the plane number becomes the channel
    // of the pixel.
    EXPECT_EQ(decoder->pixel(1, 1)[0], 11);
    EXPECT_EQ(decoder->pixel(1, 0)[1], 1010);
    EXPECT_EQ(decoder->whiteLevel, 0xFFFFu);
}

// Every loader checks what it got: data cut short ends the load with the
// end-of-file or corrupt-data report, the bit-packed and Rollei layouts too
// (they would read on into ones or stop early without a word).
struct Truncation {
    const char* name;
    RawDecoder::Loader loader;
    // Sets what a loader needs beyond the common frame. It runs after allocateFrame, so changes
    // made here don't resize the frame.
    std::function<void(RawDecoder&)> configure;
    bool reports;
};

TEST(RawLoaders, TruncatedDataForEveryLoader)
{
    const int rawWidth = 16, rawHeight = 4;
    std::vector<std::uint8_t> ljpeg;
    {
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(rawWidth) * rawHeight, 300);
        ljpeg = encodeLosslessJpeg(samples, rawWidth, rawHeight, LjpegEncodeOptions()).bytes;
    }
    // The settings are valid ones, so that the short data is the only reason to fail. A white
    // level of 65535, for instance, keeps the range check of unpacked16 out of play, since no
    // 16-bit word exceeds it.
    const std::vector<Truncation> cases = {
        {"bitpacked", &RawDecoder::bitpacked_load_raw, [](RawDecoder& d) { d.bitsPerSample = 12; }, true},
        {"unpacked16", &RawDecoder::unpacked16_load_raw, [](RawDecoder& d) { d.whiteLevel = 65535; }, true},
        {"eight_bit", &RawDecoder::eight_bit_load_raw, [](RawDecoder&) {}, true},
        {"nokia", &RawDecoder::nokia_load_raw, [](RawDecoder&) {}, true},
        {"packed_dng_bits", &RawDecoder::packed_dng_load_raw,
         [](RawDecoder& d) { d.bitsPerSample = 12; d.samplesPerPixel = 1; }, true},
        {"packed_dng_words", &RawDecoder::packed_dng_load_raw,
         [](RawDecoder& d) { d.bitsPerSample = 16; d.samplesPerPixel = 1; }, true},
        {"dng_lossless", &RawDecoder::dng_lossless_load_raw, [](RawDecoder&) {}, true},
        {"ljpeg", &RawDecoder::ljpeg_load_raw, [](RawDecoder&) {}, true},
        {"leaf_hdr", &RawDecoder::leaf_hdr_load_raw,
         [](RawDecoder& d) { d.samplesPerPixel = 1; d.tileLength = 4; d.dataOffset = 0; }, true},
        {"sinar_4shot", &RawDecoder::sinar_4shot_load_raw, [](RawDecoder&) {}, true},
        {"imacon_rgb", &RawDecoder::imacon_rgb_load_raw, [](RawDecoder&) {}, true},
        {"rollei_10bit", &RawDecoder::rollei_10bit_load_raw, [](RawDecoder&) {}, true},
        {"minolta_rd", &RawDecoder::minolta_rd_load_raw, [](RawDecoder&) {}, true},
    };
    for (const Truncation& c : cases) {
        // Whole data would be the JPEG for the JPEG loaders, words elsewhere;
        // every case gets a third of what it needs.
        std::vector<std::uint8_t> bytes;
        if (c.loader == &RawDecoder::ljpeg_load_raw || c.loader == &RawDecoder::dng_lossless_load_raw)
            bytes.assign(ljpeg.begin(), ljpeg.begin() + static_cast<long>(ljpeg.size() / 3));
        else if (c.loader == &RawDecoder::leaf_hdr_load_raw || c.loader == &RawDecoder::sinar_4shot_load_raw) {
            // The Leaf and four-shot loaders first read a table of offsets. It is whole here, and
            // each entry points just past it, to byte 16, so the load breaks off in the samples
            // and not in the table.
            for (int i = 0; i < 4; ++i)
                appendU32(bytes, 16, false);
            bytes.resize(16 + rawWidth * rawHeight * 2 / 3, 0x11);
        } else
            bytes.assign(static_cast<std::size_t>(rawWidth * rawHeight * 2 / 3), 0x11);
        auto decoder = frameOver(bytes, rawWidth, rawHeight, rawWidth, rawHeight);
        c.configure(*decoder);
        // The get() is needed because unique_ptr has no ->* operator, and the outer parentheses
        // because a call binds tighter than ->*.
        const ProtectedRun run = runCaptured(*decoder, [&] { (decoder.get()->*c.loader)(); });
        if (c.reports) {
            EXPECT_EQ(run.code, 1) << c.name;
            EXPECT_TRUE(isCorruptReport(run.messages)) << c.name << ": " << run.messages;
        } else {
            EXPECT_EQ(run.code, 0) << c.name << ": " << run.messages;
        }
    }
}

// The counterpart of the truncation test: the JPEG stream is complete and matches the 8 x 4 frame,
// and the layout fields are what is wrong. Each case must end in the corrupt-data report instead
// of a division by zero, an endless loop or a frame of wrong samples.
TEST(RawLoaders, BadLayoutsAreCorruptNotMisread)
{
    struct Case {
        const char* name;
        RawDecoder::Loader loader;
        std::function<void(RawDecoder&)> configure;
    };
    std::vector<std::uint16_t> samples(32, 5);
    const std::vector<std::uint8_t> ljpeg = encodeLosslessJpeg(samples, 8, 4, LjpegEncodeOptions()).bytes;
    // The slice cases give a count, the width of the leading slices and the width of the last one.
    // With 1, 2, 2 the slices cover 2 + 2 = 4 of the 8 columns. In the last case a row would take
    // 8 * 60000 * 2 = 960000 bytes, far more than the small stream holds.
    const std::vector<Case> cases = {
        {"slice of zero width", &RawDecoder::ljpeg_load_raw,
         [](RawDecoder& d) { d.sliceDescription[0] = 1; d.sliceDescription[1] = 0; d.sliceDescription[2] = 8; }},
        {"slices narrower than the frame", &RawDecoder::ljpeg_load_raw,
         [](RawDecoder& d) { d.sliceDescription[0] = 1; d.sliceDescription[1] = 2; d.sliceDescription[2] = 2; }},
        {"dng tiles of no width", &RawDecoder::dng_lossless_load_raw, [](RawDecoder& d) { d.tileWidth = 0; }},
        {"leaf strips of no rows", &RawDecoder::leaf_hdr_load_raw, [](RawDecoder& d) { d.tileLength = 0; }},
        {"bit-packed 40 bits", &RawDecoder::bitpacked_load_raw, [](RawDecoder& d) { d.bitsPerSample = 40; }},
        {"bit-packed 0 bits", &RawDecoder::bitpacked_load_raw, [](RawDecoder& d) { d.bitsPerSample = 0; }},
        {"packed DNG 26 bits", &RawDecoder::packed_dng_load_raw,
         [](RawDecoder& d) { d.bitsPerSample = 26; d.samplesPerPixel = 1; }},
        {"packed DNG rows longer than the file", &RawDecoder::packed_dng_load_raw,
         [](RawDecoder& d) { d.bitsPerSample = 16; d.samplesPerPixel = 60000; }},
    };
    for (const Case& c : cases) {
        auto decoder = frameOver(ljpeg, 8, 4, 8, 4);
        c.configure(*decoder);
        const ProtectedRun run = runCaptured(*decoder, [&] { (decoder.get()->*c.loader)(); });
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_TRUE(isCorruptReport(run.messages)) << c.name << ": " << run.messages;
    }
}

TEST(RawLoaders, FramesBeyondTheLimitAreOutOfMemory)
{
    auto decoder = decoderOver({});
    // 100 x 10 comes to 1000 pixels, exactly this limit, and the expected result is already a
    // refusal.
    decoder->limits.maximumFramePixels = 1000;
    decoder->rawWidth = decoder->width = 100;
    decoder->rawHeight = decoder->height = 10;
    decoder->cfaPattern = 0x94949494;
    // Allocation reports failure through the decoder's error exit, so it must run inside
    // runCaptured. The decoder has no data at all, which shows that the refusal comes before
    // anything is read.
    const ProtectedRun run = runCaptured(*decoder, [&] { decoder->allocateFrame(); });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.messages, "test.raw: Out of memory in main()\n");
}

} // namespace

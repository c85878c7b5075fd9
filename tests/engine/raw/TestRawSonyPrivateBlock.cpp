// The scrambled private block of Sony directories (tags 29184, 29185,
// 29217): unscrambled with the key stream and read as a directory whose
// value offsets are offsets in the file. Then kit-made ARW2 and ARW1 files
// through identification and their loaders.

#include "MakerRawEncoders.h"
#include "RawDecoderTestSupport.h"
#include "RawPackers.h"
#include "TiffWriter.h"

#include <algorithm>
#include <functional>

using namespace Vesk;
using namespace RawTestKit;

namespace {

const std::uint32_t kKey = 0x5A17C0DE;

// A little-endian directory with the multipliers tag 29459, whose values
// follow the directory (at block offset 18, file offset `at` + 18), padded to
// whole words and scrambled from `key`.
std::vector<std::uint8_t> privateBlock(std::uint32_t key, std::uint32_t at)
{
    std::vector<std::uint8_t> block;
    appendU16(block, 1, false);
    appendU16(block, 29459, false);
    appendU16(block, 3, false);
    appendU32(block, 4, false);
    appendU32(block, at + 18, false);
    appendU32(block, 0, false);
    for (const unsigned value : {2000u, 1024u, 1024u, 1500u})
        appendU16(block, value, false);
    block.resize(28, 0);
    SonyKeyStream(key).apply(block.data(), block.size());
    return block;
}

// Where the writer puts the block: found by building once with a marker
// block of the same size.
std::uint32_t blockOffset(const std::function<void(TiffWriter&, const std::vector<std::uint8_t>&)>& fill)
{
    TiffWriter tiff;
    const std::vector<std::uint8_t> marker = {'P', 'R', 'I', 'V', 'A', 'T', 'E', '!', 0, 1, 2, 3, 4, 5,
                                              6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    fill(tiff, marker);
    const std::vector<std::uint8_t> bytes = tiff.build();
    const auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    EXPECT_NE(found, bytes.end());
    return static_cast<std::uint32_t>(found - bytes.begin());
}

std::unique_ptr<RawDecoder> readChain(const std::vector<std::uint8_t>& bytes)
{
    auto decoder = decoderOver(bytes);
    decoder->colorCount = 3;
    const ProtectedRun run = runCaptured(*decoder, [&] { EXPECT_EQ(decoder->read_tiff_chain(0), 1); });
    EXPECT_EQ(run.code, 0) << run.messages;
    return decoder;
}

TEST(SonyPrivateBlock, UnscrambledDirectoryGivesTheMultipliers)
{
    auto fill = [](TiffWriter& tiff, const std::vector<std::uint8_t>& block) {
        const int first = tiff.addIfd();
        tiff.addData(first, 29184, 29185, block);
        tiff.addLong(first, 29217, {kKey});
        const int second = tiff.addIfd();
        tiff.addAscii(second, 271, "SONY");
    };
    TiffWriter tiff;
    fill(tiff, privateBlock(kKey, blockOffset(fill)));
    auto decoder = readChain(tiff.build());
    // Elements 1 and 2 were both 1024: elements 2 and 3 changed places.
    EXPECT_EQ(decoder->cameraMultipliers[0], 2000);
    EXPECT_EQ(decoder->cameraMultipliers[1], 1024);
    EXPECT_EQ(decoder->cameraMultipliers[2], 1500);
    EXPECT_EQ(decoder->cameraMultipliers[3], 1024);
    // The file's own stream is read again after the block: the chain goes on.
    EXPECT_STREQ(decoder->make, "SONY");
}

TEST(SonyPrivateBlock, WrongKeyLeavesNoMultipliers)
{
    auto fill = [](TiffWriter& tiff, const std::vector<std::uint8_t>& block) {
        const int ifd = tiff.addIfd();
        tiff.addData(ifd, 29184, 29185, block);
        tiff.addLong(ifd, 29217, {kKey + 1});
    };
    TiffWriter tiff;
    fill(tiff, privateBlock(kKey, blockOffset(fill)));
    auto decoder = readChain(tiff.build());
    EXPECT_NE(decoder->cameraMultipliers[0], 2000);
}

struct PlacementCase {
    const char* name;
    std::uint32_t offset;   // 0: where the writer put the block
    std::uint32_t length;   // 0: the block's own length
    bool readsMultipliers;
};

class SonyPrivateBlockPlacement : public ::testing::TestWithParam<PlacementCase> {};

// Offsets and lengths from the file: a block past the end is skipped, a
// length past the end is cut to the bytes the file holds.
TEST_P(SonyPrivateBlockPlacement, StaysInsideTheFile)
{
    const PlacementCase& param = GetParam();
    auto fill = [&](TiffWriter& tiff, const std::vector<std::uint8_t>& block) {
        const int ifd = tiff.addIfd();
        tiff.addLong(ifd, 29217, {kKey});
        if (param.offset == 0) {
            tiff.addData(ifd, 29184, 0, block);
        } else {
            tiff.addLong(ifd, 29184, {param.offset});
            tiff.addData(ifd, 1, 0, block);
        }
        tiff.addLong(ifd, 29185, {param.length});
    };
    TiffWriter tiff;
    fill(tiff, privateBlock(kKey, blockOffset(fill)));
    auto decoder = readChain(tiff.build());
    EXPECT_EQ(decoder->cameraMultipliers[0] == 2000, param.readsMultipliers);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SonyPrivateBlockPlacement,
                         ::testing::Values(PlacementCase{"offset_past_the_end", 0x7FFFFFF0u, 28, false},
                                           PlacementCase{"offset_at_the_top_of_32_bits", 0xFFFFFFFFu, 0xFFFFFFFFu, false},
                                           PlacementCase{"length_past_the_end", 0, 0xFFFFFFF0u, true},
                                           PlacementCase{"length_shorter_than_the_values", 0, 20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A small ARW2 file made by the kit: one directory of 64 x 24 samples in
// 128-bit blocks (compression 32767, one byte per sample), with the
// multipliers in the scrambled private block.
TEST(SonyArw2File, IdentifiedLoadedAndUnscrambled)
{
    std::vector<std::uint8_t> data;
    std::vector<int> expected(64 * 24, 0);
    for (int row = 0; row < 24; ++row) {
        for (int k = 0; k < 4; ++k) {
            std::vector<int> values(16);
            for (int i = 0; i < 16; ++i)
                values[static_cast<std::size_t>(i)] = 300 + row * 50 + k * 10 + ((i * 5) % 16) * 4;
            values[0] = 300 + row * 50 + k * 10 + 64;      // the block's max
            values[1] = 300 + row * 50 + k * 10;           // and min
            const std::vector<std::uint8_t> block = encodeArw2Block(values, 0, 1);
            data.insert(data.end(), block.begin(), block.end());
            for (int i = 0; i < 16; ++i)
                expected[static_cast<std::size_t>(row * 64 + 32 * (k / 2) + (k % 2) + 2 * i)] =
                    values[static_cast<std::size_t>(i)] >> 1;   // identity curve: value * 2 >> 2
        }
    }
    auto fill = [&](TiffWriter& tiff, const std::vector<std::uint8_t>& block) {
        const int ifd = tiff.addIfd();
        tiff.addAscii(ifd, 271, "SONY");
        tiff.addAscii(ifd, 272, "DSLR-A700");
        tiff.addLong(ifd, 256, {64});
        tiff.addLong(ifd, 257, {24});
        tiff.addShort(ifd, 258, {8});
        tiff.addShort(ifd, 259, {32767});
        tiff.addShort(ifd, 262, {32803});
        tiff.addData(ifd, 273, 279, data);
        tiff.addData(ifd, 29184, 29185, block);
        tiff.addLong(ifd, 29217, {kKey});
    };
    TiffWriter tiff;
    fill(tiff, privateBlock(kKey, blockOffset(fill)));
    auto decoder = decoderOver(tiff.build(100000));
    const ProtectedRun identified = runCaptured(*decoder, [&] { decoder->identifyRawFormat(); });
    ASSERT_EQ(identified.code, 0) << identified.messages;
    ASSERT_NE(decoder->rawCount, 0);
    EXPECT_TRUE(decoder->loadRaw == &RawDecoder::sony_arw2_load_raw);
    EXPECT_EQ(decoder->cameraMultipliers[0], 2000);
    EXPECT_EQ(decoder->cameraMultipliers[2], 1500);
    ASSERT_EQ(decoder->rawWidth, 64);
    ASSERT_GE(decoder->rawHeight, 24);
    const ProtectedRun loaded = runCaptured(*decoder, [&] {
        decoder->allocateFrame();
        decoder->seek(decoder->dataOffset);
        decoder->loadRawData();
    });
    ASSERT_EQ(loaded.code, 0) << loaded.messages;
    for (int row = 0; row < std::min<int>(decoder->height, 24); ++row) {
        for (int col = 0; col < decoder->width; ++col)
            EXPECT_EQ(decoder->raw(row, col), expected[static_cast<std::size_t>(row * 64 + col)]) << row << "," << col;
    }
}

} // namespace

namespace {

// A small ARW1 file made by the kit: compression 32767 whose byte count fits
// neither ARW2 nor packed data, so the frame gains 8 rows and the column
// code is used.
TEST(SonyArw1File, IdentifiedAndLoaded)
{
    const int width = 32, height = 24, rawHeight = height + 8;
    std::vector<int> sums;
    std::vector<int> expected(static_cast<std::size_t>(width * rawHeight), 0);
    for (int col = width - 1; col >= 0; --col) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int row = pass; row < rawHeight; row += 2) {
                const int sum = (row * 131 + col * 17) % 4096;
                sums.push_back(sum);
                expected[static_cast<std::size_t>(row * width + col)] = sum;
            }
        }
    }
    std::vector<std::uint8_t> data = encodeArw1(sums);
    data.resize(std::max<std::size_t>(data.size(), 1000) | 1, 0);
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "SONY");
    tiff.addAscii(ifd, 272, "DSLR-A999");
    tiff.addLong(ifd, 256, {width});
    tiff.addLong(ifd, 257, {height});
    tiff.addShort(ifd, 258, {12});
    tiff.addShort(ifd, 259, {32767});
    tiff.addShort(ifd, 262, {32803});
    tiff.addData(ifd, 273, 279, data);
    auto decoder = decoderOver(tiff.build(100000));
    const ProtectedRun identified = runCaptured(*decoder, [&] { decoder->identifyRawFormat(); });
    ASSERT_EQ(identified.code, 0) << identified.messages;
    ASSERT_NE(decoder->rawCount, 0);
    EXPECT_TRUE(decoder->loadRaw == &RawDecoder::sony_arw1_load_raw);
    ASSERT_EQ(decoder->rawWidth, width);
    ASSERT_EQ(decoder->rawHeight, rawHeight);
    const ProtectedRun loaded = runCaptured(*decoder, [&] {
        decoder->allocateFrame();
        decoder->seek(decoder->dataOffset);
        decoder->loadRawData();
    });
    ASSERT_EQ(loaded.code, 0) << loaded.messages;
    for (int row = 0; row < decoder->height; ++row) {
        for (int col = 0; col < width; ++col)
            ASSERT_EQ(decoder->raw(row, col), expected[static_cast<std::size_t>(row * width + col)]) << row << "," << col;
    }
}

} // namespace

// TIFF directories of raw files: entry values, the tags that set the
// decoder's fields, DNG colours and black levels, the choice of the raw
// directory and loader, and directories that lead into loops.

#include "RawDecoderTestSupport.h"
#include "TiffWriter.h"

#include <cmath>
#include <cstring>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Reads the TIFF structure of `bytes` from offset 0.
std::unique_ptr<RawDecoder> readTiff(const std::vector<std::uint8_t>& bytes, std::uint32_t pattern = 0)
{
    // Prepares the decoder by hand, since only the directory walk runs here and nothing has
    // identified the file. The expectations further down lean on these starting values.
    auto decoder = decoderOver(bytes);
    // Tests that expect a refused pattern tag seed a recognisable value here, so a kept pattern
    // can be told from one that was written.
    decoder->cfaPattern = pattern;
    decoder->colorCount = 3;
    // Starts at 1 so that a later 0 shows a tag or the loader choice has withdrawn the file as
    // raw.
    decoder->rawCount = 1;
    decoder->preMultipliers[0] = decoder->preMultipliers[1] = decoder->preMultipliers[2] = 1;
    // The walk must report success by returning 1 and must also end without a protected error.
    // Each test that goes through this helper therefore checks both before it looks at any field.
    const ProtectedRun run = runCaptured(*decoder, [&] { EXPECT_EQ(decoder->read_tiff_chain(0), 1); });
    EXPECT_EQ(run.code, 0) << run.messages;
    return decoder;
}

// Copies the bit pattern with memcpy and then takes it apart by shifts, so the result does not
// depend on the byte order of the machine. 2.5 is 0x4004000000000000: big-endian output begins 40
// 04, little-endian output ends 04 40.
std::vector<std::uint8_t> doubleBytes(double value, bool bigEndian)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(bits >> (bigEndian ? 56 - 8 * i : 8 * i)));
    return bytes;
}

// Steps through four entries by hand. Each takes 12 bytes and holds its value field 8 bytes in, so
// the entries start at 10, 22, 34 and 46. A value of up to 4 bytes sits in that field, and a
// longer one is reached through an offset.
TEST(RawTiffEntries, InlineOrAtAnOffsetByTypeAndCount)
{
    for (bool big : {false, true}) {
        TiffWriter tiff(big);
        const int ifd = tiff.addIfd();
        tiff.addShort(ifd, 1001, {0x1234, 0x5678});          // 4 bytes: inline
        tiff.addLong(ifd, 1002, {0x11111111, 0x22222222});   // 8 bytes: at an offset
        tiff.addRaw(ifd, 1003, 13, 1, tiff.longBytes({0xABCDEF}));   // IFD type: inline
        tiff.addRaw(ifd, 1004, 12, 1, doubleBytes(2.5, big));        // DOUBLE: at an offset
        const auto bytes = tiff.build();
        auto decoder = decoderOver(bytes);
        // Set directly because read_tiff_entry is called without the header that would name the
        // byte order: 0x4949 is "II", 0x4D4D is "MM".
        decoder->byteOrder = big ? 0x4D4D : 0x4949;
        // The directory opens with a 2-byte entry count, which is skipped here, so 8 + 2 = 10.
        decoder->stream->position = 10;   // first entry of the directory at 8
        unsigned tag, type, count;
        std::int64_t next = decoder->read_tiff_entry(0, tag, type, count);
        EXPECT_EQ(tag, 1001u);
        // 10 + 8 = 18, the entry's own value field: two shorts fill it exactly.
        EXPECT_EQ(decoder->stream->position, 18);
        EXPECT_EQ(decoder->read_u16(), 0x1234u);
        // Reading the value leaves the stream somewhere inside or behind it, perhaps far from the
        // directory. The returned position is what leads to the next entry.
        decoder->seek(next);
        next = decoder->read_tiff_entry(0, tag, type, count);
        // The second entry starts at 22, so its value field is at 30. Eight bytes do not fit
        // there, and the stream must have moved to the stored offset.
        EXPECT_NE(decoder->stream->position, 30);
        EXPECT_EQ(decoder->read_u32(), 0x11111111u);
        EXPECT_EQ(decoder->read_u32(), 0x22222222u);
        decoder->seek(next);
        next = decoder->read_tiff_entry(0, tag, type, count);
        EXPECT_EQ(decoder->read_u32(), 0xABCDEFu);
        decoder->seek(next);
        decoder->read_tiff_entry(0, tag, type, count);
        EXPECT_DOUBLE_EQ(decoder->read_tiff_real(static_cast<int>(type)), 2.5);
    }
}

// The bytes are 5/0 as an unsigned rational (type 5) and -5/0 as a signed one (type 10), read one
// after the other. Plain division would give infinities, which would spread through matrices and
// multipliers.
TEST(RawTiffEntries, RationalsWithZeroDenominatorReadAsZero)
{
    auto decoder = decoderOver({0, 0, 0, 5, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFB, 0, 0, 0, 0});
    decoder->byteOrder = 0x4D4D;
    EXPECT_EQ(decoder->read_tiff_real(5), 0.0);
    EXPECT_EQ(decoder->read_tiff_real(10), 0.0);
}

// The software text can turn rawCount from 1 to 0. Two rows differ only by a trailing " 4" and
// expect opposite results, so that name has to match to its end, while others in the table match
// with a version behind them.
TEST(RawTiffTags, ConverterSoftwareIsNotRaw)
{
    struct Case {
        const char* software;
        int rawCount;
    };
    const Case cases[] = {
        {"Adobe Photoshop Lightroom", 0}, {"dcraw v9", 0}, {"UFRaw 0.2", 0}, {"Bibble 5", 0},
        {"Nikon Scan 4.0", 0}, {"Digital Photo Professional", 0}, {"Digital Photo Professional 4", 1},
        {"Ver.1.00", 1},
    };
    for (const Case& c : cases) {
        TiffWriter tiff;
        tiff.addAscii(tiff.addIfd(), 305, c.software);
        auto decoder = readTiff(tiff.build());
        EXPECT_EQ(decoder->rawCount, c.rawCount) << c.software;
    }
}

TEST(RawTiffTags, OrientationCodes)
{
    // Each pair is the tag value and the flip stored in the directory's record. 3 and 6 keep their
    // number, but 1 becomes 0 and 8 becomes 5, so passing the tag value straight through would
    // fail.
    const int cases[][2] = {{1, 0}, {3, 3}, {6, 6}, {8, 5}};
    for (const auto& c : cases) {
        TiffWriter tiff;
        tiff.addShort(tiff.addIfd(), 274, {static_cast<std::uint16_t>(c[0])});
        auto decoder = readTiff(tiff.build());
        EXPECT_EQ(decoder->tiffIfds[0].flip, c[1]) << c[0];
    }
}

TEST(RawTiffTags, TextsNamesAndMultipliers)
{
    TiffWriter tiff(true);
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Canon");
    tiff.addAscii(ifd, 272, "Canon EOS 5D");
    tiff.addAscii(ifd, 315, "someone");
    // The outer values differ from the two equal middle ones. A straight copy would leave 1024 at
    // index 2 and 1500 at index 3, and both checks below would catch it.
    tiff.addShort(ifd, 29459, {1900, 1024, 1024, 1500});
    tiff.addAscii(ifd, 306, "2020:01:02 03:04:05");
    auto decoder = readTiff(tiff.build());
    EXPECT_STREQ(decoder->make, "Canon");
    EXPECT_STREQ(decoder->model, "Canon EOS 5D");
    EXPECT_STREQ(decoder->artist, "someone");
    EXPECT_EQ(decoder->cameraMultipliers[0], 1900);
    EXPECT_EQ(decoder->cameraMultipliers[2], 1500);   // elements 2 and 3 changed places
    EXPECT_EQ(decoder->cameraMultipliers[3], 1024);
    // This is 2020-01-02 03:04:05 taken as UTC: 1577836800 for the start of the year, 86400 for
    // one day and 11045 for the time of day. Reading the text in another time zone would shift it.
    EXPECT_EQ(decoder->timestamp, 1577934245);
}

TEST(RawTiffCfa, PatternBytesBecomeThePatternWord)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t pattern;
        int colours;
    };
    // The pattern word holds two bits per cell, lowest bits first. Cells 0, 1, 1, 2 give 0 + (1 <<
    // 2) + (1 << 4) + (2 << 6) = 0x94, and the 2x2 block repeats in all four bytes. Refused cases
    // expect the seeded 0x12345678 and three colours.
    const std::vector<Case> cases = {
        {"bayer 0 1 1 2", {0, 1, 1, 2}, 0x94949494u, 3},
        {"bayer 1 0 2 1", {1, 0, 2, 1}, 0x61616161u, 3},
        {"four colours", {3, 4, 5, 1}, 0x1E1E1E1Eu & 0xFFFFFFFFu, 4},
        {"count 0 keeps the pattern", {}, 0x12345678u, 3},
        {"five colours are ignored", {0, 1, 2, 3, 4, 0, 1, 2}, 0x12345678u, 3},
        {"colour 9 is ignored", {0, 1, 9, 2}, 0x12345678u, 3},
        {"a colour outside the planes is ignored", {0, 1, 6, 2}, 0x12345678u, 3},
    };
    for (const Case& c : cases) {
        TiffWriter tiff;
        tiff.addRaw(tiff.addIfd(), 33422, 1, static_cast<std::uint32_t>(c.bytes.size()), c.bytes);
        auto decoder = readTiff(tiff.build(), 0x12345678u);
        // The helper starts colorCount at 3, so a 4 here can only come from the four distinct
        // values in the tag.
        if (std::string(c.name) == "four colours") {
            // Colours {1, 3, 4, 5} take the plane colours 5, 3, 4, 1.
            EXPECT_EQ(decoder->colorCount, 4) << c.name;
            EXPECT_EQ(decoder->cfa_color(0, 0), 1) << c.name;   // value 3 is plane 1
            EXPECT_EQ(decoder->cfa_color(0, 1), 2) << c.name;   // value 4 is plane 2
            EXPECT_EQ(decoder->cfa_color(1, 0), 0) << c.name;   // value 5 is plane 0
            EXPECT_EQ(decoder->cfa_color(1, 1), 3) << c.name;   // value 1 is plane 3
            continue;
        }
        EXPECT_EQ(decoder->cfaPattern, c.pattern) << c.name;
        EXPECT_EQ(decoder->colorCount, c.colours) << c.name;
    }
}

// With a 2x2 black level the second green needs a channel of its own, or its level would overwrite
// that of the first. The same four pattern bytes give 0x94 in the pattern test above, and 0xB4
// here.
TEST(RawTiffBlack, TwoByTwoBlackLevelsFollowThePattern)
{
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addRaw(ifd, 33422, 1, 4, {0, 1, 1, 2});
    tiff.addShort(ifd, 50713, {2, 2});
    tiff.addLong(ifd, 50714, {64, 65, 66, 67});
    auto decoder = readTiff(tiff.build());
    // 0xB4 read from its lowest bits is 0, 1, 3, 2. The levels 64, 65, 66, 67 follow the cells in
    // that order, so 66 lands in channel 3 and 67 in channel 2.
    EXPECT_EQ(decoder->cfaPattern, 0xB4B4B4B4u);
    EXPECT_EQ(decoder->channelBlack[0], 64u);
    EXPECT_EQ(decoder->channelBlack[1], 65u);
    EXPECT_EQ(decoder->channelBlack[3], 66u);
    EXPECT_EQ(decoder->channelBlack[2], 67u);
    // The levels went to the channels, so the common level must stay 0 or black would be counted
    // twice.
    EXPECT_EQ(decoder->blackLevel, 0u);
}

TEST(RawTiffBlack, DeltasAverageIntoTheBlackLevel)
{
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addLong(ifd, 50714, {100});
    // The zero-denominator entry still counts in the divisor: 6 / 3 adds 2. Leaving it out would
    // give 6 / 2 and a black level of 103.
    tiff.addSignedRational(ifd, 50715, {{2, 1}, {4, 1}, {1, 0}});   // the last reads as 0
    auto decoder = readTiff(tiff.build());
    EXPECT_EQ(decoder->blackLevel, 102u);   // 100 + 6 / 3 + 0.5, truncated
}

// A DNG directory with the colour tags: the camera matrix, the calibration,
// the as-shot neutral and the frame description.
std::vector<std::uint8_t> dngFile(bool bigEndian)
{
    // The main directory carries the camera-wide tags together with a small preview, and the raw
    // frame sits in a sub-directory. A test on this file thus also covers the choice between the
    // two and what the raw frame takes from the main one.
    TiffWriter tiff(bigEndian);
    const int main = tiff.addIfd();
    // Written as single bytes, so the version reads 0x01040000 in either byte order.
    tiff.addRaw(main, 50706, 1, 4, {1, 4, 0, 0});
    tiff.addAscii(main, 271, "Maker");
    tiff.addAscii(main, 272, "Model X");
    tiff.addShort(main, 274, {6});
    // The preview.
    tiff.addLong(main, 256, {160});
    tiff.addLong(main, 257, {120});
    tiff.addShort(main, 258, {8, 8, 8});
    tiff.addShort(main, 259, {1});
    tiff.addShort(main, 277, {3});
    // ColorMatrix1 and 2 (the second wins), CameraCalibration1, AsShotNeutral.
    const std::vector<std::pair<std::int32_t, std::int32_t>> identity = {
        {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}};
    tiff.addSignedRational(main, 50721, identity);
    tiff.addSignedRational(main, 50722, {{2, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
    tiff.addSignedRational(main, 50723, {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
    // The neutral is the camera's response to white, so the multipliers are its reciprocals: 1/2
    // gives 2, 1 gives 1 and 4/5 gives 1.25.
    tiff.addRational(main, 50728, {{1, 2}, {1, 1}, {4, 5}});
    const int raw = tiff.addSubIfd(main, 330);
    tiff.addLong(raw, 256, {4000});
    tiff.addLong(raw, 257, {3000});
    tiff.addShort(raw, 258, {16});
    tiff.addShort(raw, 259, {7});
    tiff.addShort(raw, 262, {32803});
    tiff.addShort(raw, 277, {1});
    tiff.addRaw(raw, 33422, 1, 4, {1, 0, 2, 1});
    tiff.addShort(raw, 50713, {2, 2});
    // The levels are in cell order, and the cells are green, red, blue and second green. They
    // therefore end in channels 1, 0, 2 and 3.
    tiff.addLong(raw, 50714, {256, 257, 258, 259});
    tiff.addLong(raw, 50717, {16383});
    // The order is top, left, bottom, right. The visible height is 2992 - 8 = 2984 and the width
    // 3994 - 10 = 3984.
    tiff.addLong(raw, 50829, {8, 10, 2992, 3994});
    tiff.addLong(raw, 50830, {0, 0, 3000, 8});
    // Only the tags matter here. No loader is run on this file, so zeros are enough as image data.
    tiff.addData(raw, 273, 279, std::vector<std::uint8_t>(64, 0));
    return tiff.build();
}

TEST(RawTiffDng, ColourTagsFrameAndLoader)
{
    for (bool big : {false, true}) {
        auto decoder = readTiff(dngFile(big));
        RawDecoder& d = *decoder;
        // Works on the directory records that readTiff has gathered, so it has to follow the walk.
        // The sizes, compression and loader checked below are settled here.
        d.select_tiff_loader();
        EXPECT_EQ(d.dngVersion, 0x01040000u);
        EXPECT_STREQ(d.make, "Maker");
        EXPECT_EQ(d.rawWidth, 4000);
        EXPECT_EQ(d.rawHeight, 3000);
        EXPECT_EQ(d.bitsPerSample, 16);
        EXPECT_EQ(d.compression, 7);
        EXPECT_EQ(d.samplesPerPixel, 1);
        // The raw sub-directory has no orientation of its own, so the 6 has to come from the main
        // directory.
        EXPECT_EQ(d.tiffFlip, 6);
        EXPECT_EQ(d.loadRaw, &RawDecoder::ljpeg_load_raw);
        // The file has no tile tags. The width then is the largest int, wider than any frame, so
        // no column can reach a second tile.
        EXPECT_EQ(d.tileWidth, 0x7FFFFFFF);
        EXPECT_EQ(d.topMargin, 8);
        EXPECT_EQ(d.leftMargin, 10);
        EXPECT_EQ(d.height, 2984);
        EXPECT_EQ(d.width, 3984);
        EXPECT_EQ(d.maskedAreas[0][2], 3000u);
        EXPECT_EQ(d.maskedAreas[0][3], 8u);
        EXPECT_EQ(d.whiteLevel, 16383u);
        // Pattern 1 0 2 1 with its second green marked: G R / B G2.
        EXPECT_EQ(d.cfaPattern, 0xE1E1E1E1u);
        EXPECT_EQ(d.channelBlack[1], 256u);
        EXPECT_EQ(d.channelBlack[0], 257u);
        EXPECT_EQ(d.channelBlack[2], 258u);
        EXPECT_EQ(d.channelBlack[3], 259u);
        EXPECT_EQ(d.blackLevel, 0u);
        // AsShotNeutral 0.5, 1, 0.8.
        EXPECT_FLOAT_EQ(d.cameraMultipliers[0], 2.0f);
        EXPECT_FLOAT_EQ(d.cameraMultipliers[1], 1.0f);
        EXPECT_FLOAT_EQ(d.cameraMultipliers[2], 1.25f);
        // The neutral has three values, so the fourth multiplier stays 0.
        EXPECT_EQ(d.cameraMultipliers[3], 0.0f);
        EXPECT_EQ(d.rawColor, 0);
        // ColorMatrix2 doubles the X row: red needs half the gain of the
        // others to reach white.
        EXPECT_GT(d.preMultipliers[1], d.preMultipliers[0]);
    }
}

// The third directory has 24 million pixels against 12 million, yet must lose as a three-sample
// JPEG. The first two differ only in their strip offsets, 1000 and 1001, so dataOffset tells which
// of them won.
TEST(RawTiffSelect, LargestDirectoryWinsTiesKeepTheFirst)
{
    TiffWriter tiff;
    const int first = tiff.addIfd();
    const int second = tiff.addIfd();
    const int jpeg = tiff.addIfd();
    for (int ifd : {first, second}) {
        tiff.addLong(ifd, 256, {4000});
        tiff.addLong(ifd, 257, {3000});
        tiff.addShort(ifd, 258, {12});
        tiff.addShort(ifd, 259, {1});
        tiff.addLong(ifd, 273, {static_cast<std::uint32_t>(1000 + ifd)});
    }
    tiff.addLong(jpeg, 256, {6000});
    tiff.addLong(jpeg, 257, {4000});
    tiff.addShort(jpeg, 258, {8, 8, 8});
    tiff.addShort(jpeg, 259, {6});
    tiff.addShort(jpeg, 277, {3});
    auto decoder = readTiff(tiff.build());
    decoder->select_tiff_loader();
    EXPECT_EQ(decoder->dataOffset, 1000);
    EXPECT_EQ(decoder->rawWidth, 4000);
    EXPECT_EQ(decoder->loadRaw, &RawDecoder::bitpacked_load_raw);
}

// One row of the loader table: the fields up to bytes are written as tags, and those from loader
// onwards are expected after the choice. A null loader means none was found.
struct SelectCase {
    const char* name;
    int compression;
    int bits;
    int samples;
    int photometric;
    std::uint32_t bytes;   // 0: no byte count
    RawDecoder::Loader loader;
    std::uint32_t loadFlags;
    // May differ from the tag: a byte count that fits only packed samples turns 16 into 12.
    int bitsAfter;
    int rawCount;
};

TEST(RawTiffSelect, LoaderByCompressionAndLayout)
{
    const int w = 100, h = 50;
    // 100 x 50 x 8 / 5 = 8000 bytes, while 16-bit samples would need 10000. The byte count thus
    // contradicts a tag that says 16 bits, which is what gives packed data away.
    const std::uint32_t packed12 = w * h * 8 / 5;
    // Neighbouring rows mostly differ in one property, to show what it decides. The photometric
    // value alone changes the load flags from 81 to 6. Three 16-bit samples with compression 1
    // lose their raw status, but keep it with compression 32770 or with 14 bits. The eight-bit row
    // has a loader and still ends with rawCount 0.
    const std::vector<SelectCase> cases = {
        {"packed 12-bit without padding", 1, 16, 1, 32803, packed12, &RawDecoder::bitpacked_load_raw, 81, 12, 1},
        {"packed 12-bit, photometric 2", 1, 16, 1, 2, packed12, &RawDecoder::bitpacked_load_raw, 6, 12, 1},
        {"plain 16-bit", 1, 16, 1, 32803, w * h * 2, &RawDecoder::unpacked16_load_raw, 0, 16, 1},
        {"plain 14-bit", 32769, 14, 1, 32803, w * h * 2, &RawDecoder::unpacked16_load_raw, 0, 14, 1},
        {"lossless JPEG", 7, 12, 1, 32803, 1234, &RawDecoder::ljpeg_load_raw, 0, 12, 1},
        {"three samples with a byte count", 1, 16, 3, 2, w * h * 6, &RawDecoder::unpacked16_load_raw, 0, 16, 0},
        {"three samples, compression 32770", 32770, 16, 3, 2, w * h * 6, &RawDecoder::unpacked16_load_raw, 0, 16, 1},
        {"three samples, 14 bits", 1, 14, 3, 2, w * h * 6, &RawDecoder::unpacked16_load_raw, 0, 14, 1},
        {"eight bits, not Kodak", 1, 8, 1, 32803, w * h, &RawDecoder::eight_bit_load_raw, 0, 8, 0},
        {"lossy DNG needs a codec", 34892, 16, 3, 6, 0, &RawDecoder::unavailable_jpeg_load_raw, 0, 16, 1},
        {"unknown compression", 12345, 12, 1, 32803, 1000, nullptr, 0, 12, 0},
    };
    for (const SelectCase& c : cases) {
        TiffWriter tiff;
        const int ifd = tiff.addIfd();
        tiff.addLong(ifd, 256, {w});
        tiff.addLong(ifd, 257, {h});
        // BitsPerSample takes one value per sample. Three samples make 6 bytes, so that list lies
        // at an offset and not inside the entry.
        std::vector<std::uint16_t> bits(static_cast<std::size_t>(c.samples), static_cast<std::uint16_t>(c.bits));
        tiff.addShort(ifd, 258, bits);
        tiff.addShort(ifd, 259, {static_cast<std::uint16_t>(c.compression)});
        tiff.addShort(ifd, 262, {static_cast<std::uint16_t>(c.photometric)});
        tiff.addShort(ifd, 277, {static_cast<std::uint16_t>(c.samples)});
        // The test ends with the choice and calls no loader, so no image data is written at this
        // offset.
        tiff.addLong(ifd, 273, {4096});
        if (c.bytes)
            tiff.addLong(ifd, 279, {c.bytes});
        auto decoder = readTiff(tiff.build());
        decoder->select_tiff_loader();
        EXPECT_EQ(decoder->loadRaw, c.loader) << c.name;
        EXPECT_EQ(decoder->loadFlags, c.loadFlags) << c.name;
        EXPECT_EQ(decoder->bitsPerSample, c.bitsAfter) << c.name;
        EXPECT_EQ(decoder->rawCount, c.rawCount) << c.name;
    }
}

TEST(RawTiffTables, LinearTable)
{
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    // Entries 0 to 3 come from the table and the last value, 90, repeats up to index 4095. The
    // white level is that same last value.
    tiff.addShort(ifd, 50712, {0, 10, 40, 90});
    auto decoder = readTiff(tiff.build());
    EXPECT_EQ(decoder->toneCurve[2], 40);
    EXPECT_EQ(decoder->toneCurve[3], 90);
    EXPECT_EQ(decoder->toneCurve[4095], 90);
    EXPECT_EQ(decoder->toneCurve[4096], 4096);   // beyond the table: unchanged
    EXPECT_EQ(decoder->whiteLevel, 90u);

    // With no entries the curve stays as it was.
    TiffWriter empty;
    // A count of 0 leaves no last value to repeat, so neither the copy nor the filling may touch
    // the curve.
    empty.addRaw(empty.addIfd(), 50712, 3, 0, {});
    auto unchanged = readTiff(empty.build());
    EXPECT_EQ(unchanged->toneCurve[4095], 4095);
}

TEST(RawTiffLoops, DirectoriesThatPointBackStopAtTheTenth)
{
    // A chain whose directory names itself as the next one.
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addShort(ifd, 274, {3});
    std::vector<std::uint8_t> bytes = tiff.build();
    // Past the 8-byte header, the 2-byte count and one 12-byte entry lies the offset of the next
    // directory, at 22. The file is little-endian, so setting its first byte makes the whole
    // offset 8.
    const std::size_t next = 8 + 2 + 12;
    bytes[next] = 8;   // the next directory is this one, at offset 8
    auto decoder = readTiff(bytes);
    // Each pass adds a record for the same directory until ten are held, and then the walk has to
    // end by itself.
    EXPECT_EQ(decoder->ifdCount, 10);

    // SubIFDs, a nested Hasselblad directory and an EXIF directory that all
    // point at the directory holding them.
    for (std::uint16_t tag : {330, 50459, 34665, 61440}) {
        TiffWriter loop;
        const int d = loop.addIfd();
        if (tag == 50459)
            loop.addRaw(d, tag, 7, 8, {'I', 'I', 42, 0, 0, 0, 0, 0});   // byte order, then offset 0 from p
        else
            loop.addLong(d, tag, {8});
        // The main check is that this returns at all, with success and no error. The limit below
        // then bounds the records.
        auto decoder2 = readTiff(loop.build());
        EXPECT_LE(decoder2->ifdCount, 10) << tag;
    }
}

TEST(RawTiffLoops, NestedDirectoriesDoNotMultiply)
{
    // Sixty nested Hasselblad directories in one directory. Each value lies
    // at offset 0, the file header, whose first-directory offset leads back
    // to this directory: every level would read sixty more.
    TiffWriter tiff;
    const int d = tiff.addIfd();
    for (int i = 0; i < 60; ++i)
        tiff.addRaw(d, 50459, 7, 8, {'I', 'I', 42, 0, 0, 0, 0, 0});
    std::vector<std::uint8_t> bytes = tiff.build();
    // The writer placed each 8-byte value at an offset of its own. This clears the offset field of
    // every entry, the first at 8 + 2 + 8 = 18, so all sixty values lie at the file header.
    // Without a bound, two levels would make 3600 reads and three 216000.
    for (int i = 0; i < 60; ++i)
        std::fill_n(bytes.begin() + 8 + 2 + 12 * i + 8, 4, 0);
    auto decoder = readTiff(bytes);
    EXPECT_LE(decoder->ifdCount, 10);
    EXPECT_EQ(decoder->whiteLevel, 0xFFFFu);   // the nested reads did run
}

TEST(RawTiffSizes, ActiveAreaThatDoesNotFitIsRefused)
{
    TiffWriter tiff;
    // Bottom 50 lies above top 100, which gives a height of -50, and a width of 70000 is beyond 16
    // bits. The area must be refused whole, leaving the height at 0.
    tiff.addLong(tiff.addIfd(), 50829, {100, 0, 50, 70000});
    auto decoder = readTiff(tiff.build());
    EXPECT_TRUE(decoder->sizeOverflow);
    EXPECT_EQ(decoder->height, 0);
}

TEST(RawTiffJpeg, FrameHeaderFillsTheRecord)
{
    // A lossless JPEG at the strip offset without BitsPerSample: the record
    // takes the frame's size, precision and components.
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0E, 14, 0x01, 0x00, 0x02, 0x00, 2,
                                      1, 0x11, 0, 2, 0x11, 0, 0xFF, 0xDA, 0x00, 0x0A, 2, 1, 0, 2, 0, 1, 0, 0};
    TiffWriter tiff;
    // The frame header gives 14 bits, height 0x0100 = 256, width 0x0200 = 512 and two components.
    // The directory holds only the strip tags, so each value checked below must come from the
    // JPEG.
    tiff.addData(tiff.addIfd(), 273, 279, jpeg);
    auto decoder = readTiff(tiff.build());
    const TiffIfd& record = decoder->tiffIfds[0];
    EXPECT_EQ(record.compression, 6);
    EXPECT_EQ(record.width, 1024);   // 512 samples x 2 components
    EXPECT_EQ(record.height, 256);
    EXPECT_EQ(record.bits, 14);
    EXPECT_EQ(record.samples, 2);
}

} // namespace

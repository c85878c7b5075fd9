// Canon's own raw formats: CRW files written by the kit's encoder decode to
// their samples (every table set, with and without the low bits), the
// PowerShot 600 row order and colour steps, and the luma/chroma lossless JPEG
// with its slices, chroma filling and hue rule.

#include "CanonRawEncoders.h"
#include "LosslessJpegEncoder.h"
#include "RawDecoderTestSupport.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// A fixed-seed sequence, so that the noisy pictures are the same every run.
class Lcg {
public:
    // The state wraps modulo 2^32, and the result is its upper 16 bits, because the low bits of
    // such a sequence repeat after very short periods.
    unsigned next() { return (m_state = m_state * 1103515245u + 12345u) >> 16; }

private:
    std::uint32_t m_state = 20240917u;
};

// Constant gives long runs of zero differences, Ramp gives small steps with jumps where it wraps,
// and Noise gives differences of many sizes.
enum class Picture { Constant, Ramp, Noise };

// Samples are stored row by row and cut to the low `bits` bits, so each fits the encoder's range.
// The constant 0xABC stays 2748 at 12 bits but becomes 0x2BC = 700 at 10 bits. The ramp also
// wraps: in a 128 x 24 picture it reaches 23 x 37 + 127 x 5 = 1486, which is stored as 462.
std::vector<std::uint16_t> picture(Picture kind, int width, int height, int bits)
{
    std::vector<std::uint16_t> s(static_cast<std::size_t>(width) * height);
    // The generator is created anew on each call, so two noise pictures of equal size and depth
    // are identical.
    Lcg lcg;
    const unsigned mask = (1u << bits) - 1;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            unsigned v = 0;
            switch (kind) {
            case Picture::Constant: v = 0xABC; break;
            case Picture::Ramp: v = static_cast<unsigned>(row * 37 + col * 5); break;
            case Picture::Noise: v = lcg.next(); break;
            }
            s[static_cast<std::size_t>(row) * width + col] = static_cast<std::uint16_t>(v & mask);
        }
    }
    return s;
}

// Sets by hand the fields that the loader test depends on, since no header is parsed here. The
// table set travels in `compression`, and it may differ from the set the file was encoded with.
std::unique_ptr<RawDecoder> crwDecoder(const std::vector<std::uint8_t>& file, int width, int height, int set)
{
    auto d = decoderOver(file);
    d->rawWidth = d->width = static_cast<std::uint16_t>(width);
    d->rawHeight = d->height = static_cast<std::uint16_t>(height);
    d->compression = set;
    // The buffer has seven rows more than the picture, so comparisons must run over the samples
    // and not over the whole buffer.
    d->rawImage.assign(static_cast<std::size_t>(width) * (height + 7), 0);
    return d;
}

// --- CRW ----------------------------------------------------------------------------------

struct CrwCase {
    const char* name;
    Picture picture;
    // Selects both the kind of file and its depth: 12-bit samples with the low bits stored, 10-bit
    // samples without.
    bool lowBits;
    int set;
};

class RawCanonCrw : public testing::TestWithParam<CrwCase> {};

TEST_P(RawCanonCrw, DecodesTheKitsFileExactly)
{
    const CrwCase& c = GetParam();
    // With low bits the low-bit area covers the bytes that tell the two
    // kinds of file apart, as in the camera's files.
    const int width = c.lowBits ? 256 : 128;
    // 256 x 256 samples with two low bits each take 65536 x 2 / 8 = 16384 bytes, the 16 KB that
    // the kind check looks at. Without low bits a small picture is enough.
    const int height = c.lowBits ? 256 : 24;
    const auto samples = picture(c.picture, width, height, c.lowBits ? 12 : 10);
    auto d = crwDecoder(encodeCrw(samples, width, height, c.set, c.lowBits), width, height, c.set);
    const ProtectedRun run = runCaptured(*d, [&] { d->canon_crw_load_raw(); });
    // A failed load stops the test here, so the reason is printed instead of thousands of
    // differing samples.
    ASSERT_EQ(run.code, 0) << run.messages;
    // A file without low bits must end with 1023, the largest 10-bit sample. With low bits the
    // level is expected to be 0 after the load.
    EXPECT_EQ(d->whiteLevel, c.lowBits ? 0u : 1023u);
    // Mismatches are counted and reported once, as a check for each sample could print up to 65536
    // failures.
    int wrong = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        wrong += d->rawImage[i] != samples[i];
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RawCanonCrw,
    testing::Values(CrwCase{"constant_set0", Picture::Constant, false, 0}, CrwCase{"ramp_set0", Picture::Ramp, false, 0},
                    CrwCase{"noise_set1", Picture::Noise, false, 1}, CrwCase{"ramp_set2", Picture::Ramp, false, 2},
                    CrwCase{"constant_low_bits_set1", Picture::Constant, true, 1},
                    CrwCase{"ramp_low_bits_set0", Picture::Ramp, true, 0},
                    CrwCase{"noise_low_bits_set2", Picture::Noise, true, 2}),
    [](const testing::TestParamInfo<CrwCase>& info) { return std::string(info.param.name); });

// The file is encoded with set 2 but the decoder is told 7. Noise reaches many codes of the
// tables, so equal samples show that 7 decodes with the tables of set 2.
TEST(RawCanonCrwTables, SetsAboveTwoUseSetTwo)
{
    const auto samples = picture(Picture::Noise, 128, 8, 10);
    auto d = crwDecoder(encodeCrw(samples, 128, 8, 2, false), 128, 8, 7);
    ASSERT_EQ(runCaptured(*d, [&] { d->canon_crw_load_raw(); }).code, 0);
    // The range ends with the samples, which leaves the spare rows at the end of the buffer out of
    // the comparison.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), d->rawImage.begin()));
}

// A 0xFF followed by zero is a stuffed byte of compressed data and speaks against low bits; a 0xFF
// followed by another value cannot be stuffing and decides for them. With no 0xFF in the examined
// range the answer is true.
TEST(RawCanonCrwTables, LowBitsAreToldFromTheFirstSixteenKilobytes)
{
    struct Case {
        const char* name;
        std::size_t size;
        // Pairs of position and value, written over a file of zeros.
        std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
        bool lowBits;
    };
    const Case cases[] = {
        {"no 0xFF byte", 20000, {}, true},
        {"stuffed 0xFF only", 20000, {{600, 0xFF}, {9000, 0xFF}}, false},
        {"a 0xFF before a data byte", 20000, {{600, 0xFF}, {9000, 0xFF}, {9001, 0x12}}, true},
        {"before byte 540 nothing counts", 20000, {{530, 0xFF}, {531, 0x12}, {600, 0xFF}}, false},
        {"past 16 KB nothing counts", 20000, {{600, 0xFF}, {16390, 0xFF}, {16391, 0x12}}, false},
        {"short file", 1000, {{700, 0xFF}}, false},
        {"shorter than 540 bytes", 300, {}, true},
    };
    for (const Case& c : cases) {
        // The zero fill matters: a listed 0xFF whose next byte is not listed is followed by 0 and
        // so counts as stuffed.
        std::vector<std::uint8_t> file(c.size, 0);
        for (const auto& b : c.bytes)
            file[b.first] = b.second;
        auto d = decoderOver(file);
        EXPECT_EQ(d->crw_has_low_bits(), c.lowBits) << c.name;
    }
}

// At this width, decoded values below 512 come out 2 higher, while 512 and above stay as they are.
// The samples straddle that limit.
TEST(RawCanonCrwTables, LowBitsAtWidth2672LiftSamplesBelow512)
{
    const int width = 2672, height = 8;
    // 4000 ends in two zero bits, so the expression gives 4003. With low bits of 3 in nearly every
    // sample, the low-bit area is mostly 0xFF bytes followed by 0xFF, which marks the file as one
    // with low bits.
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height, 4000 | 3);
    samples[5] = 510;   // 127 x 4 + 2
    samples[6] = 511;
    samples[7] = 600;
    samples[8] = 512;
    auto d = crwDecoder(encodeCrw(samples, width, height, 0, true), width, height, 0);
    ASSERT_EQ(runCaptured(*d, [&] { d->canon_crw_load_raw(); }).code, 0);
    // 510 + 2 = 512, the same value that an untouched 512 gives at index 8, so the lift is not
    // reversible.
    EXPECT_EQ(d->rawImage[5], 512);
    EXPECT_EQ(d->rawImage[6], 513);
    EXPECT_EQ(d->rawImage[7], 600);
    EXPECT_EQ(d->rawImage[8], 512);
    EXPECT_EQ(d->rawImage[9], 4003);
}

// A cut file may still load or may fail, but a failure must be reported as corrupt data and not as
// some other error.
TEST(RawCanonCrwTables, TruncatedFilesEndCleanly)
{
    const auto samples = picture(Picture::Noise, 128, 16, 10);
    const auto file = encodeCrw(samples, 128, 16, 1, false);
    // The step of 97 bytes places the cuts at changing alignments without trying each length. The
    // first pass uses an empty file.
    for (std::size_t n = 0; n < file.size(); n += 97) {
        auto d = crwDecoder(std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)), 128, 16, 1);
        const ProtectedRun run = runCaptured(*d, [&] { d->canon_crw_load_raw(); });
        if (run.code)
            EXPECT_TRUE(isCorruptReport(run.messages)) << n << ": " << run.messages;
    }
}

// --- PowerShot 600 ------------------------------------------------------------------------------

TEST(RawCanonPs600, EvenRowsFirstThenOddRows)
{
    // An odd height makes the two halves unequal: 307 even rows (0 to 612) are stored first, then
    // 306 odd rows (1 to 611).
    const int height = 613;
    std::vector<std::uint8_t> file;
    // Each sample holds its stored row plus its column, modulo 1024, so a row that lands in the
    // wrong place shows up as a wrong value.
    for (int stored = 0; stored < height; ++stored) {
        std::vector<std::uint16_t> row(896);
        for (int col = 0; col < 896; ++col)
            row[static_cast<std::size_t>(col)] = static_cast<std::uint16_t>((stored + col) & 1023);
        const auto packed = packPs600Row(row);
        file.insert(file.end(), packed.begin(), packed.end());
    }
    auto d = decoderOver(file);
    d->rawWidth = 896;
    d->rawHeight = d->height = height;
    // The visible width is smaller than the stored 896 columns. The check of column 895 below
    // shows that the raw buffer keeps the full row.
    d->width = 854;
    d->rawImage.assign(896u * (height + 7), 0);
    ASSERT_EQ(runCaptured(*d, [&] { d->canon_ps600_load_raw(); }).code, 0);
    for (int r : {0, 2, 612, 1, 3, 611}) {
        // Row 2 was stored as row 1, row 1 as row 307 + 0 = 307, and row 611 as row 307 + 305 =
        // 612, the last one.
        const int stored = r % 2 == 0 ? r / 2 : 307 + r / 2;
        // Eight 10-bit samples fill ten bytes, so columns 7 and 8 lie on either side of the first
        // such boundary, and column 895 is the last sample of the row.
        for (int col : {0, 1, 7, 8, 895})
            EXPECT_EQ(d->raw(r, col), (stored + col) & 1023) << "row " << r << " column " << col;
    }
    // A row of fewer than 1120 bytes is corrupt data.
    file.resize(1120 * 3 + 500);
    // Ten rows are asked for, but the file holds three whole rows and 500 bytes, so reading the
    // fourth must fail.
    auto shortFile = decoderOver(file);
    shortFile->rawWidth = 896;
    shortFile->rawHeight = shortFile->height = 10;
    shortFile->rawImage.assign(896u * 17, 0);
    const ProtectedRun run = runCaptured(*shortFile, [&] { shortFile->canon_ps600_load_raw(); });
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(isCorruptReport(run.messages)) << run.messages;
}

// The result is 0 when the ratios are accepted as they are, 1 when they were corrected in place,
// and 2 when they are rejected. The two After values have a meaning only for 0 and 1.
struct CheckColorCase {
    const char* name;
    bool flash;
    int ratio0, ratio1, margin;
    int result;
    int ratio0After, ratio1After;
};

class RawCanonPs600CheckColor : public testing::TestWithParam<CheckColorCase> {};

// The function reads the flash state from the decoder and works on the ratio array in place, so no
// file or image is needed. For example, -80 and 300 with margin 150 come back as -89 and 300 with
// result 1.
TEST_P(RawCanonPs600CheckColor, Result)
{
    const CheckColorCase& c = GetParam();
    RawDecoder d;
    d.flashUsed = c.flash ? 1.0f : 0.0f;
    int ratio[2] = {c.ratio0, c.ratio1};
    EXPECT_EQ(d.ps600_check_color(ratio, c.margin), c.result);
    // After a rejection the content of the ratios is not specified by these cases, so it is not
    // compared.
    if (c.result != 2) {
        EXPECT_EQ(ratio[0], c.ratio0After);
        EXPECT_EQ(ratio[1], c.ratio1After);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawCanonPs600CheckColor,
    testing::Values(
        CheckColorCase{"ratio1_beyond_461", false, 0, 500, 150, 2, 0, 0},
        CheckColorCase{"inside_the_target_band", false, -150, 300, 150, 0, -150, 300},
        CheckColorCase{"just_above_the_band_is_corrected", false, -80, 300, 150, 1, -89, 300},
        CheckColorCase{"clipped_ratio1_corrects_even_on_target", false, -109, 400, 150, 1, -109, 307},
        CheckColorCase{"flash_on_target", true, -38, 0, 80, 0, -38, 0},
        CheckColorCase{"miss_of_four_margins", false, 700, 100, 150, 2, 0, 0},
        CheckColorCase{"low_ratio1_clipped_to_minus_50", false, -18, -100, 150, 1, -18, -50}),
    [](const testing::TestParamInfo<CheckColorCase>& info) { return std::string(info.param.name); });

// A PowerShot 600 frame of 4 colours in its own pattern, every sample `value`.
std::unique_ptr<RawDecoder> ps600Frame(std::uint16_t value)
{
    auto d = decoderOver({});
    d->width = 64;
    d->height = 48;
    d->colorCount = 4;
    d->cfaPattern = 0xe1e4e1e4;
    d->image.assign(64u * 48 * 4, 0);
    // Just one of the four channels of each pixel gets the value, the one the colour pattern names
    // for that position; the other three stay 0.
    for (int row = 0; row < 48; ++row)
        for (int col = 0; col < 64; ++col)
            d->pixel(row, col)[d->patternColor(static_cast<unsigned>(row), static_cast<unsigned>(col))] = value;
    return d;
}

// The automatic balance runs over multipliers that the fixed balance has already set. When no
// patch qualifies it must leave them alone, so the order of the two calls is part of what is
// checked.
TEST(RawCanonPs600, NoUsablePatchKeepsTheFixedWhiteBalance)
{
    // Temperature 1311 lies between the rows of 1119 and 1399.
    const double f = (1311.0 - 1119) / (1399 - 1119);
    // Table rows for the two temperatures. With f = 192 / 280, about 0.686, channel 0 interpolates
    // to about 457, and its multiplier is the reciprocal of that.
    const double lo[4] = {396, 348, 448, 537}, hi[4] = {485, 431, 508, 688};
    // A level of 0, one of 100 and one of 2000 give flat frames whose patches are all unusable,
    // while the 500 used further down is accepted.
    for (std::uint16_t value : {std::uint16_t(0), std::uint16_t(100), std::uint16_t(2000)}) {
        auto d = ps600Frame(value);
        d->ps600_fixed_white_balance(1311);
        d->ps600_auto_white_balance();
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(d->preMultipliers[k], static_cast<float>(1 / (f * hi[k] + (1 - f) * lo[k])))
                << "value " << value << " channel " << k;
    }
    // Grey patches inside the range replace it.
    auto grey = ps600Frame(500);
    grey->ps600_fixed_white_balance(1311);
    const float fixed0 = grey->preMultipliers[0];
    grey->ps600_auto_white_balance();
    // Only a change is required here, not a particular value.
    EXPECT_NE(grey->preMultipliers[0], fixed0);
}

TEST(RawCanonPs600, CorrectionSetsLevelsAndColours)
{
    auto d = ps600Frame(300);
    d->blackLevel = 20;
    d->ps600_correct();
    EXPECT_EQ(d->blackLevel, 0u);
    // The product is formed before the shift: 1003 x 1109 = 1112327, and >> 9 gives 2172. The
    // black level is taken off first, and the new range then starts at 0.
    EXPECT_EQ(d->whiteLevel, (1023u - 20) * 1109 >> 9);
    EXPECT_EQ(d->rawColor, 0);
    // Row 0, column 0 takes the gain 1141; row 1, column 1 the gain 1109.
    EXPECT_EQ(d->pixel(0, 0)[d->patternColor(0, 0)], 280 * 1141 >> 9);
    EXPECT_EQ(d->pixel(1, 1)[d->patternColor(1, 1)], 280 * 1109 >> 9);
    // The flash chooses the sixth matrix.
    auto flash = ps600Frame(300);
    // Nothing but the flash state differs from a plain frame, so the matrix checked below is
    // chosen by it alone.
    flash->flashUsed = 1;
    flash->ps600_correct();
    EXPECT_FLOAT_EQ(flash->rgbFromCamera[0][0], -807 / 1024.0f);
    EXPECT_FLOAT_EQ(flash->rgbFromCamera[2][3], -1555 / 1024.0f);
}

// --- Luma/chroma lossless JPEG ------------------------------------------------------------------------

struct YccUnit {
    // Two neighbouring pixels with their own luma and one shared pair of signed chroma values.
    int y0, y1, cb, cr;
};

// Encodes the units as an interleaved lossless JPEG and returns a decoder ready to load it. With
// clrs 4 a unit gives y0, y1, cb, cr; with 3 the second luma is dropped, which makes a layout the
// loader must refuse.
std::unique_ptr<RawDecoder> yccDecoder(const std::vector<YccUnit>& units, int unitsPerLine, int lines, int width,
                                       int height, int clrs = 4)
{
    std::vector<std::uint16_t> samples;
    for (const YccUnit& u : units) {
        samples.push_back(static_cast<std::uint16_t>(u.y0));
        if (clrs == 4)
            samples.push_back(static_cast<std::uint16_t>(u.y1));
        // Chroma is stored with a bias of 16384, the middle of the 15-bit range, because the
        // samples are unsigned: -120 is written as 16264.
        samples.push_back(static_cast<std::uint16_t>(u.cb + 16384));
        samples.push_back(static_cast<std::uint16_t>(u.cr + 16384));
    }
    LjpegEncodeOptions options;
    options.precision = 15;
    options.components = clrs;
    options.srawSampling = clrs == 4 ? 0x21 : 0;
    options.padOneComponentFrame = false;
    auto d = decoderOver(encodeLosslessJpeg(samples, unitsPerLine, lines, options).bytes);
    d->rawWidth = d->width = static_cast<std::uint16_t>(width);
    d->rawHeight = d->height = static_cast<std::uint16_t>(height);
    d->image.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // 1024 stands for a factor of one, so the expected colours can be worked out from luma and
    // chroma alone.
    for (float& m : d->ycbcrMultipliers)
        m = 1024;
    d->cfaPattern = 0;
    return d;
}

// Luma rises by 10 from unit to unit, while cb repeats after 7 units and cr after 5, so a
// misplaced unit or a swapped chroma pair changes the result.
std::vector<YccUnit> yccUnits(int count)
{
    std::vector<YccUnit> units;
    for (int i = 0; i < count; ++i)
        units.push_back({4000 + 10 * i, 4005 + 10 * i, (i % 7) * 40 - 120, 100 - (i % 5) * 30});
    return units;
}

TEST(RawCanonYcc, UnitsLandAtTheirPixelsAndConvert)
{
    const int width = 16, height = 6;
    const auto units = yccUnits(width / 2 * height);
    auto d = yccDecoder(units, width / 2, height, width, height);
    // For this id the expected colours contain no hue term, unlike those of the hue cases further
    // down.
    d->uniqueId = 0x80000285;
    const ProtectedRun run = runCaptured(*d, [&] { d->canon_ycc_load_raw(); });
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(d->whiteLevel, 0x3FFFu);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            // Eight units make a row here: row 1, column 5 belongs to unit 8 + 2 = 10.
            const YccUnit& u = units[static_cast<std::size_t>(row * width / 2 + col / 2)];
            const int y = col % 2 ? u.y1 : u.y0;
            int cb = u.cb, cr = u.cr;
            if (col % 2) {
                // Odd columns take the mean of their neighbours' chroma (the
                // left one alone on the last column).
                if (col + 1 < width) {
                    const YccUnit& right = units[static_cast<std::size_t>(row * width / 2 + col / 2 + 1)];
                    // The mean is rounded by adding 1 before the shift, and the shift rounds down:
                    // for -120 and -80 it is -199 >> 1 = -100.
                    cb = (cb + right.cb + 1) >> 1;
                    cr = (cr + right.cr + 1) >> 1;
                }
            }
            const std::uint16_t* p = d->pixel(row, col);
            EXPECT_EQ(p[0], y + cr) << row << "," << col;
            // For the first unit, cb = -120 and cr = 100 give (93360 - 204800) >> 12 = -28, so
            // green is 4000 - 28 = 3972. Red is 4100 and blue 3880.
            EXPECT_EQ(p[1], y + ((-778 * cb - cr * 2048) >> 12)) << row << "," << col;
            EXPECT_EQ(p[2], y + cb) << row << "," << col;
        }
    }
}

// The hue depends on the id, and for one id also on the firmware text: 1.0.6 and 1.0.7 give 8 and
// 2. The later and the middle id keep their hue whatever the firmware says.
struct HueCase {
    const char* name;
    std::uint32_t id;
    const char* firmware;
    int hue;
};

class RawCanonYccHue : public testing::TestWithParam<HueCase> {};

TEST_P(RawCanonYccHue, ByIdAndFirmware)
{
    const HueCase& c = GetParam();
    const int width = 4, height = 2;
    std::vector<YccUnit> units(4, YccUnit{5000, 5000, 0, 0});
    auto d = yccDecoder(units, 2, 2, width, height);
    d->uniqueId = c.id;
    // The firmware text must be in place before the load, since the hue is chosen during it.
    std::snprintf(d->model2, sizeof d->model2, "%s", c.firmware);
    ASSERT_EQ(runCaptured(*d, [&] { d->canon_ycc_load_raw(); }).code, 0);
    // Zero chroma leaves only the hue: red gains (50 + 22929) x hue >> 14.
    EXPECT_EQ(d->pixel(0, 0)[0], 5000 + ((50 * c.hue + 22929 * c.hue) >> 14));
    EXPECT_EQ(d->pixel(0, 0)[2], 5000 + ((29040 * c.hue - 101 * c.hue) >> 14));
}

// Small raw of code 1: hue (1 + 1) x 4 = 8, or 1 x 2 = 2.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RawCanonYccHue,
    testing::Values(HueCase{"firmware_1_0_6", 0x80000218, "Firmware Version 1.0.6", 8},
                    HueCase{"firmware_1_0_7", 0x80000218, "Firmware Version 1.0.7", 2},
                    HueCase{"later_body", 0x80000281, "Firmware Version 1.0.0", 2},
                    HueCase{"middle_body", 0x80000250, "Firmware Version 9.9.9", 8}),
    [](const testing::TestParamInfo<HueCase>& info) { return std::string(info.param.name); });

TEST(RawCanonYcc, TwoSlicesAreFilledInTurn)
{
    // A frame of 8 columns: one full slice of 8 JPEG samples (8 x 2 / 4 = 4
    // columns), then the last slice up to the frame's edge.
    const int width = 8, height = 2;
    const auto units = yccUnits(width / 2 * height);
    auto d = yccDecoder(units, width / 2, height, width, height);
    d->uniqueId = 0x80000285;
    // The first entry counts the full slices before the last one, the second is their width and
    // the third the width of the last, both in JPEG samples.
    d->sliceDescription[0] = 1;
    d->sliceDescription[1] = 8;
    d->sliceDescription[2] = 8;
    ASSERT_EQ(runCaptured(*d, [&] { d->canon_ycc_load_raw(); }).code, 0);
    // Slice 0 holds columns 0..3 of both rows (units 0..3), slice 1 columns
    // 4..7 (units 4..7).
    const int expectedUnit[2][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}};
    for (int row = 0; row < height; ++row) {
        for (int pair = 0; pair < width / 2; ++pair) {
            const YccUnit& u = units[static_cast<std::size_t>(expectedUnit[row][pair])];
            // Only the even column of each pair is compared: it uses its own unit's chroma, so no
            // mean across a slice border enters the expected value.
            EXPECT_EQ(d->pixel(row, pair * 2)[0], u.y0 + u.cr) << row << "," << pair;
        }
    }
}

// Each layout must fail with code 1 and a corrupt-data report. Slices of 4 samples are 4 x 2 / 4 =
// 2 columns wide, so the two of the last case cover 4 of the 12 columns.
TEST(RawCanonYcc, DamagedLayoutsAreCorruptData)
{
    struct Case {
        const char* name;
        int clrs;
        std::uint16_t slices[3];
    };
    const Case cases[] = {
        {"three samples a unit", 3, {0, 0, 0}},
        {"slice of no width", 4, {1, 0, 8}},
        {"slices that stop short", 4, {1, 4, 4}},
    };
    for (const Case& c : cases) {
        const int width = 12, height = 2;
        auto d = yccDecoder(yccUnits(width / 2 * height), width / 2, height, width, height, c.clrs);
        std::memcpy(d->sliceDescription, c.slices, sizeof c.slices);
        const ProtectedRun run = runCaptured(*d, [&] { d->canon_ycc_load_raw(); });
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_TRUE(isCorruptReport(run.messages)) << c.name << ": " << run.messages;
    }
}

} // namespace

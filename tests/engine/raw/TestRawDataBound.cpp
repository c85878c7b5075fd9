// Raw files that claim a larger frame than their data can fill are refused
// before the frame is made, with the reason in the importer's message; files
// whose data is coded at their loader's best ratio still read.
//
// The large frames are read by bounded_decode, in a process of its own with
// its memory bounded: a decoder that allocated the frame its header claims
// (over a gigabyte for 10900 x 10900) fails its row instead of the machine.

#include "BoundedDecode.h"
#include "HuffmanCode.h"
#include "KitCanonFiles.h"
#include "KitDng.h"
#include "KitMediumFormatFiles.h"
#include "LosslessJpegEncoder.h"
#include "MakerRawEncoders.h"
#include "RawDevelopTestSupport.h"
#include "RawPackers.h"
#include "TiffWriter.h"

#include "RawDecoderTestSupport.h"

#include "raw/RawDecoder.h"
#include "raw/RawDevelopDriver.h"
#include "raw/RawLoaderData.h"
#include "raw/RawOutputStage.h"
#include "picturefiles/ImageFileLoader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace Vesk;
using namespace RawTestKit;
using TestSupport::BoundedDecode;

namespace {

// Over the decoder's floor of 100,000 bytes, under which nothing is taken for
// camera raw.
constexpr std::size_t kHostileFileSize = 150000;
// 118.8 megapixels: under the decoder's frame cap of 120 megapixels, so only
// the data can refuse it.
constexpr std::uint32_t kSide = 10900;

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> bytes, std::size_t size)
{
    if (bytes.size() < size)
        bytes.resize(size, 0);
    return bytes;
}

// --- files ------------------------------------------------------------------

// The Nikon curve block of a maker note (tag 0x8C) of version 0x46: the
// second code tree, four vertical predictors, no curve points.
std::vector<std::uint8_t> nikonMakerNote(const int vertical[4])
{
    std::vector<std::uint8_t> curve = {0x46, 0x30};
    for (int i = 0; i < 4; ++i)
        appendU16(curve, static_cast<unsigned>(vertical[i]), true);
    appendU16(curve, 0, true);
    curve.resize(564, 0);
    // "Nikon", its own big-endian TIFF header, one entry pointing at the block.
    std::vector<std::uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    appendU16(note, 1, true);
    appendU16(note, 0x8C, true);
    appendU16(note, 7, true);
    appendU32(note, static_cast<std::uint32_t>(curve.size()), true);
    appendU32(note, 8 + 18, true);
    appendU32(note, 0, true);
    note.insert(note.end(), curve.begin(), curve.end());
    return note;
}

// A big-endian NEF: one raw directory of `width` x `height` samples of `bits`
// bits stored as `compression` (1 plain, 34713 Nikon's code), `data` as its
// one strip (the last bytes of the file unless `minimumSize` pads it), and
// for the coded form the maker note that names the code tree.
std::vector<std::uint8_t> nikonFile(const char* model, std::uint32_t width, std::uint32_t height, int bits,
                                    int compression, const std::vector<std::uint8_t>& data,
                                    std::size_t minimumSize = 0)
{
    TiffWriter tiff(true);
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "NIKON CORPORATION");
    tiff.addAscii(ifd, 272, model);
    tiff.addLong(ifd, 256, {width});
    tiff.addLong(ifd, 257, {height});
    tiff.addShort(ifd, 258, {static_cast<std::uint16_t>(bits)});
    tiff.addShort(ifd, 259, {static_cast<std::uint16_t>(compression)});
    tiff.addShort(ifd, 262, {32803});
    if (compression == 34713) {
        const int vertical[4] = {1000, 1000, 1000, 1000};
        const std::vector<std::uint8_t> note = nikonMakerNote(vertical);
        const int exif = tiff.addSubIfd(ifd, 34665);
        tiff.addRaw(exif, 37500, 7, static_cast<std::uint32_t>(note.size()), note);
    }
    tiff.addData(ifd, 273, 279, data);
    return tiff.build(minimumSize);
}

// A flat frame coded with Nikon's second tree: every difference is 0, the
// tree's cheapest symbol at 5 bits.
std::vector<std::uint8_t> flatNikonData(int width, int height)
{
    static const TreeSource kSecondTree = {{0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                           {5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12, 0, 0, 0}};
    const int vertical[4] = {1000, 1000, 1000, 1000};
    const std::vector<int> values(static_cast<std::size_t>(width) * height, 1000);
    const std::vector<const TreeSource*> trees(static_cast<std::size_t>(height), &kSecondTree);
    return encodeNikonData(alternatingDifferences(values, width, height, vertical), width, trees);
}

// The plain or tiled kit DNG of 32 x 32 samples with its raw directory's
// width and height (LONG values of 32) rewritten.
std::vector<std::uint8_t> dngDeclaring(bool tiles, std::uint32_t width, std::uint32_t height)
{
    KitDngOptions o;
    o.width = 32;
    o.height = 32;
    o.samples.assign(32 * 32, 1000);
    o.colorMatrix = srgbCameraMatrix();
    o.losslessTiles = tiles;
    o.tileSize = 16;
    o.minimumSize = kHostileFileSize;
    std::vector<std::uint8_t> bytes = writeKitDng(o);
    EXPECT_TRUE(declareKitDngSize(bytes, 32, width, height));
    return bytes;
}

// A Canon TIFF raw whose lossless JPEG (two components, predictor 1) holds
// `lines` lines of `columns` flat samples, coded with a 1-bit code for a
// difference of 0; its frame header then claims `claimedLines` lines.
std::vector<std::uint8_t> canonFile(int columns, int lines, int claimedLines, std::size_t minimumSize = 0)
{
    // Categories 0..15 at lengths 1..16: 0 costs one bit.
    std::vector<int> lengths;
    std::vector<std::uint8_t> symbols;
    for (int c = 0; c < 16; ++c) {
        lengths.push_back(c + 1);
        symbols.push_back(static_cast<std::uint8_t>(c));
    }
    LjpegEncodeOptions options;
    options.components = 2;
    options.padOneComponentFrame = false;
    // The first prediction of a line is 2^(12 - 1): every difference is 0.
    const std::vector<std::uint16_t> samples(static_cast<std::size_t>(columns) * lines, 2048);
    LjpegStream jpeg = encodeLosslessJpeg(samples, columns / 2, lines, options, HuffmanCode(lengths, symbols));
    for (const LjpegSegment& segment : jpeg.segments) {
        if (segment.name == "SOF3") {
            jpeg.bytes[segment.begin + 5] = static_cast<std::uint8_t>(claimedLines >> 8);
            jpeg.bytes[segment.begin + 6] = static_cast<std::uint8_t>(claimedLines);
        }
    }
    std::vector<std::uint16_t> colour(30, 0);
    colour[25] = 2000;
    colour[26] = 1000;
    colour[27] = 1001;
    colour[28] = 1500;
    return padded(canonTiffRaw(jpeg.bytes, {}, "EOS Kit", 0x80000169, colour), minimumSize);
}

// A CRW of a flat frame of 512 (the block code's start value): a block of
// 64 samples is the first coefficient's cheapest code and the end of block,
// 13 bits with table set 1. The heap then claims `claimedHeight` rows.
std::vector<std::uint8_t> flatCrw(int width, int height, int claimedHeight)
{
    const std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height, 512);
    std::vector<std::uint8_t> bytes = canonCrwFile(samples, width, height, 1, false);
    // The size record: 0, width, height (16-bit, little-endian).
    const std::uint8_t size[6] = {0, 0, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                                  static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
    const auto at = std::find_end(bytes.begin() + 540, bytes.end(), size, size + 6);
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end()) {
        at[4] = static_cast<std::uint8_t>(claimedHeight);
        at[5] = static_cast<std::uint8_t>(claimedHeight >> 8);
    }
    return bytes;
}

// A Panasonic RW2 whose blocks' data is 64 bytes.
std::vector<std::uint8_t> panasonicHeader(std::uint32_t width, std::uint32_t height)
{
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Panasonic");
    tiff.addAscii(ifd, 272, "DMC-G1");
    tiff.addLong(ifd, 256, {width});
    tiff.addLong(ifd, 257, {height});
    tiff.addShort(ifd, 258, {12});
    tiff.addData(ifd, 280, 0, std::vector<std::uint8_t>(64, 0));
    return tiff.build(kHostileFileSize);
}

// The kit's compressed Phase One file (its row table holds 24 rows) with its
// header's frame sizes rewritten.
std::vector<std::uint8_t> phaseOneDeclaring(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes = phaseOneFile(true).bytes;
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // Directory entries from 0x48, 16 bytes each, the value last: raw
    // width and height (entries 1, 2) and the visible ones (5, 6).
    for (int entry : {1, 5})
        put32(0x48 + 16 * static_cast<std::size_t>(entry) + 12, width);
    for (int entry : {2, 6})
        put32(0x48 + 16 * static_cast<std::size_t>(entry) + 12, height);
    return padded(bytes, kHostileFileSize);
}

class Scratch {
public:
    QString write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = m_dir.filePath(QString::fromStdString(name));
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

private:
    QTemporaryDir m_dir;
};

// A row's name: the file's name up to its extension.
std::string rowName(const char* name)
{
    std::string row = name;
    return row.substr(0, row.find('.'));
}

// --- large frames with little data --------------------------------------------

struct HostileCase {
    const char* name;   // the file's name; one ending in "SRF" takes FreeImage's raw reader
    std::function<std::vector<std::uint8_t>()> file;
    const char* reason;   // a part of the reason the refusal gives
};

class RawDataBoundHostile : public ::testing::TestWithParam<HostileCase> {};

// Each file is refused with its reason, under a bound of a few hundred
// megabytes (the frame alone would take 1.19 GB): read in full by the raw
// decoder (or by FreeImage's raw reader for SRF), and as a preview, which
// FreeImage's raw reader develops whole when the file has no embedded one.
TEST_P(RawDataBoundHostile, IsRefusedWithItsReasonBeforeTheFrameIsMade)
{
    const HostileCase& c = GetParam();
    Scratch scratch;
    const QString path = scratch.write(c.name, c.file());
    for (const bool preview : {false, true}) {
        const BoundedDecode d = TestSupport::boundedDecode(path, preview);
        ASSERT_TRUE(d.refused()) << (preview ? "preview: " : "full: ") << d;
        const QString start = QStringLiteral("Can not load image:%1: ").arg(path);
        EXPECT_TRUE(d.fileError.startsWith(start)) << (preview ? "preview: " : "full: ") << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.reason))) << d.fileError.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RawDataBoundHostile,
    ::testing::Values(
        HostileCase{"nef_nikon_code_no_data.nef",
                    [] { return nikonFile("D90", kSide, kSide, 12, 34713, std::vector<std::uint8_t>(16, 0x55), kHostileFileSize); },
                    "fewer than the"},
        HostileCase{"nef_packed_twelve_bits_no_data.nef",
                    [] { return nikonFile("NIKON D300", kSide, kSide, 12, 1, std::vector<std::uint8_t>(16, 0x55), kHostileFileSize); },
                    "fewer than the"},
        HostileCase{"nef_words_fourteen_bits_no_data.nef",
                    [] { return nikonFile("NIKON D300", kSide, kSide, 14, 1, std::vector<std::uint8_t>(16, 0x55), kHostileFileSize); },
                    "fewer than the"},
        HostileCase{"dng_plain_strip.dng", [] { return dngDeclaring(false, kSide, kSide); }, "fewer than the"},
        HostileCase{"dng_lossless_tiles.dng", [] { return dngDeclaring(true, kSide, kSide); }, "lies past the end of the file"},
        HostileCase{"cr2_lossless_jpeg.cr2", [] { return canonFile(static_cast<int>(kSide), 2, static_cast<int>(kSide), kHostileFileSize); },
                    "fewer than the"},
        HostileCase{"rw2_panasonic_blocks.rw2", [] { return panasonicHeader(kSide, kSide); }, "fewer than the"},
        HostileCase{"iiq_phase_one_rows.iiq", [] { return phaseOneDeclaring(kSide, kSide); }, "fewer than the"},
        // FreeImage's raw reader, which develops SRF files.
        HostileCase{"nef_nikon_code_named.SRF",
                    [] { return nikonFile("D90", kSide, kSide, 12, 34713, std::vector<std::uint8_t>(16, 0x55), kHostileFileSize); },
                    "fewer than the"},
        // Above the frame cap (11000 x 11000 is 121 megapixels) the frame's
        // size is the reason.
        HostileCase{"nef_frame_over_the_cap.nef",
                    [] { return nikonFile("NIKON D300", 11000, 11000, 12, 1, std::vector<std::uint8_t>(16, 0x55), kHostileFileSize); },
                    "larger than the 120000000 pixels"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return rowName(info.param.name); });

// --- files at their loader's best ratio ---------------------------------------

// The importer's road with the decoder's floor lowered, so that small files
// read as a large one would.
int developWithoutFloor(RawDevelopContext& context, const Platform::ReadOnlyFile& file)
{
    RawDecoderLimits limits;
    limits.minimumFileSize = 0;
    return developRawFileWithLimits(context, file, limits);
}

const RawDecoderOperations kWithoutFloor = {&developWithoutFloor, &developRawOutput};

struct BestRatioCase {
    const char* name;
    // The file with data for its whole frame, and with the same data under a
    // header that claims four times the rows.
    std::function<std::vector<std::uint8_t>(int claimFactor)> file;
    cv::Size size;   // of the developed picture
};

class RawDataBoundBestRatio : public ::testing::TestWithParam<BestRatioCase> {
protected:
    void SetUp() override { setRawDecoderOperations(&kWithoutFloor); }
    void TearDown() override { setRawDecoderOperations(nullptr); }

    ImageFileDecodeResult decode(const QString& path)
    {
        ImageFileDecodeOptions options;
        options.loadFull = true;
        testing::internal::CaptureStderr();
        ImageFileDecodeResult result = ImageFileLoader::decodeImageFile(path, options);
        m_messages = testing::internal::GetCapturedStderr();
        return result;
    }

    Scratch m_scratch;
    std::string m_messages;
};

// Data coded at exactly the loader's best ratio fills its frame and reads;
// the same data under a frame four times as tall is refused with its reason.
TEST_P(RawDataBoundBestRatio, ReadsAtTheRatioAndIsRefusedBelowIt)
{
    const BestRatioCase& c = GetParam();
    const QString whole = m_scratch.write(std::string(c.name) + ".raw", c.file(1));
    const ImageFileDecodeResult read = decode(whole);
    ASSERT_FALSE(read.image.empty()) << read.fileError.toStdString() << m_messages;
    EXPECT_EQ(read.image.size(), c.size);

    const QString tall = m_scratch.write(std::string(c.name) + "_tall.raw", c.file(4));
    const ImageFileDecodeResult refused = decode(tall);
    EXPECT_TRUE(refused.image.empty());
    EXPECT_TRUE(refused.fileError.startsWith(QStringLiteral("Can not load image:%1: the file holds ").arg(tall)))
        << refused.fileError.toStdString();
    EXPECT_NE(m_messages.find(tall.toStdString() + ": Unexpected end of file\n"), std::string::npos) << m_messages;
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, RawDataBoundBestRatio,
    ::testing::Values(
        // 12-bit samples packed into 192 bytes a row of 128; the D300 shows
        // 32 columns fewer. Developed sizes lose a border of 4 a side.
        BestRatioCase{"nef_packed_twelve_bits",
                      [](int claim) {
                          std::vector<std::uint32_t> samples(128 * 64);
                          for (std::size_t i = 0; i < samples.size(); ++i)
                              samples[i] = static_cast<std::uint32_t>(200 + (i * 7) % 3000);
                          return nikonFile("NIKON D300", 128, 64 * static_cast<std::uint32_t>(claim), 12, 1,
                                           packBitsMsbFirst(samples, 12));
                      },
                      cv::Size(96 - 8, 64 - 8)},
        // Nikon's code at 5 bits a sample; the D90 shows 42 columns fewer.
        BestRatioCase{"nef_nikon_code_five_bits",
                      [](int claim) {
                          return nikonFile("D90", 256, 64 * static_cast<std::uint32_t>(claim), 12, 34713,
                                           flatNikonData(256, 64));
                      },
                      cv::Size(214 - 8, 64 - 8)},
        // Lossless JPEG at one bit a sample.
        BestRatioCase{"cr2_lossless_jpeg_one_bit", [](int claim) { return canonFile(256, 64, 64 * claim); },
                      cv::Size(256 - 8, 64 - 8)},
        // Canon's block code at 13 bits for 64 samples.
        BestRatioCase{"crw_block_code_thirteen_bits", [](int claim) { return flatCrw(512, 256, 256 * claim); },
                      cv::Size(512 - 8, 256 - 8)}),
    [](const ::testing::TestParamInfo<BestRatioCase>& info) { return rowName(info.param.name); });

// --- a strip table at its bound ------------------------------------------------

// A Kodak 262 frame over `bytes` (its strip table at offset 0).
std::unique_ptr<RawDecoder> kodak262Over(const std::vector<std::uint8_t>& bytes, int width, int height)
{
    auto d = decoderOver(bytes);
    d->rawWidth = d->width = static_cast<std::uint16_t>(width);
    d->rawHeight = d->height = static_cast<std::uint16_t>(height);
    d->cfaPattern = 0x94949494;
    d->colorCount = 3;
    d->loadRaw = &RawDecoder::kodak_262_load_raw;
    return d;
}

// A flat frame costs the 262 code 2 bits a sample, in strips of 32 rows: the
// check lets it through and the loader reads it; a frame claiming four times
// the rows over the same strips, or a table whose strips lie past the end, is
// refused.
TEST(RawDataBoundStrips, KodakStripsAtTheirBound)
{
    const int width = 64, height = 96;
    const std::vector<std::uint8_t> bytes = encodeKodak262(std::vector<int>(width * height, 0), width, height, 0);

    auto whole = kodak262Over(bytes, width, height);
    EXPECT_TRUE(checkRawData(*whole).fits);
    const ProtectedRun run = runCaptured(*whole, [&] {
        whole->allocateFrame();
        whole->loadRawData();
    });
    EXPECT_EQ(run.code, 0) << run.messages;

    auto tall = kodak262Over(bytes, width, height * 4);
    const RawDataCheck check = checkRawData(*tall);
    EXPECT_FALSE(check.fits);
    EXPECT_FALSE(check.reason.isEmpty());

    std::vector<std::uint8_t> moved = bytes;
    moved[4] = 0x7F;   // the second strip's offset, big-endian
    auto past = kodak262Over(moved, width, height);
    EXPECT_EQ(checkRawData(*past).reason, QStringLiteral("raw data strip 2 of 3 lies past the end of the file"));
}

} // namespace

// Identification of raw files made by the tests and of real camera files
// (metadata only), and the camera colour table.

#include "RawDecoderTestSupport.h"
#include "TiffWriter.h"

#include "raw/RawCameraColorTable.h"
#include "picturefiles/ImageImportProgress.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Runs the identification inside runCaptured, so a test can check two things: the code and
// messages of the run, and the fields that identifyRawFormat leaves in the decoder. The decoder is
// passed by reference and must outlive the call, because the expectations read it afterwards.
ProtectedRun identify(RawDecoder& decoder)
{
    return runCaptured(decoder, [&] { decoder.identifyRawFormat(); });
}

// Returns an empty vector when the file cannot be opened. Callers assert that the result is not
// empty, since padding an empty vector would otherwise feed a block of zeros to the decoder.
std::vector<std::uint8_t> readTestFile(const QString& name)
{
    // The directory macro has to expand to a string literal, as it is joined with "/raw/" at
    // compile time.
    QFile file(QStringLiteral(BRIVANE_TEST_DATA_DIR "/raw/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A plain TIFF raw: one directory of `bits`-bit mosaic data.
std::vector<std::uint8_t> plainTiff(const char* make, const char* model, int bits, int compression = 1,
                                    std::size_t size = 100000)
{
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    // A null make or model leaves its tag out altogether, which differs from writing an empty
    // string.
    if (make)
        tiff.addAscii(ifd, 271, make);
    if (model)
        tiff.addAscii(ifd, 272, model);
    tiff.addLong(ifd, 256, {640});
    tiff.addLong(ifd, 257, {480});
    tiff.addShort(ifd, 258, {static_cast<std::uint16_t>(bits)});
    tiff.addShort(ifd, 259, {static_cast<std::uint16_t>(compression)});
    // Photometric value 32803 marks the data as a colour filter mosaic. No pattern tag goes with
    // it, so the decoder has to supply a default pattern.
    tiff.addShort(ifd, 262, {32803});
    tiff.addLong(ifd, 273, {4096});
    // The strip length follows the depth: 460800 bytes at 12 bits, 614400 at 16. Both exceed the
    // default size of 100000, which does not matter here because identification does not load the
    // pixels.
    tiff.addLong(ifd, 279, {static_cast<std::uint32_t>(640 * 480 * bits / 8)});
    return tiff.build(size);
}

// The directory in these files is the same well-formed one that the later tests see accepted, so
// the file size alone decides. 99999 is one byte below the 100000 that plainTiff asks for by
// default.
TEST(RawIdentify, SmallFilesAreNotRawWhateverTheyHold)
{
    for (std::size_t size : {99999u, 62464u}) {
        auto decoder = decoderOver(plainTiff("Maker", "Model", 16, 1, 0));
        std::vector<std::uint8_t> bytes = plainTiff("Maker", "Model", 16, 1, 0);
        // Sets the exact length under test; where the vector grows, zeros are appended and the
        // TIFF structure in front stays as it was.
        bytes.resize(size);
        decoder = decoderOver(bytes);
        const ProtectedRun run = identify(*decoder);
        // Being too small is an ordinary "not raw" answer: the run ends with code 0, and rawCount
        // 0 carries the result.
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(decoder->rawCount, 0) << size;
        EXPECT_STREQ(decoder->make, "") << size;   // nothing was parsed
    }
}

// Only the bit depth differs between the two files, so it must be what selects the loader for
// uncompressed data: 12 bits are unpacked from a bit stream, 16 bits are read as whole words.
TEST(RawIdentify, PlainTiffRawsByDepth)
{
    struct Case {
        int bits;
        RawDecoder::Loader loader;
    };
    const Case cases[] = {{12, &RawDecoder::bitpacked_load_raw}, {16, &RawDecoder::unpacked16_load_raw}};
    for (const Case& c : cases) {
        auto decoder = decoderOver(plainTiff("Maker Inc.", "Maker Model 1", c.bits));
        const ProtectedRun run = identify(*decoder);
        ASSERT_EQ(run.code, 0) << run.messages;
        RawDecoder& d = *decoder;
        EXPECT_EQ(d.rawCount, 1) << c.bits;
        EXPECT_EQ(d.loadRaw, c.loader) << c.bits;
        EXPECT_EQ(d.rawWidth, 640);
        EXPECT_EQ(d.height, 480);
        EXPECT_EQ(d.dataOffset, 4096);
        // No white level is written in the file, so it comes from the depth: 4095 for 12 bits and
        // 65535 for 16.
        EXPECT_EQ(d.whiteLevel, (1u << c.bits) - 1);
        EXPECT_EQ(d.cfaPattern, 0xB4B4B4B4u);   // the default pattern, second green marked
        EXPECT_STREQ(d.colorDescription, "RGBG");
        EXPECT_EQ(d.flip, 0);
        // Not in the colour table: developed in the camera's own colours.
        EXPECT_EQ(d.rawColor, 1);
        // The model keeps its leading "Maker" because the make is "Maker Inc.", and that whole
        // text does not begin the model.
        EXPECT_EQ(run.messages, "test.raw: no colour matrix for Maker Inc. Maker Model 1; colours are the camera's own\n");
    }
}

// With no reporter set on the decoder, the warning reaches the import log. The callback joins
// text, level and channel into one string, so a single comparison covers the three: the warning
// arrives with level 2 and channel 0.
TEST(RawIdentify, MissingMatrixIsLoggedForTheImport)
{
    QStringList messages;
    int token = 0;
    setImportLog(&token, [&](const QString& text, int level, int channel) {
        messages << QStringLiteral("%1|%2|%3").arg(text).arg(level).arg(channel);
    });
    auto decoder = decoderOver(plainTiff("Unknown", "Cam", 16));
    identify(*decoder);
    // The log is cleared before the assertions. The callback holds a reference to the local list,
    // and a failing ASSERT leaves the test at once, which would otherwise keep a callback to a
    // dead object installed.
    clearImportLog(&token);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("test.raw: no colour matrix for Unknown Cam; colours are the camera's own|2|0"));
}

// Both sinks are installed at once, so the test shows which one wins: the decoder's own reporter
// receives the text exactly once and the import log receives nothing.
TEST(RawIdentify, ADecoderWithItsOwnReporterKeepsItsWarningsFromTheImport)
{
    QStringList imported;
    int token = 0;
    setImportLog(&token, [&](const QString& text, int, int) { imported << text; });
    auto decoder = decoderOver(plainTiff("Unknown", "Cam", 16));
    QStringList own;
    // Set before identification starts, because the warning is given during that run.
    decoder->reporter.warning = [&own](const QString& text) { own << text; };
    identify(*decoder);
    clearImportLog(&token);
    EXPECT_EQ(own, QStringList{QStringLiteral("test.raw: no colour matrix for Unknown Cam; colours are the camera's own")});
    EXPECT_TRUE(imported.isEmpty());
}

// A long company name shrinks to its known short form in the file's own letter case, so "KONICA
// MINOLTA" gives "MINOLTA" but "Konica Minolta Camera, Inc." gives "Minolta". The colour table is
// searched by these cleaned names, so a change here also changes which row a camera finds.
TEST(RawIdentify, NamesAreCleaned)
{
    struct Case {
        const char* make;
        const char* model;
        const char* cleanMake;
        const char* cleanModel;
    };
    // The make is cut from the model only when a blank follows it: "Canon EOS 350D DIGITAL" loses
    // "Canon ", while "CanonEOS" stays whole. Trailing blanks, a leading "FinePix " or "Digital
    // Camera ", and a trailing " DIGITAL CAMERA" go too, but a lone "DIGITAL" at the end remains.
    const Case cases[] = {
        {"EASTMAN KODAK COMPANY", "KODAK P880 ZOOM DIGITAL CAMERA", "KODAK", "P880 ZOOM"},
        {"KONICA MINOLTA", "DYNAX 5D", "MINOLTA", "DYNAX 5D"},
        {"Minolta Co., Ltd.", "DiMAGE 7", "Minolta", "DiMAGE 7"},
        {"Konica Minolta Camera, Inc.", "DiMAGE A2", "Minolta", "DiMAGE A2"},
        {"Konica Corporation", "KD-510Z", "Konica", "KD-510Z"},
        {"NIKON CORPORATION", "NIKON D70   ", "NIKON", "D70"},
        {"Canon", "Canon EOS 350D DIGITAL", "Canon", "EOS 350D DIGITAL"},
        {"Canon", "CanonEOS", "Canon", "CanonEOS"},
        {"FUJIFILM", "FinePix S5Pro", "FUJIFILM", "S5Pro"},
        {"Maker", "Digital Camera X1", "Maker", "X1"},
    };
    for (const Case& c : cases) {
        auto decoder = decoderOver(plainTiff(c.make, c.model, 16));
        identify(*decoder);
        EXPECT_STREQ(decoder->make, c.cleanMake) << c.make;
        EXPECT_STREQ(decoder->model, c.cleanModel) << c.model;
    }
}

// The null model drops tag 272, and the name is then built from the width and height that
// plainTiff writes, 640 and 480.
TEST(RawIdentify, ModelFromTheSizeWhenTheFileNamesNone)
{
    auto decoder = decoderOver(plainTiff("Maker", nullptr, 16));
    identify(*decoder);
    EXPECT_STREQ(decoder->model, "640x480");
}

// A pattern holds two bits per cell, lowest bits first, with 0 red, 1 green and 2 blue. The green
// in the blue row becomes colour 3. For example 0x94 reads 0, 1, 1, 2, and its third cell changes
// to 3, giving 0xB4. In 0x49, which reads 1, 2, 0, 1, blue is in the first row, so the first cell
// changes instead and the result is 0x4B.
TEST(RawIdentify, SecondGreenMarks)
{
    const std::uint32_t cases[][2] = {
        {0x94949494u, 0xB4B4B4B4u}, {0x61616161u, 0xE1E1E1E1u}, {0x16161616u, 0x1E1E1E1Eu}, {0x49494949u, 0x4B4B4B4Bu}};
    for (const auto& c : cases)
        EXPECT_EQ(RawDecoder::markSecondGreen(c[0]), c[1]) << std::hex << c[0];
}

// A DNG of the kit: CFA pattern, ActiveArea, MaskedAreas, 2 x 2 BlackLevel,
// WhiteLevel, ColorMatrix1/2, CameraCalibration, AsShotNeutral.
std::vector<std::uint8_t> kitDng(std::uint16_t compression, const char* make = "Canon",
                                 const char* model = "Canon EOS 5D", bool matrix = true)
{
    TiffWriter tiff;
    // The main directory carries the names and colour data, and the sub-directory added below
    // carries the mosaic. The decoder therefore has to combine values from both to describe one
    // image.
    const int main = tiff.addIfd();
    // Four separate bytes, which identification packs with the first one highest: 1, 3, 0, 0
    // becomes 0x01030000.
    tiff.addRaw(main, 50706, 1, 4, {1, 3, 0, 0});
    tiff.addAscii(main, 271, make);
    tiff.addAscii(main, 272, model);
    if (matrix) {
        // Fractions over 10000, the same scale as the table, whose integers multipliersOf divides
        // by 10000.
        const std::vector<std::pair<std::int32_t, std::int32_t>> m = {
            {8197, 10000}, {-2000, 10000}, {-1118, 10000}, {-6714, 10000}, {14335, 10000}, {2592, 10000},
            {-2536, 10000}, {3178, 10000}, {8266, 10000}};
        tiff.addSignedRational(main, 50721, m);
        tiff.addSignedRational(main, 50722, m);
        // An identity calibration, so it leaves the colour matrix unchanged and the result depends
        // on the matrix alone.
        tiff.addSignedRational(main, 50723,
                               {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
    }
    // The neutral values are the camera's response to white, so the multipliers are their
    // reciprocals: 1/2 gives 2, and 4/5 gives 1.25.
    tiff.addRational(main, 50728, {{1, 2}, {1, 1}, {4, 5}});
    const int raw = tiff.addSubIfd(main, 330);
    tiff.addLong(raw, 256, {320});
    tiff.addLong(raw, 257, {240});
    tiff.addShort(raw, 258, {16});
    tiff.addShort(raw, 259, {compression});
    tiff.addShort(raw, 262, {32803});
    tiff.addShort(raw, 277, {1});
    // Red, green, green, blue by rows, which packs to 0x94 and becomes 0xB4 once the second green
    // is marked.
    tiff.addRaw(raw, 33422, 1, 4, {0, 1, 1, 2});
    tiff.addShort(raw, 50713, {2, 2});
    tiff.addLong(raw, 50714, {64, 65, 66, 67});
    tiff.addLong(raw, 50717, {15000});
    // The order is top, left, bottom, right, with the last two exclusive. The visible size is
    // therefore 316 - 4 = 312 by 234 - 2 = 232, inside a frame of 320 by 240.
    tiff.addLong(raw, 50829, {2, 4, 234, 316});
    // Same order as the active area: the full height of the frame, columns 0 to 3, just left of
    // the visible part.
    tiff.addLong(raw, 50830, {0, 0, 240, 4});
    tiff.addLong(raw, 273, {8192});
    // 153600 bytes from offset 8192 end at 161792, so the strip lies within the 200000 bytes asked
    // for.
    tiff.addLong(raw, 279, {320 * 240 * 2});
    return tiff.build(200000);
}

// Follows one DNG through all it supplies itself: geometry, pattern, levels, white balance and
// matrix. The camera is one that the table also knows, so a lookup that wrongly replaced the
// file's colours would show.
TEST(RawIdentify, KitDngTakesItsOwnColoursAndSkipsTheTable)
{
    auto decoder = decoderOver(kitDng(1));
    const ProtectedRun run = identify(*decoder);
    ASSERT_EQ(run.code, 0) << run.messages;
    RawDecoder& d = *decoder;
    EXPECT_EQ(d.rawCount, 1);
    EXPECT_EQ(d.dngVersion, 0x01030000u);
    EXPECT_EQ(d.loadRaw, &RawDecoder::packed_dng_load_raw);
    EXPECT_EQ(d.rawWidth, 320);
    EXPECT_EQ(d.rawHeight, 240);
    EXPECT_EQ(d.topMargin, 2);
    EXPECT_EQ(d.leftMargin, 4);
    EXPECT_EQ(d.width, 312);
    EXPECT_EQ(d.height, 232);
    EXPECT_EQ(d.maskedAreas[0][3], 4u);
    EXPECT_EQ(d.cfaPattern, 0xB4B4B4B4u);
    // The black levels are written cell by cell, 64, 65, 66, 67, but stored by colour. The cells
    // hold colours 0, 1, 3, 2, so 66 belongs to channel 3 and 67 to channel 2.
    EXPECT_EQ(d.channelBlack[0], 64u);
    EXPECT_EQ(d.channelBlack[1], 65u);
    EXPECT_EQ(d.channelBlack[3], 66u);
    EXPECT_EQ(d.channelBlack[2], 67u);
    EXPECT_EQ(d.whiteLevel, 15000u);
    EXPECT_FLOAT_EQ(d.cameraMultipliers[0], 2.0f);
    EXPECT_FLOAT_EQ(d.cameraMultipliers[2], 1.25f);
    EXPECT_EQ(d.rawColor, 0);
    EXPECT_STREQ(d.model, "EOS 5D");
    // The file's matrix, not the table's row for the EOS 5D: the generic EOS
    // values were written here, so the multipliers are theirs.
    RawDecoder fromTable;
    // This decoder has identified no file, so the colour count has to be set by hand before the
    // lookup.
    fromTable.colorCount = 3;
    fromTable.lookup_camera_colors("Canon", "EOS 5D");
    EXPECT_NE(d.preMultipliers[0], fromTable.preMultipliers[0]);

    // Compression 7 changes the loader while the rest of the file stays the same.
    auto lossless = decoderOver(kitDng(7));
    identify(*lossless);
    EXPECT_EQ(lossless->loadRaw, &RawDecoder::dng_lossless_load_raw);

    // Without a matrix a DNG is not looked up in the table either.
    auto bare = decoderOver(kitDng(1, "Canon", "Canon EOS 5D", false));
    // The table has a row for this very camera, so rawColor 1 together with the warning proves
    // that no lookup took place.
    const ProtectedRun bareRun = identify(*bare);
    EXPECT_EQ(bare->rawColor, 1);
    EXPECT_NE(bareRun.messages.find("no colour matrix for Canon EOS 5D"), std::string::npos);
}

// The file differs from the accepted kit DNG only in compression 34892, lossy JPEG. The missing
// codec has to be named in a message as well as turning rawCount to 0, so that the user learns why
// the file was refused.
TEST(RawIdentify, UnavailableCodecIsReportedAndNotRaw)
{
    auto decoder = decoderOver(kitDng(34892));
    const ProtectedRun run = identify(*decoder);
    EXPECT_EQ(decoder->rawCount, 0);
    EXPECT_EQ(run.messages, "test.raw: You must link dcraw with libjpeg!!\n");
}

TEST(RawIdentify, HeaderlessGenericSize)
{
    // 307200 is 640 x 480 at one byte per pixel. The uniform filling offers no signature, so the
    // length of the file is the only thing left to recognise it by.
    std::vector<std::uint8_t> bytes(307200, 0x20);
    auto decoder = decoderOver(bytes);
    const ProtectedRun run = identify(*decoder);
    EXPECT_EQ(run.code, 0);
    EXPECT_STREQ(decoder->make, "Generic");
    EXPECT_STREQ(decoder->model, "640x480");
    // Its rule gives the sizes, the 8-bit loader and a gamma curve.
    EXPECT_EQ(decoder->rawCount, 1);
    EXPECT_EQ(decoder->width, 640);
    EXPECT_EQ(decoder->height, 480);
    EXPECT_TRUE(decoder->loadRaw == &RawDecoder::eight_bit_load_raw);
}

// Each area is checked against a frame of 320 by 240 that would be acceptable by itself, so a
// rejection comes from the area alone.
TEST(RawIdentify, SizesThatDoNotFitAreNotRaw)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> activeArea;
    };
    // In order: left 100 plus width 300 reaches 400, past the 320 columns; bottom 50 minus top 100
    // gives a height of -50; and a width of 21 is one short of the 22 required.
    const std::vector<Case> cases = {
        {"area with its margin beyond the frame", {0, 100, 240, 400}},
        {"negative height", {100, 0, 50, 300}},
        {"narrower than 22", {0, 0, 240, 21}},
    };
    for (const Case& c : cases) {
        TiffWriter tiff;
        const int ifd = tiff.addIfd();
        tiff.addAscii(ifd, 271, "Maker");
        tiff.addAscii(ifd, 272, "M1");
        tiff.addLong(ifd, 256, {320});
        tiff.addLong(ifd, 257, {240});
        tiff.addShort(ifd, 258, {16});
        tiff.addShort(ifd, 259, {1});
        tiff.addLong(ifd, 273, {4096});
        tiff.addLong(ifd, 50829, c.activeArea);
        auto decoder = decoderOver(tiff.build(200000));
        identify(*decoder);
        EXPECT_EQ(decoder->rawCount, 0) << c.name;
    }
}

// The remaining tags describe a small but ordinary image. The file must be declined quietly, with
// code 0 and not a failure report.
TEST(RawIdentify, NegativeBitDepthIsNotRaw)
{
    // BitsPerSample as a LONG of all ones: a bit depth of -1.
    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Maker");
    tiff.addLong(ifd, 256, {64});
    tiff.addLong(ifd, 257, {32});
    tiff.addLong(ifd, 258, {0xFFFFFFFFu});
    tiff.addShort(ifd, 259, {1});
    tiff.addLong(ifd, 273, {4096});
    auto decoder = decoderOver(tiff.build(100000));
    const ProtectedRun run = identify(*decoder);
    EXPECT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(decoder->rawCount, 0);
}

// Checks the cleaned names on files written by cameras and converters, where the tags are not laid
// out by TiffWriter.
TEST(RawIdentify, RealCameraFilesPaddedToTheFloor)
{
    struct Case {
        const char* file;
        const char* make;
        const char* model;
    };
    const Case cases[] = {
        {"CanonRaw.cr2", "Canon", "EOS 350D DIGITAL"},
        {"Nikon.nef", "NIKON", "D70"},
        {"DNG.dng", "Canon", "EOS 350D DIGITAL"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = readTestFile(QString::fromLatin1(c.file));
        ASSERT_FALSE(bytes.empty()) << c.file;
        // The maximum keeps a longer file from being cut. Zeros go at the end, so the offsets
        // stored in the file still point to the same bytes.
        bytes.resize(std::max<std::size_t>(bytes.size(), 100000), 0);
        auto decoder = decoderOver(bytes);
        const ProtectedRun run = identify(*decoder);
        EXPECT_EQ(run.code, 0) << c.file << run.messages;
        EXPECT_STREQ(decoder->make, c.make) << c.file;
        EXPECT_STREQ(decoder->model, c.model) << c.file;
    }
}

// Covers many container formats and asks only that identification finishes: either with code 0 or
// with a report of corrupt data. Names and sizes are not checked, because a shortened file may not
// yield them.
TEST(RawIdentify, NoRealFileCrashes)
{
    for (const char* name : {"CanonRaw.cr2", "CanonRaw.cr3", "CanonRaw.crw", "DNG.dng", "FujiFilm.raf",
                             "KyoceraRaw.raw", "Nikon.nef", "PhaseOne.iiq", "Sigma.x3f"}) {
        std::vector<std::uint8_t> bytes = readTestFile(QString::fromLatin1(name));
        ASSERT_FALSE(bytes.empty()) << name;
        for (bool padded : {false, true}) {
            std::vector<std::uint8_t> file = bytes;
            if (padded)
                file.resize(std::max<std::size_t>(file.size(), 100000), 0);
            auto decoder = decoderOver(file);
            // Lifts the size floor, so that the unpadded copies are really parsed and not turned
            // away for their length.
            decoder->limits.minimumFileSize = 0;
            const ProtectedRun run = identify(*decoder);
            EXPECT_TRUE(run.code == 0 || isCorruptReport(run.messages)) << name << run.messages;
        }
    }
}

// --- the colour table ----------------------------------------------------

std::unique_ptr<RawDecoder> lookedUp(const char* make, const char* model, int colours = 3)
{
    // Starts from a neutral state, so that whatever the lookup changes is visible: multipliers of
    // 1, a unit diagonal, and a black level of 77 that survives only if the row brings none of its
    // own.
    auto decoder = std::make_unique<RawDecoder>();
    decoder->colorCount = colours;
    decoder->preMultipliers[0] = decoder->preMultipliers[1] = decoder->preMultipliers[2] = 1;
    for (int i = 0; i < 3; ++i)
        decoder->rgbFromCamera[i][i] = 1;
    decoder->blackLevel = 77;
    decoder->lookup_camera_colors(make, model);
    return decoder;
}

// The multipliers that a table row's matrix gives.
std::vector<float> multipliersOf(const char* row)
{
    // The name is compared in full here, unlike the prefix search under test, so the expected
    // values come from precisely the row that the case names.
    for (const CameraColorRow& r : cameraColorTable) {
        if (std::string(r.name) != row)
            continue;
        RawDecoder d;
        d.colorCount = 3;
        double m[4][3];
        // Twelve integers fill four rows of three, so index 7 goes to m[2][1]. Cameras with three
        // colours have zeros in the last row.
        for (int i = 0; i < 12; ++i)
            m[i / 3][i % 3] = r.matrix[i] / 10000.0;
        d.applyCameraXyzMatrix(m);
        return {d.preMultipliers[0], d.preMultipliers[1], d.preMultipliers[2]};
    }
    // An unknown row name gives an empty vector, which the caller's size check turns into a
    // failure before any element is read.
    return {};
}

// The search key is make, blank, model, and a row matches when its name begins that key. "Canon
// EOS 5DS" therefore takes the "Canon EOS 5D" row, and "Canon EOS 77D" falls through to "Canon
// EOS". Longer names must stand before their own prefixes in the table, or the short row would
// hide them.
TEST(RawColourTable, FirstMatchingPrefixWins)
{
    struct Case {
        const char* make;
        const char* model;
        const char* row;   // null: no row matches
    };
    const Case cases[] = {
        {"Canon", "EOS 5D Mark II", "Canon EOS 5D Mark II"},
        {"Canon", "EOS 5D", "Canon EOS 5D"},
        {"Canon", "EOS 5DS", "Canon EOS 5D"},
        {"Canon", "EOS 77D", "Canon EOS"},
        {"NIKON", "1 J1", "NIKON 1 "},
        {"Kodak", "P880", nullptr},   // the table spells it "KODAK P880"
    };
    for (const Case& c : cases) {
        auto d = lookedUp(c.make, c.model);
        if (!c.row) {
            EXPECT_EQ(d->rawColor, 1) << c.model;
            continue;
        }
        EXPECT_EQ(d->rawColor, 0) << c.model;
        const auto expected = multipliersOf(c.row);
        ASSERT_EQ(expected.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(d->preMultipliers[i], expected[static_cast<std::size_t>(i)]) << c.model;
    }
    // "NIKON 1" alone does not reach the row, whose key ends with a blank.
    EXPECT_EQ(lookedUp("NIKON", "1")->rawColor, 1);
}

TEST(RawColourTable, RowsWithoutMatrixOrLevels)
{
    // This row's matrix is all zeros, which counts as no matrix: the unit diagonal stays and the
    // decoder remains in the camera's own colours.
    auto a530 = lookedUp("Canon", "PowerShot A530");
    EXPECT_EQ(a530->rawColor, 1);
    EXPECT_EQ(a530->rgbFromCamera[0][0], 1);
    EXPECT_EQ(a530->rgbFromCamera[0][1], 0);

    auto eos = lookedUp("Canon", "EOS 77D");
    EXPECT_EQ(eos->blackLevel, 77u);   // black 0 keeps the file's
    EXPECT_EQ(eos->whiteLevel, 0u);    // no maximum
    auto sony = lookedUp("SONY", "SLT-A77");
    // A non-zero black level in the row replaces the 77 set by lookedUp.
    EXPECT_EQ(sony->blackLevel, 128u);
    auto mark3 = lookedUp("Canon", "EOS 5D Mark III");
    EXPECT_EQ(mark3->whiteLevel, 15000u);
}

// Keeps the compiled table and its data file in step, including the order of the rows, on which
// the prefix search depends. Whoever edits one has to edit the other.
TEST(RawColourTable, MatchesItsDataFileRowByRow)
{
    std::ifstream file(BRIVANE_RAW_DATA_DIR "/camera_colour_matrices.tsv");
    ASSERT_TRUE(file.good());
    std::string line;
    int row = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Asserted before the table is indexed, so a data file with extra rows ends the test
        // instead of reading past the table.
        ASSERT_LT(row, kCameraColorRows);
        std::istringstream fields(line);
        std::string name;
        // Names contain blanks, and one even ends with a blank, so the name is taken up to the
        // tab. The numbers after it can be read with the ordinary whitespace rules.
        std::getline(fields, name, '\t');
        const CameraColorRow& r = cameraColorTable[row];
        EXPECT_EQ(name, r.name) << row;
        int black = 0, maximum = 0;
        fields >> black >> maximum;
        EXPECT_EQ(black, r.black) << name;
        EXPECT_EQ(maximum, r.maximum) << name;
        for (int i = 0; i < 12; ++i) {
            int value = 0;
            fields >> value;
            EXPECT_EQ(value, r.matrix[i]) << name << " " << i;
        }
        ++row;
    }
    // The loop only notices surplus rows in the data file; this catches surplus rows in the table.
    EXPECT_EQ(row, kCameraColorRows);
}

TEST(RawColourTable, TheRowsGivenInFull)
{
    struct Row {
        const char* name;
        int black, maximum;
        std::int16_t matrix[12];
    };
    // Values written out here, independent of the data file, so an error made in both the table
    // and the file still shows. The sample includes a row with no matrix, rows whose last three
    // values are in use for a fourth colour, and a row with both levels set.
    const Row rows[] = {
        {"AGFAPHOTO DC-833m", 0, 0, {11438, -3762, -1115, -2409, 9914, 2497, -1227, 2295, 5300, 0, 0, 0}},
        {"Canon EOS 5D Mark III", 0, 15000, {6722, -635, -963, -4287, 12460, 2028, -908, 2162, 5668, 0, 0, 0}},
        {"Canon EOS", 0, 0, {8197, -2000, -1118, -6714, 14335, 2592, -2536, 3178, 8266, 0, 0, 0}},
        {"Canon PowerShot A530", 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Canon PowerShot G1", 0, 0, {-4778, 9467, 2172, 4743, -1141, 4344, -5146, 9908, 6077, -1566, 11051, 557}},
        {"NIKON D1", 0, 0, {16772, -4726, -2141, -7611, 15713, 1972, -2846, 3494, 9521, 0, 0, 0}},
        {"RED ONE", 704, 65535, {21014, -7891, -2613, -3056, 12201, 856, -2203, 5125, 8042, 0, 0, 0}},
        {"SONY DSC-F828", 491, 0, {7924, -1910, -777, -8226, 15459, 2998, -1517, 2199, 6818, -7242, 11401, 3481}},
        {"SONY SLT-A77", 128, 0, {5126, -830, -261, -4788, 12196, 2934, -948, 1602, 7068, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        const CameraColorRow* found = nullptr;
        for (const CameraColorRow& r : cameraColorTable) {
            if (std::string(r.name) == row.name)
                found = &r;
        }
        // Has to be an assertion, because the checks below dereference the pointer.
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->black, row.black) << row.name;
        EXPECT_EQ(found->maximum, row.maximum) << row.name;
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(found->matrix[i], row.matrix[i]) << row.name << " " << i;
    }
    EXPECT_STREQ(cameraColorTable[0].name, "AGFAPHOTO DC-833m");
    EXPECT_STREQ(cameraColorTable[kCameraColorRows - 1].name, "SONY SLT-A77");
}

// The colour count is set before each call because the matrix has one column per camera colour:
// with four colours the last cell is [2][3], with three it is [2][2].
TEST(RawColourTable, BuiltinMatrices)
{
    RawDecoder d;
    d.colorCount = 4;
    d.set_builtin_matrix(3);
    EXPECT_EQ(d.rawColor, 0);
    EXPECT_FLOAT_EQ(d.rgbFromCamera[1][0], 1.405365f);
    EXPECT_FLOAT_EQ(d.rgbFromCamera[2][3], -1.818705f);
    d.colorCount = 3;
    d.set_builtin_matrix(2);
    EXPECT_FLOAT_EQ(d.rgbFromCamera[2][2], 2.672f);
}

} // namespace

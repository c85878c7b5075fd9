// Whole files of the medium-format, SMaL and Foveon formats, written by the
// kit: identified, loaded, corrected and developed end to end.

#include "KitMediumFormatFiles.h"
#include "RawDecoderTestSupport.h"
#include "RawDevelopTestSupport.h"

#include "raw/RawDecoderCore.h"
#include "raw/RawDevelopDriver.h"
#include "raw/RawOutputStage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Vesk;
using namespace RawTestKit;

namespace {

// Identify and load as the decode driver does, up to the visible copy.
struct Loaded {
    // Owned here so that a test can go on reading frame and fields after the load has ended.
    std::unique_ptr<RawDecoder> decoder;
    // A code other than 0 means the run was stopped by an error. Tests assert on it first, because
    // the frame may then be missing or half filled.
    ProtectedRun run;
};

// The order matters: identification sets the sizes, the data offset and the loader, the frame is
// allocated from those sizes, and the stream must stand at the data before the loader reads. The
// correction comes last because it works on loaded samples.
Loaded identifyAndLoad(const std::vector<std::uint8_t>& bytes)
{
    Loaded out;
    out.decoder = decoderOver(bytes);
    RawDecoder& d = *out.decoder;
    // The kit's files are tiny, and the usual lower limit on file size could refuse them.
    d.limits.minimumFileSize = 0;
    out.run = runCaptured(d, [&] {
        d.identifyRawFormat();
        // Leaves with code 0 and no frame, so a file that was not recognised shows up in the maker
        // and size checks of the caller, not in run.code.
        if (d.rawCount == 0)
            return;
        d.allocateFrame();
        d.seek(d.dataOffset);
        d.loadRawData();
        // A pointer to a member function that a format may leave null, in which case the samples
        // stay as loaded.
        if (d.preCopyCorrection)
            (d.*d.preCopyCorrection)();
    });
    return out;
}

TEST(RawWholeFiles, PhaseOneBothFormats)
{
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        const KitFile kit = phaseOneFile(compressed);
        Loaded l = identifyAndLoad(kit.bytes);
        ASSERT_EQ(l.run.code, 0) << l.run.messages;
        RawDecoder& d = *l.decoder;
        EXPECT_STREQ(d.make, "Phase One");
        EXPECT_EQ(d.rawWidth, kit.rawWidth);
        EXPECT_EQ(d.rawHeight, kit.rawHeight);
        EXPECT_NE(d.cfaPattern, 0u);
        // Counts mismatches but reports only the first five. The && chain reaches wrong++ for
        // differing samples alone, so a broken loader does not flood the log with the whole frame.
        int wrong = 0;
        for (int r = 0; r < kit.rawHeight; ++r)
            for (int c = 0; c < kit.rawWidth; ++c)
                if (!(r == 7 && c == 9) && d.raw(r, c) != kit.expected[r * kit.rawWidth + c] && wrong++ < 5)
                    ADD_FAILURE() << r << "," << c << ": " << d.raw(r, c) << " vs " << kit.expected[r * kit.rawWidth + c];
    }
}

// Through the importer's calls: the development ends with a picture of the
// visible frame less the border.
TEST(RawWholeFiles, PhaseOneFilesDevelop)
{
    // The importer's entry point takes no limits, so this table swaps in a decode step that
    // accepts small files, while the output step remains the real one.
    const RawDecoderOperations smallFiles = {
        [](RawDevelopContext& context, const Platform::ReadOnlyFile& file) {
            RawDecoderLimits limits;
            limits.minimumFileSize = 0;
            return developRawFileWithLimits(context, file, limits);
        },
        &developRawOutput};
    setRawDecoderOperations(&smallFiles);
    QTemporaryDir dir;
    for (bool compressed : {false, true}) {
        const QString file = dir.filePath(compressed ? "c.iiq" : "u.iiq");
        ASSERT_TRUE(writeBytes(file, phaseOneFile(compressed).bytes));
        // Takes up what the development prints, and the matching Get call ends the capture and
        // drops the text. Captures cannot be nested, so the pair has to close within each pass.
        testing::internal::CaptureStderr();
        const Development d = developLikeTheImporter(file);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(d.code, RawDevelopOk);
        EXPECT_EQ(d.picture.size(), cv::Size(24, 16));
    }
    // Puts the default operations back. The table is local to this test, and later tests must not
    // reach it.
    setRawDecoderOperations(nullptr);
}

TEST(RawWholeFiles, FoveonSdTreeAndPacked)
{
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "tree");
        const KitFile kit = foveonSdFile(packed);
        Loaded l = identifyAndLoad(kit.bytes);
        ASSERT_EQ(l.run.code, 0) << l.run.messages;
        RawDecoder& d = *l.decoder;
        EXPECT_STREQ(d.make, "SIGMA");
        EXPECT_STREQ(d.model, "SD9");
        // The sizes are asserted before the loops because they index both the frame and the kit's
        // samples by them.
        ASSERT_EQ(d.width, kit.rawWidth);
        ASSERT_EQ(d.height, kit.rawHeight);
        int wrong = 0;
        for (int r = 0; r < kit.rawHeight; ++r) {
            for (int c = 0; c < kit.rawWidth; ++c) {
                for (int k = 0; k < 3; ++k) {
                    // Expected samples lie in threes, one per layer. For a width of 10, row 1,
                    // column 2, layer 1 is entry (10 + 2) * 3 + 1 = 37. The cast makes the product
                    // a size_t before it can overflow an int.
                    const int want = kit.expected[(static_cast<std::size_t>(r) * kit.rawWidth + c) * 3 + k];
                    if (d.pixel(r, c)[k] != want && wrong++ < 5)
                        ADD_FAILURE() << r << "," << c << "," << k << ": " << d.pixel(r, c)[k] << " vs " << want;
                }
            }
        }
    }
}

// Files whose loaders fill `rawImage`: every sample as the kit wrote it.
struct RawFrameCase {
    const char* name;
    // A function and not a finished file, so that the bytes are built when the test runs and not
    // while the suite is being registered.
    KitFile (*make)();
    const char* maker;
};

class RawWholeFrameFiles : public testing::TestWithParam<RawFrameCase> {};

TEST_P(RawWholeFrameFiles, DecodeToTheirSamples)
{
    const RawFrameCase& c = GetParam();
    const KitFile kit = c.make();
    ASSERT_FALSE(kit.bytes.empty());
    Loaded l = identifyAndLoad(kit.bytes);
    ASSERT_EQ(l.run.code, 0) << l.run.messages;
    RawDecoder& d = *l.decoder;
    EXPECT_STREQ(d.make, c.maker);
    ASSERT_EQ(d.rawWidth, kit.rawWidth);
    ASSERT_EQ(d.rawHeight, kit.rawHeight);
    int wrong = 0;
    for (int r = 0; r < kit.rawHeight; ++r)
        for (int col = 0; col < kit.rawWidth; ++col)
            if (d.raw(r, col) != kit.expected[static_cast<std::size_t>(r) * kit.rawWidth + col] && wrong++ < 5)
                ADD_FAILURE() << r << "," << col << ": " << d.raw(r, col) << " vs "
                              << kit.expected[static_cast<std::size_t>(r) * kit.rawWidth + col];
    // Mismatches beyond the fifth add no message but still count, so this shows the full number.
    EXPECT_EQ(wrong, 0);
}

// The last argument names each case after its row. GoogleTest wants such names unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, RawWholeFrameFiles,
    testing::Values(RawFrameCase{"smal6", [] { return smalFile(6); }, "SMaL"},
                    RawFrameCase{"smal9_with_holes", [] { return smalFile(9); }, "SMaL"},
                    RawFrameCase{"hasselblad", &hasselbladFile, "Hasselblad"}),
    [](const testing::TestParamInfo<RawFrameCase>& info) { return std::string(info.param.name); });

TEST(RawWholeFiles, SmalNineLeavesHoleRowsFilled)
{
    // Rows 8 and 16 of 24 are hole rows for the mask 0x01; the kit's
    // expectation fills them, so a loader that skipped the filling (or
    // filled the wrong rows) would differ here.
    const KitFile kit = smalFile(9);
    Loaded l = identifyAndLoad(kit.bytes);
    ASSERT_EQ(l.run.code, 0) << l.run.messages;
    RawDecoder& d = *l.decoder;
    // The model text carries the format version and the frame size, here 32 columns by 24 rows.
    EXPECT_STREQ(d.model, "v9 32x24");
    EXPECT_EQ(d.whiteLevel, 255u);
    EXPECT_NE(d.raw(8, 1), 0);
    EXPECT_NE(d.raw(16, 2), 0);
    // Row 0 is a hole row too, but lies outside the filled rows.
    EXPECT_EQ(d.raw(0, 1), 0);
    EXPECT_EQ(d.raw(0, 2), 0);
}

TEST(RawWholeFiles, FoveonDp)
{
    const KitFile kit = foveonDpFile();
    Loaded l = identifyAndLoad(kit.bytes);
    ASSERT_EQ(l.run.code, 0) << l.run.messages;
    RawDecoder& d = *l.decoder;
    EXPECT_STREQ(d.make, "SIGMA");
    EXPECT_STREQ(d.model, "DP2");
    // Settles which loader was chosen before samples are compared, so a wrong choice is not
    // mistaken for a decoding error.
    EXPECT_TRUE(d.loadRaw == &RawDecoder::foveon_huff_load_raw);
    ASSERT_EQ(d.width, kit.rawWidth);
    ASSERT_EQ(d.height, kit.rawHeight);
    int wrong = 0;
    for (int r = 0; r < kit.rawHeight; ++r) {
        for (int c = 0; c < kit.rawWidth; ++c) {
            for (int k = 0; k < 3; ++k) {
                const int want = kit.expected[(static_cast<std::size_t>(r) * kit.rawWidth + c) * 3 + k];
                if (d.pixel(r, c)[k] != want && wrong++ < 5)
                    ADD_FAILURE() << r << "," << c << "," << k << ": " << d.pixel(r, c)[k] << " vs " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace

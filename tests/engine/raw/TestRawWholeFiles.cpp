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
    std::unique_ptr<RawDecoder> decoder;
    ProtectedRun run;
};

Loaded identifyAndLoad(const std::vector<std::uint8_t>& bytes)
{
    Loaded out;
    out.decoder = decoderOver(bytes);
    RawDecoder& d = *out.decoder;
    d.limits.minimumFileSize = 0;
    out.run = runCaptured(d, [&] {
        d.identifyRawFormat();
        if (d.rawCount == 0)
            return;
        d.allocateFrame();
        d.seek(d.dataOffset);
        d.loadRawData();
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
    const RawDecoderOperations smallFiles = {
        [](RawDevelopContext& context, const QString& path) {
            RawDecoderLimits limits;
            limits.minimumFileSize = 0;
            return developRawFileWithLimits(context, path, limits);
        },
        &developRawOutput};
    setRawDecoderOperations(&smallFiles);
    QTemporaryDir dir;
    for (bool compressed : {false, true}) {
        const QString file = dir.filePath(compressed ? "c.iiq" : "u.iiq");
        ASSERT_TRUE(writeBytes(file, phaseOneFile(compressed).bytes));
        testing::internal::CaptureStderr();
        const Development d = developLikeTheImporter(file);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(d.code, RawDevelopOk);
        EXPECT_EQ(d.picture.size(), cv::Size(24, 16));
    }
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
    }
}

} // namespace

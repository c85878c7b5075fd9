// The raw development record, its cancel flag, the output geometry and the
// decoder hand-over.

#include "raw/RawDecoder.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Vesk;

namespace {

// Every test leaves the process without a development and with the built-in
// decoder.
class RawDevelopTest : public ::testing::Test {
protected:
    // The recorded development and the decoder table are process-wide state, so they are undone
    // here even when a test leaves early through an ASSERT.
    void TearDown() override
    {
        endRawDevelopment();
        setRawDecoderOperations(nullptr);
    }
};

TEST_F(RawDevelopTest, NewContextStartsClear)
{
    RawDevelopContext* context = createRawDevelopContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->border, 4);
    EXPECT_FALSE(context->cancel.load());
    EXPECT_TRUE(context->demosaicMethod.isEmpty());
    EXPECT_TRUE(context->result.pixels.empty());
    // This context was never recorded, so the test still owns it and deletes it itself. Deleting
    // null must be accepted too.
    deleteRawDevelopContext(context);
    deleteRawDevelopContext(nullptr);
}

TEST_F(RawDevelopTest, NothingRecordedMeansNothingToDo)
{
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);
    EXPECT_FALSE(cancelRawDevelopment());
    // With a context recorded, a missing file gives RawDevelopCannotOpen, so the decode error here
    // tells that the absent record is noticed first.
    EXPECT_EQ(developRawImage(QStringLiteral("any.raf")), RawDevelopDecodeError);
    // Starting at -1 proves that the call writes zeros and does not merely leave its arguments
    // alone.
    int width = -1;
    int height = -1;
    getRawOutputSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(convertRawToImage(0, 100, 100, 1).empty());
}

TEST_F(RawDevelopTest, RecordReplacesAndEnds)
{
    // The replaced context is freed by the record (the leak checker watches).
    beginRawDevelopment(createRawDevelopContext());
    RawDevelopContext* second = createRawDevelopContext();
    beginRawDevelopment(second);
    // The record owns the context from here on. The raw pointer serves only for comparison and for
    // reading the flag, and it dangles once the development has ended, so the flag is read before
    // that.
    EXPECT_EQ(rawDevelopmentInProgress(), second);
    EXPECT_TRUE(cancelRawDevelopment());
    EXPECT_TRUE(second->cancel.load());
    endRawDevelopment();
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);
    EXPECT_FALSE(cancelRawDevelopment());
}

TEST_F(RawDevelopTest, BuiltInDecoderCannotOpenAMissingFile)
{
    beginRawDevelopment(createRawDevelopContext());
    testing::internal::CaptureStdout();
    EXPECT_EQ(developRawImage(QStringLiteral("/nonexistent/file.nef")), RawDevelopCannotOpen);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
}

struct GeometryCase {
    const char* name;
    int rawWidth, rawHeight;
    bool fuji, d1x;
    int fujiWidth, orientation, border;
    int width, height;
};

// Deriving from RawDevelopTest brings its TearDown, which ends the development that OutputSize
// records and leaves open.
class RawGeometryTest : public RawDevelopTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(RawGeometryTest, OutputSize)
{
    // No file is decoded: the size is worked out from the context's fields alone, so each case
    // fills them in by hand before recording the context.
    const GeometryCase& c = GetParam();
    RawDevelopContext* context = createRawDevelopContext();
    context->rawWidth = c.rawWidth;
    context->rawHeight = c.rawHeight;
    context->fujiLayout = c.fuji;
    context->d1xLayout = c.d1x;
    context->fujiWidth = c.fujiWidth;
    context->orientation = c.orientation;
    context->border = c.border;
    beginRawDevelopment(context);
    int width = 0;
    int height = 0;
    getRawOutputSize(width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

// The border comes off both sides, so plain gives 4000 - 8 = 3992 by 3000 - 8 = 2992, and a
// quarter turn swaps the two. The fuji case ends at 2881 - 8 = 2873, d1x at 2647 - 16 = 2631. A
// frame of 6 x 5 would go negative and is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RawGeometryTest,
    ::testing::Values(GeometryCase{"plain", 4000, 3000, false, false, 0, 0, 4, 3992, 2992},
                      GeometryCase{"upside_down", 4000, 3000, false, false, 0, 180, 4, 3992, 2992},
                      GeometryCase{"turned_90", 4000, 3000, false, false, 0, 90, 4, 2992, 3992},
                      GeometryCase{"turned_270", 4000, 3000, false, false, 0, 270, 4, 2992, 3992},
                      // 1440 * 2 + 1 = 2881 wide, (2100 - 1440) * 2 + 1 = 1321 high
                      GeometryCase{"fuji", 2900, 2100, true, false, 1440, 0, 4, 2873, 1313},
                      // half-height rows: 1324 * 2 - 1 = 2647 high; border 8
                      GeometryCase{"d1x", 4028, 1324, false, true, 0, 0, 8, 4012, 2631},
                      GeometryCase{"smaller_than_border", 6, 5, false, false, 0, 0, 4, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A stand-in decoder that records what the conversion receives.
struct ConvertSeen {
    QString workingSpace;
    // The defaults differ from the 2 and 1 the test expects, so a conversion that never ran cannot
    // pass.
    int intent = -1;
    int factor = 0;
};
// The decoder's operations are plain functions without captures, so they report through this
// global.
ConvertSeen g_seen;

cv::Mat recordingConvert(RawDevelopContext& context, int width, int height, int factor)
{
    g_seen.workingSpace = context.workingSpace;
    g_seen.intent = context.renderingIntent;
    g_seen.factor = factor;
    // Integer division drops the remainder, so 101 x 51 at factor 2 gives 50 x 25. The factor must
    // be at least 1 here.
    return cv::Mat(height / factor, width / factor, CV_16UC3, cv::Scalar::all(7));
}

// Reports success without touching the file or the context, so the conversion can be tested on its
// own.
int developOk(RawDevelopContext&, const Platform::ReadOnlyFile&)
{
    return RawDevelopOk;
}

TEST_F(RawDevelopTest, ConversionIsSrgbAndKeepsTheContext)
{
    const RawDecoderOperations decoder = {&developOk, &recordingConvert};
    setRawDecoderOperations(&decoder);
    RawDevelopContext* context = createRawDevelopContext();
    beginRawDevelopment(context);
    ASSERT_EQ(developRawImage(QStringLiteral("x.raf")), RawDevelopOk);

    g_seen = ConvertSeen();
    const cv::Mat image = convertRawToImage(2, 101, 51, 0);
    EXPECT_EQ(g_seen.workingSpace, QStringLiteral("sRGB"));
    EXPECT_EQ(g_seen.intent, 2);
    EXPECT_EQ(g_seen.factor, 1); // a factor below 1 counts as 1
    EXPECT_EQ(image.size(), cv::Size(101, 51));
    // The importer ends the development; the conversion leaves it.
    EXPECT_EQ(rawDevelopmentInProgress(), context);

    // A second conversion works on the same record, which shows that the first one left it usable.
    EXPECT_EQ(convertRawToImage(0, 101, 51, 2).size(), cv::Size(50, 25));
}

// Spins until the development is cancelled, as a long conversion would.
cv::Mat convertUntilCancelled(RawDevelopContext& context, int width, int height, int)
{
    // The deadline keeps a cancel that never arrives from hanging the whole test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!context.cancel.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A full picture is returned even after a cancel, so the empty one the test receives must come
    // from convertRawToImage dropping it.
    return cv::Mat(height, width, CV_16UC3, cv::Scalar::all(1));
}

TEST_F(RawDevelopTest, CancelFromAnotherThreadEndsTheDevelopment)
{
    const RawDecoderOperations decoder = {&developOk, &convertUntilCancelled};
    setRawDecoderOperations(&decoder);
    // Recorded before the thread starts: cancelRawDevelopment returns false while there is no
    // development, and the thread loops until it returns true.
    beginRawDevelopment(createRawDevelopContext());

    std::atomic<bool> cancelled{false};
    std::thread gui([&] {
        while (!cancelRawDevelopment())
            std::this_thread::yield();
        cancelled = true;
    });
    const cv::Mat image = convertRawToImage(0, 64, 48, 1);
    gui.join();

    EXPECT_TRUE(cancelled.load());
    EXPECT_TRUE(image.empty());
    // Unlike a conversion that completes, a cancelled one ends the development itself.
    EXPECT_EQ(rawDevelopmentInProgress(), nullptr);
    EXPECT_FALSE(cancelRawDevelopment());
}

} // namespace

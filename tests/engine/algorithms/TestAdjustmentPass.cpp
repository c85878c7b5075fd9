// The adjustment context and the one-pass apply: the real pass against the
// plain reference (AdjustmentReference.h) on random pictures and contexts,
// then the edge cases of the fixed-point arithmetic one by one.

#include "AdjustmentReference.h"

#include "algorithms/ApplyAlgColorMap.h"
#include "algorithms/SAlgColorMap.h"
#include "algorithms/TransformParam.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <memory>
#include <random>
#include <string>

using namespace Vesk;

namespace {

using ContextPtr = std::unique_ptr<SAlgColorMap, void (*)(SAlgColorMap*)>;

// The deleter is releaseAlgColorMap, so the context is released when the pointer leaves scope,
// also when a failed ASSERT returns from a test early.
ContextPtr freshContext()
{
    return ContextPtr(createAlgColorMap(), &releaseAlgColorMap);
}

// Works for three-channel pictures only: each row is filled as width * 3 samples, and a depth
// other than CV_8U is written as 16-bit. The samples come from the caller's generator, so the same
// seed and the same order of calls give the same picture.
cv::Mat randomPicture(std::mt19937& random, int width, int height, int type)
{
    cv::Mat picture(height, width, type);
    const int top = CV_MAT_DEPTH(type) == CV_8U ? 255 : 65535;
    // The distribution draws int because the standard does not allow it for 8-bit types; the loop
    // narrows each value to the sample type.
    std::uniform_int_distribution<int> value(0, top);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 3; ++x) {
            if (CV_MAT_DEPTH(type) == CV_8U)
                picture.ptr<std::uint8_t>(y)[x] = static_cast<std::uint8_t>(value(random));
            else
                picture.ptr<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(value(random));
        }
    }
    return picture;
}

// A context with each adjustment switched on or off at random, with values
// in the ranges the adjustment nodes write.
void randomize(std::mt19937& random, SAlgColorMap& cm)
{
    // Both helpers advance the shared generator, so the order of the blocks below decides which
    // context a seed produces.
    auto chance = [&random]() { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    if (chance()) {
        int curve[SAlgColorMap::CurveSize];
        // Gamma runs from 0.3 to 3.3. The ends of the curve stay fixed for each gamma: entry 0
        // maps to 0 and entry 1023 to 1023.
        const double gamma = 0.3 + between(0, 100) * 0.03;
        for (int i = 0; i < SAlgColorMap::CurveSize; ++i)
            curve[i] = static_cast<int>(1023.0 * std::pow(i / 1023.0, gamma));
        composeCurve(curve, &cm);
    }
    if (chance()) {
        const int value = between(-100, 100);
        // 256 is the neutral gain: -100 gives 0, 50 gives 384 and 100 gives 512. The integer
        // division drops the fraction, so -1 gives 256 - 2 = 254. A drawn 0 leaves the context
        // neutral, and the flag below is then not raised. Saturation shares CurveStage with the
        // tone curve.
        cm.saturationGain = 256 + value * 256 / 100;
        if (value != 0)
            cm.stageFlags |= SAlgColorMap::CurveStage;
    }
    if (chance()) {
        // A gain of 8192 stands for 1.0, so the range is about 0.24 to 4.9. The gains count only
        // together with WhiteBalanceValid; a fresh context already holds 32768 in them and still
        // changes nothing.
        cm.wbGainRed = between(2000, 40000);
        cm.wbGainGreen = between(2000, 40000);
        cm.wbGainBlue = between(2000, 40000);
        cm.pipelineFlags |= SAlgColorMap::WhiteBalanceValid;
    }
    if (chance()) {
        cm.vignetteAmount = between(-100, 100);
        cm.vignetteMidpoint = between(-150, 150);
    }
    if (chance()) {
        // Either value can be drawn as 0, so the blend check in the test below looks at the values
        // themselves and not at whether this block ran.
        cm.aberrationRed = between(-100, 100);
        cm.aberrationBlue = between(-100, 100);
    }
}

struct PassCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest demands.
    std::string name;
    // An OpenCV type, CV_8UC3 or CV_16UC3, the two that randomPicture fills and the pass accepts
    // as a source.
    int type;
    int width;
    int height;
    int threads;
};

class PassMatchesReference : public testing::TestWithParam<PassCase> { };

// Runs the real pass and the reference on the same source, window and context and asks for
// identical bytes. Even rounds run without a window and odd rounds with one, so both paths are
// covered in each case.
TEST_P(PassMatchesReference, ByteForByteUnderRandomContexts)
{
    const PassCase& param = GetParam();
    // The seed depends on the case alone, so a failing round can be repeated. The thread count is
    // part of it, so the cases with 1 and with 4 threads see different pictures.
    std::mt19937 random(static_cast<unsigned>(param.width * 7919 + param.type * 31 + param.threads));
    omp_set_num_threads(param.threads);
    for (int round = 0; round < 8; ++round) {
        const cv::Mat source = randomPicture(random, param.width, param.height, param.type);
        ContextPtr cm = freshContext();
        randomize(random, *cm);
        std::unique_ptr<TransformParam> window;
        if (round % 2 == 1) {
            const int left = std::uniform_int_distribution<int>(0, 3 * param.width)(random);
            const int top = std::uniform_int_distribution<int>(0, 3 * param.height)(random);
            // The last two arguments stay above the first two, or make would return null. For the
            // 263 x 251 cases the largest right value is 3 * 263 + 263 + 5 = 1057, far below the
            // limit of 65535.
            window = TransformParam::make(left, top, left + param.width + 5, top + param.height * 2);
            ASSERT_NE(window, nullptr);
        }
        // Both targets start black, so a pixel that one side leaves unwritten shows up as a
        // difference wherever the other side writes something else, and no uninitialised memory is
        // compared.
        cv::Mat expected(param.height, param.width, CV_8UC3, cv::Scalar::all(0));
        cv::Mat actual(param.height, param.width, CV_8UC3, cv::Scalar::all(0));
        AdjustmentReference::apply(window.get(), source, nullptr, expected, *cm);
        ASSERT_TRUE(applyAlgColorMap(window.get(), source, nullptr, actual, *cm));
        // NORM_INF is the largest difference over the samples, so 0.0 means that no byte differs.
        ASSERT_EQ(cv::norm(expected, actual, cv::NORM_INF), 0.0) << "round " << round;

        // A second picture is refused with 16-bit samples, a window or aberration, as
        // RefusesWhatItCannotWriteAndLeavesTheTarget shows, so blending is compared only in the
        // rounds that have none of them.
        if (param.type == CV_8UC3 && !window && cm->aberrationRed == 0 && cm->aberrationBlue == 0) {
            const cv::Mat second = randomPicture(random, param.width, param.height, param.type);
            // The flag is added to the ones already set, so a tone curve or saturation drawn by
            // randomize takes part in the blend as well.
            cm->stageFlags |= SAlgColorMap::TwoImageBlend;
            cm->blendWeight = std::uniform_int_distribution<int>(1, 100)(random);
            AdjustmentReference::apply(nullptr, source, &second, expected, *cm);
            ASSERT_TRUE(applyAlgColorMap(nullptr, source, &second, actual, *cm));
            ASSERT_EQ(cv::norm(expected, actual, cv::NORM_INF), 0.0) << "blend, round " << round;
        }
    }
    // The thread count set above would otherwise stay in force for the tests that run later on
    // this thread.
    omp_set_num_threads(omp_get_num_procs());
}

// 263 x 251 passes the size from which rows run in parallel.
INSTANTIATE_TEST_SUITE_P(Pictures, PassMatchesReference,
                         testing::Values(PassCase{"Bytes1Thread", CV_8UC3, 263, 251, 1},
                                         PassCase{"Bytes4Threads", CV_8UC3, 263, 251, 4},
                                         PassCase{"Words1Thread", CV_16UC3, 263, 251, 1},
                                         PassCase{"Words4Threads", CV_16UC3, 263, 251, 4},
                                         PassCase{"SmallOddBytes", CV_8UC3, 7, 5, 4},
                                         PassCase{"SmallOddWords", CV_16UC3, 5, 9, 1}),
                         [](const testing::TestParamInfo<PassCase>& info) { return info.param.name; });

// Takes the channels in OpenCV's order: blue, green, red. The values must fit the sample type,
// since the conversion from int wraps silently: 256 would become 0 in an 8-bit picture.
cv::Mat pixel(int b, int g, int r, int type = CV_8UC3)
{
    cv::Mat picture(1, 1, type);
    if (CV_MAT_DEPTH(type) == CV_8U)
        picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(b, g, r);
    else
        picture.at<cv::Vec3w>(0, 0) = cv::Vec3w(b, g, r);
    return picture;
}

// Returns only the top-left pixel. It uses EXPECT because ASSERT needs a function that returns
// void; if the pass refuses the call, the failure is recorded and the result is the black of the
// untouched target.
cv::Vec3b applied(const cv::Mat& source, const SAlgColorMap& cm, const TransformParam* window = nullptr)
{
    cv::Mat target(source.rows, source.cols, CV_8UC3, cv::Scalar::all(0));
    EXPECT_TRUE(applyAlgColorMap(window, source, nullptr, target, cm));
    return target.at<cv::Vec3b>(0, 0);
}

TEST(AdjustmentContext, StartsAtTheIdentityAndComposesCurvesInOrder)
{
    ContextPtr cm = freshContext();
    EXPECT_EQ(cm->stageFlags, 0);
    EXPECT_EQ(cm->pipelineFlags, 0);
    EXPECT_EQ(cm->toneCurve[0], 0);
    EXPECT_EQ(cm->toneCurve[1023], 1023);
    // The stored gain is not neutral by itself; it has no effect while WhiteBalanceValid is clear,
    // as the zero pipelineFlags above show.
    EXPECT_EQ(cm->wbGainRed, 32768);
    EXPECT_EQ(cm->saturationGain, 256);
    EXPECT_EQ(cm->vignetteAmount, 0);
    EXPECT_EQ(cm->aberrationBlue, 0);

    int half[SAlgColorMap::CurveSize], shifted[SAlgColorMap::CurveSize];
    for (int i = 0; i < SAlgColorMap::CurveSize; ++i) {
        // The two curves are chosen so that their order matters: shifted after half takes 800 to
        // 500, while the opposite order would give 800 -> 900 -> 450.
        half[i] = i / 2;
        // The cap keeps the entries within 0 to 1023, the range of a curve index, because the
        // result of one curve is looked up in the next.
        shifted[i] = std::min(i + 100, 1023);
    }
    composeCurve(half, cm.get());
    composeCurve(shifted, cm.get());
    EXPECT_EQ(cm->stageFlags, SAlgColorMap::CurveStage);
    // shifted after half: 800 -> 400 -> 500.
    EXPECT_EQ(cm->toneCurve[800], 500);
    // Entry 0 goes 0 -> 0 -> 100, so the second curve acts on the first one's output at the bottom
    // end too.
    EXPECT_EQ(cm->toneCurve[0], 100);
}

TEST(AdjustmentPass, FreshContextKeepsBytesAndHalvesWords)
{
    std::mt19937 random(5);
    ContextPtr cm = freshContext();
    const cv::Mat bytes = randomPicture(random, 33, 17, CV_8UC3);
    // cv::Mat takes rows before columns, while randomPicture takes the width first: both describe
    // 33 columns and 17 rows.
    cv::Mat out(17, 33, CV_8UC3);
    ASSERT_TRUE(applyAlgColorMap(nullptr, bytes, nullptr, out, *cm));
    EXPECT_EQ(cv::norm(bytes, out, cv::NORM_INF), 0.0);

    const cv::Mat words = randomPicture(random, 33, 17, CV_16UC3);
    ASSERT_TRUE(applyAlgColorMap(nullptr, words, nullptr, out, *cm));
    // A 16-bit sample keeps its high byte, without rounding: 65535 gives 255, 256 gives 1 and 255
    // gives 0.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33 * 3; ++x)
            ASSERT_EQ(out.ptr<std::uint8_t>(y)[x], words.ptr<std::uint16_t>(y)[x] >> 8);
}

TEST(AdjustmentPass, LumaAboveTheScaleIsWhitePlainAndDampedWithTheCurve)
{
    ContextPtr cm = freshContext();
    cm->pipelineFlags = SAlgColorMap::WhiteBalanceValid;
    cm->wbGainRed = cm->wbGainGreen = cm->wbGainBlue = 16384; // doubles every channel
    const cv::Mat bright = pixel(100, 200, 250);
    // Doubled, the channels are 200, 400 and 500, and their weighted luma is (9798 * 500 + 19234 *
    // 400 + 3736 * 200) >> 15 = 407, well above 255. Without the curve stage such a pixel comes
    // out plain white.
    EXPECT_EQ(applied(bright, *cm), cv::Vec3b(255, 255, 255));

    // The curve stage holds the luma at the top and keeps a little colour:
    // the largest channel at the top, the others below it, in order.
    cm->stageFlags = SAlgColorMap::CurveStage;
    const cv::Vec3b damped = applied(bright, *cm);
    // Index 2 is red, the largest channel of the source. The checks below follow the order blue <
    // green < red of the input.
    EXPECT_EQ(damped[2], 255);
    EXPECT_LT(damped[0], damped[1]);
    EXPECT_LT(damped[1], 255);
    // Blue started at 100, so a value above 200 shows that only a little of the colour is left.
    EXPECT_GT(damped[0], 200);
}

TEST(AdjustmentPass, WhiteBalancePastTheTopKeepsTheLuma)
{
    ContextPtr cm = freshContext();
    cm->pipelineFlags = SAlgColorMap::WhiteBalanceValid;
    cm->wbGainRed = 16384; // red x2: 200·128·2 = 51200, past 32767
    cm->wbGainGreen = cm->wbGainBlue = 8192; // 1.0
    const cv::Vec3b out = applied(pixel(40, 60, 200), *cm);
    // An 8-bit sample enters the arithmetic multiplied by 128. The three weights add up to 32768,
    // so the shift by 15 gives a weighted mean: here 20401, or about 159 in bytes. The sum,
    // 668503040, still fits an int.
    const int luma = (9798 * 51200 + 19234 * 60 * 128 + 3736 * 40 * 128) >> 15;
    EXPECT_EQ(out[2], 255);
    // Blue and green move towards the luma in proportion; the luma stays
    // (within the rounding of the bytes).
    const int keptLuma = (9798 * out[2] + 19234 * out[1] + 3736 * out[0]) * 128 >> 15;
    // The tolerance is three byte steps of 128 each. Bringing red from 51200 down to 32767 shrinks
    // its distance to the luma to about 0.40; the same factor would lift blue from 40 to about 111
    // and green from 60 to about 119.
    EXPECT_NEAR(keptLuma, luma, 3 * 128);
    EXPECT_GT(out[1], 60);
    EXPECT_GT(out[0], 40);
    EXPECT_GT(out[1], out[0]);
}

TEST(TransformParamRecord, MakesAShiftAndRemovesEmptyOrHugeWindows)
{
    auto record = TransformParam::make(100, 50, 400, 300);
    ASSERT_NE(record, nullptr);
    // 32768 stands for 1.0 in the record: the diagonal holds a scale of one, and m02 and m12 hold
    // the left and top offsets in the same units.
    EXPECT_EQ(record->m00, 32768);
    EXPECT_EQ(record->m01, 0);
    EXPECT_EQ(record->m02, 100 * 32768);
    EXPECT_EQ(record->m12, 50 * 32768);
    EXPECT_EQ(record->m11, 32768);
    // The largest offsets accepted. 65534 * 32768 = 2147418112 still fits a signed 32-bit int,
    // whereas 65536 * 32768 would be 2^31, one past its maximum.
    auto farthest = TransformParam::make(65534, -65535, 65535, 65535);
    ASSERT_NE(farthest, nullptr);
    EXPECT_EQ(farthest->m02, 65534 * 32768);
    EXPECT_EQ(farthest->m12, -65535 * 32768);

    // Equal left and right, or equal top and bottom in the next line, make an empty window. The
    // two calls after that go one past the limit of 65535 on either side.
    EXPECT_EQ(TransformParam::make(400, 0, 400, 300), nullptr);
    EXPECT_EQ(TransformParam::make(0, 300, 400, 300), nullptr);
    EXPECT_EQ(TransformParam::make(0, 0, 65536, 300), nullptr);
    EXPECT_EQ(TransformParam::make(-65536, 0, 400, 300), nullptr);
}

// A darkening vignette is brightest at its centre.
TEST(AdjustmentPass, WindowedVignetteCentresOnTheWholePicture)
{
    ContextPtr cm = freshContext();
    cm->vignetteAmount = -100;
    cm->vignetteMidpoint = -100;
    // The top-left quarter of a 40 x 30 picture: the centre of the whole
    // picture is the window's bottom-right corner.
    const cv::Mat grey(15, 20, CV_8UC3, cv::Scalar::all(200));
    // The first two values place the 20 x 15 window in the whole picture, and the last two give
    // the size of that picture. Its centre is then at column 20, row 15, just outside the window.
    auto window = TransformParam::make(0, 0, 40, 30);
    cv::Mat out(15, 20, CV_8UC3);
    ASSERT_TRUE(applyAlgColorMap(window.get(), grey, nullptr, out, *cm));
    cv::Mat green;
    // The source is grey and the context changes no colour, so one channel is enough to judge the
    // brightness.
    cv::extractChannel(out, green, 1);
    double lowest, highest;
    cv::minMaxLoc(green, &lowest, &highest);
    // at() takes the row first: (14, 19) is the pixel nearest to the centre of the whole picture
    // and (0, 0) the one farthest from it.
    EXPECT_EQ(green.at<std::uint8_t>(14, 19), highest);
    EXPECT_EQ(green.at<std::uint8_t>(0, 0), lowest);
    // The other two corners lie farther from the centre along one axis each, so this pair of
    // checks would catch a centre misplaced in only one direction.
    EXPECT_GT(green.at<std::uint8_t>(14, 19), green.at<std::uint8_t>(0, 19));
    EXPECT_GT(green.at<std::uint8_t>(14, 19), green.at<std::uint8_t>(14, 0));
    // Less than 60 of the original 200 means that over 70 percent of the light is gone at the far
    // corner, so the order checked above does not come from rounding alone.
    EXPECT_LT(lowest, 60.0);

    // Without the window the centre is the picture's own.
    ASSERT_TRUE(applyAlgColorMap(nullptr, grey, nullptr, out, *cm));
    cv::extractChannel(out, green, 1);
    // Row 7, column 10 is the middle of the 15 x 20 picture. The corner that was brightest with
    // the window is now darker than it.
    EXPECT_GT(green.at<std::uint8_t>(7, 10), green.at<std::uint8_t>(14, 19));
}

TEST(AdjustmentPass, LastColumnAndRowBlendWithTheSmallestWeight)
{
    // Resampling through a window at the origin: the last column samples
    // position maxX, i.e. 1/32768 of column W-2 and 32767/32768 of column W-1.
    ContextPtr cm = freshContext();
    cv::Mat source(2, 2, CV_16UC3, cv::Scalar::all(0));
    // Only one sample is bright, so whatever appears in another pixel can only have come through a
    // blending weight.
    source.at<cv::Vec3w>(0, 0) = cv::Vec3w(65535, 65535, 65535);
    auto window = TransformParam::make(0, 0, 2, 2);
    cv::Mat out(2, 2, CV_8UC3);
    ASSERT_TRUE(applyAlgColorMap(window.get(), source, nullptr, out, *cm));
    // Top-left: all of (0,0) -> 255. Top-right: 1/32768 of 65535 -> 0.
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    // With a weight of 1 the first step gives 65535 * 1 >> 16 = 0, so nothing of the bright
    // neighbour is left.
    EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));

    // From the other side: a bright last column comes through at 32767/32768.
    source.setTo(cv::Scalar::all(0));
    source.at<cv::Vec3w>(1, 1) = cv::Vec3w(65535, 65535, 65535);
    ASSERT_TRUE(applyAlgColorMap(window.get(), source, nullptr, out, *cm));
    // 32765 lies above 32640, which is 255 * 128, so the slight loss from the two weights does not
    // reach the byte.
    const cv::Vec3b corner = out.at<cv::Vec3b>(1, 1);
    // (65535·32767 >> 16) = 32766, then ·32767 >> 15 = 32765 -> 255.
    EXPECT_EQ(corner, cv::Vec3b(255, 255, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    cv::Mat reference(2, 2, CV_8UC3);
    // The reference has to agree on this edge case as well, since the random comparison relies on
    // it.
    AdjustmentReference::apply(window.get(), source, nullptr, reference, *cm);
    EXPECT_EQ(cv::norm(reference, out, cv::NORM_INF), 0.0);
}

TEST(AdjustmentPass, MidpointsSetTheVignetteRadius)
{
    // A radius of 0.354 (midpoint -150) or 2.83 (+150) of the reference size:
    // seen as the darkening at the corner of a 100 x 100 picture, whose
    // corner lies 0.707 of the size from the centre.
    auto cornerGain = [](int midpoint) {
        ContextPtr cm = freshContext();
        cm->vignetteAmount = -100;
        cm->vignetteMidpoint = midpoint;
        // A bright source keeps the measured ratio fine: one byte step is 1/250 = 0.004, well
        // inside the tolerance of 0.01 used below.
        const cv::Mat grey(100, 100, CV_8UC3, cv::Scalar::all(250));
        cv::Mat out(100, 100, CV_8UC3);
        // EXPECT is used because the lambda returns a value, which rules out ASSERT.
        EXPECT_TRUE(applyAlgColorMap(nullptr, grey, nullptr, out, *cm));
        return out.at<cv::Vec3b>(0, 0)[1] / 250.0;
    };
    // Darkening multiplies by 1 / (1 + d²/g²)²: g = 35 (0.354·100) gives
    // 1/(1 + 5000/1225)² = 0.039, g = 282 gives 1/(1 + 5000/79524)² = 0.885.
    EXPECT_NEAR(cornerGain(-150), 0.039, 0.01);
    EXPECT_NEAR(cornerGain(150), 0.885, 0.01);
}

TEST(AdjustmentPass, CurveIndexIsCappedAtTheLastEntry)
{
    // L = 32640 reads entry 1023 and so does L = 32767 (index 1026).
    ContextPtr cm = freshContext();
    int curve[SAlgColorMap::CurveSize];
    for (int i = 0; i < SAlgColorMap::CurveSize; ++i)
        curve[i] = i == 1023 ? 0 : 1023; // only the last entry is black
    // A fresh context holds the identity, so composing leaves exactly this curve in the table.
    composeCurve(curve, cm.get());
    // 255 grey: L = 32640. A 16-bit grey of 65535: L = 32767.
    EXPECT_EQ(applied(pixel(255, 255, 255), *cm), cv::Vec3b(0, 0, 0));
    // Without the cap, index 1026 would read past the end of the 1024 entries instead of the black
    // last one.
    EXPECT_EQ(applied(pixel(65535, 65535, 65535, CV_16UC3), *cm), cv::Vec3b(0, 0, 0));
    // One step lower reads another entry.
    EXPECT_EQ(applied(pixel(65000, 65000, 65000, CV_16UC3), *cm), cv::Vec3b(255, 255, 255));
}

// In the table, each case spoils one property of an otherwise valid call, so a refusal can be
// traced to it. A refused call must return false and leave the pixels of the target as they were.
TEST(AdjustmentPass, RefusesWhatItCannotWriteAndLeavesTheTarget)
{
    ContextPtr cm = freshContext();
    const cv::Mat source(4, 4, CV_8UC3, cv::Scalar::all(9));
    const cv::Mat untouched(4, 4, CV_8UC3, cv::Scalar::all(77));
    struct Refusal {
        const char* name;
        cv::Mat source;
        cv::Mat target;
        // Left empty where the case has a single source; the loop then passes null instead.
        cv::Mat second;
    };
    const Refusal refusals[] = {
        {"float source", cv::Mat(4, 4, CV_32FC3, cv::Scalar::all(0.5)), untouched.clone(), cv::Mat()},
        {"one channel", cv::Mat(4, 4, CV_8UC1, cv::Scalar::all(1)), untouched.clone(), cv::Mat()},
        {"16-bit target", source, cv::Mat(4, 4, CV_16UC3, cv::Scalar::all(77)), cv::Mat()},
        {"other size", source, cv::Mat(4, 5, CV_8UC3, cv::Scalar::all(77)), cv::Mat()},
        {"second of another size", source, untouched.clone(), cv::Mat(5, 4, CV_8UC3)},
        {"second of another type", source, untouched.clone(), cv::Mat(4, 4, CV_16UC3)},
    };
    for (const Refusal& refusal : refusals) {
        // Copying a cv::Mat shares its pixels, so clones are needed: one for the pass to work on
        // and one to compare with afterwards.
        cv::Mat target = refusal.target.clone();
        const cv::Mat before = target.clone();
        // TwoImageBlend is not set yet, so a second picture of the wrong size or type is refused
        // even though no blend was asked for.
        EXPECT_FALSE(applyAlgColorMap(nullptr, refusal.source, refusal.second.empty() ? nullptr : &refusal.second,
                                      target, *cm))
            << refusal.name;
        EXPECT_EQ(cv::norm(before, target, cv::NORM_INF), 0.0) << refusal.name;
    }

    // Two pictures with 16-bit samples, a window or aberration.
    cm->stageFlags |= SAlgColorMap::TwoImageBlend;
    cm->blendWeight = 50;
    cv::Mat target = untouched.clone();
    const cv::Mat words(4, 4, CV_16UC3, cv::Scalar::all(1));
    // The same picture serves as first and second, so size and type match and only the 16-bit
    // depth is left as the reason.
    EXPECT_FALSE(applyAlgColorMap(nullptr, words, &words, target, *cm));
    auto window = TransformParam::make(0, 0, 8, 8);
    EXPECT_FALSE(applyAlgColorMap(window.get(), source, &source, target, *cm));
    // Set last because it stays in the context: the window call above has to fail without any
    // aberration.
    cm->aberrationRed = 20;
    EXPECT_FALSE(applyAlgColorMap(nullptr, source, &source, target, *cm));
    // The three refused calls share one target, so this single comparison covers them all.
    EXPECT_EQ(cv::norm(untouched, target, cv::NORM_INF), 0.0);
}

TEST(AdjustmentPass, InPlaceResamplingMatchesOutOfPlace)
{
    std::mt19937 random(11);
    ContextPtr cm = freshContext();
    cm->aberrationRed = 60;
    cm->aberrationBlue = -40;
    // Aberration and a window both make the pass resample, so an output pixel can depend on source
    // pixels at other positions.
    const cv::Mat source = randomPicture(random, 300, 240, CV_8UC3);
    auto window = TransformParam::make(30, 20, 600, 480);
    cv::Mat apart(240, 300, CV_8UC3);
    ASSERT_TRUE(applyAlgColorMap(window.get(), source, nullptr, apart, *cm));
    cv::Mat inPlace = source.clone();
    // Source and target are the same pixels here. Writing results straight into them would let
    // later samples read pixels that are already changed, and the output would then differ from
    // the one made apart.
    ASSERT_TRUE(applyAlgColorMap(window.get(), inPlace, nullptr, inPlace, *cm));
    EXPECT_EQ(cv::norm(apart, inPlace, cv::NORM_INF), 0.0);
}

TEST(AdjustmentPass, HugeAberrationIsClampedAndOnePixelSourcesSkipIt)
{
    // Values past ±65535 would overflow value·32768; the pass uses ±5000.
    std::mt19937 random(3);
    const cv::Mat source = randomPicture(random, 20, 10, CV_16UC3);
    ContextPtr huge = freshContext(), clamped = freshContext();
    // The value itself fits an int; it is the product with 32768 that would not. The sign is kept,
    // so the opposite extremes must match +5000 and -5000.
    huge->aberrationRed = 2000000000;
    huge->aberrationBlue = -2000000000;
    clamped->aberrationRed = 5000;
    clamped->aberrationBlue = -5000;
    cv::Mat a(10, 20, CV_8UC3), b(10, 20, CV_8UC3);
    ASSERT_TRUE(applyAlgColorMap(nullptr, source, nullptr, a, *huge));
    ASSERT_TRUE(applyAlgColorMap(nullptr, source, nullptr, b, *clamped));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);

    // A column one pixel wide: direct samples, under ASan reads nothing
    // outside the picture.
    const cv::Mat column = randomPicture(random, 1, 9, CV_8UC3);
    cv::Mat out(9, 1, CV_8UC3);
    auto window = TransformParam::make(0, 0, 2, 18);
    // The huge context is used again on purpose: a source one pixel wide has no neighbouring
    // column to blend with, so neither the aberration nor the window may change a byte.
    ASSERT_TRUE(applyAlgColorMap(window.get(), column, nullptr, out, *huge));
    EXPECT_EQ(cv::norm(column, out, cv::NORM_INF), 0.0);
}

} // namespace

#include "hdrmerge/HdrMerge.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

// Plane p (0 B, 1 G, 2 R) of a planar buffer of the given size.
float planeAt(const std::vector<float>& planes, int width, int height, int p, int x, int y)
{
    return planes[static_cast<size_t>(p) * width * height + static_cast<size_t>(y) * width + x];
}

std::vector<int> progressSeenRadianceMerge;
void recordProgressRadianceMerge(int percent) { progressSeenRadianceMerge.push_back(percent); }

std::vector<int> logLevelsSeenRadianceMerge;
void recordLogRadianceMerge(int level, const char*) { logLevelsSeenRadianceMerge.push_back(level); }

} // namespace

TEST(RadianceMerge, RefusesWithoutTransferCurve)
{
    const std::vector<cv::Mat> images { cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(40)),
                                        cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(160)) };
    ContextPtr context = contextOf(images, false);
    ASSERT_NE(context, nullptr);
    std::vector<float> planes(3 * 16, -3.f);
    float range = -1.f;
    EXPECT_EQ(mergeExposures(context.get(), planes.data(), &range), -5);
    EXPECT_EQ(range, -1.f);
    EXPECT_TRUE(context->exposures.empty());
    EXPECT_EQ(context->output, nullptr);
    EXPECT_TRUE(std::all_of(planes.begin(), planes.end(), [](float v) { return v == -3.f; }));

    setDefaultResponse(context.get());
    logLevelsSeenRadianceMerge.clear();
    setMergeLogHook(&recordLogRadianceMerge);
    EXPECT_EQ(mergeExposures(context.get(), nullptr, &range), -1);
    context->crop.right = 5; // beyond the frame
    EXPECT_EQ(mergeExposures(context.get(), planes.data(), &range), -1);
    setMergeLogHook(nullptr);
    EXPECT_EQ(logLevelsSeenRadianceMerge, (std::vector<int> { 3, 3 })); // both refusals reach the log as errors
}

TEST(RadianceMerge, SingleInputIsLinearLight)
{
    cv::Mat image(1, 3, CV_8UC3);
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 128, 255);
    image.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 255, 255);
    image.at<cv::Vec3b>(0, 2) = cv::Vec3b(10, 20, 30);
    ContextPtr context = contextOf({ image });
    ASSERT_NE(context, nullptr);
    std::vector<float> planes(9);
    float range = 0.f;
    ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    EXPECT_FLOAT_EQ(range, 12.f);
    const TransferCurve curve = defaultCurve();
    EXPECT_NEAR(planeAt(planes, 3, 1, 0, 0, 0), 0.000121f, 1e-6f); // B of sample 0
    EXPECT_FLOAT_EQ(planeAt(planes, 3, 1, 0, 0, 0), curveToLinear(curve, 0.4f / 255.f));
    EXPECT_FLOAT_EQ(planeAt(planes, 3, 1, 1, 0, 0), curveToLinear(curve, 128.f / 255.f));
    EXPECT_NEAR(planeAt(planes, 3, 1, 2, 0, 0), 1.f, 1e-6f);
    EXPECT_FLOAT_EQ(planeAt(planes, 3, 1, 2, 2, 0), curveToLinear(curve, 30.f / 255.f));

    // A second merge replaces the output and keeps the exposures.
    ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    EXPECT_EQ(context->exposures, std::vector<float> { 0.f });
}

TEST(RadianceMerge, WeightTableAndShifts)
{
    std::vector<float> w(256);
    buildMergeWeights(256, w.data());
    const auto peak = std::max_element(w.begin(), w.end()) - w.begin();
    EXPECT_NEAR(static_cast<double>(peak + 1) / 257.0, 0.6, 0.005);
    EXPECT_LT(w[0], 1e-6f);
    EXPECT_LT(w[255], 1e-4f);
    const float p = 1.f / 257.f;
    EXPECT_FLOAT_EQ(w[0], p * (p * (1.f - p)) * (p * (1.f - p)));

    // 16-bit, exposures 0, 1.5 and 3: t = 4587, offsets 9174, 4587, 0.
    EXPECT_EQ(mergeWeightShifts({ 0.f, 1.5f, 3.f }, 65536, 0.07f), (std::vector<int> { -4587, 0, 4587 }));
    // Equal exposures all evaluate t higher; 8-bit t is 17.
    EXPECT_EQ(mergeWeightShifts({ 0.f, 0.f, 0.f }, 256, 0.07f), (std::vector<int> { 17, 17, 17 }));
    EXPECT_EQ(mergeWeightShifts({ 0.f, 1.f, 4.f }, 256, 0.07f), (std::vector<int> { -17, -8, 17 }));
}

TEST(RadianceMerge, PixelsOutsideEveryWeightWeighEpsTimesTheirSay)
{
    // Two inputs with exposures 0 and 2: the darker one's shift is -17, the
    // brighter one's +17. Darker samples 0 and 10 and brighter sample 239 fall
    // outside both tables, so each input weighs eps times its say: the
    // darker's is full, the brighter's, one value below the clip level, a
    // sliver (the smoothstep of 1/16, about 0.011). The brighter estimate is
    // the same in both pixels, so the two log values differ by the darker
    // estimates' difference times the darker's share 1 / (1 + say).
    cv::Mat dark(1, 2, CV_8UC3);
    dark.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
    dark.at<cv::Vec3b>(0, 1) = cv::Vec3b(10, 10, 10);
    cv::Mat bright(1, 2, CV_8UC3, cv::Scalar::all(239));
    ContextPtr context = contextOf({ dark, bright });
    ASSERT_NE(context, nullptr);
    context->exposures = { 0.f, 2.f };
    std::vector<float> planes(6);
    float range = 0.f;
    ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    EXPECT_FLOAT_EQ(range, 14.f);

    std::vector<float> table(256);
    sampleResponse(defaultCurve(), table.data(), 256, false);
    const float say = clipSayTable(false)[239];
    EXPECT_NEAR(say, (1.f / 256.f) * (3.f - 2.f / 16.f), 1e-7f);
    const float expected = (table[0] - table[10]) / (1.f + say);
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(std::log2(planeAt(planes, 2, 1, p, 0, 0) / planeAt(planes, 2, 1, p, 1, 0)), expected, 1e-5f);
}

namespace {

// Two 1 x count inputs (darker, brighter; exposures 0 and 2) of the given
// 8-bit-scale samples, times `scale` (257 for 16 bits), merged; returns the
// log2 planes divided by pixel 0's blue, and fills the two inputs' log2
// estimates (table value minus exposure) and pixel weights (eps plus the
// three shifted bell weights, before any say) for the expected values.
struct TwoInputMerge {
    std::vector<double> merged;   // c * count + i: log2, relative to pixel 0's blue
    std::vector<double> estimate; // (input * 3 + c) * count + i
    std::vector<double> weight;   // input * count + i
};

TwoInputMerge mergeTwo(const std::vector<std::array<int, 3>>& dark, const std::vector<std::array<int, 3>>& bright,
                       bool sixteen)
{
    const int count = static_cast<int>(dark.size());
    const int levels = sixteen ? 65536 : 256;
    cv::Mat darkImage(1, count, sixteen ? CV_16UC3 : CV_8UC3), brightImage(1, count, darkImage.type());
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            if (sixteen) {
                darkImage.at<cv::Vec3w>(0, i)[c] = static_cast<uint16_t>(dark[i][c]);
                brightImage.at<cv::Vec3w>(0, i)[c] = static_cast<uint16_t>(bright[i][c]);
            } else {
                darkImage.at<cv::Vec3b>(0, i)[c] = static_cast<uint8_t>(dark[i][c]);
                brightImage.at<cv::Vec3b>(0, i)[c] = static_cast<uint8_t>(bright[i][c]);
            }
        }
    }
    TwoInputMerge result;
    ContextPtr context = contextOf({ darkImage, brightImage });
    if (!context)
        return result;
    const std::vector<float> exposures { 0.f, 2.f };
    context->exposures = exposures;
    std::vector<float> planes(3 * count);
    float range = 0.f;
    if (mergeExposures(context.get(), planes.data(), &range) != 0)
        return result;
    result.merged.resize(3 * count);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < count; ++i)
            result.merged[c * count + i] = std::log2(planeAt(planes, count, 1, c, i, 0) / planeAt(planes, count, 1, 0, 0, 0));

    std::vector<float> table(levels), w(levels);
    sampleResponse(defaultCurve(), table.data(), levels, false);
    buildMergeWeights(levels, w.data());
    const float eps = std::min(w[0], w[levels - 1]) / 10.f;
    const std::vector<int> shifts = mergeWeightShifts(exposures, levels, 0.07f);
    result.estimate.resize(6 * count);
    result.weight.resize(2 * count);
    for (int input = 0; input < 2; ++input) {
        const std::vector<std::array<int, 3>>& samples = input == 0 ? dark : bright;
        for (int i = 0; i < count; ++i) {
            double s = eps;
            for (int c = 0; c < 3; ++c) {
                const int index = samples[i][c] + shifts[input];
                s += index >= 0 && index < levels ? w[index] : 0.f;
                result.estimate[(input * 3 + c) * count + i] = table[samples[i][c]] - exposures[input];
            }
            result.weight[input * count + i] = s;
        }
    }
    return result;
}

} // namespace

// An input whose pixel has a channel at or above the clip level (240 of 255,
// 61440 of 65535) has no say in it, however large its other channels make
// its weight; where no input keeps a say, the darker input gives the pixel
// alone (it clips least). Below the ramp under the clip level both inputs
// count with their weights, as they always did.
TEST(RadianceMerge, ClippedInputsHaveNoSay)
{
    struct Pixel {
        const char* name;
        std::array<int, 3> dark;   // B, G, R, 8-bit scale
        std::array<int, 3> bright;
        int only;                  // expected: the estimate of this input alone; -1 both inputs weighted
    };
    const std::vector<Pixel> pixels {
        { "no channel near the clip level", { 60, 70, 80 }, { 120, 130, 140 }, -1 },
        { "red clipped in the brighter input", { 60, 70, 80 }, { 120, 130, 255 }, 0 },
        { "red at the clip level", { 60, 70, 80 }, { 120, 130, 240 }, 0 },
        // A yellow light: the brighter input's mid-range blue would give it a
        // large weight, which used to carry its clipped red and green in.
        { "clipped in both inputs: the darker alone", { 20, 245, 255 }, { 80, 255, 255 }, 0 },
        { "clipped in both, the darker's green below the level: the darker alone", { 20, 236, 255 },
          { 80, 255, 255 }, 0 },
        { "the darker near the clip level and the brighter clipped: the darker alone", { 60, 200, 236 },
          { 180, 255, 255 }, 0 },
        { "blue clipped in the darker input only", { 250, 70, 80 }, { 120, 130, 140 }, 1 },
    };
    const int count = static_cast<int>(pixels.size());
    for (const bool sixteen : { false, true }) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        // 16-bit samples: the 8-bit value times 257 (140 -> 35980, below the
        // ramp's start at 57344; 236 -> 60652 within it; 240 -> 61680).
        const int scale = sixteen ? 257 : 1;
        std::vector<std::array<int, 3>> dark, bright;
        for (const Pixel& px : pixels) {
            dark.push_back({ px.dark[0] * scale, px.dark[1] * scale, px.dark[2] * scale });
            bright.push_back({ px.bright[0] * scale, px.bright[1] * scale, px.bright[2] * scale });
        }
        const TwoInputMerge m = mergeTwo(dark, bright, sixteen);
        ASSERT_EQ(m.merged.size(), 3u * count);
        std::vector<double> expected(3 * count);
        for (int i = 0; i < count; ++i) {
            const int only = pixels[i].only;
            const double w0 = only == 1 ? 0.0 : m.weight[i];
            const double w1 = only == 0 ? 0.0 : m.weight[count + i];
            for (int c = 0; c < 3; ++c)
                expected[c * count + i] = (w0 * m.estimate[c * count + i] + w1 * m.estimate[(3 + c) * count + i]) / (w0 + w1);
        }
        // The output's scale is its own (the log range centred on 1.0):
        // compare every value with the first pixel's blue.
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m.merged[c * count + i], expected[c * count + i] - expected[0], 2e-4)
                    << pixels[i].name << ", channel " << c;
    }
}

// No hard threshold: as the brighter input's red climbs through the ramp to
// the clip level and beyond, its say falls smoothly from full to nothing, so
// the merged red slides from the two inputs' weighted mean to the darker
// input's estimate without a step; half way up the ramp the brighter input
// weighs half.
TEST(RadianceMerge, SayFallsSmoothlyUpTheRamp)
{
    for (const bool sixteen : { false, true }) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        const int clip = clippedSampleLevel(sixteen);
        const int ramp = clipRampWidth(sixteen);
        EXPECT_EQ(ramp, sixteen ? 4096 : 16); // the top few per cent of the range
        const int step = sixteen ? 64 : 1;
        const int scale = sixteen ? 257 : 1;
        // Pixel 0 is the reference (no channel near the clip); the others
        // sweep the brighter red from 8 steps below the ramp to 8 above the clip.
        std::vector<std::array<int, 3>> dark { { 60 * scale, 70 * scale, 80 * scale } };
        std::vector<std::array<int, 3>> bright { { 120 * scale, 130 * scale, 140 * scale } };
        std::vector<int> reds;
        for (int red = clip - ramp - 8 * step; red <= clip + 8 * step; red += step) {
            reds.push_back(red);
            // The darker red reads brighter than the brighter input's would
            // suggest (a moving light), so that the two estimates differ.
            dark.push_back({ 60 * scale, 70 * scale, 170 * scale });
            bright.push_back({ 120 * scale, 130 * scale, red });
        }
        const int count = static_cast<int>(dark.size());
        const TwoInputMerge m = mergeTwo(dark, bright, sixteen);
        ASSERT_EQ(m.merged.size(), 3u * count);
        auto red = [&](int i) { return m.merged[2 * count + i]; };
        // The same pixels with the brighter input weighted fully and not at all.
        auto mean = [&](int i, double brightShare) {
            const double w0 = m.weight[i], w1 = brightShare * m.weight[count + i];
            const double value = (w0 * m.estimate[2 * count + i] + w1 * m.estimate[5 * count + i]) / (w0 + w1);
            const double reference = (m.weight[0] * m.estimate[0] + m.weight[count] * m.estimate[3 * count])
                / (m.weight[0] + m.weight[count]);
            return value - reference;
        };
        const double total = std::fabs(mean(1, 1.0) - mean(1, 0.0));
        ASSERT_GT(total, 0.1); // the brighter input's red moves the mean visibly
        for (int i = 1; i < count; ++i) {
            const int r = reds[i - 1];
            if (r <= clip - ramp) {
                EXPECT_NEAR(red(i), mean(i, 1.0), 2e-4) << "red " << r << ": full say below the ramp";
            } else if (r >= clip) {
                EXPECT_NEAR(red(i), mean(i, 0.0), 2e-4) << "red " << r << ": no say from the clip level on";
            } else if (r == clip - ramp / 2) {
                EXPECT_NEAR(red(i), mean(i, 0.5), 2e-4) << "half way up the ramp, half the say";
            }
            if (i > 1) {
                // A smoothstep over the ramp moves at most 1.5 / ramp of the
                // way per sample value; the estimate itself moves too.
                const double allowed = 1.5 * total * step / ramp + std::fabs(mean(i, 1.0) - mean(i - 1, 1.0)) + 1e-3;
                EXPECT_LE(std::fabs(red(i) - red(i - 1)), allowed) << "red " << reds[i - 2] << " to " << r;
            }
        }
    }
}

TEST(RadianceMerge, EqualExposuresKeepLinearRatiosAndCentreTheRange)
{
    // Three identical 16-bit inputs: every exposure 0, range 12, and the result
    // is linear light up to one common factor; the extremes multiply to 1.
    cv::Mat image(4, 16, CV_16UC3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            image.at<cv::Vec3w>(y, x) = cv::Vec3w(static_cast<uint16_t>(1000 + 4000 * x),
                                                 static_cast<uint16_t>(2000 + 3000 * x + 500 * y),
                                                 static_cast<uint16_t>(60000 - 3500 * x));
    ContextPtr context = contextOf({ image, image.clone(), image.clone() });
    ASSERT_NE(context, nullptr);
    std::vector<float> planes(3 * 64);
    float range = 0.f;
    ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    EXPECT_FLOAT_EQ(range, 12.f);
    for (float e : context->exposures)
        EXPECT_NEAR(e, 0.f, 1e-4f);

    const TransferCurve curve = defaultCurve();
    const float step = 1.f / 65535.f;
    const float reference = curveToLinear(curve, image.at<cv::Vec3w>(0, 0)[0] * step);
    const float scale = planeAt(planes, 16, 4, 0, 0, 0) / reference;
    for (int x = 0; x < 16; ++x) {
        const float truth = curveToLinear(curve, image.at<cv::Vec3w>(3, x)[1] * step);
        EXPECT_NEAR(planeAt(planes, 16, 4, 1, x, 3) / scale / truth, 1.f, 1e-4f) << x;
    }
    const auto extremes = std::minmax_element(planes.begin(), planes.end());
    EXPECT_NEAR(*extremes.first * *extremes.second, 1.f, 1e-5f);
}

TEST(RadianceMerge, ReportsProgressFromOneUpward)
{
    progressSeenRadianceMerge.clear();
    setMergeProgressCallback(&recordProgressRadianceMerge);
    cv::Mat dark(300, 40, CV_8UC3, cv::Scalar::all(30));
    cv::Mat bright(300, 40, CV_8UC3, cv::Scalar::all(120));
    ContextPtr context = contextOf({ dark, bright });
    std::vector<float> planes(3 * 300 * 40);
    float range = 0.f;
    ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    setMergeProgressCallback(nullptr);
    ASSERT_GE(progressSeenRadianceMerge.size(), 2u);
    EXPECT_EQ(progressSeenRadianceMerge.front(), 1);
    // Running percentages at most about every tenth of the rows; the final
    // 100 comes when the merge is done, however near the last one.
    for (size_t i = 1; i + 1 < progressSeenRadianceMerge.size(); ++i) {
        EXPECT_GT(progressSeenRadianceMerge[i], progressSeenRadianceMerge[i - 1] + 10);
        EXPECT_LT(progressSeenRadianceMerge[i], 100);
    }
    EXPECT_EQ(progressSeenRadianceMerge.back(), 100);
}

// Whatever the number of rows and threads, and with ghost reduction too, the
// merge ends with one 100 and reports 100 nowhere else.
TEST(RadianceMerge, ReportsOneHundredOnceAtTheEnd)
{
    for (const bool deghost : { false, true }) {
        for (const int rows : { 1, 7, 300, 1000 }) {
            SCOPED_TRACE(std::string(deghost ? "ghost reduction, " : "") + std::to_string(rows) + " rows");
            const std::vector<cv::Mat> images { cv::Mat(rows, 40, CV_8UC3, cv::Scalar::all(30)),
                                                cv::Mat(rows, 40, CV_8UC3, cv::Scalar::all(120)) };
            ContextPtr context = contextOf(images);
            ASSERT_NE(context, nullptr);
            if (deghost)
                deghostImages(context.get());
            progressSeenRadianceMerge.clear();
            setMergeProgressCallback(&recordProgressRadianceMerge);
            std::vector<float> planes(3 * static_cast<size_t>(rows) * 40);
            float range = 0.f;
            const int result = mergeExposures(context.get(), planes.data(), &range);
            setMergeProgressCallback(nullptr);
            ASSERT_EQ(result, 0);
            ASSERT_GE(progressSeenRadianceMerge.size(), 2u);
            EXPECT_EQ(progressSeenRadianceMerge.front(), 1);
            EXPECT_EQ(progressSeenRadianceMerge.back(), 100);
            EXPECT_EQ(std::count(progressSeenRadianceMerge.begin(), progressSeenRadianceMerge.end(), 100), 1);
        }
    }
}

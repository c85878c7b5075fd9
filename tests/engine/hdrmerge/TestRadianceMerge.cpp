#include "hdrmerge/HdrMerge.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(RadianceMerge, PixelsOutsideEveryWeightAreThePlainMean)
{
    // Two inputs with exposures 0 and 2: the darker one's shift is -17, the
    // brighter one's +17. Darker samples 0 and 10 and brighter sample 239 fall
    // outside both tables (and below the clip level), so each input weighs
    // eps and the log values are the plain mean of the two estimates.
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
    const float expected = (table[0] - table[10]) / 2.f;
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(std::log2(planeAt(planes, 2, 1, p, 0, 0) / planeAt(planes, 2, 1, p, 1, 0)), expected, 1e-5f);
}

// An input with a channel at or above the clip level (240 of 255, 61440 of
// 65535) has no say where the other input holds the pixel below it, however
// large its other channels make its weight; a pixel clipped in both, or in
// neither, keeps the weighted mean.
TEST(RadianceMerge, ClippedInputsGiveWayToInputsBelowTheClip)
{
    struct Pixel {
        const char* name;
        int dark[3];   // B, G, R, 8-bit scale
        int bright[3];
        int only;      // expected: the estimate of this input alone; -1 both inputs weighted
    };
    const Pixel pixels[] = {
        { "no channel clipped", { 60, 70, 80 }, { 120, 130, 140 }, -1 },
        { "red clipped in the brighter input", { 60, 70, 80 }, { 120, 130, 255 }, 0 },
        { "red at the clip level", { 60, 70, 80 }, { 120, 130, 240 }, 0 },
        { "red one below the clip level", { 60, 70, 80 }, { 120, 130, 239 }, -1 },
        { "clipped in both inputs", { 200, 245, 255 }, { 250, 255, 255 }, -1 },
        { "blue clipped in the darker input only", { 250, 70, 80 }, { 120, 130, 140 }, 1 },
    };
    const int count = static_cast<int>(std::size(pixels));
    for (const bool sixteen : { false, true }) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        // 16-bit samples: the 8-bit value times 257 (239 -> 61423, below 61440).
        const int scale = sixteen ? 257 : 1;
        const int levels = sixteen ? 65536 : 256;
        cv::Mat dark(1, count, sixteen ? CV_16UC3 : CV_8UC3), bright(1, count, dark.type());
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                if (sixteen) {
                    dark.at<cv::Vec3w>(0, i)[c] = static_cast<uint16_t>(pixels[i].dark[c] * scale);
                    bright.at<cv::Vec3w>(0, i)[c] = static_cast<uint16_t>(pixels[i].bright[c] * scale);
                } else {
                    dark.at<cv::Vec3b>(0, i)[c] = static_cast<uint8_t>(pixels[i].dark[c]);
                    bright.at<cv::Vec3b>(0, i)[c] = static_cast<uint8_t>(pixels[i].bright[c]);
                }
            }
        }
        ContextPtr context = contextOf({ dark, bright });
        ASSERT_NE(context, nullptr);
        const std::vector<float> exposures { 0.f, 2.f };
        context->exposures = exposures;
        std::vector<float> planes(3 * count);
        float range = 0.f;
        ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);

        // The weighted mean of the two log2 estimates, from the weight table
        // and shifts, or the darker estimate alone.
        std::vector<float> table(levels), w(levels);
        sampleResponse(defaultCurve(), table.data(), levels, false);
        buildMergeWeights(levels, w.data());
        const float eps = std::min(w[0], w[levels - 1]) / 10.f;
        const std::vector<int> shifts = mergeWeightShifts(exposures, levels, 0.07f);
        auto weight = [&](int input, int v) {
            const int index = v + shifts[input];
            return index >= 0 && index < levels ? w[index] : 0.f;
        };
        std::vector<double> expected(3 * count);
        for (int i = 0; i < count; ++i) {
            const Pixel& px = pixels[i];
            const int* samples[2] = { px.dark, px.bright };
            double sum = 0.0, value[3] = { 0, 0, 0 };
            for (int input = 0; input < 2; ++input) {
                if (px.only >= 0 && input != px.only)
                    continue;
                double s = eps;
                for (int c = 0; c < 3; ++c)
                    s += weight(input, samples[input][c] * scale);
                for (int c = 0; c < 3; ++c)
                    value[c] += s * (table[samples[input][c] * scale] - exposures[input]);
                sum += s;
            }
            for (int c = 0; c < 3; ++c)
                expected[c * count + i] = value[c] / sum;
        }
        // The output's scale is its own (the log range centred on 1.0):
        // compare every value with the first pixel's blue.
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                const double got = std::log2(planeAt(planes, count, 1, c, i, 0) / planeAt(planes, count, 1, 0, 0, 0));
                EXPECT_NEAR(got, expected[c * count + i] - expected[0], 2e-4) << pixels[i].name << ", channel " << c;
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

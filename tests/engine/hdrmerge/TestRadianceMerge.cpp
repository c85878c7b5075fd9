#include "hdrmerge/HdrMerge.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

// Plane p (0 B, 1 G, 2 R) of a planar buffer of the given size.
float planeAt(const std::vector<float>& planes, int width, int height, int p, int x, int y)
{
    return planes[static_cast<size_t>(p) * width * height + static_cast<size_t>(y) * width + x];
}

std::vector<int> progressSeen;
void recordProgress(int percent) { progressSeen.push_back(percent); }

std::vector<int> logLevelsSeen;
void recordLog(int level, const char*) { logLevelsSeen.push_back(level); }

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
    logLevelsSeen.clear();
    setMergeLogHook(&recordLog);
    EXPECT_EQ(mergeExposures(context.get(), nullptr, &range), -1);
    context->crop.right = 5; // beyond the frame
    EXPECT_EQ(mergeExposures(context.get(), planes.data(), &range), -1);
    setMergeLogHook(nullptr);
    EXPECT_EQ(logLevelsSeen, (std::vector<int> { 3, 3 })); // both refusals reach the log as errors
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
    // brighter one's +17. Darker sample 0 and brighter samples 255 and 250 fall
    // outside both tables, so each input weighs eps and the log values are the
    // plain mean of the two estimates.
    cv::Mat dark(1, 2, CV_8UC3, cv::Scalar::all(0));
    cv::Mat bright(1, 2, CV_8UC3);
    bright.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 255, 255);
    bright.at<cv::Vec3b>(0, 1) = cv::Vec3b(250, 250, 250);
    ContextPtr context = contextOf({ dark, bright });
    ASSERT_NE(context, nullptr);
    context->exposures = { 0.f, 2.f };
    std::vector<float> planes(6);
    float range = 0.f;
    ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    EXPECT_FLOAT_EQ(range, 14.f);

    std::vector<float> table(256);
    sampleResponse(defaultCurve(), table.data(), 256, false);
    const float expected = (table[255] - table[250]) / 2.f;
    for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(std::log2(planeAt(planes, 2, 1, p, 0, 0) / planeAt(planes, 2, 1, p, 1, 0)), expected, 1e-5f);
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
    progressSeen.clear();
    setMergeProgressCallback(&recordProgress);
    cv::Mat dark(300, 40, CV_8UC3, cv::Scalar::all(30));
    cv::Mat bright(300, 40, CV_8UC3, cv::Scalar::all(120));
    ContextPtr context = contextOf({ dark, bright });
    std::vector<float> planes(3 * 300 * 40);
    float range = 0.f;
    ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    setMergeProgressCallback(nullptr);
    ASSERT_FALSE(progressSeen.empty());
    EXPECT_EQ(progressSeen.front(), 1);
    for (size_t i = 1; i < progressSeen.size(); ++i) {
        EXPECT_GT(progressSeen[i], progressSeen[i - 1] + 10);
        EXPECT_LE(progressSeen[i], 100);
    }
}

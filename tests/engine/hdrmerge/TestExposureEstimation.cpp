#include "hdrmerge/HdrMerge.h"

#include "BracketSynth.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

// A linear scene spanning 12 stops left to right, tinted differently per row
// band, so that every quantile of every channel sees distinct values.
cv::Mat rampScene(int width = 256, int height = 96)
{
    cv::Mat scene(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        const float tint = 0.6f + 0.4f * static_cast<float>(y % 3) / 2.f;
        for (int x = 0; x < width; ++x) {
            const float v = std::exp2(-11.f + 12.f * static_cast<float>(x) / static_cast<float>(width - 1));
            scene.at<cv::Vec3f>(y, x) = cv::Vec3f(v * tint, v, v * (1.6f - tint));
        }
    }
    return scene;
}

} // namespace

TEST(ExposureEstimation, FindsTheBracketSteps)
{
    struct Case {
        const char* name;
        int depth;
        std::vector<double> evs;
        double tolerance; // stops; 8-bit quantiles are coarser
    };
    const std::vector<Case> cases {
        { "16-bit 0/+1/+2", CV_16U, { 0.0, 1.0, 2.0 }, 0.02 },
        { "8-bit 0/+2/+4", CV_8U, { 0.0, 2.0, 4.0 }, 0.06 },
        { "16-bit given brightest first", CV_16U, { 3.0, 1.5, 0.0 }, 0.02 },
    };
    const cv::Mat scene = rampScene();
    for (const Case& c : cases) {
        std::vector<cv::Mat> images;
        for (double ev : c.evs)
            images.push_back(BracketSynth::expose(scene, ev, c.depth));
        ContextPtr context = contextOf(images);
        ASSERT_NE(context, nullptr) << c.name;
        EXPECT_EQ(estimateExposures(context.get()), 0) << c.name;
        ASSERT_EQ(context->exposures.size(), c.evs.size()) << c.name;
        std::vector<double> sorted = c.evs;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i)
            EXPECT_NEAR(context->exposures[i], sorted[i] - sorted[0], c.tolerance) << c.name << " input " << i;
    }
}

TEST(ExposureEstimation, IdenticalInputsAndSecondRun)
{
    const cv::Mat image = BracketSynth::expose(rampScene(), 0.0, CV_16U);
    const std::vector<cv::Mat> images { image, image.clone() };
    ContextPtr context = contextOf(images);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(estimateExposures(context.get()), 0);
    ASSERT_EQ(context->exposures.size(), 2u);
    EXPECT_FLOAT_EQ(context->exposures[0], 0.f);
    EXPECT_NEAR(context->exposures[1], 0.f, 1e-4f);

    context->exposures[1] = 0.75f;
    EXPECT_EQ(estimateExposures(context.get()), -7);
    EXPECT_FLOAT_EQ(context->exposures[1], 0.75f);
}

TEST(ExposureEstimation, FlatOrSaturatedInputsKeepZeroOffsets)
{
    // Identical flat pictures, and black against saturated ones (no quantile
    // found at all): the offsets stay 0 and nothing becomes NaN.
    const std::vector<std::vector<cv::Mat>> lists {
        { cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(90)), cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(90)) },
        { cv::Mat(20, 30, CV_16UC3, cv::Scalar::all(0)), cv::Mat(20, 30, CV_16UC3, cv::Scalar::all(65535)) },
        { cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(0)), cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(0)),
          cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(255)) },
    };
    for (const auto& images : lists) {
        ContextPtr context = contextOf(images);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(estimateExposures(context.get()), 0);
        ASSERT_EQ(context->exposures.size(), images.size());
        for (float e : context->exposures)
            EXPECT_NEAR(e, 0.f, 1e-4f); // identical flat pictures go through the solve
    }
}

TEST(ExposureEstimation, InverseCdfRejectsTheEnds)
{
    // Four values; the quantile must lie inside (H[0], H[L-2]).
    const std::vector<float> cdf { 0.2f, 0.5f, 0.9f, 1.f };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> resp { -inf, -2.f, -1.f, 0.f };
    float position = 0.f, width = 0.f;
    EXPECT_FALSE(inverseCdf(cdf.data(), 4, 0.2f, resp.data(), position, width)); // at H[0]
    EXPECT_FALSE(inverseCdf(cdf.data(), 4, 0.1f, resp.data(), position, width));
    EXPECT_FALSE(inverseCdf(cdf.data(), 4, 0.9f, resp.data(), position, width)); // at H[L-2]
    EXPECT_FALSE(inverseCdf(cdf.data(), 4, 0.95f, resp.data(), position, width));
    ASSERT_TRUE(inverseCdf(cdf.data(), 4, 0.35f, resp.data(), position, width));
    // Halfway through bin 0..1: position halfway between 1/4 and 2/4.
    EXPECT_FLOAT_EQ(position, 0.375f);
    EXPECT_TRUE(std::isinf(width)); // lo = 0 carries no weight

    const std::vector<float> longer { 0.1f, 0.3f, 0.6f, 0.8f, 1.f };
    const std::vector<float> resp5 { -inf, -3.f, -2.f, -1.5f, 0.f };
    ASSERT_TRUE(inverseCdf(longer.data(), 5, 0.45f, resp5.data(), position, width));
    EXPECT_FLOAT_EQ(width, 1.f);
    EXPECT_NEAR(position, 2.5f / 5.f, 1e-6f);
}

TEST(ExposureEstimation, NarrowCropNeverReachesTheTopQuantiles)
{
    // With 90 % of the frame inside the crop the histograms end at 0.9, below
    // 30/33, so those quantiles are rejected for every input and channel.
    const cv::Mat scene = rampScene(200, 100);
    const std::vector<cv::Mat> images { BracketSynth::expose(scene, 0.0, CV_8U), BracketSynth::expose(scene, 1.0, CV_8U) };
    const CropRect crop { 0, 0, 200, 90 };
    std::vector<float> histograms(2 * 3 * 256);
    buildChannelCdfs(images, 256, histograms.data(), crop);
    EXPECT_NEAR(histograms[255], 0.9f, 1e-6f);
    std::vector<float> samples(2 * kExposureSlots), weights(2 * kExposureSlots);
    TransferCurve curve;
    setTransferCurve(curve, kDefaultResponseOffset, kDefaultResponseExponent);
    sampleCdfQuantiles(histograms.data(), 2, 256, samples.data(), weights.data(), curve);
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 30; k <= 32; ++k)
                EXPECT_EQ(weights[(3 * i + c) * 32 + k - 1], -1.f) << i << c << k;
            EXPECT_GT(weights[(3 * i + c) * 32 + 15], 0.f) << i << c;
        }
    }
}

TEST(ExposureEstimation, SlotsSeenByOneInputAddNoEquation)
{
    std::vector<float> samples(2 * kExposureSlots, -1.f), weights(2 * kExposureSlots, -1.f);
    auto set = [&](int input, int k, int c, float sample, float weight) {
        samples[(3 * input + c) * 32 + k - 1] = sample;
        weights[(3 * input + c) * 32 + k - 1] = weight;
    };
    std::vector<float> exposures { 9.f, 9.f };
    // Nothing usable: no slot at all.
    EXPECT_EQ(solveExposureOffsets(2, exposures.data(), samples.data(), weights.data()), -10);
    EXPECT_EQ(exposures, (std::vector<float> { 9.f, 9.f }));

    // One slot seen by both inputs 1.5 stops apart; a second slot seen only by
    // input 1 with a wild value must not pull the answer.
    set(0, 5, 1, -4.f, 1.f);
    set(1, 5, 1, -2.5f, 1.f);
    set(1, 9, 2, 7.f, 1.f);
    ASSERT_EQ(solveExposureOffsets(2, exposures.data(), samples.data(), weights.data()), 0);
    EXPECT_FLOAT_EQ(exposures[0], 0.f);
    EXPECT_NEAR(exposures[1], 1.5f, 1e-4f);
}

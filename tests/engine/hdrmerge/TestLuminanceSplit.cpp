#include "hdrmerge/HdrMerge.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

// A context whose crop is width x height; the split only needs its size.
ContextPtr contextOfSize(int width, int height)
{
    const cv::Mat image(height, width, CV_8UC3, cv::Scalar::all(100));
    return ContextPtr(createMerger(&image, 1));
}

struct KeyResult {
    float clampedMin = 0.f;
    float offset = 0.f;
};

KeyResult keyOf(std::vector<float>& luminance, int width, int height, double range)
{
    std::vector<float*> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = luminance.data() + static_cast<size_t>(y) * width;
    const auto extremes = std::minmax_element(luminance.begin(), luminance.end());
    KeyResult result;
    result.offset = estimateToneKey(&result.clampedMin, *extremes.second, *extremes.first, width, height,
                                    rows.data(), range);
    return result;
}

// Whether the offset puts the log-average at fraction `key` of the log range.
double keyResidual(const std::vector<float>& luminance, float clampedMin, float maxL, float offset, double key)
{
    double sum = 0.0;
    for (float v : luminance)
        sum += std::log(static_cast<double>(std::max(v, clampedMin)) + 1e-40);
    const double avg = static_cast<double>(static_cast<float>(std::exp(sum / luminance.size())));
    const double x = offset;
    return (std::log(avg + x) - std::log(clampedMin + x)) - key * (std::log(maxL + x) - std::log(clampedMin + x));
}

} // namespace

TEST(LuminanceSplit, RatiosAndLuminanceOfOnePixelAndBlack)
{
    ContextPtr context = contextOfSize(2, 1);
    ASSERT_NE(context, nullptr);
    // Planes B, G, R of a 2 x 1 picture: pixel 0 is R 2, G 1, B 0.5; pixel 1 black.
    std::vector<float> planes { 0.5f, 0.f, 1.f, 0.f, 2.f, 0.f };
    std::vector<float> luminance(2, -1.f);
    float maxL = 0.f, minL = 0.f, clampedMin = 0.f, offset = 0.f;
    splitLuminanceAndKey(context.get(), luminance.data(), &maxL, &minL, planes.data(), 12.f, &clampedMin, &offset);

    EXPECT_NEAR(luminance[0], 1.242f, 1e-6f);
    EXPECT_NEAR(planes[4], 1.6103f, 1e-4f); // R / L
    EXPECT_NEAR(planes[2], 0.8052f, 1e-4f); // G / L
    EXPECT_NEAR(planes[0], 0.4026f, 1e-4f); // B / L
    EXPECT_EQ(luminance[1], 1.242f / 4096.f); // raised to the clamped minimum
    EXPECT_EQ(planes[1], 1.f);
    EXPECT_EQ(planes[3], 1.f);
    EXPECT_EQ(planes[5], 1.f);
    EXPECT_FLOAT_EQ(maxL, 1.242f);
    EXPECT_EQ(minL, kLuminanceFloor);
    EXPECT_FLOAT_EQ(clampedMin, 1.242f / 4096.f);
    EXPECT_TRUE(std::isfinite(offset));
    ASSERT_NE(context->output, nullptr);
    EXPECT_EQ(context->output->rowsL[0], luminance.data());
}

TEST(LuminanceSplit, ClampedMinimumFollowsTheRange)
{
    // max 1000, min 0.001, range 12: clamped min = 1000 / 4096, and every
    // stored luminance below it is raised to it.
    std::vector<float> luminance { 1000.f, 0.001f, 0.1f, 5.f, 0.2441f, 60.f };
    const KeyResult twelve = keyOf(luminance, 3, 2, 12.0);
    EXPECT_FLOAT_EQ(twelve.clampedMin, 1000.f / 4096.f);
    EXPECT_FLOAT_EQ(luminance[1], twelve.clampedMin);
    EXPECT_FLOAT_EQ(luminance[2], twelve.clampedMin);
    EXPECT_FLOAT_EQ(luminance[3], 5.f);

    // A range wide enough that max / 2^range < min: the minimum itself.
    std::vector<float> wide { 1000.f, 0.001f, 0.1f, 5.f, 0.3f, 60.f };
    const KeyResult thirty = keyOf(wide, 3, 2, 30.0);
    EXPECT_FLOAT_EQ(thirty.clampedMin, 0.001f);
    EXPECT_FLOAT_EQ(wide[1], 0.001f);
}

TEST(LuminanceSplit, OffsetPlacesTheLogAverageAtTheKey)
{
    struct Case {
        const char* name;
        int width;
        int height;
        double keyExpected; // < 0: derive from the untrimmed histogram (fewer than 100 samples)
    };
    // Log-symmetric luminances 2^-6 ... 2^6: a = b, so the key is 0.35.
    // Few samples: no trimming, so low and high logs are the extremes.
    const std::vector<Case> cases { { "symmetric, trimmed", 130, 10, 0.35 }, { "9 samples, untrimmed", 3, 3, -1.0 } };
    for (const Case& c : cases) {
        const int n = c.width * c.height;
        std::vector<float> luminance(n);
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            // The untrimmed case is skewed on purpose (mostly dark).
            luminance[i] = c.keyExpected > 0 ? std::exp2(-6.f + 12.f * t) : std::exp2(-6.f + 12.f * t * t);
        }
        const std::vector<float> original = luminance;
        const float maxL = *std::max_element(luminance.begin(), luminance.end());
        const KeyResult result = keyOf(luminance, c.width, c.height, 20.0);
        double key = c.keyExpected;
        if (key < 0) {
            double sum = 0.0;
            for (float v : original)
                sum += std::log(static_cast<double>(v));
            const double meanLog = sum / n;
            const double lo = std::log(static_cast<double>(result.clampedMin)), hi = std::log(static_cast<double>(maxL));
            const double a = meanLog - lo, b = hi - meanLog;
            key = 0.35 * std::pow(2.0, (a - b) / (a + b));
            EXPECT_LT(key, 0.35) << c.name; // mostly dark: a lower key
        }
        // The symmetric case bins its ends to whole bins: its key is 0.35 within
        // about 1 %, which moves the residual by up to 0.02.
        const double tolerance = c.keyExpected > 0 ? 0.02 : 1e-3;
        EXPECT_NEAR(keyResidual(original, result.clampedMin, maxL, result.offset, key), 0.0, tolerance) << c.name;
        EXPECT_GT(result.offset, -result.clampedMin) << c.name;
    }
}

TEST(LuminanceSplit, AllEqualLuminanceFallsBackWithoutNaN)
{
    for (const int n : { 1, 50, 400 }) {
        std::vector<float> luminance(n, 0.75f);
        const KeyResult result = keyOf(luminance, n, 1, 12.0);
        EXPECT_FLOAT_EQ(result.clampedMin, 0.75f) << n;
        EXPECT_EQ(result.offset, 0.f) << n;
    }
    // All black through the split: every ratio 1, luminance at the floor.
    ContextPtr context = contextOfSize(4, 4);
    std::vector<float> planes(48, 0.f);
    std::vector<float> luminance(16);
    float maxL = 0.f, minL = 0.f, clampedMin = 0.f, offset = 1.f;
    splitLuminanceAndKey(context.get(), luminance.data(), &maxL, &minL, planes.data(), 12.f, &clampedMin, &offset);
    EXPECT_EQ(maxL, kLuminanceFloor);
    EXPECT_EQ(minL, kLuminanceFloor);
    EXPECT_EQ(offset, 0.f);
    EXPECT_TRUE(std::all_of(planes.begin(), planes.end(), [](float v) { return v == 1.f; }));
}

TEST(LuminanceSplit, SqueezedHistogramFallsBackToTheMiddleKey)
{
    // 399 equal pixels and one bright one: after trimming 1 % at each end the
    // low end lies above the high end. The key falls back to 0.35 instead of
    // an exponent of 0 / 0 or worse, and the offset stays finite and above
    // -clampedMin (the Newton steps need not settle on so lopsided a picture).
    std::vector<float> luminance(400, 0.5f);
    luminance[123] = 8.f;
    const KeyResult result = keyOf(luminance, 20, 20, 12.0);
    ASSERT_TRUE(std::isfinite(result.offset));
    EXPECT_GT(result.offset, -result.clampedMin);
}

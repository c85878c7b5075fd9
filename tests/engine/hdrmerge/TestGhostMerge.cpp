#include "hdrmerge/HdrMerge.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

cv::Mat onePixel(bool sixteen, int b, int g, int r)
{
    cv::Mat image(1, 1, sixteen ? CV_16UC3 : CV_8UC3);
    if (sixteen)
        image.at<cv::Vec3w>(0, 0) = cv::Vec3w(static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r));
    else
        image.at<cv::Vec3b>(0, 0) = cv::Vec3b(static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r));
    return image;
}

// The merge hands its result over with the log range centred on 1.0 (largest
// x smallest value = 1): the same values brought to that scale.
std::vector<double> centred(std::vector<double> values)
{
    const auto extremes = std::minmax_element(values.begin(), values.end());
    const double factor = std::exp2(-0.5 * (std::log2(*extremes.first) + std::log2(*extremes.second)));
    for (double& v : values)
        v *= factor;
    return values;
}

} // namespace

TEST(GhostMerge, IdentityCurvesGiveLinearTablesBelowTheRamp)
{
    for (const bool sixteen : { false, true }) {
        const GhostMergeLimits limits = ghostMergeLimits(sixteen);
        const std::vector<cv::Mat> images { onePixel(sixteen, 10, 10, 10), onePixel(sixteen, 20, 20, 20),
                                            onePixel(sixteen, 30, 30, 30) };
        ContextPtr context = contextOf(images);
        useIdentityCurves(*context);
        const TransferCurve curve = defaultCurve();
        EXPECT_FLOAT_EQ(exposureRatio(context->lumCurves[0], curve), 1.f);
        const std::vector<float> ratios { 1.f, 1.f, 1.f };
        std::vector<float> table(limits.levels);
        for (int input = 0; input < 3; ++input) {
            buildRadianceTable(ratios, input, *context, curve, table.data());
            const float n = static_cast<float>(limits.levels);
            for (int v = 0; v <= limits.top - limits.ramp; v += sixteen ? 251 : 1)
                ASSERT_NEAR(table[v] / curveToLinear(curve, (v + 0.5f) / n), 1.f, 1e-5f)
                    << (sixteen ? "16-bit" : "8-bit") << " input " << input << " value " << v;
            for (float value : table)
                ASSERT_TRUE(std::isfinite(value) && value > 0.f);
        }
    }
}

TEST(GhostMerge, BlendsTowardSaturationAndHonoursTheMask)
{
    struct Case {
        std::string name;
        bool sixteen;
        int brightest[3];   // B, G, R of input 1
        int darker[3];      // B, G, R of input 0
        uint16_t maskBits;  // bit k: input k disagrees here
        double darkerShare; // expected share of input 0's table values
    };
    const std::vector<Case> cases {
        { "well below the ramp keeps the brightest", false, { 223, 100, 50 }, { 30, 20, 5 }, 0, 0.0 },
        { "8-bit 231 blends evenly", false, { 231, 100, 50 }, { 120, 50, 25 }, 0, 0.5 },
        { "saturated takes the darker fully", false, { 250, 100, 50 }, { 130, 50, 25 }, 0, 1.0 },
        { "saturated but darker masked keeps the brightest", false, { 250, 100, 50 }, { 130, 50, 25 }, 1, 0.0 },
        { "clipped in both takes the darker", false, { 250, 100, 50 }, { 245, 50, 25 }, 0, 1.0 },
        { "brightest masked gives way fully", false, { 100, 100, 50 }, { 40, 40, 20 }, 2, 1.0 },
        { "16-bit at the marker takes the darker", true, { 61440, 20000, 100 }, { 30000, 9000, 40 }, 0, 1.0 },
        { "16-bit below the ramp keeps the brightest", true, { 57343, 20000, 100 }, { 3000, 900, 40 }, 0, 0.0 },
        { "16-bit half way up the ramp", true, { 59391, 20000, 100 }, { 30000, 9000, 40 }, 0, 0.5 },
    };
    const TransferCurve curve = defaultCurve();
    for (const Case& c : cases) {
        const cv::Mat dark = onePixel(c.sixteen, c.darker[0], c.darker[1], c.darker[2]);
        const cv::Mat bright = onePixel(c.sixteen, c.brightest[0], c.brightest[1], c.brightest[2]);
        ContextPtr context = contextOf({ dark, bright });
        ASSERT_NE(context, nullptr) << c.name;
        ASSERT_EQ(context->images[1].data, bright.data) << c.name;
        useIdentityCurves(*context);
        // Equal exposures, as the identity curves say: the merge scales the
        // inputs by the exposures (the tables below by ratios of 1).
        context->exposures = { 0.f, 0.f };
        context->ghostMask = cv::Mat(1, 1, CV_16UC1, cv::Scalar(c.maskBits));
        std::vector<float> planes(3);
        float range = 0.f;
        ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0) << c.name;

        const GhostMergeLimits limits = ghostMergeLimits(c.sixteen);
        std::vector<float> table0(limits.levels), table1(limits.levels);
        buildRadianceTable({ 1.f, 1.f }, 0, *context, curve, table0.data());
        buildRadianceTable({ 1.f, 1.f }, 1, *context, curve, table1.data());
        std::vector<double> expected(3);
        for (int ch = 0; ch < 3; ++ch)
            expected[ch] = c.darkerShare * table0[c.darker[ch]] + (1.0 - c.darkerShare) * table1[c.brightest[ch]];
        expected = centred(expected);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(planes[ch] / expected[ch], 1.0, 1e-5) << c.name << " channel " << ch;
    }
}

// Three inputs: an input with a channel at the clip level (240) has no say
// where an input the mask does not mark holds the pixel below it; marked
// inputs count for nothing, unless every input clips. Identity curves, so
// every table is the same.
TEST(GhostMerge, ClippedInputsGiveWayToUnmarkedOnesBelowTheClip)
{
    struct Case {
        const char* name;
        int samples[3][3]; // B, G, R of inputs 0 (darkest) to 2
        uint16_t maskBits;
        int sources[2];    // the inputs whose table values the pixel blends
        double firstShare; // share of sources[0]
    };
    const Case cases[] = {
        { "the darkest takes over from two clipped ones", { { 60, 50, 40 }, { 250, 200, 90 }, { 255, 255, 200 } }, 0,
          { 0, 0 }, 1.0 },
        { "a clipped input does not blend into a value below the clip",
          { { 60, 50, 40 }, { 250, 200, 90 }, { 231, 180, 150 } }, 1, { 2, 2 }, 1.0 },
        { "clipped everywhere else but marked: the clipped middle stays",
          { { 60, 50, 40 }, { 250, 200, 90 }, { 255, 255, 200 } }, 1, { 1, 1 }, 1.0 },
        { "below the clip and unmarked, the middle blends as before",
          { { 60, 50, 40 }, { 120, 100, 90 }, { 231, 180, 150 } }, 1, { 1, 2 }, 0.5 },
        { "one below the clip level counts as below it", { { 60, 50, 40 }, { 239, 200, 90 }, { 255, 255, 200 } }, 1,
          { 1, 1 }, 1.0 },
        // Where every input clips, a mark (a band predicted from a clipped
        // value) says nothing: the darkest input, which clips least, gives
        // the pixel, not the brighter clipped one.
        { "every input clips: the darkest, though marked", { { 120, 236, 255 }, { 250, 255, 255 }, { 255, 255, 255 } },
          1, { 0, 0 }, 1.0 },
        // The darkest half way up the ramp under the clip level (largest
        // channel 232, say 1/2), the others clipped: the darkest takes half.
        { "the darkest half way up the ramp, marked, the others clipped",
          { { 120, 200, 232 }, { 250, 255, 255 }, { 255, 255, 255 } }, 1, { 0, 1 }, 0.5 },
        // The input that ends the descent (the darkest is marked) sits near
        // the clip level (236, say 0.15625): it counts by its say against the
        // brightest's half, which itself is below the ramp's top.
        { "the last input reached near the clip counts by its say",
          { { 60, 50, 40 }, { 236, 200, 90 }, { 231, 180, 150 } }, 1, { 1, 2 },
          0.5 * 0.15625 / (0.5 * 0.15625 + 0.5) },
    };
    for (const Case& c : cases) {
        std::vector<cv::Mat> images;
        for (const auto& s : c.samples)
            images.push_back(onePixel(false, s[0], s[1], s[2]));
        ContextPtr context = contextOf(images);
        ASSERT_NE(context, nullptr) << c.name;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(context->images[k].data, images[k].data) << c.name; // already darkest first
        useIdentityCurves(*context);
        context->exposures = { 0.f, 0.f, 0.f };
        context->ghostMask = cv::Mat(1, 1, CV_16UC1, cv::Scalar(c.maskBits));
        std::vector<float> planes(3);
        float range = 0.f;
        ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0) << c.name;

        std::vector<float> first(256), second(256);
        buildRadianceTable({ 1.f, 1.f, 1.f }, c.sources[0], *context, defaultCurve(), first.data());
        buildRadianceTable({ 1.f, 1.f, 1.f }, c.sources[1], *context, defaultCurve(), second.data());
        std::vector<double> expected(3);
        for (int ch = 0; ch < 3; ++ch)
            expected[ch] = c.firstShare * first[c.samples[c.sources[0]][ch]]
                + (1.0 - c.firstShare) * second[c.samples[c.sources[1]][ch]];
        expected = centred(expected);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(planes[ch] / expected[ch], 1.0, 1e-5) << c.name << ", channel " << ch;
    }
}

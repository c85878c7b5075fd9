#include "hdrmerge/HdrMerge.h"

#include "BracketSynth.h"
#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

// Bits of one input over the frame, as a 0/255 picture.
cv::Mat bitsOf(const cv::Mat& mask, int input)
{
    cv::Mat wide;
    mask.convertTo(wide, CV_32S);
    cv::Mat out(mask.size(), CV_8UC1);
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            out.at<uint8_t>(y, x) = (static_cast<uint32_t>(wide.at<int32_t>(y, x)) >> input) & 1u ? 255 : 0;
    return out;
}

// A linear scene: random texture over 6.5 stops in the left two thirds (every
// level spread over the whole area, so a small object hardly moves any row of
// the joint histograms), and a plateau around `plateau` (+-10 %) in the right
// third. Fixed seed.
cv::Mat texturedScene(int width, int height, double plateau)
{
    cv::RNG rng(20240611);
    cv::Mat scene(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool flat = x >= width * 2 / 3;
            const float v = static_cast<float>(plateau)
                * (flat ? 1.f + 0.1f * rng.uniform(-1.f, 1.f) : std::exp2(rng.uniform(-7.f, -0.5f)));
            scene.at<cv::Vec3f>(y, x) = cv::Vec3f(v * rng.uniform(0.85f, 1.f), v, v * rng.uniform(0.85f, 1.f));
        }
    return scene;
}

std::vector<int> logLevels;
std::vector<std::string> logTexts;
void recordLogGhostMask(int level, const char* text)
{
    logLevels.push_back(level);
    logTexts.emplace_back(text);
}

} // namespace

TEST(GhostMask, ToleranceBandIsInclusiveAndClamped)
{
    uint8_t identity[256];
    for (int v = 0; v < 256; ++v)
        identity[v] = static_cast<uint8_t>(v);
    const ToleranceBand band = toleranceBand(identity);
    EXPECT_EQ(band.lower[5], 0);
    EXPECT_EQ(band.lower[6], 0);
    EXPECT_EQ(band.lower[20], 8);
    EXPECT_EQ(band.upper[20], 32);
    EXPECT_EQ(band.upper[243], 255);
    EXPECT_EQ(band.upper[244], 255);
    EXPECT_EQ(band.upper[240], 252);
}

TEST(GhostMask, BlocksSurviveAsGrownSquaresAndLonePixelsVanish)
{
    // Darker input 115 everywhere, brighter 120: with identity curves the band
    // for 120 is [108, 132]. Blocks of 5 x 5 at 10 (outside), at 108 and at
    // 132 (on the bounds, so inside), and one lone pixel at 10.
    for (const bool sixteen : { false, true }) {
        cv::Mat dark(48, 64, CV_8UC3, cv::Scalar::all(115));
        const cv::Mat bright(48, 64, CV_8UC3, cv::Scalar::all(120));
        dark(cv::Rect(10, 10, 5, 5)).setTo(cv::Scalar::all(10));
        dark(cv::Rect(30, 10, 5, 5)).setTo(cv::Scalar::all(108));
        dark(cv::Rect(45, 10, 5, 5)).setTo(cv::Scalar::all(132));
        dark(cv::Rect(50, 35, 5, 5)).setTo(cv::Scalar(115, 107, 115)); // one channel just outside
        dark.at<cv::Vec3b>(35, 20) = cv::Vec3b(10, 10, 10);
        std::vector<cv::Mat> images { dark, bright };
        if (sixteen) {
            for (cv::Mat& image : images)
                image.convertTo(image, CV_16UC3, 256.0);
        }
        ContextPtr context = contextOf(images);
        ASSERT_NE(context, nullptr);
        useIdentityCurves(*context);
        context->ghostMask = cv::Mat::zeros(48, 64, CV_16UC1);
        markDisagreement(context.get(), 0, 1, 1u << 0);

        const cv::Mat bits = bitsOf(context->ghostMask, 0);
        cv::Mat expected = cv::Mat::zeros(48, 64, CV_8UC1);
        expected(cv::Rect(9, 9, 7, 7)).setTo(255);  // 5 x 5 -> 1 x 1 -> 7 x 7
        expected(cv::Rect(49, 34, 7, 7)).setTo(255);
        EXPECT_EQ(cv::countNonZero(bits != expected), 0) << (sixteen ? "16-bit" : "8-bit");
        EXPECT_EQ(cv::countNonZero(bitsOf(context->ghostMask, 1)), 0);
    }
}

TEST(GhostMask, OneInputGetsAnEmptyMask)
{
    const std::vector<cv::Mat> images { cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(128)) };
    ContextPtr context = contextOf(images);
    EXPECT_EQ(deghostImages(context.get()), 0);
    ASSERT_FALSE(context->ghostMask.empty());
    EXPECT_EQ(context->ghostMask.size(), cv::Size(30, 20));
    EXPECT_EQ(cv::countNonZero(context->ghostMask), 0);
}

TEST(GhostMask, ReferenceFollowsThePairsNearSaturation)
{
    struct Case {
        const char* name;
        double plateau;                 // linear, at 0 EV
        std::vector<int> bitsExpected;  // inputs that must get bits at the square
        std::vector<int> bitsForbidden; // inputs that must never get a bit
    };
    // Input 0 shows a dark 12 x 12 square on the plateau that the others lack.
    const std::vector<Case> cases {
        // No value above 239 in any input: every pair passes, the brightest
        // input is the reference, and only input 0 disagrees with it.
        { "all pairs pass", 0.1, { 0 }, { 1, 2 } },
        // The plateau saturates inputs 1 and 2 but not input 0: pair (0, 1)
        // fails at the square, input 0 becomes the reference, and inputs 1
        // and 2 are each compared with it through the chained curves.
        { "first pair fails", 0.55, { 1, 2 }, { 0 } },
    };
    for (const Case& c : cases) {
        const cv::Mat scene = texturedScene(96, 48, c.plateau);
        std::vector<cv::Mat> images;
        for (int ev = 0; ev <= 2; ++ev) {
            cv::Mat picture = BracketSynth::expose(scene, ev, CV_8U);
            if (ev == 0)
                picture(cv::Rect(72, 16, 12, 12)).setTo(cv::Scalar::all(3));
            images.push_back(picture);
        }
        ContextPtr context = contextOf(images);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(deghostImages(context.get()), 0);
        ASSERT_EQ(context->ghostMask.type(), CV_16UC1) << c.name;
        const cv::Rect square(72, 16, 12, 12);
        for (int input : c.bitsExpected)
            EXPECT_EQ(cv::countNonZero(bitsOf(context->ghostMask, input)(square)), 144) << c.name << " input " << input;
        for (int input : c.bitsForbidden)
            EXPECT_EQ(cv::countNonZero(bitsOf(context->ghostMask, input)), 0) << c.name << " input " << input;
        // Away from the square nothing is marked.
        cv::Mat anyBit = context->ghostMask != 0;
        anyBit(cv::Rect(68, 12, 20, 20)).setTo(0);
        EXPECT_EQ(cv::countNonZero(anyBit), 0) << c.name;
    }
}

TEST(GhostMask, InputsBeyondSixteenStillGetBits)
{
    // 18 exposures a quarter stop apart; the brightest one shows a darker
    // square on the plateau that the others lack (not so dark that it would
    // sort below its neighbour). No pair disagrees near saturation, so the
    // brightest input is the reference and the 17 others, inputs 16 and up
    // included, get their bit there.
    const cv::Mat scene = texturedScene(66, 32, 0.05);
    std::vector<cv::Mat> images;
    for (int i = 0; i < 18; ++i) {
        cv::Mat picture = BracketSynth::expose(scene, 0.25 * i, CV_8U);
        if (i == 17)
            picture(cv::Rect(48, 10, 12, 12)).setTo(cv::Scalar::all(100));
        images.push_back(picture);
    }
    ContextPtr context = contextOf(images);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->images[17].data, images[17].data);
    EXPECT_EQ(deghostImages(context.get()), 0);
    ASSERT_EQ(context->ghostMask.type(), CV_32SC1);
    for (int input = 0; input < 17; ++input)
        EXPECT_EQ(cv::countNonZero(bitsOf(context->ghostMask, input)(cv::Rect(48, 10, 12, 12))), 144) << input;
    EXPECT_EQ(cv::countNonZero(bitsOf(context->ghostMask, 17)), 0);

    std::vector<float> planes(3 * 66 * 32);
    float range = 0.f;
    EXPECT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    for (float v : planes)
        ASSERT_TRUE(std::isfinite(v) && v > 0.f);
}

TEST(GhostMask, TooManyInputsSkipGhostReductionWithAWarning)
{
    std::vector<cv::Mat> images;
    for (int i = 0; i <= kMaxGhostMaskInputs; ++i)
        images.push_back(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(5 + 7 * i)));
    ContextPtr context = contextOf(images);
    ASSERT_NE(context, nullptr);
    logLevels.clear();
    logTexts.clear();
    setMergeLogHook(&recordLogGhostMask);
    EXPECT_EQ(deghostImages(context.get()), 0);
    setMergeLogHook(nullptr);
    EXPECT_TRUE(context->ghostMask.empty());
    ASSERT_EQ(logLevels, std::vector<int> { 2 });
    EXPECT_NE(logTexts.front().find("ghost reduction skipped"), std::string::npos);

    std::vector<float> planes(3 * 64);
    float range = 0.f;
    EXPECT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
    for (float v : planes)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(GhostMask, CropOutsideTheFrameIsRefused)
{
    const std::vector<cv::Mat> images { cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(60)),
                                        cv::Mat(20, 30, CV_8UC3, cv::Scalar::all(120)) };
    ContextPtr context = contextOf(images);
    ASSERT_NE(context, nullptr);
    context->crop = CropRect { 5, 5, 40, 20 }; // wider than the pictures
    logLevels.clear();
    setMergeLogHook(&recordLogGhostMask);
    EXPECT_EQ(deghostImages(context.get()), 0);
    EXPECT_TRUE(pairConsistent(context.get(), 0));
    EXPECT_EQ(estimateExposures(context.get()), 0);
    setMergeLogHook(nullptr);
    EXPECT_TRUE(context->ghostMask.empty());
    EXPECT_EQ(logLevels, std::vector<int> { 3 });
    EXPECT_EQ(context->exposures, (std::vector<float> { 0.f, 0.f }));
}

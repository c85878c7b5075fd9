// The colour balance nodes: the gains the colour node records from a
// temperature and a tint, and the automatic node's shades-of-grey estimate
// of the light, with the control-scale conversions between them.

#include "AdjustmentNodeScene.h"

#include "algorithms/AlgorithmErrors.h"
#include "algorithms/CAlgorithmAutoWhiteBalance.h"
#include "algorithms/CAlgorithmColor.h"
#include "algorithms/WhiteBalance.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <omp.h>

#include <cmath>
#include <limits>

using namespace AdjustmentNodes;

namespace {

// Gains are in units of 1/8192, so 8192 leaves a channel unchanged and 24576 triples it. The
// struct is filled by position with three ints of the same type, so reordering the fields would
// swap channels without a compiler error.
struct Gains {
    int red, green, blue;
};

// The gains the colour node records for (temperature, tint); flags tells
// whether it recorded any.
Gains colourGains(int temperature, int tint, int* flags = nullptr)
{
    // Each call builds its own scene, so two calls can be compared without the first one's
    // recorded gains reaching the second.
    NodeScene scene;
    auto* node = scene.node<CAlgorithmColor>("AlgorithmColor");
    node->setTempValue(temperature);
    node->setTintValue(tint);
    scene.fresh();
    // Zeroed after the setters and fresh(), so the count of 1 expected below belongs to this
    // single work call.
    scene.next->works = 0;
    node->work(true);
    EXPECT_EQ(scene.next->works, 1);
    EXPECT_EQ(node->getLastError(nullptr), AE_NONE);
    // The reference points into the local scene's context, so the gains are copied out into the
    // returned struct before the scene goes away.
    const SAlgColorMap& c = *scene.context();
    if (flags)
        *flags = c.pipelineFlags;
    return {c.wbGainRed, c.wbGainGreen, c.wbGainBlue};
}

TEST(ColourNode, NeutralPairRecordsNothing)
{
    NodeScene scene;
    auto* node = scene.node<CAlgorithmColor>("AlgorithmColor");
    EXPECT_EQ(node->getTempValue(), 4500);
    EXPECT_EQ(node->getTintValue(), 550);
    scene.fresh();
    node->work(true);
    // At 4500/550 the context must stay in its initial state, which is stricter than finding gains
    // of one in it: the valid flag has to stay unset too. The next node must still be run.
    EXPECT_TRUE(isInitial(*scene.context()));
    EXPECT_EQ(scene.next->works, 1);
}

struct GainCase {
    const char* name;
    int temperature, tint;
    Gains gains;
};

// The two cases lie one step from the neutral pair on either scale. They show that the smallest
// move off neutral already records gains, if only by units: 8195 is 1.0004 times unity.
class ExactGains : public testing::TestWithParam<GainCase> { };

TEST_P(ExactGains, AreRecordedWithTheValidBit)
{
    int flags = 0;
    const Gains g = colourGains(GetParam().temperature, GetParam().tint, &flags);
    EXPECT_EQ(g.red, GetParam().gains.red);
    EXPECT_EQ(g.green, GetParam().gains.green);
    EXPECT_EQ(g.blue, GetParam().gains.blue);
    // Compared for equality rather than tested as a bit, so a run that set any further flag would
    // fail as well.
    EXPECT_EQ(flags, SAlgColorMap::WhiteBalanceValid);
}

INSTANTIATE_TEST_SUITE_P(ColourNode, ExactGains,
                         testing::Values(GainCase{"Tint549", 4500, 549, {8195, 8189, 8196}},
                                         GainCase{"Temperature4499", 4499, 550, {8191, 8192, 8193}}),
                         [](const testing::TestParamInfo<GainCase>& info) { return info.param.name; });

struct RatioCase {
    const char* name;
    int temperature, tint;
    double red, green, blue; // times unity, to three decimals
};

class GainRatios : public testing::TestWithParam<RatioCase> { };

TEST_P(GainRatios, MatchToThreeDecimals)
{
    const Gains g = colourGains(GetParam().temperature, GetParam().tint);
    // Half a unit of the third decimal is about 4 of the 8192 steps. For a blue of 2.956, the
    // recorded integer may lie from 24212 to 24219.
    EXPECT_NEAR(g.red / 8192.0, GetParam().red, 0.0005);
    EXPECT_NEAR(g.green / 8192.0, GetParam().green, 0.0005);
    EXPECT_NEAR(g.blue / 8192.0, GetParam().blue, 0.0005);
}

// The tint cases follow the green factor relative to its neutral 1.001. At tint 1100 the factor is
// 1.6, and green over red is 1.183 / 0.740, about 1.6 / 1.001; at tint 0 it is 0.707 / 1.416,
// about 0.5 / 1.001. Red and blue stay equal there, because tint moves green against both.
INSTANTIATE_TEST_SUITE_P(ColourNode, GainRatios,
                         testing::Values(RatioCase{"Temperature0", 0, 550, 0.435, 0.908, 2.956},
                                         RatioCase{"Temperature9000", 9000, 550, 1.238, 0.952, 0.624},
                                         RatioCase{"Tint0", 4500, 0, 1.416, 0.707, 1.416},
                                         RatioCase{"Tint1100", 4500, 1100, 0.740, 1.183, 0.740}),
                         [](const testing::TestParamInfo<RatioCase>& info) { return info.param.name; });

TEST(ColourNode, SettingsOffTheScaleAreClamped)
{
    struct Case {
        int temperature, tint, clampedTemperature, clampedTint;
    };
    const int low = std::numeric_limits<int>::min();
    const int high = std::numeric_limits<int>::max();
    // None of the clamped pairs is 4500/550, since that pair records nothing and would compare
    // initial values instead of gains. The int limits catch arithmetic done before clamping, which
    // could overflow. The last case leaves both scales in opposite directions. -2311 is where 1200
    // K falls on the scale: (1200 - 3000) / (3504 / 4500) is about -2311.6, and adding 0.5 and
    // truncating gives -2311.
    for (const Case& c : {Case{-2311, 550, 0, 550}, Case{low, 550, 0, 550}, Case{20000, 550, 9000, 550},
                          Case{4500, -3, 4500, 0}, Case{4500, 5000, 4500, 1100}, Case{low, low, 0, 0},
                          Case{high, high, 9000, 1100}, Case{-500, 1200, 0, 1100}}) {
        const Gains off = colourGains(c.temperature, c.tint);
        const Gains on = colourGains(c.clampedTemperature, c.clampedTint);
        EXPECT_EQ(off.red, on.red) << c.temperature << "/" << c.tint;
        EXPECT_EQ(off.green, on.green) << c.temperature << "/" << c.tint;
        EXPECT_EQ(off.blue, on.blue) << c.temperature << "/" << c.tint;
    }
}

TEST(ColourNode, EveryCornerOfTheScalesGivesBoundedPositiveGains)
{
    for (int temperature : {0, 4500, 9000}) {
        // The grid includes the neutral pair, for which the node records nothing, so the context's
        // initial gains have to lie within the bounds too.
        for (int tint : {0, 550, 1100}) {
            const Gains g = colourGains(temperature, tint);
            for (int gain : {g.red, g.green, g.blue}) {
                EXPECT_GT(gain, 0) << temperature << "/" << tint;
                // About four times unity at most (3000 K with the least green).
                EXPECT_LE(gain, 33100) << temperature << "/" << tint;
            }
        }
    }
}

// ---- the pure functions ------------------------------------------------------

TEST(WhiteBalance, ControlScales)
{
    // The scale bends at its middle: the lower 4500 steps span 3504 K and the upper 4500 span 5496
    // K. A single straight line from 3000 to 12000 would give 7500 at the centre instead of 6504.
    EXPECT_EQ(temperatureToKelvin(0), 3000);
    EXPECT_EQ(temperatureToKelvin(4500), 6504);
    EXPECT_EQ(temperatureToKelvin(9000), 12000);
    EXPECT_DOUBLE_EQ(tintToGreenFactor(0), 0.5);
    // The midpoint must come out exactly, whereas EXPECT_DOUBLE_EQ allows the two ends a few units
    // of rounding in the last place.
    EXPECT_EQ(tintToGreenFactor(550), 1.001);
    EXPECT_DOUBLE_EQ(tintToGreenFactor(1100), 1.6);
    EXPECT_EQ(kelvinToTemperature(6504), 4500);
    EXPECT_DOUBLE_EQ(greenFactorToTint(1.6), 1100);
    // Below 3000 K the way back leaves the scale.
    EXPECT_EQ(static_cast<int>(kelvinToTemperature(1200) + 0.5), -2311);
}

TEST(WhiteBalance, IlluminantIsClampedAndScaledToItsLargestChannel)
{
    for (double kelvin : {500.0, 1200.0, 3000.0, 6504.0, 12000.0, 40000.0}) {
        const SDaylightRgb light = daylightRgbFromTemperature(kelvin, 1.0);
        EXPECT_DOUBLE_EQ(std::max({light.red, light.green, light.blue}), 1.0) << kelvin;
        // Far below the control scale's 3000 K the formula's blue turns
        // negative; the colour node never goes there.
        if (kelvin >= 3000) {
            EXPECT_GT(std::min({light.red, light.green, light.blue}), 0.0) << kelvin;
        }
    }
    EXPECT_LT(daylightRgbFromTemperature(1200, 1.0).blue, 0.0);
    // 500 K is taken as 1200 K, so both give the same blue.
    const SDaylightRgb below = daylightRgbFromTemperature(500, 1.0);
    const SDaylightRgb atLimit = daylightRgbFromTemperature(1200, 1.0);
    EXPECT_EQ(below.blue, atLimit.blue);
}

TEST(WhiteBalance, GreyFitsDaylight)
{
    // Equal channels fit a light slightly above the neutral 6504 K. The extra 0.65 K is about 0.53
    // of a step on the upper half of the scale, which is why the grey pictures below expect
    // temperature 4501 and not 4500.
    const SLightEstimate e = fitTemperatureTint(1, 1, 1);
    EXPECT_NEAR(e.kelvin, 6504.65, 0.005);
    EXPECT_NEAR(e.greenFactor, 1.00096, 0.000005);
}

// ---- the automatic node ----------------------------------------------------

struct AutoScene : NodeScene {
    // The dynamic_casts in the constructor leave these null if an object of another type comes
    // back, and the tests use them unchecked.
    CImageEntity* in = nullptr;
    CAlgorithmAutoWhiteBalance* node = nullptr;

    explicit AutoScene(const cv::Mat& picture)
    {
        in = dynamic_cast<CImageEntity*>(create("ImageEntity", "In"));
        // An empty matrix leaves the entity in place but without a picture, which is a different
        // case from an entity that doesn't exist.
        if (!picture.empty())
            in->addImage(picture);
        next = probe("Next");
        PropertyValueMap values;
        values.insert("source_name", text("In"));
        values.insert("post_work_object", text("Next"));
        node = dynamic_cast<CAlgorithmAutoWhiteBalance*>(create("AlgorithmAutoWhiteBalance", "Auto", nullptr, values));
    }
    // Runs the node; the code of the run.
    int run()
    {
        next->works = 0;
        node->work(true);
        // Checked on failing runs as well: an estimate that can't be made must not stop the chain.
        EXPECT_EQ(next->works, 1);
        // The estimate goes nowhere near the context.
        EXPECT_TRUE(isInitial(*context()));
        return node->getLastError(nullptr);
    }
};

cv::Mat uniform(int red, int green, int blue, int type = CV_8UC3)
{
    // OpenCV's channel order is blue, green, red, so the arguments are turned round here.
    return cv::Mat(4, 5, type, cv::Scalar(blue, green, red));
}

struct EstimateCase {
    const char* name;
    cv::Mat picture;
    int temperature, tint;
};

class Estimates : public testing::TestWithParam<EstimateCase> { };

TEST_P(Estimates, OnTheControlScales)
{
    AutoScene scene(GetParam().picture);
    EXPECT_EQ(scene.run(), AE_NONE);
    EXPECT_EQ(scene.node->getTempValue(), GetParam().temperature);
    EXPECT_EQ(scene.node->getTintValue(), GetParam().tint);
}

// A picture of one colour with one pixel of another.
cv::Mat withPixel(cv::Mat picture, int red, int green, int blue)
{
    // Vec3b fits 8-bit three-channel pictures only. Copying a cv::Mat shares its pixels, so the
    // write also shows in the matrix the caller passed.
    picture.at<cv::Vec3b>(1, 2) = cv::Vec3b(blue, green, red);
    return picture;
}

// In PixelAt249Counted a red of 250 rules out the uniform pixels whole, though their other
// channels are at 100, so the single grey pixel at 249 decides the estimate. In SixteenBitGrey the
// low bytes differ but each sample shifts down to 128; in SixteenBitWarm 140 * 257 = 35980 shifts
// down to 140.
INSTANTIATE_TEST_SUITE_P(
    AutoWhiteBalance, Estimates,
    testing::Values(EstimateCase{"Grey", uniform(128, 128, 128), 4501, 550},
                    EstimateCase{"WarmLight", uniform(140, 120, 100), 3061, 574},
                    EstimateCase{"CoolLight", uniform(100, 120, 140), 5976, 493},
                    // Each of the two outside pixels has a channel at 250.
                    EstimateCase{"PixelAt250Excluded",
                                 withPixel(withPixel(uniform(140, 120, 100), 250, 0, 0), 0, 250, 40), 3061, 574},
                    EstimateCase{"PixelAt249Counted", withPixel(uniform(250, 100, 100), 249, 249, 249), 4501, 550},
                    // 16-bit samples on the 8-bit scale: v >> 8.
                    EstimateCase{"SixteenBitGrey", uniform(128 * 256 + 255, 128 * 256, 128 * 256 + 7, CV_16UC3),
                                 4501, 550},
                    EstimateCase{"SixteenBitWarm", uniform(140 * 257, 120 * 257, 100 * 257, CV_16UC3), 3061, 574}),
    [](const testing::TestParamInfo<EstimateCase>& info) { return info.param.name; });

TEST(AutoWhiteBalance, LightBelowTheScaleComesBackClamped)
{
    // Redder than 3000 K: stored off the scale, as estimated.
    AutoScene scene(uniform(200, 60, 0));
    // A blue of zero is still enough for an estimate here, unlike the picture with blue alone in
    // the next test.
    ASSERT_EQ(scene.run(), AE_NONE);
    const int temperature = scene.node->getTempValue();
    EXPECT_LT(temperature, 0);
    // Handed back to the colour node as a setting, it acts as 0 (3000 K).
    const Gains back = colourGains(temperature, 550);
    const Gains lowest = colourGains(0, 550);
    EXPECT_EQ(back.red, lowest.red);
    EXPECT_EQ(back.green, lowest.green);
    EXPECT_EQ(back.blue, lowest.blue);
}

TEST(AutoWhiteBalance, NothingCountedKeepsTheEstimate)
{
    // The first and last pictures are clipped throughout, as 65535 >> 8 is 255. The black one
    // carries no light, and the third has blue only.
    for (const cv::Mat& bad : {uniform(255, 250, 255), uniform(0, 0, 0), uniform(0, 0, 200),
                               cv::Mat(4, 5, CV_16UC3, cv::Scalar::all(65535))}) {
        // A good run comes first so that there is an estimate, 3061/574, for the failed run to
        // leave untouched.
        AutoScene scene(uniform(140, 120, 100));
        ASSERT_EQ(scene.run(), AE_NONE);
        scene.in->setImage(bad, 0);
        QString message;
        EXPECT_EQ(scene.run(), AE_OPERATION_FAILED);
        // run() has already read the error code, so reading it must not clear the message.
        scene.node->getLastError(&message);
        EXPECT_EQ(message, "Can not estimate the white balance of In: no pixel below the clipping level shows the "
                           "colour of the light");
        EXPECT_EQ(scene.lines(message, LML_ROUTINE), 1);
        EXPECT_EQ(scene.node->getTempValue(), 3061);
        EXPECT_EQ(scene.node->getTintValue(), 574);
    }
}

TEST(AutoWhiteBalance, FloatAndPlanarPicturesAreRefused)
{
    for (const cv::Mat& bad : {cv::Mat(4, 5, CV_32FC3, cv::Scalar::all(0.5)), CPlanarImage(5, 4).mat(),
                               cv::Mat(4, 5, CV_8UC1, cv::Scalar(100)), cv::Mat(4, 5, CV_8UC4, cv::Scalar::all(100))}) {
        AutoScene scene(bad);
        QString message;
        // A picture of an unsupported layout has its own code, apart from the AE_OPERATION_FAILED
        // given for a readable picture with nothing to count.
        EXPECT_EQ(scene.run(), AE_UNUSABLE_IMAGE);
        scene.node->getLastError(&message);
        EXPECT_TRUE(message.startsWith("Can not estimate the white balance of In: ")) << message.toStdString();
        // Before its first estimate this node reports 0/0, not the neutral 4500/550 the colour
        // node starts with.
        EXPECT_EQ(scene.node->getTempValue(), 0);
        EXPECT_EQ(scene.node->getTintValue(), 0);
    }
}

TEST(AutoWhiteBalance, MissingPictureIsReportedAndTheChainRuns)
{
    // The braces matter: with parentheses, cv::Mat() would make this line the declaration of a
    // function.
    AutoScene scene{cv::Mat()};
    EXPECT_EQ(scene.run(), AE_MISSING_IMAGE);
    QString message;
    scene.node->getLastError(&message);
    EXPECT_EQ(message, "Can not execute algorithm with none image source:In");
    EXPECT_EQ(scene.lines(message, LML_ROUTINE), 1);
}

TEST(AutoWhiteBalance, MissingEntityIsSkippedSilently)
{
    AutoScene scene(uniform(140, 120, 100));
    ASSERT_EQ(scene.run(), AE_NONE);
    // With no entity of that name the run counts as a success, logs nothing at any level and keeps
    // the earlier temperature.
    scene.node->setSourceEntityName("Nowhere");
    const int before = scene.log.lines.size();
    EXPECT_EQ(scene.run(), AE_NONE);
    EXPECT_EQ(scene.log.lines.size(), before);
    EXPECT_EQ(scene.node->getTempValue(), 3061);
}

TEST(AutoWhiteBalance, ThreadsDoNotChangeTheEstimate)
{
    cv::Mat picture(300, 300, CV_8UC3);
    // The upper bound is exclusive, so samples run from 0 to 255 and some pixels reach the
    // clipping level. The fixed seed makes the picture the same on each run.
    cv::RNG(11).fill(picture, cv::RNG::UNIFORM, 0, 256);
    // The thread count is a setting that outlives the test, so it is saved here and put back after
    // the two estimates.
    const int threads = omp_get_max_threads();
    SLightEstimate one, many;
    omp_set_num_threads(1);
    ASSERT_EQ(estimateGreyWhiteBalance(picture, &one), EGreyEstimate::Estimated);
    omp_set_num_threads(4);
    ASSERT_EQ(estimateGreyWhiteBalance(picture, &many), EGreyEstimate::Estimated);
    omp_set_num_threads(threads);
    // Exact equality, without a tolerance: the way pixels are split between threads must not show
    // even in the last bit, as it could if rounded partial sums were added in a different
    // grouping.
    EXPECT_EQ(one.kelvin, many.kelvin);
    EXPECT_EQ(one.greenFactor, many.greenFactor);
}

} // namespace

// The daylight white-balance model of the adjustment panel's colour group.
#include "ColorTemperature.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ColorTemperature;

namespace {

// Checks the conversions between temperature and tint, RGB gains, gain sliders and slider
// positions. Parameterised rows feed the forward model, while plain tests cover clamping, the
// inverse search and the position maps. The slider cases run the whole chain, from positions
// through temperature and tint to three integers. Results come back through reference arguments,
// and the tests share no state.
struct GainCase
{
    const char* name;
    double kelvin;
    double tint;
    double red;
    double green;
    double blue;
};

class WhitePointGains : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(WhitePointGains, LargestIsOneAndTheOthersFollowTheModel)
{
    const GainCase& c = GetParam();
    double r = 0;
    double g = 0;
    double b = 0;
    temperatureTintToRgb(c.kelvin, c.tint, r, g, b);
    // The published figures carry four decimals.
    EXPECT_NEAR(r, c.red, 5e-5);
    // A tolerance of half a unit in the fourth decimal: against 0.4803, results from about 0.48025
    // to 0.48035 pass.
    EXPECT_NEAR(g, c.green, 5e-5);
    EXPECT_NEAR(b, c.blue, 5e-5);
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ColorTemperature, WhitePointGains,
                         ::testing::Values(GainCase{"warm3000", 3000, 1, 1, 0.4803, 0.1473},
                                           GainCase{"cold12000", 12000, 1, 0.5042, 0.6564, 1},
                                           // Beyond the limits the ends hold.
                                           GainCase{"above12000", 40000, 1, 0.5042, 0.6564, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorTemperature, LimitsHoldBothEnds)
{
    double t = 500;
    double u = 0;
    clampTemperatureTint(t, u);
    // Both arguments are clamped in place: 500 rises to 1200 and a tint of 0 to 0.02.
    EXPECT_EQ(t, 1200);
    EXPECT_EQ(u, 0.02);
    t = 13000;
    u = 9;
    clampTemperatureTint(t, u);
    EXPECT_EQ(t, 12000);
    EXPECT_EQ(u, 5);
}

TEST(ColorTemperature, WhiteComesBackAsTheBreakPointIn15Evaluations)
{
    double t = 0;
    double u = 0;
    // The return value counts model evaluations. The match is exact, so a change to the search's
    // bounds or stopping rule can fail here even when the answer stays right.
    EXPECT_EQ(rgbToTemperatureTint(1, 1, 1, t, u), 15);
    EXPECT_NEAR(t, 6504.65, 0.01);
    EXPECT_NEAR(u, 1.00096, 1e-5);
}

TEST(ColorTemperature, ColoursOutsideTheModelEndAtItsLimits)
{
    double t = 0;
    double u = 0;
    // No blue: the search ends where the model's blue gain crosses zero.
    rgbToTemperatureTint(255, 0, 0, t, u);
    // The temperature stops short of the 1200 limit and gets a tolerance, while the tint lands
    // exactly on its upper limit of 5.
    EXPECT_NEAR(t, 1545, 2);
    EXPECT_EQ(u, 5);
    rgbToTemperatureTint(0, 0, 255, t, u);
    EXPECT_EQ(t, 12000);
    // Black stays defined.
    rgbToTemperatureTint(0, 0, 0, t, u);
    // No particular result is required for black, only that zero channels yield no NaN or
    // infinity.
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_TRUE(std::isfinite(u));
}

struct SliderCase
{
    const char* name;
    int temperaturePosition;
    int tintPosition;
    int red;
    int green;
    int blue;
};

class GainSliders : public ::testing::TestWithParam<SliderCase>
{
};

TEST_P(GainSliders, FromPositions)
{
    const SliderCase& c = GetParam();
    int r = 0;
    int g = 0;
    int b = 0;
    // Position 9000 becomes 12000 and 550 becomes 1.001 before the gains are computed, so a wrong
    // position map fails here too.
    temperatureTintToRgbSliders(temperatureFromPosition(c.temperaturePosition), tintFromPosition(c.tintPosition), r,
                                g, b);
    EXPECT_EQ(r, c.red);
    EXPECT_EQ(g, c.green);
    EXPECT_EQ(b, c.blue);
}

INSTANTIATE_TEST_SUITE_P(ColorTemperature, GainSliders,
                         ::testing::Values(SliderCase{"cold", 9000, 550, 60, 18, -77},
                                           // The blue gain is capped at 300.
                                           SliderCase{"coldAndGreen", 9000, 1100, 49, 77, -100}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MapCase
{
    double position;
    double value;
};

TEST(ColorTemperature, PositionMapsMeetAtTheBreakPointsBothWays)
{
    // Two straight segments meet at 4500. Halfway up the lower one, 2250 gives 3000 + 3504 / 2 =
    // 4752; halfway up the upper one, 6750 gives 6504 + 5496 / 2 = 9252.
    const MapCase temperature[] = {{0, 3000}, {2250, 4752}, {4500, 6504}, {6750, 9252}, {9000, 12000}};
    for (const MapCase& c : temperature) {
        EXPECT_NEAR(temperatureFromPosition(c.position), c.value, 1e-9) << c.position;
        EXPECT_NEAR(positionFromTemperature(c.value), c.position, 1e-9) << c.value;
    }
    const MapCase tint[] = {{0, 0.5}, {550, 1.001}, {1100, 1.6}};
    for (const MapCase& c : tint) {
        EXPECT_NEAR(tintFromPosition(c.position), c.value, 1e-12) << c.position;
        EXPECT_NEAR(positionFromTint(c.value), c.position, 1e-9) << c.value;
    }
}

} // namespace

// The crop rectangle a save takes from the reduced picture to the full one:
// its edges are scaled, so a rectangle that reaches the reduced picture's
// border reaches the full picture's.
#include "CVxClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Vesk::CVxClient;

namespace {

struct CropCase
{
    const char* name;
    QVector<double> crop;
    QSize from;
    QSize to;
    QVector<double> scaled;
};

class CropScaling : public ::testing::TestWithParam<CropCase>
{
};

TEST_P(CropScaling, EdgesLandOnWholePixels)
{
    const CropCase& c = GetParam();
    QVector<double> crop = c.crop;
    CVxClient::scaleCropEdges(crop, c.from, c.to);
    EXPECT_EQ(crop, c.scaled);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rectangles, CropScaling,
    ::testing::Values(
        // The whole width of a 6000-pixel frame from a 1500-pixel reduction
        // (the fifth value, the crop flag, stays).
        CropCase{"FullWidth", {0, 100, 1500, 600, 1}, {1500, 1000}, {6000, 4000}, {0, 400, 6000, 2400, 1}},
        // Reaching only the right edge: the right edge still lands on the border.
        CropCase{"RightEdge", {100, 0, 1400, 1000, 1}, {1500, 1000}, {6000, 4000}, {400, 0, 5600, 4000, 1}},
        // An uneven ratio (2560 from 1800): edges rounded, the border kept.
        CropCase{"UnevenRatio", {1, 1, 1799, 1124, 1}, {1800, 1125}, {2560, 1600}, {1, 1, 2559, 1599, 1}},
        CropCase{"Middle", {300, 200, 600, 400, 1}, {1500, 1000}, {6000, 4000}, {1200, 800, 2400, 1600, 1}},
        // Past the border: held at the full picture's edge.
        CropCase{"PastTheBorder", {1400, 900, 200, 200, 1}, {1500, 1000}, {6000, 4000}, {5600, 3600, 400, 400, 1}},
        // Nothing usable: left alone.
        CropCase{"TooFewValues", {10, 10, 20}, {100, 100}, {400, 400}, {10, 10, 20}},
        CropCase{"EmptyReduction", {10, 10, 20, 20, 1}, {0, 100}, {400, 400}, {10, 10, 20, 20, 1}}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return info.param.name; });

TEST(CropScalingFaults, ANumberThatIsNotFiniteLeavesTheRectangleAlone)
{
    QVector<double> crop{kNaN, 0, 10, 10, 1};
    CVxClient::scaleCropEdges(crop, {100, 100}, {400, 400});
    EXPECT_TRUE(std::isnan(crop[0]));
    EXPECT_EQ(crop.mid(1), (QVector<double>{0, 10, 10, 1}));
}

} // namespace

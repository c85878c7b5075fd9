#include "TurnedCrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

struct TurnCase {
    std::string name;
    QImage::Format format;
    double degrees;
    QRect box;
};

class TurnedCropTest : public ::testing::TestWithParam<TurnCase> {};

// The box drawn alone matches the box cut from the whole turned picture,
// also where it reaches past the turned picture. Not bit for bit: Qt's
// smooth transform steps its sample positions in fixed point from the start
// of each drawn span, so a span that starts elsewhere samples a hair apart;
// on these high-contrast patterns that moves a channel by at most a few
// levels, and by well under one level on average.
TEST_P(TurnedCropTest, MatchesACopyOfTheWholeTurnedPicture)
{
    const TurnCase& c = GetParam();
    QImage src(97, 61, c.format);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, y, qRgba((x * 5) & 255, (y * 7) & 255, (x * y) & 255, 255 - ((x + y) & 63)));
    QTransform turn;
    turn.translate(48.5, 30.5);
    turn.rotate(c.degrees);
    turn.translate(-48.5, -30.5);
    const QImage expected = src.transformed(turn, Qt::SmoothTransformation).copy(c.box);
    const QImage actual = turnedCrop(src, turn, c.box);
    ASSERT_EQ(actual.format(), expected.format());
    ASSERT_EQ(actual.size(), expected.size());
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb p = expected.pixel(x, y), q = actual.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            worst = std::max(worst, d);
            sum += d;
        }
    EXPECT_LE(worst, 12);
    EXPECT_LT(sum / (expected.width() * expected.height()), 1.0);
    // Outside the turned picture both are empty.
    if (c.box.x() < 0) {
        EXPECT_EQ(actual.pixel(0, 0), expected.pixel(0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Turns, TurnedCropTest,
    ::testing::Values(TurnCase{"rgb32_plus_5", QImage::Format_RGB32, 5, QRect(10, 8, 60, 40)},
                      TurnCase{"rgb32_minus_13", QImage::Format_RGB32, -13, QRect(3, 2, 80, 50)},
                      TurnCase{"argb32_plus_20", QImage::Format_ARGB32, 20, QRect(0, 0, 110, 95)},
                      TurnCase{"rgb888_minus_3", QImage::Format_RGB888, -3, QRect(5, 5, 70, 45)},
                      TurnCase{"past_the_edges", QImage::Format_RGB32, 7, QRect(-10, -10, 130, 90)}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return info.param.name; });

TEST(TurnedCrop, AnEmptyBoxGivesANullPicture)
{
    QImage src(10, 10, QImage::Format_RGB32);
    src.fill(Qt::red);
    EXPECT_TRUE(turnedCrop(src, QTransform().rotate(5), QRect(0, 0, 0, 5)).isNull());
    EXPECT_TRUE(turnedCrop(QImage(), QTransform().rotate(5), QRect(0, 0, 5, 5)).isNull());
}

} // namespace

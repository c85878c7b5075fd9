/*
 * Checks the curve widget without mouse input: how setPoints() turns a list into a curve, and what
 * the spline and the table make of it. A list carries its reference size as the last entry; the
 * points before it are scaled to the widget, bounded and put in order, and a list that leaves
 * fewer than two usable points or has an unusable reference gives the default curve. The later
 * tests read splineValues(), which takes widget coordinates directly, and curveTable(), which
 * samples the widget's own curve. Both give 1024 values.
 */
#include "CCurvePoints.h"
#include "CCurveWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

QPolygonF poly(std::initializer_list<QPointF> pts)
{
    return QPolygonF(QVector<QPointF>(pts));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The curve every caller relies on: at least two points, strictly growing x,
// everything inside the widget, the ends at the left and right edges with
// their lock flags.
void expectValidCurve(const CCurveWidget& w)
{
    const QPolygonF pts = w.points();
    // Stops the helper before first() and last() would be called on an empty polygon.
    ASSERT_GE(pts.size(), 2);
    EXPECT_EQ(pts.first().x(), 0.0);
    EXPECT_EQ(pts.last().x(), double(w.width()));
    for (int i = 0; i < pts.size(); ++i) {
        EXPECT_TRUE(std::isfinite(pts[i].x()) && std::isfinite(pts[i].y()));
        EXPECT_GE(pts[i].y(), 0.0);
        EXPECT_LE(pts[i].y(), double(w.height()));
        if (i > 0) {
            EXPECT_LT(pts[i - 1].x(), pts[i].x()) << "point " << i;
        }
        // Lock values go by position: 9 for the left end, 2 for the right end and 0 for the free
        // points between.
        const uint32_t expected = i == 0 ? 9u : i == pts.size() - 1 ? 2u : 0u;
        EXPECT_EQ(w.pointEditor()->pointLock(i), expected) << "point " << i;
    }
}

TEST(CCurveWidget, StartsWithTheIdentityCurve)
{
    CCurveWidget w;
    const double cw = w.width(), ch = w.height();
    EXPECT_EQ(w.points(), poly({QPointF(0, ch), QPointF(cw, 0)}));
    // defaultPoints() is in the form setPoints() takes, with the widget's size appended as
    // reference; points() leaves that entry out.
    EXPECT_EQ(w.defaultPoints(), poly({QPointF(0, ch), QPointF(cw, 0), QPointF(cw, ch)}));
    EXPECT_EQ(w.pointEditor()->pointLock(0), 9u);
    EXPECT_EQ(w.pointEditor()->pointLock(1), 2u);
}

TEST(CCurveWidget, ScalesAListFromItsReferenceSize)
{
    CCurveWidget w;
    w.resize(200, 200);
    // The reference of 100 by 100 on a 200 by 200 widget doubles each coordinate, so {50, 50}
    // arrives at {100, 100}.
    w.setPoints(poly({{0, 100}, {50, 50}, {100, 0}, {100, 100}}));
    EXPECT_EQ(w.points(), poly({{0, 200}, {100, 100}, {200, 0}}));
    EXPECT_EQ(w.pointEditor()->pointLock(0), 9u);
    EXPECT_EQ(w.pointEditor()->pointLock(1), 0u);
    EXPECT_EQ(w.pointEditor()->pointLock(2), 2u);
}

TEST(CCurveWidget, BoundsPointsOutsideTheReference)
{
    CCurveWidget w;
    w.resize(200, 200);
    // After doubling, y = 170 is 340 and is bounded to the height of 200, while y = -20 is -40 and
    // becomes 0.
    w.setPoints(poly({{0, 100}, {50, 170}, {100, -20}, {100, 100}}));
    EXPECT_EQ(w.points(), poly({{0, 200}, {100, 200}, {200, 0}}));
}

struct BadList {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    QPolygonF list;
    QPolygonF expected; // empty: the default curve
};

class CCurveWidgetBadList : public ::testing::TestWithParam<BadList> {};

TEST_P(CCurveWidgetBadList, LeavesAValidCurve)
{
    CCurveWidget w;
    w.resize(200, 200);
    // A valid curve other than the default comes first, so a rejected list has to bring back the
    // default and not just leave the earlier curve standing.
    w.setPoints(poly({{0, 100}, {50, 20}, {100, 0}, {100, 100}}));
    w.setPoints(GetParam().list);
    expectValidCurve(w);
    const QPolygonF expected = GetParam().expected.isEmpty() ? poly({{0, 200}, {200, 0}}) : GetParam().expected;
    EXPECT_EQ(w.points(), expected);
    std::vector<float> table;
    w.curveTable(table);
    for (float v : table)
        ASSERT_TRUE(std::isfinite(v));
}

// Expected points are in widget pixels, twice the listed values. In "equal_x_later_wins" {50, 20}
// beats {50, 80} and gives {100, 40}. In "all_equal_x" the two points collapse into one, too few
// for a curve, so the default is expected. In "ends_off_the_edges" the outer points at x = 10 and
// 90 keep their y but are set to x = 0 and 200.
INSTANTIATE_TEST_SUITE_P(
    Lists, CCurveWidgetBadList,
    ::testing::Values(
        BadList{"empty", QPolygonF(), QPolygonF()},
        BadList{"only_reference", poly({{100, 100}}), QPolygonF()},
        BadList{"one_point", poly({{0, 100}, {100, 100}}), QPolygonF()},
        BadList{"zero_reference_width", poly({{0, 100}, {50, 50}, {100, 0}, {0, 100}}), QPolygonF()},
        BadList{"zero_reference_height", poly({{0, 100}, {50, 50}, {100, 0}, {100, 0}}), QPolygonF()},
        BadList{"negative_reference", poly({{0, 100}, {50, 50}, {100, 0}, {-100, 100}}), QPolygonF()},
        BadList{"nan_reference", poly({{0, 100}, {100, 0}, {kNaN, 100}}), QPolygonF()},
        BadList{"infinite_reference", poly({{0, 100}, {100, 0}, {100, std::numeric_limits<double>::infinity()}}), QPolygonF()},
        BadList{"unsorted", poly({{100, 0}, {0, 100}, {50, 50}, {100, 100}}), poly({{0, 200}, {100, 100}, {200, 0}})},
        BadList{"equal_x_later_wins", poly({{0, 100}, {50, 80}, {50, 20}, {100, 0}, {100, 100}}), poly({{0, 200}, {100, 40}, {200, 0}})},
        BadList{"all_equal_x", poly({{50, 100}, {50, 0}, {100, 100}}), QPolygonF()},
        BadList{"nan_point_dropped", poly({{0, 100}, {kNaN, 50}, {50, kNaN}, {100, 0}, {100, 100}}), poly({{0, 200}, {200, 0}})},
        BadList{"ends_off_the_edges", poly({{10, 100}, {50, 50}, {90, 0}, {100, 100}}), poly({{0, 200}, {100, 100}, {200, 0}})},
        BadList{"ends_beyond_the_reference", poly({{-30, 100}, {50, 50}, {130, 0}, {100, 100}}), poly({{0, 200}, {100, 100}, {200, 0}})}),
    [](const ::testing::TestParamInfo<BadList>& info) { return info.param.name; });

TEST(CCurveWidget, ResetReturnsToTheDefaultCurve)
{
    CCurveWidget w;
    w.resize(160, 180);
    w.setPoints(poly({{0, 100}, {50, 20}, {100, 0}, {100, 100}}));
    w.resetPoints();
    // The default curve is built for the current 160 by 180 size, not for the reference of the
    // list before it.
    EXPECT_EQ(w.points(), poly({{0, 180}, {160, 0}}));
}

class CCurveSpline : public ::testing::Test {
protected:
    void SetUp() override { w.resize(200, 200); }
    std::vector<double> spline(const QPolygonF& pts)
    {
        std::vector<double> v;
        w.pointEditor()->splineValues(pts, v);
        // An EXPECT, since a fatal assertion can only be used in a function returning void.
        EXPECT_EQ(v.size(), 1024u);
        return v;
    }
    CCurveWidget w;
};

TEST_F(CCurveSpline, TwoPointsFallLinearlyThenStayAtZero)
{
    const auto v = spline(poly({{0, 200}, {200, 0}}));
    for (int x = 0; x <= 200; ++x)
        ASSERT_NEAR(v[x], 200.0 - x, 1e-9) << x;
    // Columns past the last point must be exactly 0, so there is no tolerance here.
    for (int x = 201; x < 1024; ++x)
        ASSERT_EQ(v[x], 0.0) << x;
}

TEST_F(CCurveSpline, SymmetricPointsGiveASymmetricCurve)
{
    // The 0.045 below solves the middle equation 2 * (100 + 100) * s = 6 * (1.5 + 1.5), with
    // slopes of -1.5 and 1.5 on the two sides. The 125 is the straight line's value halfway
    // between 200 and 50.
    const auto v = spline(poly({{0, 200}, {100, 50}, {200, 200}}));
    // Natural spline: s = (0, 0.045, 0); at x = 50, a = b = 0.5:
    // 125 + 2 * (0.125 - 0.5) * 0.045 * 100^2 / 6 / 2 = 96.875.
    EXPECT_NEAR(v[50], 96.875, 1e-9);
    EXPECT_NEAR(v[100], 50.0, 1e-9);
    for (int d = 0; d <= 100; ++d)
        ASSERT_NEAR(v[100 - d], v[100 + d], 1e-9) << d;
}

TEST_F(CCurveSpline, OvershootIsClampedToTheWidget)
{
    // A sharp dip to 0 and back overshoots below 0 and above the height.
    const auto v = spline(poly({{0, 200}, {20, 0}, {40, 200}, {60, 0}, {200, 0}}));
    int clampedLow = 0;
    for (double value : v) {
        ASSERT_GE(value, 0.0);
        ASSERT_LE(value, 200.0);
        clampedLow += value == 0.0;
    }
    // Zeros expected without any overshoot: 824 columns from x = 200 to 1023, plus the given
    // points at x = 20 and x = 60, 826 in all. One more means a negative value was clamped.
    EXPECT_GT(clampedLow, 1024 - 200 + 2);
}

TEST_F(CCurveSpline, EqualXNeverDividesByZero)
{
    // Passed straight to the spline, because setPoints() would have merged the two points at x =
    // 100. The interval between them has no width, and the later point's y of 50 is the value
    // there.
    const auto v = spline(poly({{0, 200}, {100, 150}, {100, 50}, {200, 0}}));
    for (double value : v)
        ASSERT_TRUE(std::isfinite(value));
    EXPECT_NEAR(v[100], 50.0, 1e-9);
}

TEST_F(CCurveSpline, CurveTableOfTheDefaultCurveFallsFromHeightToZero)
{
    std::vector<float> table;
    w.resetPoints();
    w.curveTable(table);
    ASSERT_EQ(table.size(), 1024u);
    // The 1024 entries span the whole width whatever its pixel count: entry 0 is the height 200,
    // entry 1023 is 0, and entry 511 is 200 * 512 / 1023, about 100.1. The tolerance is wider than
    // for the spline because the table holds floats.
    for (int x = 0; x < 1024; ++x)
        ASSERT_NEAR(table[x], 200.0 * (1023 - x) / 1023.0, 1e-3) << x;
}

} // namespace

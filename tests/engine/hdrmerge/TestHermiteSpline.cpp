/*
 * Exercises a piecewise cubic curve held as knot positions, values and slopes, mostly on curves
 * whose right answers follow from a formula or short arithmetic. Apart from one identity line,
 * each spline is built by a helper that sets the knots first and then overwrites the values and
 * slopes. The tests read the curve back directly or through basis weights, and some first reshape
 * it by forcing it to rise, halving wide gaps or rescaling both axes. Limits get their own checks:
 * points outside the knots, points exactly on a knot, flat segments and knots that coincide.
 */
#include "hdrmerge/HermiteSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Vesk;

namespace {

// The three lists must have the same length: the value and slope vectors are replaced whole, and a
// segment uses entries i and i + 1 of both.
HermiteSpline splineOf(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& s)
{
    HermiteSpline spline;
    spline.setKnots(static_cast<int>(x.size()), x.data());
    spline.values() = y;
    spline.slopes() = s;
    return spline;
}

} // namespace

TEST(HermiteSpline, ReproducesACubicAndContinuesLinearly)
{
    // y = 0.001 x^3 - 0.02 x^2 + x, knots at 0, 10, 30: one cubic, so every
    // segment must reproduce it exactly (up to single precision).
    auto f = [](float x) { return 0.001f * x * x * x - 0.02f * x * x + x; };
    // The derivative of f supplies the knot slopes; with any other slopes the segments would not
    // match the cubic.
    auto df = [](float x) { return 0.003f * x * x - 0.04f * x + 1.f; };
    HermiteSpline spline = splineOf({ 0.f, 10.f, 30.f }, { f(0), f(10), f(30) }, { df(0), df(10), df(30) });

    for (float x : { 1.f, 5.f, 10.f, 17.5f, 29.f }) {
        float v = 0.f, s = 0.f;
        ASSERT_TRUE(spline.evaluate(x, v, s)) << x;
        EXPECT_NEAR(v, f(x), 1e-3f) << x;
        EXPECT_NEAR(s, df(x), 1e-3f) << x;
    }
    // Outside the knots: the tangent lines at the end knots.
    EXPECT_FLOAT_EQ(spline.value(-4.f), f(0) - 4.f * df(0));
    EXPECT_FLOAT_EQ(spline.value(0.f), f(0));
    // Here f(30) = 39 and df(30) = 2.5, so ten units past the last knot the line reaches 64.
    EXPECT_NEAR(spline.value(40.f), f(30) + 10.f * df(30), 1e-4f);
    float v = 0.f, s = 0.f;
    spline.evaluate(50.f, v, s);
    EXPECT_FLOAT_EQ(s, df(30));
}

// The fit places knots where the evidence is, often a few values apart just
// below 255: such a segment must evaluate as well as one near 0.
TEST(HermiteSpline, NarrowSegmentsFarFromZeroEvaluateExactly)
{
    for (float x0 : { 0.f, 100.f, 252.f }) {
        for (float h : { 1.f, 3.f, 30.f }) {
            HermiteSpline spline = splineOf({ x0, x0 + h }, { 150.f, 152.f }, { 1.5f, 2.5f });
            for (int i = 0; i <= 10; ++i) {
                const double t = i / 10.0;
                // The reference is computed in double from the local t, so the size of x0 cannot
                // cost it precision. Slopes are per unit of x, hence the factor h. For h = 30 and
                // t = 0.5 it gives 75 + 5.625 + 76 - 9.375 = 147.25.
                const double expected = (2 * t * t * t - 3 * t * t + 1) * 150.0 + h * (t * t * t - 2 * t * t + t) * 1.5
                    + (3 * t * t - 2 * t * t * t) * 152.0 + h * (t * t * t - t * t) * 2.5;
                EXPECT_NEAR(spline.value(x0 + h * static_cast<float>(t)), expected, 1e-3) << x0 << " + " << h << " t " << t;
            }
        }
    }
}

TEST(HermiteSpline, BasisWeightsGiveTheCurveAndMarkOutside)
{
    HermiteSpline spline = splineOf({ 0.f, 8.f, 20.f }, { 1.f, 3.f, 4.f }, { 0.5f, 0.2f, 0.1f });

    const HermiteSpline::Basis atStart = spline.basisAt(0.f);
    EXPECT_EQ(atStart.segment, 0);
    EXPECT_FLOAT_EQ(atStart.h00, 1.f);
    EXPECT_FLOAT_EQ(atStart.h10h, 0.f);
    EXPECT_FLOAT_EQ(atStart.h01, 0.f);
    EXPECT_FLOAT_EQ(atStart.h11h, 0.f);

    EXPECT_EQ(spline.basisAt(-0.5f).segment, -1);
    EXPECT_EQ(spline.basisAt(20.5f).segment, -1);
    // Exactly at an inner knot: the segment that ends there.
    EXPECT_EQ(spline.basisAt(8.f).segment, 0);

    const auto& y = spline.values();
    const auto& s = spline.slopes();
    for (float x : { 3.f, 8.f, 12.f, 19.9f }) {
        const HermiteSpline::Basis b = spline.basisAt(x);
        ASSERT_GE(b.segment, 0);
        // The slope weights h10h and h11h already include the segment width, so the slopes are
        // multiplied in as they are.
        const float byBasis = b.h00 * y[b.segment] + b.h10h * s[b.segment] + b.h01 * y[b.segment + 1]
            + b.h11h * s[b.segment + 1];
        EXPECT_NEAR(byBasis, spline.value(x), 1e-4f) << x;
    }
}

TEST(HermiteSpline, MakeMonotoneLowersValuesTowardTheMiddle)
{
    HermiteSpline spline = splineOf({ 0.f, 1.f, 2.f, 3.f }, { 0.f, 5.f, 3.f, 8.f }, { 1.f, 1.f, 1.f, 1.f });
    // Knot 1 holds 5, above the middle value 3, so it is pulled down to just below it; the other
    // values already rise and stay.
    spline.makeMonotone();
    // Middle knot m = 2; eps = (8 - 0) * 0.0001.
    const std::vector<float> expected { 0.f, 3.f - 0.0008f, 3.f, 8.f };
    ASSERT_EQ(spline.values().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(spline.values()[i], expected[i]) << i;
}

TEST(HermiteSpline, MakeMonotoneLimitsSteepSlopes)
{
    // Secant 1, slopes 3 and 3: alpha^2 + beta^2 = 18 > 9, both scaled by 3 / sqrt(18).
    HermiteSpline spline = splineOf({ 0.f, 10.f }, { 0.f, 10.f }, { 3.f, 3.f });
    spline.makeMonotone();
    EXPECT_NEAR(spline.slopes()[0], 2.1213f, 1e-4f);
    EXPECT_NEAR(spline.slopes()[1], 2.1213f, 1e-4f);

    // Negative slopes become the secant.
    HermiteSpline negative = splineOf({ 0.f, 4.f }, { 0.f, 2.f }, { -1.f, -0.5f });
    negative.makeMonotone();
    EXPECT_FLOAT_EQ(negative.slopes()[0], 0.5f);
    EXPECT_FLOAT_EQ(negative.slopes()[1], 0.5f);

    // A flat segment keeps no slope, so it cannot overshoot; no division by 0.
    HermiteSpline flat = splineOf({ 0.f, 4.f, 8.f }, { 1.f, 1.f, 3.f }, { 2.f, 0.f, 0.5f });
    // The middle knot belongs to both segments, so its slope must stay 0 for the flat one even
    // though the next one rises.
    flat.makeMonotone();
    EXPECT_FLOAT_EQ(flat.slopes()[0], 0.f);
    EXPECT_FLOAT_EQ(flat.slopes()[1], 0.f);
    for (float x = 0.f; x < 8.f; x += 0.25f)
        EXPECT_LE(flat.value(x), flat.value(x + 0.25f) + 1e-5f) << x;
}

TEST(HermiteSpline, RefineHalvesGapsAndKeepsTheCurve)
{
    HermiteSpline spline = splineOf({ 0.f, 100.f }, { 0.f, 60.f }, { 1.f, 0.2f });
    // Sampled before refining, at the same positions as the loop below, so that index i pairs the
    // two curves.
    std::vector<float> before;
    for (float x = 0.f; x <= 100.f; x += 12.5f)
        before.push_back(spline.value(x));

    // The gap of 100 is halved to 50, still above 30, and again to 25, which fits.
    spline.refine(30.f);
    EXPECT_EQ(spline.positions(), (std::vector<float> { 0.f, 25.f, 50.f, 75.f, 100.f }));
    EXPECT_FALSE(spline.isPrepared());
    size_t i = 0;
    for (float x = 0.f; x <= 100.f; x += 12.5f, ++i)
        EXPECT_NEAR(spline.value(x), before[i], 1e-3f) << x;
}

TEST(HermiteSpline, ScaleMapsToTheUnitRange)
{
    HermiteSpline spline = splineOf({ 0.f, 128.f, 256.f }, { 0.f, 100.f, 256.f }, { 1.f, 0.9f, 1.4f });
    // Positions and values are both divided by 256, so slopes, being their ratio, do not change.
    spline.scale(256.f);
    EXPECT_FLOAT_EQ(spline.value(1.f), 1.f);
    EXPECT_FLOAT_EQ(spline.positions()[1], 0.5f);
    EXPECT_FLOAT_EQ(spline.values()[1], 100.f / 256.f);
    EXPECT_FLOAT_EQ(spline.slopes()[2], 1.4f);

    const HermiteSpline line = HermiteSpline::identity(1.f);
    HermiteSpline copy = line;
    EXPECT_FLOAT_EQ(copy.value(0.3f), 0.3f);
}

TEST(HermiteSpline, CoincidingKnotsNeverDivideByZero)
{
    // The first segment has zero width, so dividing by it would give NaN. The second is a straight
    // line of slope 0.5, which gives 2.5 at x = 5.
    HermiteSpline spline = splineOf({ 0.f, 0.f, 10.f }, { 0.f, 0.f, 5.f }, { 0.5f, 0.5f, 0.5f });
    const HermiteSpline::Basis b = spline.basisAt(0.f);
    EXPECT_EQ(b.segment, 0);
    EXPECT_FLOAT_EQ(b.h00, 1.f);
    EXPECT_TRUE(std::isfinite(spline.value(0.f)));
    EXPECT_NEAR(spline.value(5.f), 2.5f, 1e-4f);
}

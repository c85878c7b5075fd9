#include "hdrmerge/HdrMerge.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

// A picture with every 8-bit value in each channel, in shuffled channel
// combinations, so that the joint histograms are well filled.
cv::Mat spreadPicture(int width = 256, int height = 64)
{
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(x), static_cast<uint8_t>((x + 3 * y) % 256),
                                                 static_cast<uint8_t>((255 - x + 5 * y) % 256));
    return image;
}

} // namespace

TEST(TransferCurves, RepairMonotoneFollowsTheEvidence)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> head;    // first entries; the rest rise to 255
        std::vector<int64_t> support; // of the first entries; the rest 0
        std::vector<uint8_t> expected;
    };
    const std::vector<Case> cases {
        { "smaller support behind: walk back to it", { 10, 20, 15 }, { 5, 1, 9 }, { 10, 15, 15 } },
        { "larger support behind: raise to it", { 10, 20, 15 }, { 5, 9, 1 }, { 10, 20, 20 } },
        { "an empty row is raised to its predecessor", { 30, 40, 0, 50 }, { 7, 7, 0, 7 }, { 30, 40, 40, 50 } },
        { "a long run is lowered", { 10, 60, 61, 62, 20 }, { 9, 1, 1, 1, 5 }, { 10, 20, 20, 20, 20 } },
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 256> table {};
        std::array<int64_t, 256> support {};
        for (int i = 0; i < 256; ++i)
            table[i] = i < static_cast<int>(c.head.size()) ? c.head[i] : 255;
        std::copy(c.support.begin(), c.support.end(), support.begin());
        repairMonotone(table.data(), support.data());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(table[i], c.expected[i]) << c.name << " entry " << i;
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(table[i], table[i - 1]) << c.name << " entry " << i;
    }
}

TEST(TransferCurves, HalfAsBrightPairGivesTheHalfCurve)
{
    const cv::Mat bright = spreadPicture();
    cv::Mat dark;
    bright.convertTo(dark, CV_8UC3, 0.5); // rounds half to even; no clipping
    for (const bool sixteen : { false, true }) {
        std::vector<cv::Mat> images { dark, bright };
        if (sixteen) {
            for (cv::Mat& image : images)
                image.convertTo(image, CV_16UC3, 256.0); // high byte = the 8-bit value
        }
        ContextPtr context = contextOf(images);
        ASSERT_NE(context, nullptr);
        fitTransferCurves(context.get());
        ASSERT_EQ(context->lumCurves.size(), 1u);
        for (auto* list : { &context->bCurves, &context->gCurves, &context->rCurves, &context->lumCurves }) {
            HermiteSpline& curve = list->front();
            // Pixels with a channel at the clip level (240) stay out of the
            // luminance curve; in this picture that is most of those above
            // about 0.85, so the top of that curve rests on fewer pixels.
            const bool luminance = list == &context->lumCurves;
            for (float x = 0.05f; x < 0.95f; x += 0.05f)
                EXPECT_NEAR(curve.value(x), x / 2.f, (luminance && x > 0.86f ? 2.5f : 1.5f) / 256.f)
                    << "x " << x << (sixteen ? " 16-bit" : " 8-bit");
            // Non-decreasing everywhere, also beyond the fitted stretch.
            for (float x = 0.f; x < 1.f; x += 1.f / 128.f)
                EXPECT_LE(curve.value(x), curve.value(x + 1.f / 128.f) + 1e-6f) << x;
        }

        uint8_t table[256];
        chainTable(context->lumCurves, 1, 1, table);
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(table[c], c);
        chainTable(context->lumCurves, 1, 0, table);
        EXPECT_NEAR(table[200], 100, 2);
        EXPECT_NEAR(chainValue(context->lumCurves, 0.5f, 1, 0), 0.25f, 1.5f / 256.f);
    }
}

// A third of the pixels are a lit red surface that clips in the brighter
// input's red: their luminance index there (about 118) says nothing of their
// light, and the darker input shows them far brighter than half of it. They
// stay out of the luminance curve, which keeps the half curve; the red
// curve meets them only at 255.
TEST(TransferCurves, PixelsWithAClippedChannelStayOutOfTheLuminanceCurve)
{
    const cv::Mat bright = spreadPicture();
    cv::Mat dark;
    bright.convertTo(dark, CV_8UC3, 0.5);
    cv::Mat litBright = bright.clone(), litDark = dark.clone();
    for (int y = 0; y < bright.rows; ++y) {
        for (int x = 0; x < bright.cols; ++x) {
            if ((x + y) % 3 != 0)
                continue;
            litBright.at<cv::Vec3b>(y, x) = cv::Vec3b(60, 60, x % 2 ? 255 : 245); // JPEG leaves some below the top
            litDark.at<cv::Vec3b>(y, x) = cv::Vec3b(30, 30, 220);
        }
    }
    ContextPtr context = contextOf({ litDark, litBright });
    ASSERT_NE(context, nullptr);
    fitTransferCurves(context.get());
    HermiteSpline& luminance = context->lumCurves.front();
    for (float x = 0.3f; x < 0.6f; x += 0.02f)
        EXPECT_NEAR(luminance.value(x), x / 2.f, 1.5f / 256.f) << "x " << x;
    HermiteSpline& red = context->rCurves.front();
    for (float x = 0.05f; x < 0.85f; x += 0.05f)
        EXPECT_NEAR(red.value(x), x / 2.f, 1.5f / 256.f) << "x " << x;
}

// What a curve rests on: a pair with counts in one brighter value only (nine
// pixels of one colour) gives a curve through that one point, whose span is
// that value alone; a "brighter" input that is darker in a channel gives no
// counts there at all: the identity, with an empty span, which no band trusts.
TEST(TransferCurves, PairsWithLittleOrNoEvidenceSayHowLittle)
{
    cv::Mat tinyDark(3, 3, CV_8UC3, cv::Scalar(40, 50, 60));
    cv::Mat tinyBright(3, 3, CV_8UC3, cv::Scalar(80, 100, 120));
    {
        ContextPtr context = contextOf({ tinyDark, tinyBright });
        ASSERT_NE(context, nullptr);
        fitTransferCurves(context.get());
        EXPECT_NEAR(context->gCurves.front().value(100.5f / 256.f), 50.5f / 256.f, 1.5f / 256.f);
        ASSERT_EQ(context->gSpans.size(), 1u);
        EXPECT_FALSE(context->gSpans.front().empty);
        EXPECT_FLOAT_EQ(context->gSpans.front().first, 100.f / 256.f);
        EXPECT_FLOAT_EQ(context->gSpans.front().last, 101.f / 256.f);
        EXPECT_EQ(deghostImages(context.get()), 0); // and the rest of the road holds
    }
    cv::Mat crossedDark(40, 40, CV_8UC3, cv::Scalar(10, 200, 10));
    cv::Mat crossedBright(40, 40, CV_8UC3, cv::Scalar(200, 10, 200)); // brighter overall, G lower
    {
        ContextPtr context = contextOf({ crossedDark, crossedBright });
        ASSERT_NE(context, nullptr);
        fitTransferCurves(context.get());
        HermiteSpline& green = context->gCurves.front();
        EXPECT_FLOAT_EQ(green.value(0.3f), 0.3f);
        EXPECT_FLOAT_EQ(green.value(0.9f), 0.9f);
        ASSERT_EQ(context->gSpans.size(), 1u);
        EXPECT_TRUE(context->gSpans.front().empty);
        EXPECT_EQ(deghostImages(context.get()), 0);
        EXPECT_EQ(cv::countNonZero(context->ghostMask), 0);
    }
}

TEST(TransferCurves, OneInputHasNoPairs)
{
    const std::vector<cv::Mat> images { spreadPicture(32, 8) };
    ContextPtr context = contextOf(images);
    fitTransferCurves(context.get());
    EXPECT_TRUE(context->lumCurves.empty());
    EXPECT_TRUE(context->rCurves.empty());
}

// Tables and supports as a film-like bracket's brightest pair leaves them:
// the brighter input holds only its top values (everything darker in the
// scene clips nowhere else, the rest clips), with the support piled up just
// below 255. The fit must follow the evidence it has: a single-precision
// solve left a free combination at -1e9, and quantile knots that fell on one
// value left one cubic for everything below them.
TEST(TransferCurves, FitFollowsEvidenceCrowdedBelowTheClip)
{
    struct Case {
        const char* name;
        int first;        // first row with evidence
        int pileFrom;     // rows from here on carry most of the support
        double slope;     // darker = slope * (brighter - first) + offset in the evidence
        double offset;
    };
    const Case cases[] = {
        { "evidence only in the top thirty values", 224, 250, 1.2, 100.0 },
        { "evidence from the middle, support piled at the top", 117, 252, 0.75, 45.0 },
        { "evidence over the whole range, piled at the top", 8, 250, 0.6, 4.0 },
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 256> table {};
        std::array<int64_t, 256> support {};
        for (int r = 0; r < 256; ++r) {
            if (r < c.first) {
                table[r] = 0;
                continue;
            }
            table[r] = static_cast<uint8_t>(std::min(255.0, c.slope * (r - c.first) + c.offset));
            support[r] = r >= c.pileFrom ? 2000000 : 60;
        }
        HermiteSpline curve;
        CurveSpan span;
        fitChannelCurve(table.data(), support.data(), curve, 255, &span);
        EXPECT_FALSE(span.empty) << c.name;
        EXPECT_EQ(span.first, static_cast<float>(c.first)) << c.name;
        // Within 4 levels, inside the bands' 6: beside a pile of a million
        // pixels the sparse rows weigh little, and the pile's own rounding
        // tilts the segment that holds it.
        for (int r = c.first; r < 255; ++r)
            EXPECT_NEAR(curve.value(r + 0.5f), table[r] + 0.5, 4.0) << c.name << ", row " << r;
    }
}

// The bounds a chain of curves gives, with and without evidence: two curves
// that halve (input 2 to 1, 1 to 0), each with evidence over part of its range.
TEST(TransferCurves, ChainBoundsTrustCurvesOnlyWhereTheyHadEvidence)
{
    HermiteSpline half;
    const float knots[2] = { 0.f, 1.f };
    half.setKnots(2, knots);
    half.values()[1] = 0.5f;
    half.slopes()[0] = half.slopes()[1] = 0.5f;
    std::vector<HermiteSpline> curves { half, half };
    struct Case {
        const char* name;
        std::vector<CurveSpan> spans;
        float x;
        float low;
        float high;
    };
    const CurveSpan whole { 0.f, 1.f, false };
    const CurveSpan middle { 0.25f, 0.75f, false };
    const CurveSpan none { 0.f, 1.f, true };
    const std::vector<Case> cases {
        // spans[1] belongs to the first step (input 2 to 1), spans[0] to the second.
        { "no spans: the curves everywhere", {}, 0.8f, 0.2f, 0.2f },
        { "inside every span: the chained value", { whole, whole }, 0.6f, 0.15f, 0.15f },
        // 0.9 lies above the first step's span: at least what its top (0.75)
        // gives, at most what the whole of input 1 gives in input 0.
        { "above a span: its top bounds from below", { whole, middle }, 0.9f, 0.1875f, 0.5f },
        { "below a span: its bottom bounds from above", { whole, middle }, 0.2f, 0.f, 0.0625f },
        { "the first step lands below the second's span", { middle, whole }, 0.3f, 0.f, 0.125f },
        { "a curve without evidence bounds nothing", { none, whole }, 0.5f, 0.f, 1.f },
    };
    for (const Case& c : cases) {
        float low = -1.f, high = -1.f;
        chainBounds(curves, c.spans, c.x, 2, 0, low, high);
        EXPECT_NEAR(low, c.low, 1e-6f) << c.name;
        EXPECT_NEAR(high, c.high, 1e-6f) << c.name;
    }
}

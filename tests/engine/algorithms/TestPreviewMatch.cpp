// The match of a developed raw picture to its embedded preview, as pure
// functions: the bit index, the clip to white, the table and the per-pixel
// move, and the 16-to-8-bit conversion.

#include "algorithms/PreviewMatch.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <numeric>

using Vesk::PreviewMatch;

namespace {

// Entry k holds k, so the looked-up target equals the pixel's own luma and the gain comes out as
// exactly one.
std::vector<uint32_t> identityTable()
{
    std::vector<uint32_t> table(PreviewMatch::SourceBins);
    std::iota(table.begin(), table.end(), 0u);
    return table;
}

std::vector<uint32_t> constantTable(uint32_t value)
{
    // Sends luma 1 and up to one target, which lets a test choose the gain: target over the
    // pixel's luma.
    std::vector<uint32_t> table(PreviewMatch::SourceBins, value);
    // Entry 0 stays 0, as in a built table, where black maps to black.
    table[0] = 0;
    return table;
}

// Every grey level of `levels` equally often, as an 8-bit preview and as the
// same picture developed to 16 bits (v x 257).
cv::Mat greys8(const std::vector<int>& levels)
{
    // One column per level and four rows, so a level listed twice weighs twice: 40 in {10, 40, 40,
    // 90, 200, 250} covers 8 of 24 pixels.
    cv::Mat picture(4, static_cast<int>(levels.size()), CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uchar>(levels[static_cast<size_t>(x)]));
    return picture;
}

// 257 = 65535 / 255, so 0 stays 0, 255 becomes 65535 and a grey v lands exactly on v x 257 with no
// rounding.
cv::Mat to16(const cv::Mat& eight)
{
    cv::Mat sixteen;
    eight.convertTo(sixteen, CV_16UC3, 257.0);
    return sixteen;
}

} // namespace

// --- highestBitIndex -------------------------------------------------------------

struct BitCase {
    const char* name;
    uint32_t value;
    int index;
};

class HighestBit : public ::testing::TestWithParam<BitCase> { };

// Zero has no set bit, yet its expected index is 0, the same as for the value 1. A caller that
// must tell the two apart has to test for zero itself.
TEST_P(HighestBit, Index)
{
    EXPECT_EQ(PreviewMatch::highestBitIndex(GetParam().value), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Values, HighestBit,
                         ::testing::Values(BitCase{"Zero", 0u, 0}, BitCase{"One", 1u, 0}, BitCase{"Two", 2u, 1},
                                           BitCase{"LowHalfTop", 65535u, 15}, BitCase{"HighHalfFirst", 65536u, 16},
                                           BitCase{"UnityGainPlusOne", 65537u, 16},
                                           BitCase{"TopBit", 0x80000000u, 31}, BitCase{"AllBits", 0xFFFFFFFFu, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- clipToWhiteKeepingLuma ---------------------------------------------------------

struct ClipCase {
    // The three channels are given sorted by size, not by colour; target is the luma the pixel
    // should keep while its largest channel is brought down to 65535.
    const char* name;
    uint32_t smallest, middle, largest, target;
    uint32_t wantSmallest, wantMiddle, wantLargest;
};

class ClipToWhite : public ::testing::TestWithParam<ClipCase> { };

TEST_P(ClipToWhite, Values)
{
    const ClipCase& c = GetParam();
    // The function changes its first three arguments in place and the parameter is const, so it
    // works on copies. Each channel's distance from the target is multiplied by the factor and
    // truncated. For 30000 against 40000 that is 10000 x 33469 / 65536 = 5106, giving 34894; 50000
    // gives 45106. A largest channel of exactly 65535 counts as in range and nothing moves. With
    // the target itself at white the factor is 0 and the three channels collapse onto 65535.
    uint32_t s = c.smallest, m = c.middle, l = c.largest;
    PreviewMatch::clipToWhiteKeepingLuma(s, m, l, c.target);
    EXPECT_EQ(s, c.wantSmallest);
    EXPECT_EQ(m, c.wantMiddle);
    EXPECT_EQ(l, c.wantLargest);
}

// factor = (65535 - 40000) x 65536 / (90000 - 40000) = 33469 (in 1/65536).
INSTANTIATE_TEST_SUITE_P(Cases, ClipToWhite,
                         ::testing::Values(ClipCase{"InRange", 10, 20, 65535, 30000, 10, 20, 65535},
                                           ClipCase{"MiddleBelowTarget", 1000, 30000, 90000, 40000, 20083, 34894, 65535},
                                           ClipCase{"MiddleAboveTarget", 1000, 50000, 90000, 40000, 20083, 45106, 65535},
                                           ClipCase{"TargetAtWhite", 0, 70000, 80000, 65535, 65535, 65535, 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- applyPreviewMatch ----------------------------------------------------------------

TEST(ApplyPreviewMatch, BlackStaysAndTheIdentityTableChangesNothing)
{
    const std::vector<uint32_t> identity = identityTable();
    uint16_t black[3] = {0, 0, 0};
    // Luma 0 offers no ratio to scale by, so the pixel has to come through untouched although the
    // rest of the table asks for 30000.
    PreviewMatch::applyPreviewMatch(black, constantTable(30000));
    EXPECT_EQ(black[0], 0);
    EXPECT_EQ(black[1], 0);
    EXPECT_EQ(black[2], 0);
    // Luma 0 with a channel lit (a tiny blue) stays as well.
    uint16_t blue[3] = {2, 0, 0};
    // Channels are in blue, green, red order. Blue weighs so little that a value of 2 still gives
    // luma 0, hence the same path as pure black.
    PreviewMatch::applyPreviewMatch(blue, constantTable(30000));
    EXPECT_EQ(blue[0], 2);

    for (const cv::Vec3i& p : {cv::Vec3i(1, 2, 3), cv::Vec3i(100, 5000, 65535), cv::Vec3i(65535, 65535, 65535),
                               cv::Vec3i(40000, 20000, 10)}) {
        uint16_t pixel[3] = {static_cast<uint16_t>(p[0]), static_cast<uint16_t>(p[1]), static_cast<uint16_t>(p[2])};
        // A gain of exactly 65536 / 65536 loses nothing to truncation, so equality is exact even
        // for white and for strongly coloured pixels.
        PreviewMatch::applyPreviewMatch(pixel, identity);
        EXPECT_EQ(pixel[0], p[0]);
        EXPECT_EQ(pixel[1], p[1]);
        EXPECT_EQ(pixel[2], p[2]);
    }
}

TEST(ApplyPreviewMatch, DarkerTargetScalesEveryChannel)
{
    uint16_t pixel[3] = {8000, 20000, 30000};
    const uint32_t luma = PreviewMatch::luma16(8000, 20000, 30000);
    PreviewMatch::applyPreviewMatch(pixel, constantTable(luma / 2));
    // The expected values repeat the fixed-point steps: the gain is truncated to 1/65536, then
    // each product is truncated again. Rounding either step differently would break the exact
    // comparisons below.
    const uint32_t gain = ((luma / 2) << 16) / luma;
    EXPECT_EQ(pixel[0], (8000u * gain) >> 16);
    EXPECT_EQ(pixel[1], (20000u * gain) >> 16);
    EXPECT_EQ(pixel[2], (30000u * gain) >> 16);
    // Hue kept: the ratios stay within rounding.
    EXPECT_NEAR(static_cast<double>(pixel[2]) / pixel[0], 30000.0 / 8000.0, 0.01);
}

TEST(ApplyPreviewMatch, BrighterTargetWithinWhiteKeepsTheRatios)
{
    uint16_t pixel[3] = {1000, 2000, 3000};
    const uint32_t luma = PreviewMatch::luma16(1000, 2000, 3000);
    // Red reaches about 12000, well under white, so the clip plays no part and only the gain is
    // tested.
    PreviewMatch::applyPreviewMatch(pixel, constantTable(luma * 4));
    EXPECT_NEAR(pixel[0], 4000, 4);
    EXPECT_NEAR(pixel[1], 8000, 4);
    EXPECT_NEAR(pixel[2], 12000, 4);
    // Luma is a whole number; up to one unit lost before the gain of four can become nearly four
    // units here, hence the tolerance of 4.
    EXPECT_NEAR(PreviewMatch::luma16(pixel[0], pixel[1], pixel[2]), luma * 4, 4);
}

// A gain that pushes red past white: red ends at 65535 and the pixel's luma
// stays near the target, the channel order kept.
TEST(ApplyPreviewMatch, ChannelPastWhiteIsClippedNearTheTargetLuma)
{
    uint16_t pixel[3] = {1000, 10000, 30000};
    const uint32_t luma = PreviewMatch::luma16(1000, 10000, 30000);
    const uint32_t target = 45000;
    // Guards the test's own premise: without clipping, red must pass white. The product 45000 x
    // 30000 = 1.35 x 10^9 still fits in 32 bits, so the check cannot wrap.
    ASSERT_GT(target * 30000u / luma, 65535u);
    PreviewMatch::applyPreviewMatch(pixel, constantTable(target));
    EXPECT_EQ(pixel[2], 65535);
    EXPECT_LT(pixel[0], pixel[1]);
    EXPECT_LT(pixel[1], pixel[2]);
    const double after = PreviewMatch::luma16(pixel[0], pixel[1], pixel[2]);
    // The clip works with truncated integers, so luma is held to 3 percent of the target, here
    // 1350, rather than exactly.
    EXPECT_NEAR(after, target, 0.03 * target);
}

// --- buildPreviewMatchTable ------------------------------------------------------------

TEST(BuildPreviewMatchTable, NeverDecreasesAndStaysInRange)
{
    cv::Mat preview = greys8({10, 40, 40, 90, 200, 250});
    // Half of the source pixels sit on greys 0 to 3 and wide ranges of luma are empty, so the
    // table also has to stay ordered across bins that hold no pixels.
    cv::Mat source = to16(greys8({0, 1, 2, 3, 100, 101, 180, 255}));
    const auto table = PreviewMatch::buildPreviewMatchTable(PreviewMatch::previewHistogram(preview),
                                                            PreviewMatch::sourceHistogram(source));
    ASSERT_EQ(table.size(), 65536u);
    EXPECT_EQ(table[0], 0u);
    for (size_t k = 1; k < table.size(); ++k) {
        // A decrease would make a brighter pixel come out darker than its neighbour in luma. Stops
        // at the first bad entry and prints its index.
        ASSERT_GE(table[k], table[k - 1]) << k;
        ASSERT_LE(table[k], 65535u) << k;
    }
    // The last entry follows from the one before it, one higher but capped at 65535.
    EXPECT_EQ(table[65535], std::min<uint32_t>(table[65534] + 1, 65535u));
}

// A picture matched to a preview of its own distribution hardly moves: each
// grey lands within two preview bins (2 x 64 of 65536) of itself.
TEST(BuildPreviewMatchTable, OwnDistributionIsNearlyTheIdentity)
{
    std::vector<int> levels(256);
    std::iota(levels.begin(), levels.end(), 0);
    const cv::Mat preview = greys8(levels);
    const auto table = PreviewMatch::buildPreviewMatchTable(PreviewMatch::previewHistogram(preview),
                                                            PreviewMatch::sourceHistogram(to16(preview)));
    // The two end greys, 0 and 255, are left out.
    for (int v = 1; v < 255; ++v) {
        const int k = v * 257;
        // The tolerance is two preview bins plus one 8-bit grey step of 257, about 385 in all.
        EXPECT_NEAR(static_cast<double>(table[static_cast<size_t>(k)]), k, 2 * 65536.0 / 1021 + 257) << v;
    }
}

// Preview totals of 2^24 and more are shifted down before the resampling:
// counts four and eight times larger give the same table, never a wrapped one.
TEST(BuildPreviewMatchTable, LargePreviewTotalsAreScaledNotWrapped)
{
    std::vector<uint32_t> small(PreviewMatch::PreviewBins, 0), large(PreviewMatch::PreviewBins, 0);
    // A quarter, a half and a quarter of 2^23, which is below the 2^24 limit, so this histogram is
    // the unscaled reference.
    small[100] = 1u << 21;
    small[600] = 1u << 22;
    small[900] = 1u << 21;
    for (size_t i = 0; i < small.size(); ++i)
        large[i] = small[i] * 8; // total 2^26
    std::vector<uint32_t> source(PreviewMatch::SourceBins, 0);
    // Equal counts at an even spacing of 97 make a flat source: the share of pixels up to bin k is
    // close to k / 65536, which puts the median at 32768.
    for (int k = 0; k < 65536; k += 97)
        source[static_cast<size_t>(k)] = 3;
    const auto a = PreviewMatch::buildPreviewMatchTable(small, source);
    const auto b = PreviewMatch::buildPreviewMatchTable(large, source);
    EXPECT_EQ(a, b);
    // Half the preview sits at bin 600 (16-bit luma near 38500): the source's
    // median lands there.
    EXPECT_NEAR(static_cast<double>(a[32768]), 600.0 * 65536 / 1021, 65536.0 / 1021 * 2);
}

// --- Histograms and the 8-bit conversion -----------------------------------------------

TEST(PreviewHistograms, BinsFollowTheWeightedSums)
{
    cv::Mat preview(1, 2, CV_8UC3);
    preview.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 255, 255);
    preview.at<cv::Vec3b>(0, 1) = cv::Vec3b(0, 0, 255); // red only
    const auto p = PreviewMatch::previewHistogram(preview);
    // White gives (65536 x 255) >> 14 = 1020, so bins 0 to 1020 are needed: four bins for each
    // 8-bit step.
    ASSERT_EQ(p.size(), 1021u);
    EXPECT_EQ(p[1020], 1u);
    // Pure red lands in bin 304, because 19595 x 255 = 4996725 and the shift by 14 drops the
    // fraction.
    EXPECT_EQ(p[(19595u * 255) >> 14], 1u);

    cv::Mat source(1, 2, CV_16UC3);
    source.at<cv::Vec3w>(0, 0) = cv::Vec3w(65535, 65535, 65535);
    source.at<cv::Vec3w>(0, 1) = cv::Vec3w(0, 65535, 0); // green only
    const auto s = PreviewMatch::sourceHistogram(source);
    ASSERT_EQ(s.size(), 65536u);
    EXPECT_EQ(s[65535], 1u);
    // Pure green lands in bin 38469, one below its weight, since 65535 / 65536 is just short of
    // one and the shift truncates.
    EXPECT_EQ(s[(38470u * 65535) >> 16], 1u);

    // A picture of the wrong depth gives an empty histogram, not one of zeros, so callers can
    // detect it by size.
    EXPECT_TRUE(PreviewMatch::previewHistogram(source).empty());
    EXPECT_TRUE(PreviewMatch::sourceHistogram(preview).empty());
}

TEST(PreviewEightBits, ScaledBy255Over65535Truncated)
{
    cv::Mat sixteen(1, 3, CV_16UC3);
    // The divisor is 257: 256 still gives 0, 257 and 511 give 1, 514 gives 2. Near white 65534
    // gives 254 and only 65535 gives 255; rounding to nearest would already turn 256 into 1.
    sixteen.at<cv::Vec3w>(0, 0) = cv::Vec3w(0, 1, 256);
    sixteen.at<cv::Vec3w>(0, 1) = cv::Vec3w(257, 511, 514);
    sixteen.at<cv::Vec3w>(0, 2) = cv::Vec3w(65534, 65535, 32896);
    cv::Mat eight;
    ASSERT_TRUE(PreviewMatch::toEightBits(sixteen, eight));
    ASSERT_EQ(eight.type(), CV_8UC3);
    EXPECT_EQ(eight.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(eight.at<cv::Vec3b>(0, 1), cv::Vec3b(1, 1, 2));
    EXPECT_EQ(eight.at<cv::Vec3b>(0, 2), cv::Vec3b(254, 255, 128));
    cv::Mat other;
    // Input that is already 8-bit is refused through the return value.
    EXPECT_FALSE(PreviewMatch::toEightBits(cv::Mat(2, 2, CV_8UC3), other));
}

// The sharpening node's unsharp mask: kernel choice, the blur and the
// thresholded combination against a plain reference written from the rules,
// and the same bytes for any number of threads.

#include "algorithms/UnsharpMask.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

// Reflection with the edge repeated, bouncing until inside.
int bounce(int x, int n)
{
    // A single reflection is not enough when the kernel reaches far past a narrow picture. With n
    // = 3, x = -5 becomes 4 and then 2 * 3 - 1 - 4 = 1; with n = 1, x = -2 becomes 1 and then 0. n
    // must be at least 1, since no index lies inside an empty row and the loop would not end.
    while (x < 0 || x >= n) {
        if (x < 0)
            x = -x - 1;
        if (x >= n)
            x = 2 * n - 1 - x;
    }
    return x;
}

// The weights are a Gaussian scaled to 32768, each cut to an integer on its own, so the total can
// fall short by less than one per tap. At r = 0.5 the three taps are 3490, 25787 and 3490, 32767
// in all. An empty result means there is nothing to blur with.
std::vector<int> referenceKernel(double r)
{
    struct Row {
        double below;
        int taps;
    };
    // Limits are exclusive and run upward, so the first match wins: 1.0999 takes 3 taps, 1.1
    // already takes 5.
    const Row rows[] = {{1.1, 3}, {1.9, 5}, {2.5, 7}, {4.0, 11}, {6.0, 17}, {1e9, 27}};
    if (r <= 0.1)
        return {};
    int taps = 27;
    for (const Row& row : rows)
        if (r < row.below) {
            taps = row.taps;
            break;
        }
    const int half = taps / 2;
    double sum = 0;
    for (int d = -half; d <= half; ++d)
        sum += std::exp(-(d * d) / (2 * r * r));
    std::vector<int> k;
    for (int d = -half; d <= half; ++d)
        k.push_back(static_cast<int>(32768.0 * std::exp(-(d * d) / (2 * r * r)) / sum));
    return k;
}

// 8388608 is 256 * 32768, the first sum whose shifted value no longer fits a byte. The shift
// rounds down: level 128 under weights totalling 32767 comes out as 127.
int sumToByte(long long sum)
{
    return sum >= 8388608 ? 255 : sum < 0 ? 0 : static_cast<int>(sum >> 15);
}

// The whole mask, one sample at a time.
cv::Mat referenceMask(const cv::Mat& source, int amount, double r, int threshold)
{
    const std::vector<int> k = referenceKernel(r);
    // Both cases return the source unchanged. The loops below would read k[0] even from an empty
    // kernel, so it has to leave here.
    if (amount == 0 || k.empty())
        return source.clone();
    const int half = static_cast<int>(k.size()) / 2;
    const int w = source.cols;
    const int h = source.rows;
    cv::Mat across(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                long long sum = 0;
                for (int d = -half; d <= half; ++d)
                    sum += static_cast<long long>(k[d + half]) * source.at<cv::Vec3b>(y, bounce(x + d, w))[c];
                // The horizontal pass is cut to bytes before the vertical pass reads it, so its
                // rounding loss carries on into the result. Keeping wider values here would change
                // the expected bytes.
                across.at<cv::Vec3b>(y, x)[c] = static_cast<uchar>(sumToByte(sum));
            }
    // A positive amount gives a negative factor, which pushes the sample away from its blur.
    // Amount 100 yields -32768 at threshold 0 and -53773 at threshold 100, where 256 / 156 scales
    // it up. The threshold must stay below 256.
    const int f = static_cast<int>(amount * 0.01 * -32768 * 256 / (256 - threshold));
    cv::Mat out(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                long long sum = 0;
                for (int d = -half; d <= half; ++d)
                    sum += static_cast<long long>(k[d + half]) * across.at<cv::Vec3b>(bounce(y + d, h), x)[c];
                const int o = source.at<cv::Vec3b>(y, x)[c];
                const int diff = sumToByte(sum) - o;
                // Differences within the threshold count as zero and larger ones shrink by it, so
                // the effect grows from nothing instead of starting with a jump.
                const int g = diff > threshold ? diff - threshold : diff < -threshold ? diff + threshold : 0;
                // Rounds down rather than toward zero: a product of -0.35 lowers the sample by one
                // level, where a plain cast would leave it alone.
                const int shifted = static_cast<int>(std::floor(static_cast<double>(g) * f / 32768.0));
                out.at<cv::Vec3b>(y, x)[c] = static_cast<uchar>(std::min(255, std::max(0, o + shifted)));
            }
    return out;
}

cv::Mat randomPicture(int width, int height, int seed)
{
    cv::Mat picture(height, width, CV_8UC3);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so samples cover 0 to 255; the seed makes a failing picture
    // repeatable.
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

bool same(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first because cv::norm throws on matrices that do not match.
    return a.size == b.size && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

struct KernelCase {
    const char* name;
    double radius;
    size_t taps;
};

class UnsharpKernel : public ::testing::TestWithParam<KernelCase> {};

TEST_P(UnsharpKernel, TapsAndTruncatedWeights)
{
    const KernelCase& c = GetParam();
    const std::vector<int> k = unsharpKernel(c.radius);
    ASSERT_EQ(k.size(), c.taps);
    EXPECT_EQ(k, referenceKernel(c.radius));
    // An empty kernel sums to 0 and would fail the lower bound, which is 32768 for no taps.
    if (k.empty())
        return;
    const int sum = std::accumulate(k.begin(), k.end(), 0);
    EXPECT_LE(sum, 32768); // a tiny radius puts the whole weight on the centre
    EXPECT_GE(sum, 32768 - static_cast<int>(k.size()));
}

// Several radii sit exactly on a limit, where the strict comparison hands them to the next longer
// kernel: 1.9 gets 7 taps, not 5.
INSTANTIATE_TEST_SUITE_P(
    Radii, UnsharpKernel,
    ::testing::Values(KernelCase{"ExactlyATenth", 0.1, 0}, KernelCase{"Zero", 0.0, 0},
                      KernelCase{"JustAboveATenth", 0.1000001, 3}, KernelCase{"Preview", 0.375, 3},
                      KernelCase{"BelowOnePointOne", 1.0999, 3}, KernelCase{"OnePointOne", 1.1, 5},
                      KernelCase{"OnePointFive", 1.5, 5}, KernelCase{"OnePointNine", 1.9, 7},
                      KernelCase{"TwoPointFive", 2.5, 11}, KernelCase{"Four", 4.0, 17}, KernelCase{"Six", 6.0, 27},
                      KernelCase{"Ten", 10.0, 27}),
    [](const ::testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.name); });

struct MaskCase {
    const char* name;
    int width;
    int height;
    int amount;
    double radius;
    int threshold;
};

class UnsharpMaskReference : public ::testing::TestWithParam<MaskCase> {};

TEST_P(UnsharpMaskReference, MatchesThePlainRules)
{
    const MaskCase& c = GetParam();
    const cv::Mat source = randomPicture(c.width, c.height, c.width * 31 + c.height);
    cv::Mat target(source.size(), CV_8UC3, cv::Scalar(9, 9, 9)); // stale bytes are no base
    ASSERT_TRUE(unsharpMask(source, target, c.amount, c.radius, c.threshold));
    EXPECT_TRUE(same(target, referenceMask(source, c.amount, c.radius, c.threshold)));

    // In place gives the same bytes.
    cv::Mat inPlace = source.clone();
    // Source and target share one buffer here, so a sample overwritten before its last read would
    // show as a difference.
    ASSERT_TRUE(unsharpMask(inPlace, inPlace, c.amount, c.radius, c.threshold));
    EXPECT_TRUE(same(inPlace, target));
}

// NarrowerThanTheKernel reads 13 samples beyond a width of 5, so index -13 bounces through 12 and
// -3 to 2. CentreTakesAll has 32768 on the middle tap, which makes the blur equal the source.
// AmountZero and RadiusATenth expect a plain copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsharpMaskReference,
    ::testing::Values(MaskCase{"FiveTaps", 23, 19, 100, 1.5, 0}, MaskCase{"ThreeTapsSmoothing", 17, 40, -60, 0.5, 0},
                      MaskCase{"SevenTapsThreshold", 20, 20, 35, 2.0, 12},
                      MaskCase{"ElevenTaps", 31, 33, 80, 3.0, 4}, MaskCase{"SeventeenTaps", 40, 18, 100, 5.0, 100},
                      MaskCase{"NarrowerThanTheKernel", 5, 3, 100, 8.0, 0},
                      MaskCase{"OnePixel", 1, 1, 100, 6.0, 0}, MaskCase{"OneColumn", 1, 30, -100, 2.0, 0},
                      MaskCase{"AmountZero", 8, 8, 0, 3.0, 0}, MaskCase{"CentreTakesAll", 11, 9, 100, 0.10001, 0},
                      MaskCase{"RadiusATenth", 8, 8, 100, 0.1, 0}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(UnsharpMask, NarrowerThanTheKernelStillBlurs)
{
    cv::Mat source(1, 3, CV_8UC3);
    source.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
    source.at<cv::Vec3b>(0, 1) = cv::Vec3b(100, 100, 100);
    source.at<cv::Vec3b>(0, 2) = cv::Vec3b(200, 200, 200);
    cv::Mat target(source.size(), CV_8UC3);
    // Amount -100 makes the factor +32768, so the result is source + (blur - source).
    ASSERT_TRUE(unsharpMask(source, target, -100, 6.0, 0));
    // Smoothing at full amount gives the blur itself: each sample moves toward
    // the mean of the bouncing reads.
    EXPECT_GT(target.at<cv::Vec3b>(0, 0)[0], 50);
    EXPECT_LT(target.at<cv::Vec3b>(0, 2)[0], 150);
    EXPECT_TRUE(same(target, referenceMask(source, -100, 6.0, 0)));
}

// Each blur pass can round a flat level down by one, and sharpening turns that loss into a rise.
// At radius 0.5, level 128 blurs to 127 and then 126; the difference of -2 times a factor of -1
// gives 130.
TEST(UnsharpMask, FlatAreasRiseByAtMostTwoLevels)
{
    for (int level : {0, 1, 37, 128, 253, 254, 255}) {
        for (double radius : {0.5, 1.5, 6.0, 10.0}) {
            const cv::Mat source(12, 12, CV_8UC3, cv::Scalar(level, level, level));
            cv::Mat target(source.size(), CV_8UC3);
            ASSERT_TRUE(unsharpMask(source, target, 100, radius, 0));
            double low = 0, high = 0;
            cv::minMaxLoc(target.reshape(1), &low, &high);
            EXPECT_GE(low, level) << level << " " << radius;
            EXPECT_LE(high, std::min(255, level + 2)) << level << " " << radius;
        }
    }
}

TEST(UnsharpMask, ThresholdHundredLowersABlurHundredTenAboveBySeventeen)
{
    // A dark pixel in a bright field: find the centre level whose blur lies
    // exactly 110 levels above it.
    for (int centre = 0; centre < 256; ++centre) {
        // The centre feeds its own blur, so raising it raises the blur too; the matching level is
        // searched for rather than written down.
        cv::Mat source(9, 9, CV_8UC3, cv::Scalar(255, 255, 255));
        source.at<cv::Vec3b>(4, 4) = cv::Vec3b(centre, centre, centre);
        // Smoothing at full amount and no threshold writes the blur itself.
        cv::Mat blur(source.size(), CV_8UC3);
        ASSERT_TRUE(unsharpMask(source, blur, -100, 6.0, 0));
        if (blur.at<cv::Vec3b>(4, 4)[0] - centre != 110)
            continue;
        cv::Mat target(source.size(), CV_8UC3);
        ASSERT_TRUE(unsharpMask(source, target, 100, 6.0, 100));
        // Of the 110 levels, 10 remain above the threshold, and 10 * -53773 / 32768 = -16.4 rounds
        // down to -17.
        EXPECT_EQ(target.at<cv::Vec3b>(4, 4)[0], centre - 17);
        // The field's differences lie within the threshold: left alone.
        EXPECT_EQ(target.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
        return;
    }
    // Without this failure the test would pass without having checked the sharpened value at all.
    FAIL() << "no centre level blurs 110 levels above itself";
}

TEST(UnsharpMask, SameBytesOnOneAndEightThreads)
{
    const cv::Mat source = randomPicture(37, 260, 5);
    // The thread count set below outlasts the test body, so the old one is kept to be put back.
    const int threads = omp_get_max_threads();
    for (double radius : {1.5, 10.0}) {
        cv::Mat one(source.size(), CV_8UC3), eight(source.size(), CV_8UC3);
        omp_set_num_threads(1);
        ASSERT_TRUE(unsharpMask(source, one, 70, radius, 3));
        omp_set_num_threads(8);
        ASSERT_TRUE(unsharpMask(source, eight, 70, radius, 3));
        EXPECT_TRUE(same(one, eight)) << radius;
        // Two equal results could share the same mistake, so one of them is also held against the
        // reference.
        EXPECT_TRUE(same(one, referenceMask(source, 70, radius, 3))) << radius;
    }
    omp_set_num_threads(threads);
}

TEST(UnsharpMask, RefusesOtherFormatsAndSizes)
{
    const cv::Mat source = randomPicture(4, 4, 1);
    cv::Mat smaller(3, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_FALSE(unsharpMask(source, smaller, 100, 1.5, 0));
    // The fill colour must survive, so the refusal has to come before any write.
    EXPECT_EQ(smaller.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    cv::Mat grey(4, 4, CV_8UC1);
    EXPECT_FALSE(unsharpMask(source, grey, 100, 1.5, 0));
    cv::Mat wide(4, 4, CV_16UC3);
    // Source and target agree in type here, which shows that matching formats are not enough.
    EXPECT_FALSE(unsharpMask(cv::Mat(4, 4, CV_16UC3), wide, 100, 1.5, 0));
}

} // namespace

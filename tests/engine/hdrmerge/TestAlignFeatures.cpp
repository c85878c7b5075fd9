// Feature detection for alignment: the reduction plan and the rules that
// adapt the hessian threshold from the brightest exposure down, checked with
// an extractor that returns keypoint counts chosen by the test.

#include "hdrmerge/AlignmentFeatureSet.h"
#include "hdrmerge/MergeHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

struct PlanCase {
    std::string name;
    int width;
    int height;
    std::vector<cv::Size> levels;
};

class MatchingLevelPlan : public testing::TestWithParam<PlanCase> {};

TEST_P(MatchingLevelPlan, Sizes)
{
    const PlanCase& c = GetParam();
    EXPECT_EQ(planMatchingLevels(c.width, c.height), c.levels);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MatchingLevelPlan,
    testing::Values(
        PlanCase { "small_frame_is_its_own_level", 1200, 900, { { 1200, 900 } } },
        PlanCase { "halved_then_fitted_to_1200", 4000, 3000, { { 2000, 1500 }, { 1200, 900 } } },
        PlanCase { "24_megapixels", 6000, 4000, { { 3000, 2000 }, { 1500, 1000 }, { 1200, 800 } } },
        PlanCase { "portrait_fits_its_height", 3000, 4000, { { 1500, 2000 }, { 900, 1200 } } },
        // 1201 / 2 = 600 is below 1200 at once: only the fitted level.
        PlanCase { "barely_too_large", 1201, 800, { { 1200, 799 } } },
        // A side of 100 or less stops the reduction before it starts.
        PlanCase { "thin_strip_has_no_level", 5000, 80, {} },
        // ... or part way, leaving a level above 1200.
        PlanCase { "thin_strip_stops_early", 3000, 150, { { 1500, 75 } } },
        PlanCase { "empty_frame", 0, 0, {} }),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

// Counts keypoints by a rule of the test: the input is recognised by the
// level's grey value (each test input is flat, value 10 * (index + 1) or as
// given), the count may depend on the threshold. Records every call.
class ScriptedExtractor : public ISurfExtractor {
public:
    struct Call {
        int value;
        double threshold;
    };
    std::function<int(int value, double threshold)> count;
    mutable std::vector<Call> calls;

    int extract(const cv::Mat& grey, double threshold, std::vector<SurfKeypoint>& keypoints,
                cv::Mat& descriptors) const override
    {
        const int value = grey.at<uchar>(0, 0);
        calls.push_back({ value, threshold });
        const int n = count(value, threshold);
        keypoints.assign(n, SurfKeypoint());
        for (int k = 0; k < n; ++k) {
            keypoints[k].x = static_cast<float>(k % grey.cols);
            keypoints[k].y = static_cast<float>(k / grey.cols % grey.rows);
            keypoints[k].laplacian = 1;
            keypoints[k].size = 9;
        }
        descriptors = cv::Mat::zeros(n, kDescriptorLength, CV_32F);
        return n;
    }
};

std::vector<cv::Mat> flatInputs(const std::vector<int>& greens)
{
    std::vector<cv::Mat> images;
    for (int g : greens)
        images.emplace_back(48, 64, CV_8UC3, cv::Scalar(0, g, 0));
    return images;
}

std::vector<int> progressSeenAlignFeatures;
void recordProgressAlignFeatures(int percent) { progressSeenAlignFeatures.push_back(percent); }

struct ProgressGuard {
    ProgressGuard()
    {
        progressSeenAlignFeatures.clear();
        setMergeProgressCallback(&recordProgressAlignFeatures);
    }
    ~ProgressGuard() { setMergeProgressCallback(nullptr); }
};

std::vector<double> thresholdsOf(const AlignmentFeatureSet& set)
{
    std::vector<double> t;
    for (const AlignmentInputFeatures& input : set.inputs)
        t.push_back(input.hessianThreshold);
    return t;
}

} // namespace

TEST(AlignmentDetection, MostlyClippedBrightestInputIsNotRepeated)
{
    // Brightest (value 230) gives 30: mean above 200, so no repeat and no
    // minimum; input 2 gives 40 (not above 50: the rule stays off); input 1
    // gives 60, which turns the rule on for input 0: target max(60/4, 50) =
    // 50, and its 20 keypoints lower its threshold by 20/50.
    ScriptedExtractor extractor;
    extractor.count = [](int value, double threshold) {
        switch (value) {
        case 230: return 30;
        case 120: return 40;
        case 60: return 60;
        default: return threshold < 499.0 ? 45 : 20;
        }
    };
    std::vector<cv::Mat> images = flatInputs({ 30, 60, 120, 230 });
    AlignmentFeatureSet set(images, &extractor);
    ProgressGuard progress;
    EXPECT_TRUE(detectAllFeatures(set));

    ASSERT_EQ(extractor.calls.size(), 5u);
    const int order[] = { 230, 120, 60, 30, 30 };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(extractor.calls[k].value, order[k]) << k;
    EXPECT_DOUBLE_EQ(extractor.calls[3].threshold, 500.0);
    EXPECT_DOUBLE_EQ(extractor.calls[4].threshold, 200.0);
    EXPECT_EQ(thresholdsOf(set), (std::vector<double> { 200.0, 500.0, 500.0, 500.0 }));
    EXPECT_EQ(set.inputs[0].keypointCount(), 45);
    EXPECT_EQ(set.inputs[3].keypointCount(), 30);
    // (n - i - 1) * 50 / n for i = 2, 1, 0 of 4 inputs.
    EXPECT_EQ(progressSeenAlignFeatures, (std::vector<int> { 12, 25, 37 }));
}

TEST(AlignmentDetection, SparseBrightestInputIsRepeatedWithMinimum)
{
    // Brightest gives 30 on a level of mean 120: detected again with minimum
    // 50, so its threshold drops to 500 * 30 / 50 = 300 and every darker
    // input starts there.
    ScriptedExtractor extractor;
    extractor.count = [](int value, double threshold) { return value == 120 ? (threshold < 499.0 ? 70 : 30) : 200; };
    std::vector<cv::Mat> images = flatInputs({ 40, 80, 120 });
    AlignmentFeatureSet set(images, &extractor);
    EXPECT_TRUE(detectAllFeatures(set));

    ASSERT_EQ(extractor.calls.size(), 5u);
    EXPECT_EQ(extractor.calls[0].value, 120);
    EXPECT_EQ(extractor.calls[1].value, 120);
    EXPECT_DOUBLE_EQ(extractor.calls[1].threshold, 500.0);
    EXPECT_EQ(extractor.calls[2].value, 120);
    EXPECT_DOUBLE_EQ(extractor.calls[2].threshold, 300.0);
    EXPECT_DOUBLE_EQ(extractor.calls[3].threshold, 300.0);
    EXPECT_DOUBLE_EQ(extractor.calls[4].threshold, 300.0);
    EXPECT_EQ(thresholdsOf(set), (std::vector<double> { 300.0, 300.0, 300.0 }));
    EXPECT_EQ(set.inputs[2].keypointCount(), 70);
}

TEST(AlignmentDetection, LoweringIsFlooredAtAQuarter)
{
    // A previous count of 1000 gives a target of 250; 50 keypoints would ask
    // for 50 / 250 = 0.2, floored to 0.25. Counts of 50 or more keep a
    // threshold alone when the target is met.
    ScriptedExtractor extractor;
    extractor.count = [](int value, double) { return value == 90 ? 1000 : value == 60 ? 50 : 300; };
    std::vector<cv::Mat> images = flatInputs({ 30, 60, 90 });
    AlignmentFeatureSet set(images, &extractor);
    detectAllFeatures(set);
    EXPECT_EQ(thresholdsOf(set), (std::vector<double> { 125.0, 125.0, 500.0 }));
    // Input 0 had minimum 50 (target 50) and 300 keypoints: no change.
    EXPECT_EQ(extractor.calls.size(), 4u);
}

TEST(AlignmentDetection, TooFewKeypointsLeaveNone)
{
    // 5 keypoints are dropped, 6 are kept.
    ScriptedExtractor extractor;
    extractor.count = [](int value, double) { return value == 20 ? 5 : 6; };
    std::vector<cv::Mat> images = flatInputs({ 20, 210 });
    AlignmentFeatureSet set(images, &extractor);
    EXPECT_FALSE(detectAllFeatures(set));
    EXPECT_EQ(set.inputs[0].keypointCount(), 0);
    EXPECT_TRUE(set.inputs[0].descriptors.empty());
    EXPECT_EQ(set.inputs[1].keypointCount(), 6);
    EXPECT_EQ(set.inputs[1].descriptors.rows, 6);
}

TEST(AlignmentDetection, InconsistentExtractorOutputCountsAsNothing)
{
    // An extractor whose descriptor rows do not match its keypoints must not
    // let matching index past the rows.
    class Broken : public ISurfExtractor {
    public:
        int extract(const cv::Mat&, double, std::vector<SurfKeypoint>& keypoints, cv::Mat& descriptors) const override
        {
            keypoints.assign(40, SurfKeypoint());
            descriptors = cv::Mat::zeros(10, kDescriptorLength, CV_32F);
            return 40;
        }
    } broken;
    std::vector<cv::Mat> images = flatInputs({ 50, 100 });
    AlignmentFeatureSet set(images, &broken);
    EXPECT_FALSE(detectAllFeatures(set));
    EXPECT_EQ(set.inputs[0].keypointCount(), 0);
    EXPECT_EQ(set.inputs[1].keypointCount(), 0);
}

TEST(AlignmentDetection, FrameWithoutLevelDetectsNothing)
{
    ScriptedExtractor extractor;
    extractor.count = [](int, double) { return 100; };
    std::vector<cv::Mat> images;
    images.emplace_back(80, 5000, CV_8UC3, cv::Scalar::all(100));
    images.emplace_back(80, 5000, CV_8UC3, cv::Scalar::all(150));
    AlignmentFeatureSet set(images, &extractor);
    EXPECT_FALSE(detectAllFeatures(set));
    EXPECT_TRUE(extractor.calls.empty());
}

TEST(AlignmentDetection, ScaleTakesLevelToFullResolution)
{
    // 2400 x 1600: halved once to 1200 x 800, so level coordinates double.
    ScriptedExtractor extractor;
    extractor.count = [](int, double) { return 80; };
    std::vector<cv::Mat> images;
    images.emplace_back(1600, 2400, CV_16UC3, cv::Scalar::all(100 * 256));
    images.emplace_back(1600, 2400, CV_16UC3, cv::Scalar::all(150 * 256));
    AlignmentFeatureSet set(images, &extractor);
    EXPECT_TRUE(set.is16Bit);
    EXPECT_TRUE(detectAllFeatures(set));
    EXPECT_FLOAT_EQ(set.inputs[0].scale, 2.0f);
    EXPECT_FLOAT_EQ(set.inputs[1].scale, 2.0f);
    // The 16-bit input reached the extractor as its high byte.
    EXPECT_EQ(extractor.calls[0].value, 150);
}

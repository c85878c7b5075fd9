// The merge node: the float road (computed here to the value), the merge road
// through the module with a real -2/0/+2 EV bracket, the placeholders, the
// pass-throughs and the failures.

#include "BracketSynth.h"
#include "ExrScene.h"
#include "NodeScene.h"
#include "RankCorrelation.h"

#include "algorithms/CAlgorithmMerge.h"
#include "hdrmerge/HdrMerge.h"
#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

using namespace ManagerTest;
using RankCorrelation::correlation;
using RankCorrelation::ranks;

namespace {

// Members initialise in declaration order, so both entities exist in the scene before the node
// that names them as its source and target is created. The tests reach the outcome through these
// pointers, the node's last error and the run counter of "Next".
struct MergeScene : NodeScene {
    CImageEntity* in = entity("In");
    CImageEntity* out = entity("Out");
    // "In" -> Merge -> "Out", then "Next" in the chain.
    CAlgorithmMerge* node
        = NodeScene::node<CAlgorithmMerge>("AlgorithmMerge", "Merge", {{"source_name", "In"}, {"target_name", "Out"}});

    int error(QString* message = nullptr) { return node->getLastError(message); }
};

float luminanceOf(float b, float g, float r)
{
    return static_cast<float>(static_cast<double>(0.299f) * r + static_cast<double>(0.587f) * g
                              + static_cast<double>(0.114f) * b);
}

} // namespace

// --- The float road ------------------------------------------------------------

TEST(MergeFloat, PlanesTableAndRecordToTheValue)
{
    MergeScene scene;
    cv::Mat picture(2, 3, CV_32FC3);
    picture.at<cv::Vec3f>(0, 0) = cv::Vec3f(0, 0, 0); // black: ratios 1, floor luminance
    picture.at<cv::Vec3f>(0, 1) = cv::Vec3f(0.5f, 1.0f, 2.0f);
    picture.at<cv::Vec3f>(0, 2) = cv::Vec3f(10, 20, 30);
    picture.at<cv::Vec3f>(1, 0) = cv::Vec3f(0.001f, 0.002f, 0.003f);
    picture.at<cv::Vec3f>(1, 1) = cv::Vec3f(1, 1, 1);
    picture.at<cv::Vec3f>(1, 2) = cv::Vec3f(3, 0, 0);
    scene.in->addImage(picture);
    scene.node->work(true);

    ASSERT_EQ(scene.error(), AE_NONE);
    const cv::Mat* stored = scene.out->getImage(0);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(CPlanarImage::isPlanar(*stored));
    CPlanarImage planar(*stored);
    ASSERT_EQ(planar.width(), 3);
    ASSERT_EQ(planar.height(), 2);
    tomParam record;
    scene.node->getTomParam(&record);
    ASSERT_NE(record.luminance, nullptr);

    float maximum = 0.0f;
    float minimum = std::numeric_limits<float>::max();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const cv::Vec3f p = picture.at<cv::Vec3f>(y, x);
            const int i = y * 3 + x;
            float l = luminanceOf(p[0], p[1], p[2]);
            // The floor is below the smallest normal float (about 1.18e-38), so this branch relies
            // on subnormal values not being flushed to zero. A black pixel has l = 0: its ratios
            // are 1 instead of 0/0, and its table entry becomes the floor.
            if (l < 1e-40f) {
                EXPECT_EQ(planar.plane(0)[i], 1.0f);
                EXPECT_EQ(planar.plane(1)[i], 1.0f);
                EXPECT_EQ(planar.plane(2)[i], 1.0f);
                l = 1e-40f;
            } else {
                // The reciprocal is taken in double, rounded to float and then multiplied.
                // Dividing each channel by l directly can differ in the last bit, which the exact
                // comparisons below would report.
                const float inv = static_cast<float>(1.0 / l);
                EXPECT_EQ(planar.plane(0)[i], p[0] * inv) << i;
                EXPECT_EQ(planar.plane(1)[i], p[1] * inv) << i;
                EXPECT_EQ(planar.plane(2)[i], p[2] * inv) << i;
            }
            EXPECT_EQ(record.luminance[i], l) << i;
            maximum = std::max(maximum, l);
            minimum = std::min(minimum, l);
        }
    }
    // The first pixel is the black one, so the floor is also the minimum checked below; a skipped
    // black pixel would show up in minLuminance.
    EXPECT_EQ(record.luminance[0], 1e-40f);
    EXPECT_EQ(record.maxLuminance, maximum);
    EXPECT_EQ(record.minLuminance, minimum);
    // A float picture leaves these three fields at zero; the bracket test further down expects a
    // real dynamic range.
    EXPECT_EQ(record.clampedMinLuminance, 0.0f);
    EXPECT_EQ(record.dynamicRange, 0.0f);
    EXPECT_EQ(record.keyOffset, 0.0f);

    // The target keeps the same values and its own copy of the table.
    tomParam kept;
    scene.out->getTomParam(&kept);
    EXPECT_EQ(kept.maxLuminance, maximum);
    EXPECT_EQ(kept.minLuminance, minimum);
    ASSERT_NE(kept.luminance, nullptr);
    // Different pointers with equal contents: the target must not just point at the node's table.
    EXPECT_NE(kept.luminance, record.luminance);
    EXPECT_TRUE(std::equal(kept.luminance, kept.luminance + 6, record.luminance));
    // One picture is not consumed; the chain ran.
    EXPECT_EQ(scene.in->getImageCount(), 1);
    // A consumed source would hold 1x1 placeholders, so three columns show that the picture is
    // still the original.
    EXPECT_EQ(scene.in->getImage(0)->cols, 3);
    EXPECT_EQ(scene.next->works, 1);
}

// Samples that are not finite or negative would poison every later stage:
// NaN and negatives read as 0, +Inf as the largest finite sample, one notice.
TEST(MergeFloat, NotFiniteAndNegativeSamplesAreMendedWithOneNotice)
{
    MergeScene scene;
    const float inf = std::numeric_limits<float>::infinity();
    cv::Mat picture(1, 4, CV_32FC3);
    picture.at<cv::Vec3f>(0, 0) = cv::Vec3f(std::nanf(""), 1.0f, 1.0f);
    picture.at<cv::Vec3f>(0, 1) = cv::Vec3f(-2.0f, 1.0f, 1.0f);
    // This pixel has no finite sample of its own. Its three channels take 4, the largest finite
    // sample of the whole picture, which comes from the next pixel.
    picture.at<cv::Vec3f>(0, 2) = cv::Vec3f(inf, inf, inf);
    picture.at<cv::Vec3f>(0, 3) = cv::Vec3f(4.0f, 2.0f, 1.0f);
    scene.in->addImage(picture);
    scene.node->work(true);

    ASSERT_EQ(scene.error(), AE_NONE);
    // Five samples in three pixels are bad here, yet the warning is counted once for the run and
    // not once per sample.
    EXPECT_EQ(scene.count(LML_WARNING, 0), 1);
    tomParam record;
    scene.node->getTomParam(&record);
    // The NaN and the -2 both sit in the blue channel and read as 0, so the two pixels share one
    // luminance: 0.587 + 0.299, about 0.886.
    EXPECT_EQ(record.luminance[0], luminanceOf(0.0f, 1.0f, 1.0f));
    EXPECT_EQ(record.luminance[1], luminanceOf(0.0f, 1.0f, 1.0f));
    EXPECT_EQ(record.luminance[2], luminanceOf(4.0f, 4.0f, 4.0f));
    EXPECT_TRUE(std::isfinite(record.maxLuminance));
    CPlanarImage planar(*scene.out->getImage(0));
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(planar.plane(plane)[i]));
    // The source itself is not changed.
    EXPECT_TRUE(std::isnan(scene.in->getImage(0)->at<cv::Vec3f>(0, 0)[0]));
}

// --- Pass-throughs and failures -------------------------------------------------

TEST(MergePassThrough, FilledTargetAndPlaceholdersRunOnlyTheChain)
{
    MergeScene scene;
    scene.in->addImage(cv::Mat(2, 2, CV_32FC3, cv::Scalar(1, 2, 3)));
    scene.node->work(true);
    ASSERT_EQ(scene.error(), AE_NONE);
    const cv::Mat* first = scene.out->getImage(0);
    const uchar* pixels = first->data;
    // The source gets different values between the runs, so a second merge would have something
    // new to compute. The unchanged data pointer shows that the target still holds the first
    // result.
    scene.in->setImage(cv::Mat(2, 2, CV_32FC3, cv::Scalar(9, 9, 9)), 0);
    scene.node->work(true); // the target holds the result: nothing changes
    EXPECT_EQ(scene.out->getImage(0)->data, pixels);
    // Skipping the merge does not stop the chain: "Next" runs once for each call of work.
    EXPECT_EQ(scene.next->works, 2);

    // A new scene is needed because the target of the first one is already filled. Two 1x1 8-bit
    // pictures have the form a finished merge leaves in its source; with an empty target they give
    // neither an output nor an error, and the chain still runs.
    MergeScene placeholders;
    placeholders.in->addImage(cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0)));
    placeholders.in->addImage(cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0)));
    placeholders.node->work(true);
    EXPECT_EQ(placeholders.out->getImage(0), nullptr);
    EXPECT_EQ(placeholders.error(), AE_NONE);
    EXPECT_EQ(placeholders.next->works, 1);
}

TEST(MergeFailure, SourceWithoutAPicture)
{
    MergeScene scene;
    // The source entity exists but holds no picture. Unlike the placeholders above this is an
    // error, and it stops the chain.
    scene.node->work(true);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_MISSING_IMAGE);
    EXPECT_EQ(message, "Can not execute merge algorithm with none image source:In");
    EXPECT_EQ(scene.next->works, 0);
}

// One picture is added for each entry of types, so the length of the list is also the number of
// exposures. The name becomes part of the GoogleTest test name and may hold only letters, digits
// and underscores.
struct RefusedCase {
    const char* name;
    std::vector<int> types;
};

class MergeRefused : public ::testing::TestWithParam<RefusedCase> { };

// The module refuses the list: -2 naming the source, no output, the sources
// unchanged, no chain.
TEST_P(MergeRefused, NoOutputAndTheSourcesUnchanged)
{
    MergeScene scene;
    for (int type : GetParam().types) {
        // Scalar::all fills up to four channels, so the same line serves grey and four-channel
        // pictures. The fill value follows the depth, because 30000 would saturate to 255 in an
        // 8-bit picture.
        cv::Mat picture(4, 6, type, cv::Scalar::all(CV_MAT_DEPTH(type) == CV_16U ? 30000 : 120));
        scene.in->addImage(picture);
    }
    const int count = scene.in->getImageCount();
    scene.node->work(true);
    QString message;
    EXPECT_EQ(scene.error(&message), AE_UNUSABLE_IMAGE);
    EXPECT_TRUE(message.contains("In")) << message.toStdString();
    EXPECT_EQ(scene.out->getImage(0), nullptr);
    EXPECT_EQ(scene.in->getImageCount(), count);
    // Six columns mean that the refused picture was not replaced by a 1x1 placeholder.
    EXPECT_EQ(scene.in->getImage(0)->cols, 6);
    EXPECT_EQ(scene.next->works, 0);
}

// The grey case is a pair and the four-channel case a single picture, so the refusal is checked
// for both list lengths.
INSTANTIATE_TEST_SUITE_P(Sources, MergeRefused,
                         ::testing::Values(RefusedCase{"Grey", {CV_8UC1, CV_8UC1}},
                                           RefusedCase{"FourChannels", {CV_8UC4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A real bracket through the module -----------------------------------------

struct BracketCase {
    const char* name;
    // An OpenCV depth such as CV_8U. It selects the samples of the exposures and is expected again
    // in the placeholders.
    int depth;
    bool align;
    bool antiGhost;
};

class MergeBracket : public ::testing::TestWithParam<BracketCase> { };

TEST_P(MergeBracket, PlanarResultTableAndPlaceholders)
{
    // The float scene stays at hand as the truth the merged luminance is compared with after the
    // merge.
    const cv::Mat scene = BracketSynth::normaliseMedian(
        readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr"), 0.18);
    MergeScene merge;
    for (double ev : {-2.0, 0.0, 2.0})
        ASSERT_TRUE(merge.in->addImage(BracketSynth::expose(scene, ev, GetParam().depth)));
    merge.node->setAlignment(GetParam().align);
    merge.node->setAntiGhost(GetParam().antiGhost);
    merge.node->work(true);

    QString message;
    ASSERT_EQ(merge.error(&message), AE_NONE) << message.toStdString();
    const cv::Mat* stored = merge.out->getImage(0);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(CPlanarImage::isPlanar(*stored));
    CPlanarImage planar(*stored);
    // An alignment may crop the frame but not enlarge it, and more than half of each side must
    // remain. For a scene 256 wide, widths from 129 to 256 pass.
    EXPECT_GT(planar.width(), scene.cols / 2);
    EXPECT_GT(planar.height(), scene.rows / 2);
    EXPECT_LE(planar.width(), scene.cols);
    EXPECT_LE(planar.height(), scene.rows);

    // The node's table, the target's copy, and the luminance of the scene.
    tomParam record;
    merge.node->getTomParam(&record);
    tomParam kept;
    merge.out->getTomParam(&kept);
    const size_t n = planar.planeSize();
    ASSERT_NE(record.luminance, nullptr);
    ASSERT_NE(kept.luminance, nullptr);
    EXPECT_TRUE(std::equal(record.luminance, record.luminance + n, kept.luminance));
    EXPECT_EQ(kept.maxLuminance, record.maxLuminance);
    EXPECT_EQ(kept.dynamicRange, record.dynamicRange);
    EXPECT_GT(record.maxLuminance, record.minLuminance);
    EXPECT_GT(record.dynamicRange, 12.0f);
    EXPECT_GE(record.clampedMinLuminance, record.minLuminance);

    std::vector<double> merged(n);
    // Finiteness is gathered into one flag, so a bad merge gives one failure and not one for each
    // pixel.
    bool finite = true;
    for (size_t i = 0; i < n; ++i) {
        merged[i] = record.luminance[i];
        finite = finite && std::isfinite(record.luminance[i]) && std::isfinite(planar.plane(0)[i])
            && std::isfinite(planar.plane(1)[i]) && std::isfinite(planar.plane(2)[i]);
    }
    EXPECT_TRUE(finite);
    // The crop of an aligned bracket sits somewhere inside the scene's frame:
    // the best placement is the one to compare.
    const std::vector<double> mergedRanks = ranks(merged);
    // A correlation is never below -1, so the first valid placement replaces this value. If the
    // merged frame were larger than the scene, the loops would not run and the check after them
    // would fail.
    double best = -1.0;
    // Both bounds are inclusive. A full-size result has the single placement (0, 0); one that is 5
    // columns and 3 rows smaller has 6 x 4 = 24.
    for (int top = 0; top <= scene.rows - planar.height(); ++top) {
        for (int left = 0; left <= scene.cols - planar.width(); ++left) {
            std::vector<double> truth(n);
            for (int y = 0; y < planar.height(); ++y) {
                for (int x = 0; x < planar.width(); ++x) {
                    const cv::Vec3f p = scene.at<cv::Vec3f>(top + y, left + x);
                    // The window is packed row by row like the luminance table, so index i means
                    // the same pixel in both lists before they are ranked.
                    truth[static_cast<size_t>(y) * planar.width() + x] = luminanceOf(p[0], p[1], p[2]);
                }
            }
            best = std::max(best, correlation(mergedRanks, ranks(truth)));
        }
    }
    // Ranks compare only the order of brightness. The merge may scale the luminance freely or bend
    // it by a rising curve without changing this score.
    EXPECT_GT(best, 0.9);

    // The bracket is consumed into three 1x1 placeholders of its depth.
    ASSERT_EQ(merge.in->getImageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(merge.in->getImage(i)->cols, 1);
        EXPECT_EQ(merge.in->getImage(i)->rows, 1);
        EXPECT_EQ(merge.in->getImage(i)->depth(), GetParam().depth);
    }
    EXPECT_EQ(merge.next->works, 1);

    // Progress on channel 9; the ghost notice "0" on channel 8 only with
    // anti-ghost on.
    EXPECT_FALSE(merge.channel(9).isEmpty());
    EXPECT_EQ(merge.channel(8), GetParam().antiGhost ? QStringList({"0"}) : QStringList());

    // A second run with the placeholders and the filled target changes nothing.
    merge.node->work(true);
    EXPECT_EQ(merge.out->getImage(0)->data, stored->data);
}

INSTANTIATE_TEST_SUITE_P(Brackets, MergeBracket,
                         ::testing::Values(BracketCase{"EightBit", CV_8U, false, false},
                                           BracketCase{"SixteenBitAligned", CV_16U, true, false},
                                           BracketCase{"EightBitAlignedAntiGhost", CV_8U, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MergeBracketSingle, OneExposureIsNotAlignedAndKeepsItsPicture)
{
    const cv::Mat scene = BracketSynth::normaliseMedian(
        readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr"), 0.18);
    MergeScene merge;
    merge.in->addImage(BracketSynth::expose(scene, 0.0, CV_8U));
    // Alignment is switched on deliberately: one exposure has no partner to align with, so the
    // frame must keep its full size.
    merge.node->setAlignment(true);
    merge.node->work(true);
    ASSERT_EQ(merge.error(), AE_NONE);
    CPlanarImage planar(*merge.out->getImage(0));
    EXPECT_EQ(planar.width(), scene.cols);
    EXPECT_EQ(planar.height(), scene.rows);
    // A single exposure stays in the source at full size, unlike the bracket of three, which is
    // replaced by placeholders.
    ASSERT_EQ(merge.in->getImageCount(), 1);
    EXPECT_EQ(merge.in->getImage(0)->cols, scene.cols);
}

// The node's planes, table and record are exactly what the module gives for
// the same bracket called in the node's order (no alignment, no ghosts).
TEST(MergeBracketModule, NodeResultEqualsTheModulesOutput)
{
    const cv::Mat scene = BracketSynth::normaliseMedian(
        readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr"), 0.18);
    std::vector<cv::Mat> bracket;
    for (double ev : {-2.0, 0.0, 2.0})
        bracket.push_back(BracketSynth::expose(scene, ev, CV_8U));

    // Copying a cv::Mat shares its pixels. The clones keep whatever the module does to its input
    // away from the bracket that the node receives below.
    std::vector<cv::Mat> copies;
    for (const cv::Mat& picture : bracket)
        copies.push_back(picture.clone());
    HdrMergeContext* context = createMerger(copies.data(), 3);
    ASSERT_NE(context, nullptr);
    // The output buffers are sized from the context's crop, so it is read before they are
    // allocated. The node's frame must have the same size.
    const int width = context->crop.width();
    const int height = context->crop.height();
    ASSERT_EQ(setDefaultResponse(context), 0);
    CPlanarImage planes(width, height);
    std::vector<float> table(static_cast<size_t>(width) * height);
    float range = 0.0f;
    // Zero and positive answers count as success here, while the response stage above must answer
    // exactly 0.
    ASSERT_GE(mergeExposures(context, planes.data(), &range), 0);
    tomParam module;
    // The split needs the planes and the range that mergeExposures has just filled, so it cannot
    // come earlier. The planes compared with the node's are those left after this call.
    splitLuminanceAndKey(context, table.data(), &module.maxLuminance, &module.minLuminance, planes.data(), range,
                         &module.clampedMinLuminance, &module.keyOffset);
    // destroyMerger does not free the context object itself. The delete does that, so the two
    // steps cannot change places.
    destroyMerger(context);
    delete context;

    MergeScene merge;
    for (const cv::Mat& picture : bracket)
        ASSERT_TRUE(merge.in->addImage(picture));
    merge.node->work(true);
    ASSERT_EQ(merge.error(), AE_NONE);
    CPlanarImage stored(*merge.out->getImage(0));
    ASSERT_EQ(stored.width(), width);
    ASSERT_EQ(stored.height(), height);
    // The comparison is bytewise and stricter than comparing floats: 0.0 and -0.0 would count as
    // different.
    EXPECT_EQ(std::memcmp(stored.data(), planes.data(), stored.byteSize()), 0);
    tomParam record;
    merge.node->getTomParam(&record);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), record.luminance));
    EXPECT_EQ(record.maxLuminance, module.maxLuminance);
    EXPECT_EQ(record.minLuminance, module.minLuminance);
    EXPECT_EQ(record.clampedMinLuminance, module.clampedMinLuminance);
    EXPECT_EQ(record.keyOffset, module.keyOffset);
    EXPECT_EQ(record.dynamicRange, range);
}

// --- Failing stages of the module ---------------------------------------------

namespace {

// The hook is a plain function pointer and cannot carry data, so the stage to fail and its answer
// reach it through these two globals.
MergeStage g_failingStage = MergeStage::Merge;
int g_failingAnswer = 0;

// Only the chosen stage gets the code; the others get 0, so an alignment can fail while the merge
// after it still succeeds.
int failStage(MergeStage stage)
{
    return stage == g_failingStage ? g_failingAnswer : 0;
}

// Makes one stage of the module answer a code for the test's length.
struct FailingStage {
    FailingStage(MergeStage stage, int answer)
    {
        // Both globals are set before the hook is installed, so the hook does not see the values
        // of an earlier test.
        g_failingStage = stage;
        g_failingAnswer = answer;
        setMergeResultHook(&failStage);
    }
    // The hook is also removed when the scope is left early. Objects of this type must not be
    // nested: the inner one overwrites the globals, and its end removes the hook for both.
    ~FailingStage() { setMergeResultHook(nullptr); }
};

// A -2/0/+2 EV bracket, the outer frames shifted so that an alignment crops.
std::vector<cv::Mat> shiftedBracket()
{
    const cv::Mat scene = BracketSynth::normaliseMedian(
        readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr"), 0.18);
    std::vector<cv::Mat> bracket;
    const int shifts[3] = {3, 0, -2};
    int i = 0;
    for (double ev : {-2.0, 0.0, 2.0}) {
        // The matrix maps source to target, x by the shift and y by its negative: the first frame
        // moves 3 right and 3 up, the last 2 left and 2 down. Whole steps with INTER_NEAREST copy
        // the samples unchanged, and the uncovered edge repeats the border.
        const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shifts[i], 0, 1, -shifts[i]);
        // Declared inside the loop so that each frame gets its own buffer. A matrix reused across
        // the passes would be overwritten in place, and the entries already in the list share its
        // pixels.
        cv::Mat frame;
        cv::warpAffine(BracketSynth::expose(scene, ev, CV_8U), frame, move, scene.size(), cv::INTER_NEAREST,
                       cv::BORDER_REPLICATE);
        bracket.push_back(frame);
        ++i;
    }
    return bracket;
}

} // namespace

TEST(MergeFailure, FailedMergeLeavesNoOutputAndTheSourcesUnchanged)
{
    // The entity receives clones, so these frames stay an independent reference for the comparison
    // at the end.
    const std::vector<cv::Mat> bracket = shiftedBracket();
    MergeScene merge;
    for (const cv::Mat& picture : bracket)
        ASSERT_TRUE(merge.in->addImage(picture.clone()));
    merge.node->setAlignment(false);
    {
        // The inner scope limits the hook to this single run; it is gone before the results are
        // checked.
        FailingStage failing(MergeStage::Merge, -3);
        merge.node->work(true);
    }
    QString message;
    EXPECT_EQ(merge.error(&message), AE_OPERATION_FAILED);
    EXPECT_TRUE(message.contains("In")) << message.toStdString();
    EXPECT_EQ(merge.out->getImage(0), nullptr);
    EXPECT_EQ(merge.next->works, 0);
    // The count has to be right before the loop may use the three indices.
    ASSERT_EQ(merge.in->getImageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cv::norm(*merge.in->getImage(i), bracket[static_cast<size_t>(i)], cv::NORM_INF), 0.0) << i;
}

TEST(MergeFailure, FailedAlignmentIsLoggedAndTheBracketMergedUnaligned)
{
    const std::vector<cv::Mat> bracket = shiftedBracket();
    MergeScene merge;
    for (const cv::Mat& picture : bracket)
        ASSERT_TRUE(merge.in->addImage(picture.clone()));
    merge.node->setAlignment(true);
    {
        // Alignment is an optional step, so its failure costs one warning but no error code, and
        // the merge goes on.
        FailingStage failing(MergeStage::Align, -10);
        merge.node->work(true);
    }
    QString message;
    ASSERT_EQ(merge.error(&message), AE_NONE) << message.toStdString();
    EXPECT_EQ(merge.count(LML_WARNING, 0), 1);
    // Unaligned: the whole frame (the source holds the merge's placeholders
    // now, so the frame size is what shows it).
    const CPlanarImage planar(*merge.out->getImage(0));
    EXPECT_EQ(planar.width(), bracket[0].cols);
    EXPECT_EQ(planar.height(), bracket[0].rows);
    EXPECT_EQ(merge.next->works, 1);

    // The same bracket aligned crops, so the frame kept above is the
    // unaligned road's.
    MergeScene aligned;
    for (const cv::Mat& picture : bracket)
        ASSERT_TRUE(aligned.in->addImage(picture.clone()));
    aligned.node->setAlignment(true);
    aligned.node->work(true);
    ASSERT_EQ(aligned.error(), AE_NONE);
    EXPECT_EQ(aligned.count(LML_WARNING, 0), 0);
    // The shifts 3 and -2 leave a common area 5 columns narrower when they are found exactly. The
    // test asks only for a narrower frame, so it does not depend on the exact crop.
    EXPECT_LT(CPlanarImage(*aligned.out->getImage(0)).width(), bracket[0].cols);
}

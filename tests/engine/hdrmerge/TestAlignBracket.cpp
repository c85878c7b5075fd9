// The whole merge module on a hand-held bracket made from a real HDR scene,
// in the merge node's order: create, align, default response, ghost masks
// (when asked for), merge, split, destroy. The frames are shifted by a few pixels and turned by a fraction of
// a degree, so without alignment every edge of the scene doubles.

#include "hdrmerge/AlignmentRefinement.h"
#include "hdrmerge/HdrMerge.h"

#include "BracketSynth.h"

#include "CourtyardScene.h"
#include "ExrScene.h"
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

constexpr int kMagnify = 2;

struct Pose {
    double ev;
    double dx;
    double dy;
    double degrees;
};

// -2, 0, +2 EV; the middle frame is the scene's own.
const Pose kPoses[] = { { -2.0, 3.4, -2.1, 0.3 }, { 0.0, 0.0, 0.0, 0.0 }, { 2.0, -2.7, 4.3, -0.2 } };

// Linear radiance as frame k sees it: frame pixel p shows the magnified
// scene at the pose's turn about the centre plus its shift.
cv::Mat frameRadiance(const cv::Mat& scene, const Pose& pose)
{
    const int width = scene.cols * kMagnify, height = scene.rows * kMagnify;
    const double a = pose.degrees * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = (width - 1) * 0.5, cy = (height - 1) * 0.5;
    // Frame pixel -> magnified scene pixel -> scene pixel (centres at whole numbers).
    const double m = 1.0 / kMagnify;
    const double offset = 0.5 * m - 0.5;
    const cv::Matx23d toScene(m * c, -m * s, m * (cx - c * cx + s * cy + pose.dx) + offset, m * s, m * c,
                              m * (cy - s * cx - c * cy + pose.dy) + offset);
    cv::Mat frame;
    cv::warpAffine(scene, frame, cv::Mat(toScene), cv::Size(width, height), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REFLECT_101);
    cv::max(frame, 0.0, frame);
    return frame;
}

std::vector<int> progressSeenAlignBracket;
void recordProgressAlignBracket(int percent) { progressSeenAlignBracket.push_back(percent); }

struct Outcome {
    int width = 0;
    int height = 0;
    CropRect crop;
    std::vector<float> radiance; // B, G, R planes of the crop, before the split
    std::vector<float> ratios;
    std::vector<float> luminance;
};

// 3 x 3 map from frame pixels to magnified-scene pixels.
cv::Matx33d frameToScene(const Pose& pose, int width, int height)
{
    const double a = pose.degrees * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = (width - 1) * 0.5, cy = (height - 1) * 0.5;
    return cv::Matx33d(c, -s, cx - c * cx + s * cy + pose.dx, s, c, cy - s * cx - c * cy + pose.dy, 0, 0, 1);
}

// The merge node's sequence; `align` and `deghost` as the node's options. A
// given `crop` replaces the context's before the merge (for inputs aligned
// beforehand).
Outcome runModule(std::vector<cv::Mat> images, bool align, bool deghost, const CropRect* crop = nullptr)
{
    Outcome out;
    // Alignment warps the pixels in place: keep the caller's.
    for (cv::Mat& image : images)
        image = image.clone();
    HdrMergeContext* context = createMerger(images.data(), static_cast<int>(images.size()));
    if (!context)
        return out;
    out.width = images[0].cols;
    out.height = images[0].rows;
    if (align)
        alignImages(context, &out.width, &out.height);
    if (crop) {
        context->crop = *crop;
        out.width = crop->width();
        out.height = crop->height();
    }
    setDefaultResponse(context);
    if (deghost)
        deghostImages(context);
    const size_t pixels = static_cast<size_t>(out.width) * out.height;
    out.ratios.assign(3 * pixels, 0.f);
    float range = 0.f;
    mergeExposures(context, out.ratios.data(), &range);
    out.radiance = out.ratios;
    out.luminance.assign(pixels, 0.f);
    float maxL = 0.f, minL = 0.f, clampedMin = 0.f, offset = 0.f;
    splitLuminanceAndKey(context, out.luminance.data(), &maxL, &minL, out.ratios.data(), range, &clampedMin, &offset);
    out.crop = context->crop;
    destroyMerger(context);
    delete context;
    return out;
}

// |log2(merged / truth)| around its median, over the crop's samples whose
// truth (as frame `truth` saw it) `counts`.
template <typename Counts>
BracketSynth::ErrorFigures logErrorWhere(const Outcome& out, const cv::Mat& truth, Counts counts)
{
    const size_t plane = static_cast<size_t>(out.width) * out.height;
    std::vector<double> diff;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const cv::Vec3f t = truth.at<cv::Vec3f>(y + out.crop.top, x + out.crop.left);
            for (int c = 0; c < 3; ++c) {
                if (counts(t[c]))
                    diff.push_back(std::log2(out.radiance[c * plane + static_cast<size_t>(y) * out.width + x] / t[c]));
            }
        }
    }
    const double centre = BracketSynth::medianOf(diff);
    for (double& d : diff)
        d -= centre;
    return BracketSynth::absolutePercentiles(diff);
}

// The error over the crop, for the truth seen from frame `truth`. Samples
// that clip even in the -2 EV exposure, or that are too dark even for the
// +2 EV one, carry no radiance to compare.
BracketSynth::ErrorFigures radianceError(const Outcome& out, const cv::Mat& truth)
{
    return logErrorWhere(out, truth, [](float t) { return !(t * 0.25f > 0.9f || t * 4.f < 0.002f); });
}

// The error over the samples whose truth lies in [low, high).
BracketSynth::ErrorFigures bandError(const Outcome& out, const cv::Mat& truth, float low, float high)
{
    return logErrorWhere(out, truth, [low, high](float t) { return t >= low && t < high; });
}

} // namespace

TEST(AlignBracket, WholeModuleOnHandHeldBracket)
{
    const cv::Mat& scene = courtyardScene();
    std::vector<cv::Mat> truth;
    for (const Pose& pose : kPoses)
        truth.push_back(frameRadiance(scene, pose));
    const int width = truth[0].cols, height = truth[0].rows;

    for (int depth : { CV_8U, CV_16U }) {
        const std::string name = depth == CV_8U ? "8-bit" : "16-bit";
        std::vector<cv::Mat> images;
        for (size_t k = 0; k < truth.size(); ++k)
            images.push_back(BracketSynth::expose(truth[k], kPoses[k].ev, depth));

        setMergeProgressCallback(&recordProgressAlignBracket);
        progressSeenAlignBracket.clear();
        const Outcome aligned = runModule(images, true, false);
        setMergeProgressCallback(nullptr);
        ASSERT_FALSE(aligned.radiance.empty()) << name;

        // Alignment reports 1, (n - i - 1) * 50 / n for inputs 1 and 0, 50
        // and 75; the merge follows with its own percentages.
        ASSERT_GE(progressSeenAlignBracket.size(), 5u) << name;
        EXPECT_EQ(std::vector<int>(progressSeenAlignBracket.begin(), progressSeenAlignBracket.begin() + 5),
                  (std::vector<int> { 1, 16, 33, 50, 75 }))
            << name;

        // The crop loses a few pixels to the shifts and turns, no more.
        EXPECT_EQ(aligned.width, aligned.crop.width()) << name;
        EXPECT_LT(aligned.width, width) << name;
        EXPECT_GT(aligned.width, width - 40) << name;
        EXPECT_GT(aligned.height, height - 30) << name;

        // Every sample of the output is a usable radiance.
        for (float v : aligned.radiance)
            ASSERT_TRUE(std::isfinite(v) && v > 0.f) << name;
        for (float v : aligned.luminance)
            ASSERT_TRUE(std::isfinite(v) && v > 0.f) << name;

        // The result matches the scene as the reference frame saw it; which
        // frame became the reference is the module's choice, so the best of
        // the three is taken.
        BracketSynth::ErrorFigures best;
        best.median = best.p95 = 1e9;
        for (const cv::Mat& t : truth) {
            const BracketSynth::ErrorFigures e = radianceError(aligned, t);
            if (e.p95 < best.p95)
                best = e;
        }
        const Outcome unaligned = runModule(images, false, false);
        const BracketSynth::ErrorFigures before = radianceError(unaligned, truth[1]);

        // The floor: the outer frames warped by their true transforms onto
        // the middle one (bilinear, as alignment warps), merged over the same
        // crop. What remains there is resampling blur at the scene's edges.
        std::vector<cv::Mat> ideal = images;
        const cv::Matx33d middle = frameToScene(kPoses[1], width, height);
        for (int k : { 0, 2 }) {
            const cv::Matx33d referenceToFrame = frameToScene(kPoses[k], width, height).inv() * middle;
            ideal[k] = cv::Mat(); // not into the shared pixels of images[k]
            cv::warpPerspective(images[k], ideal[k], cv::Mat(referenceToFrame), images[k].size(),
                                cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        }
        const Outcome perfect = runModule(ideal, false, false, &aligned.crop);
        const BracketSynth::ErrorFigures floor = radianceError(perfect, truth[1]);

        std::cout << name << ": error in stops, median / 95th percentile: aligned " << best.median << " / "
                  << best.p95 << " (" << best.count << " samples); true transforms " << floor.median << " / "
                  << floor.p95 << "; unaligned " << before.median << " / " << before.p95 << "\n";
        // Tolerances in stops, against what the true transforms reach: the
        // recovered ones may add little to that. A misalignment of one pixel
        // on this scene's edges raises the 95th percentile far more.
        EXPECT_LT(best.median, floor.median + 0.01) << name;
        EXPECT_LT(best.p95, 1.25 * floor.p95 + 0.02) << name;
        EXPECT_GT(before.p95, 3.0 * best.p95) << name;

        // With ghost reduction on, the ghost-aware merge leaves out inputs
        // where they disagree; on a still scene, well aligned, that happens
        // no more than with the true transforms.
        const Outcome deghosted = runModule(images, true, true);
        const BracketSynth::ErrorFigures ghostFloor
            = radianceError(runModule(ideal, false, true, &aligned.crop), truth[1]);
        ASSERT_EQ(deghosted.width, aligned.width) << name;
        BracketSynth::ErrorFigures ghostFree;
        ghostFree.p95 = 1e9;
        for (const cv::Mat& t : truth) {
            const BracketSynth::ErrorFigures e = radianceError(deghosted, t);
            if (e.p95 < ghostFree.p95)
                ghostFree = e;
        }
        std::cout << name << ": with ghost reduction, median / 95th percentile: aligned " << ghostFree.median << " / "
                  << ghostFree.p95 << "; true transforms " << ghostFloor.median << " / " << ghostFloor.p95 << "\n";
        EXPECT_LT(ghostFree.median, ghostFloor.median + 0.01) << name;
        EXPECT_LT(ghostFree.p95, 1.25 * ghostFloor.p95 + 0.02) << name;
    }
}

// A tripod bracket of which one frame was taken after the camera moved six
// pixels and turned half a degree. Every frame carries weight in the merge,
// each where it is well exposed: the darkest one in the highlights, where the
// two brighter ones clip, and hardly elsewhere. So whichever frame moved, the
// unaligned merge doubles the scene's edges in the tones that frame serves,
// and alignment brings the frame back into register. The brightest frame
// serves no highlights: near and at its clip level it has no say there, so
// its moved edges hardly reach them.
struct MovedFrame {
    const char* name;
    int moved;              // index in the bracket, darkest first
    bool doublesShadows;    // whether its edges double in shadows and mid-tones
    bool doublesHighlights; // whether they double in the highlights
};

class OneMovedFrame : public ::testing::TestWithParam<MovedFrame>
{
};

TEST_P(OneMovedFrame, DoublesEdgesWhereItIsWellExposedUntilAligned)
{
    const cv::Mat& scene = courtyardScene();
    const cv::Mat stillTruth = frameRadiance(scene, { 0.0, 0.0, 0.0, 0.0 });
    const cv::Mat movedTruth = frameRadiance(scene, { 0.0, 6.0, -4.0, 0.5 });
    const double evs[] = { -2.0, 0.0, 2.0 };
    std::vector<cv::Mat> images;
    for (int k = 0; k < 3; ++k)
        images.push_back(BracketSynth::expose(k == GetParam().moved ? movedTruth : stillTruth, evs[k], CV_8U));

    const Outcome unaligned = runModule(images, false, false);
    const Outcome aligned = runModule(images, true, false);
    ASSERT_FALSE(unaligned.radiance.empty());
    ASSERT_FALSE(aligned.radiance.empty());

    // The moved frame's borders leave the common crop.
    EXPECT_LT(aligned.width, stillTruth.cols);
    EXPECT_GT(aligned.width, stillTruth.cols - 30);
    EXPECT_GT(aligned.height, stillTruth.rows - 30);

    // Unaligned, the two still frames set the geometry; aligned, the
    // reference does, which may be the moved frame. What the aligned merge
    // leaves is resampling blur at the scene's edges (about 0.2 stops at
    // the 95th percentile).
    const BracketSynth::ErrorFigures before = radianceError(unaligned, stillTruth);
    const BracketSynth::ErrorFigures stillFit = radianceError(aligned, stillTruth);
    const BracketSynth::ErrorFigures movedFit = radianceError(aligned, movedTruth);
    const BracketSynth::ErrorFigures& after = stillFit.p95 < movedFit.p95 ? stillFit : movedFit;
    EXPECT_GT(before.p95, 3.0 * after.p95);
    EXPECT_LT(after.p95, 0.3);
    EXPECT_LT(after.median, 0.02);

    // Where the doubling shows: shadows and mid-tones (truth up to 0.2, well
    // exposed in the two brighter frames) and highlights (1.2 to 3.6: both
    // brighter frames clip, the darkest does not). Aligned, both bands stay
    // near 0.05 and 0.35 stops.
    const BracketSynth::ErrorFigures shadows = bandError(unaligned, stillTruth, 0.002f, 0.2f);
    const BracketSynth::ErrorFigures highlights = bandError(unaligned, stillTruth, 1.2f, 3.6f);
    std::cout << GetParam().name << " frame moved: error in stops, median / 95th percentile: unaligned "
              << before.median << " / " << before.p95 << "; aligned " << after.median << " / " << after.p95
              << "; unaligned 95th percentile in shadows and mid-tones " << shadows.p95 << ", in highlights "
              << highlights.p95 << "\n";
    if (GetParam().doublesHighlights) {
        EXPECT_GT(highlights.p95, 1.0);
    }
    if (GetParam().doublesShadows) {
        EXPECT_GT(shadows.p95, 0.5);
    } else {
        EXPECT_LT(shadows.p95, 0.4);
    }
}

INSTANTIATE_TEST_SUITE_P(AlignBracket, OneMovedFrame,
                         ::testing::Values(MovedFrame { "darkest", 0, false, true },
                                           MovedFrame { "middle", 1, true, true },
                                           MovedFrame { "brightest", 2, true, false }),
                         [](const ::testing::TestParamInfo<MovedFrame>& info) { return std::string(info.param.name); });

namespace {

// The courtyard bracket with every frame at the same pose, exposed at `evs`.
std::vector<cv::Mat> stillBracket(const cv::Mat& scene, const std::vector<double>& evs)
{
    const cv::Mat truth = frameRadiance(scene, { 0.0, 0.0, 0.0, 0.0 });
    std::vector<cv::Mat> images;
    for (double ev : evs)
        images.push_back(BracketSynth::expose(truth, ev, CV_8U));
    return images;
}

} // namespace

// A tripod bracket needs no move: no frame may be resampled (which would blur
// it) and the crop keeps the whole frame.
TEST(AlignBracket, StillBracketStaysUnwarped)
{
    const cv::Mat scene = courtyardScene();
    ASSERT_FALSE(scene.empty());
    for (double stops : { 2.0, 4.0 }) {
        SCOPED_TRACE(stops);
        const std::vector<cv::Mat> images = stillBracket(scene, { -stops, 0.0, stops });
        std::vector<cv::Mat> work;
        for (const cv::Mat& image : images)
            work.push_back(image.clone());
        HdrMergeContext* context = createMerger(work.data(), static_cast<int>(work.size()));
        ASSERT_NE(context, nullptr);
        int width = 0, height = 0;
        EXPECT_EQ(alignImages(context, &width, &height), 0);
        EXPECT_EQ(width, images[0].cols);
        EXPECT_EQ(height, images[0].rows);
        EXPECT_EQ(context->crop.left, 0);
        EXPECT_EQ(context->crop.top, 0);
        // Darkest first, as given.
        ASSERT_EQ(context->images.size(), images.size());
        for (size_t k = 0; k < images.size(); ++k)
            EXPECT_EQ(cv::norm(context->images[k], images[k], cv::NORM_INF), 0.0) << "frame " << k;
        destroyMerger(context);
        delete context;
    }
}

// Patch refinement of a pair shifted by a fraction of a pixel, from the
// identity: the shift is found to a twentieth of a pixel at equal exposure (a
// little more four stops apart, one frame dark, the other with clipped
// highlights), over the whole frame, and a pair that does not move keeps the
// exact identity.
TEST(AlignBracket, SubPixelShiftIsRecoveredAndStillPairStays)
{
    const cv::Mat scene = courtyardScene();
    ASSERT_FALSE(scene.empty());
    const cv::Mat still = frameRadiance(scene, { 0.0, 0.0, 0.0, 0.0 });
    struct Case {
        double shift;
        double fromEv;
        double toEv;
    };
    // Four stops apart from the dark frame onto the bright one; on this small
    // noise-free picture the other way round has too few patches in the
    // dark frame's shadows to reach these bounds.
    const Case cases[] = { { 0.0, 0.0, 0.0 },  { 0.0, -2.0, 2.0 }, { 0.25, 0.0, 0.0 },
                           { 0.25, -2.0, 2.0 }, { 0.5, 0.0, 0.0 }, { 0.5, -2.0, 2.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.shift) + ", EV " + std::to_string(c.fromEv) + " onto "
                     + std::to_string(c.toEv));
        // The second frame sees the scene moved by (shift, -shift / 2): its
        // pixel p shows what the first frame shows at p + that move.
        const double dx = c.shift, dy = -0.5 * c.shift;
        const cv::Mat moved = frameRadiance(scene, { 0.0, dx, dy, 0.0 });
        const cv::Mat from = BracketSynth::expose(still, c.fromEv, CV_8U);
        const cv::Mat to = BracketSynth::expose(moved, c.toEv, CV_8U);
        int fromFactor = 0, toFactor = 0;
        const cv::Mat fromLevel = refinementLevel(from, fromFactor);
        const cv::Mat toLevel = refinementLevel(to, toFactor);
        ASSERT_EQ(fromFactor, toFactor);
        cv::Mat h = cv::Mat::eye(3, 3, CV_32F);
        const HomographyRefinement r = refinePairHomography(fromLevel, toLevel, fromFactor, h);
        ASSERT_TRUE(r.applied) << r.matched << " matched, " << r.inliers << " agree";
        if (c.shift == 0.0) {
            EXPECT_TRUE(r.identity);
            EXPECT_EQ(cv::norm(h, cv::Mat::eye(3, 3, CV_32F), cv::NORM_INF), 0.0);
            continue;
        }
        EXPECT_FALSE(r.identity);
        // Frame-one pixel p is frame-two pixel p - (dx, dy), over the frame.
        cv::Mat m;
        h.convertTo(m, CV_64F);
        double worst = 0.0;
        for (double y : { 20.0, 0.5 * from.rows, from.rows - 20.0 }) {
            for (double x : { 20.0, 0.5 * from.cols, from.cols - 20.0 }) {
                const double w = m.at<double>(2, 0) * x + m.at<double>(2, 1) * y + m.at<double>(2, 2);
                const double u = (m.at<double>(0, 0) * x + m.at<double>(0, 1) * y + m.at<double>(0, 2)) / w;
                const double v = (m.at<double>(1, 0) * x + m.at<double>(1, 1) * y + m.at<double>(1, 2)) / w;
                worst = std::max(worst, std::hypot(u - (x - dx), v - (y - dy)));
            }
        }
        EXPECT_LT(worst, c.fromEv == c.toEv ? 0.05 : 0.075) << "refinement RMS " << r.rms;
    }
}

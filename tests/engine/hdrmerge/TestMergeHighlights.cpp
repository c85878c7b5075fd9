// Whole merges where highlights clip, on brackets made from the real HDR
// scenes of tests/data: a saturated light that every exposure clips, seen
// through JPEG; a long bracket with very dark frames; and a bracket that
// clips nowhere.

#include "hdrmerge/HdrMerge.h"

#include "BracketSynth.h"
#include "CourtyardScene.h"
#include "ExrScene.h"
#include "LitWallBracket.h"
#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

int largestSample(const cv::Mat& image, int x, int y)
{
    if (image.depth() == CV_16U) {
        const cv::Vec3w p = image.at<cv::Vec3w>(y, x);
        return std::max(p[0], std::max(p[1], p[2]));
    }
    const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
    return std::max(p[0], std::max(p[1], p[2]));
}

double srgbToLinear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double luminanceOf(double b, double g, double r)
{
    return 0.114 * b + 0.587 * g + 0.299 * r;
}

// Mean |log2 luminance step| between neighbours that both lie in `region`,
// across the 8-pixel block boundaries and inside the blocks.
struct BlockSteps {
    double across = 0.0;
    double inside = 0.0;
    double ratio() const { return inside > 0.0 ? across / inside : 0.0; }
};

BlockSteps blockStepsOf(const std::vector<double>& logLuminance, const std::vector<uchar>& region, int width,
                        int height)
{
    double across = 0.0, inside = 0.0;
    size_t nAcross = 0, nInside = 0;
    auto add = [&](size_t a, size_t b, bool boundary) {
        if (!region[a] || !region[b])
            return;
        const double d = std::fabs(logLuminance[a] - logLuminance[b]);
        (boundary ? across : inside) += d;
        ++(boundary ? nAcross : nInside);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if (x + 1 < width)
                add(i, i + 1, (x + 1) % 8 == 0);
            if (y + 1 < height)
                add(i, i + width, (y + 1) % 8 == 0);
        }
    }
    return { nAcross ? across / nAcross : 0.0, nInside ? inside / nInside : 0.0 };
}

} // namespace

// The lit tower of a night photo: a saturated yellow light (the courtyard's
// sunlit wall, made more saturated) so bright that every frame of a -2/0/+2
// EV bracket clips it: at -2 EV its red is at the top and its green hovers
// about the clip level, JPEG block by JPEG block. Both merges must give such
// pixels as the darkest frame recorded them (they have nothing better), with
// no block pattern; must keep the pixels some frame records as accurate as
// before; and must stay linear up to the darkest frame's clip. At 16 bits the
// same frames are widened (times 257), JPEG blocks and all.
TEST(MergeBracket, LightClippedInEveryFrameComesFromTheDarkest)
{
    const cv::Mat crop = readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_wall_192x112.exr");
    ASSERT_EQ(crop.size(), cv::Size(192, 112));
    const cv::Mat scene = LitWallBracket::scene(crop);
    const int w = scene.cols, h = scene.rows;
    const size_t plane = static_cast<size_t>(w) * h;
    const std::vector<double> evs { -2.0, 0.0, 2.0 };
    std::vector<cv::Mat> jpegFrames;
    for (double ev : evs)
        jpegFrames.push_back(LitWallBracket::jpegFrame(scene, ev, 90));

    for (const int depth : { CV_8U, CV_16U }) {
        const bool sixteen = depth == CV_16U;
        const int clipLevel = clippedSampleLevel(sixteen);
        std::vector<cv::Mat> frames;
        for (const cv::Mat& f : jpegFrames) {
            cv::Mat widened;
            f.convertTo(widened, depth, sixteen ? 257.0 : 1.0);
            frames.push_back(widened);
        }
        // Which pixels every frame clips, and which the 0 EV frame exposes
        // well (the merge's scale is taken there).
        std::vector<uchar> everyClips(plane), wellExposed(plane);
        size_t everyCount = 0, greenBelow = 0, greenAbove = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                bool all = true;
                for (const cv::Mat& f : frames)
                    all = all && largestSample(f, x, y) >= clipLevel;
                everyClips[i] = all;
                everyCount += all ? 1 : 0;
                const cv::Vec3b dark = jpegFrames[0].at<cv::Vec3b>(y, x);
                if (all && dark[2] >= 250) {
                    greenBelow += dark[1] < 240 ? 1 : 0;
                    greenAbove += dark[1] >= 240 ? 1 : 0;
                }
                const cv::Vec3b mid = jpegFrames[1].at<cv::Vec3b>(y, x);
                wellExposed[i] = std::min(mid[0], std::min(mid[1], mid[2])) >= 13
                    && std::max(mid[0], std::max(mid[1], mid[2])) < 224;
            }
        }
        // The fixture: a sizeable light, its green on both sides of the level.
        ASSERT_GT(everyCount, plane / 20);
        ASSERT_GT(greenBelow, 500u);
        ASSERT_GT(greenAbove, 500u);

        // The darkest frame linearised, in 0 EV units.
        std::vector<double> darkest(3 * plane);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    darkest[c * plane + static_cast<size_t>(y) * w + x]
                        = srgbToLinear(jpegFrames[0].at<cv::Vec3b>(y, x)[c] / 255.0) * 4.0;
        std::vector<double> darkestLog(plane);
        for (size_t i = 0; i < plane; ++i)
            darkestLog[i] = std::log2(luminanceOf(darkest[i], darkest[plane + i], darkest[2 * plane + i]));
        const BlockSteps darkestSteps = blockStepsOf(darkestLog, everyClips, w, h);

        for (const bool deghost : { false, true }) {
            const std::string name = std::string(sixteen ? "16-bit" : "8-bit")
                + (deghost ? ", ghost-aware merge" : ", plain merge");
            const std::vector<float> planes = mergedRadiance(frames, deghost);
            ASSERT_EQ(planes.size(), 3 * plane) << name;
            auto truthAt = [&](size_t i, int c) {
                return static_cast<double>(scene.at<cv::Vec3f>(static_cast<int>(i / w), static_cast<int>(i % w))[c]);
            };

            // The merge fixes its own scale: merged / true over the samples
            // the 0 EV frame exposes well.
            std::vector<double> offsets;
            for (size_t i = 0; i < plane; ++i)
                if (wellExposed[i])
                    for (int c = 0; c < 3; ++c)
                        offsets.push_back(std::log2(planes[c * plane + i] / truthAt(i, c)));
            const double k = std::exp2(-BracketSynth::medianOf(offsets));
            auto merged = [&](size_t i, int c) { return planes[c * plane + i] * k; };

            // Every frame clips: against the darkest frame.
            std::vector<double> lumError, grError, mergedLog(plane, 0.0);
            for (size_t i = 0; i < plane; ++i) {
                mergedLog[i] = std::log2(luminanceOf(merged(i, 0), merged(i, 1), merged(i, 2)));
                if (!everyClips[i])
                    continue;
                lumError.push_back(mergedLog[i] - darkestLog[i]);
                grError.push_back(std::log2((merged(i, 1) / merged(i, 2)) / (darkest[plane + i] / darkest[2 * plane + i])));
            }
            const BracketSynth::ErrorFigures lum = BracketSynth::absolutePercentiles(lumError);
            const BracketSynth::ErrorFigures gr = BracketSynth::absolutePercentiles(grError);
            const BlockSteps steps = blockStepsOf(mergedLog, everyClips, w, h);

            // Some frame records the pixel: against the truth, where the
            // bracket can hold it.
            std::vector<double> recorded;
            for (size_t i = 0; i < plane; ++i) {
                if (everyClips[i])
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const double t = truthAt(i, c);
                    if (t * 0.25 < 0.95 && t * 4.0 > 0.002)
                        recorded.push_back(std::log2(merged(i, c) / t));
                }
            }
            const BracketSynth::ErrorFigures rec = BracketSynth::absolutePercentiles(recorded);

            std::cout << name << ": every frame clips " << lum.count << " pixels: luminance against the darkest frame "
                      << "median " << lum.median << ", 95th percentile " << lum.p95 << " stops; G/R 95th percentile "
                      << gr.p95 << "; block steps across / inside " << steps.ratio() << " (the darkest frame "
                      << darkestSteps.ratio() << "); some frame records: 95th percentile " << rec.p95 << "\n";
            // Luminance and colour as the darkest frame has them (the merge
            // may differ only by its scale, taken from the mid-tones).
            EXPECT_LT(lum.p95, 0.25) << name;
            EXPECT_LT(gr.p95, 0.3) << name;
            // No block pattern beyond the JPEG frame's own: the mean step
            // across the 8 x 8 boundaries stays within 5 % of the darkest
            // frame's ratio (about 1.1; blocks the merge made show 1.3).
            EXPECT_LT(steps.ratio(), darkestSteps.ratio() + 0.05) << name;
            // What some frame records keeps the accuracy it had (the merge
            // before measured 0.40 to 0.45 here: JPEG's halved colour
            // resolution on saturated edges).
            EXPECT_LT(rec.p95, 0.47) << name;

            // Linear up to the darkest frame's clip (4 in 0 EV units): the
            // median of merged / true in each octave within 0.1 stop.
            for (int octave = -8; octave <= 1; ++octave) {
                std::vector<double> v;
                for (size_t i = 0; i < plane; ++i) {
                    for (int c = 0; c < 3; ++c) {
                        const double t = truthAt(i, c);
                        if (t > 0.0 && t < 4.0 && std::floor(std::log2(t)) == octave)
                            v.push_back(std::log2(merged(i, c) / t));
                    }
                }
                if (v.size() < 200)
                    continue;
                EXPECT_LT(std::fabs(BracketSynth::medianOf(v)), 0.1)
                    << name << ", true values " << std::exp2(octave) << " to " << std::exp2(octave + 1);
            }
        }
    }
}

// A church with bright windows: seven frames two stops apart, the darkest
// with a mean under 20 of 255, the brightest parts many stops above the
// rest, through JPEG. With ghost reduction the merge must keep the plain
// merge's colour, as it keeps its scale.
TEST(MergeBracket, GhostAwareMergeKeepsThePlainMergesColourOnADarkBracket)
{
    const cv::Mat scene = BracketSynth::normaliseMedian(
        readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr"), 0.05);
    std::vector<cv::Mat> frames;
    for (int ev = -6; ev <= 6; ev += 2) {
        std::vector<uchar> file;
        cv::imencode(".jpg", BracketSynth::expose(scene, ev, CV_8U), file, { cv::IMWRITE_JPEG_QUALITY, 90 });
        frames.push_back(cv::imdecode(file, cv::IMREAD_COLOR));
    }
    // The fixture: the darkest frame is dark, yet its lights (sky and sunlit
    // walls, eight stops and more above the median) reach its upper half:
    // what little signal it has, it has there.
    ASSERT_LT(cv::mean(frames.front().reshape(1))[0], 20.0);
    double darkestPeak = 0.0;
    cv::minMaxLoc(frames.front().reshape(1), nullptr, &darkestPeak);
    ASSERT_GE(darkestPeak, 128.0);

    auto medianRatios = [](const std::vector<float>& planes, size_t plane) {
        std::vector<double> gr, br;
        for (size_t i = 0; i < plane; ++i) {
            gr.push_back(planes[plane + i] / planes[2 * plane + i]);
            br.push_back(planes[i] / planes[2 * plane + i]);
        }
        return std::make_pair(BracketSynth::medianOf(gr), BracketSynth::medianOf(br));
    };
    const size_t plane = scene.total();
    const std::vector<float> plain = mergedRadiance(frames, false);
    const std::vector<float> ghost = mergedRadiance(frames, true);
    ASSERT_EQ(plain.size(), 3 * plane);
    ASSERT_EQ(ghost.size(), 3 * plane);
    const auto p = medianRatios(plain, plane);
    const auto g = medianRatios(ghost, plane);
    std::cout << "median G/R, B/R: plain merge " << p.first << ", " << p.second << "; ghost-aware merge " << g.first
              << ", " << g.second << "\n";
    // Within 5 % (the ghost-aware merge came out 6 % greener and 11 % bluer,
    // greyer all in all, when it took its exposure ratios from the curves).
    EXPECT_LT(std::fabs(std::log(g.first / p.first)), std::log(1.05));
    EXPECT_LT(std::fabs(std::log(g.second / p.second)), std::log(1.05));
}

// A bracket that clips nowhere, nor comes near the clip level (every sample
// below the ramp under it), merges exactly as the plain merge always did: the
// weighted mean of the inputs' log2 estimates, centred on 1.0. The bracket
// is still: ghost reduction marks nothing and gives the same planes.
TEST(MergeBracket, BracketBelowTheClipRampMergesAsEver)
{
    // The courtyard with its brightest sample just under the ramp at +2 EV.
    const cv::Mat& courtyard = courtyardScene();
    for (const int depth : { CV_8U, CV_16U }) {
        const bool sixteen = depth == CV_16U;
        const int levels = sixteen ? 65536 : 256;
        const int rampStart = clippedSampleLevel(sixteen) - clipRampWidth(sixteen);
        double peak = 0.0;
        cv::minMaxLoc(courtyard.reshape(1), nullptr, &peak);
        // At +2 EV the peak encodes to rampStart - 1.5 and rounds below it.
        const double linearTop = srgbToLinear((rampStart - 1.5) / (levels - 1.0));
        cv::Mat scene;
        courtyard.convertTo(scene, CV_32FC3, linearTop / (4.0 * peak));
        const std::vector<float> exposures { 0.f, 2.f, 4.f };
        std::vector<cv::Mat> frames;
        for (double ev : { -2.0, 0.0, 2.0 })
            frames.push_back(BracketSynth::expose(scene, ev, depth));
        for (const cv::Mat& f : frames) {
            double largest = 0.0;
            cv::minMaxLoc(f.reshape(1), nullptr, &largest);
            ASSERT_LT(largest, rampStart) << (sixteen ? "16-bit" : "8-bit");
        }
        const int w = scene.cols, hgt = scene.rows;
        const size_t plane = static_cast<size_t>(w) * hgt;

        // The plain merge, with the exposures fixed.
        ContextPtr context(createMerger(frames.data(), 3));
        ASSERT_NE(context, nullptr);
        setDefaultResponse(context.get());
        context->exposures = exposures;
        std::vector<float> planes(3 * plane);
        float range = 0.f;
        ASSERT_EQ(mergeExposures(context.get(), planes.data(), &range), 0);
        std::vector<float> table(levels), weights(levels);
        sampleResponse(defaultCurve(), table.data(), levels, false);
        buildMergeWeights(levels, weights.data());
        const float eps = std::min(weights[0], weights[levels - 1]) / 10.f;
        const std::vector<int> shifts = mergeWeightShifts(exposures, levels, 0.07f);
        auto sample = [&](int k, size_t i, int c) {
            const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
            return sixteen ? frames[k].at<cv::Vec3w>(y, x)[c] : frames[k].at<cv::Vec3b>(y, x)[c];
        };
        std::vector<double> expected(3 * plane);
        for (size_t i = 0; i < plane; ++i) {
            double sum = 0.0, value[3] = { 0, 0, 0 };
            for (int k = 0; k < 3; ++k) {
                double s = eps;
                for (int c = 0; c < 3; ++c) {
                    const int index = sample(k, i, c) + shifts[k];
                    s += index >= 0 && index < levels ? weights[index] : 0.f;
                }
                for (int c = 0; c < 3; ++c)
                    value[c] += s * (table[sample(k, i, c)] - exposures[k]);
                sum += s;
            }
            for (int c = 0; c < 3; ++c)
                expected[c * plane + i] = value[c] / sum;
        }
        // The result's own scale: everything relative to pixel 0's blue.
        double worst = 0.0;
        for (size_t j = 0; j < 3 * plane; ++j)
            worst = std::max(worst, std::fabs(std::log2(planes[j] / planes[0]) - (expected[j] - expected[0])));
        EXPECT_LT(worst, 1e-4) << (sixteen ? "16-bit" : "8-bit") << ", plain merge";

        ContextPtr ghostContext(createMerger(frames.data(), 3));
        ASSERT_NE(ghostContext, nullptr);
        setDefaultResponse(ghostContext.get());
        ghostContext->exposures = exposures;
        deghostImages(ghostContext.get());
        EXPECT_EQ(cv::countNonZero(ghostContext->ghostMask), 0) << (sixteen ? "16-bit" : "8-bit");
        std::vector<float> ghost(3 * plane);
        ASSERT_EQ(mergeExposures(ghostContext.get(), ghost.data(), &range), 0);
        worst = 0.0;
        for (size_t j = 0; j < 3 * plane; ++j)
            worst = std::max(worst, std::fabs(static_cast<double>(ghost[j]) - planes[j]));
        EXPECT_EQ(worst, 0.0) << (sixteen ? "16-bit" : "8-bit") << ", ghost-aware merge";
    }
}

// Whole merges of brackets synthesised from a real HDR scene, compared with
// the scene itself.

#include "hdrmerge/HdrMerge.h"

#include "BracketSynth.h"

#include "CourtyardScene.h"

#include "ExrScene.h"

#include "MergeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

bool clipped(const cv::Mat& image, int x, int y)
{
    const double top = image.depth() == CV_16U ? 65535.0 : 255.0;
    for (int c = 0; c < 3; ++c) {
        const double v = image.depth() == CV_16U ? image.at<cv::Vec3w>(y, x)[c] : image.at<cv::Vec3b>(y, x)[c];
        if (v <= 0.0 || v >= top)
            return true;
    }
    return false;
}

struct MergeRun {
    std::vector<float> radiance; // B, G, R planes straight from the merge
    std::vector<float> ratios;   // the same buffer after the luminance split
    std::vector<float> luminance;
    float clampedMin = 0.f;
    float range = 0.f;
    std::vector<float> exposures;
};

// The courtyard with its brightest sample at 0.9 of full scale in the +2 EV
// frame: no frame of a -2, 0, +2 EV bracket clips.
cv::Mat courtyardUnclippedAtPlusTwo()
{
    const cv::Mat original = readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr");
    double maxValue = 0.0;
    cv::minMaxLoc(original.reshape(1), nullptr, &maxValue);
    cv::Mat scene;
    original.convertTo(scene, CV_32FC3, 0.9 * 4.0 / maxValue);
    return scene;
}

MergeRun mergeAll(std::vector<cv::Mat> images)
{
    MergeRun run;
    ContextPtr context(createMerger(images.data(), static_cast<int>(images.size())));
    if (!context)
        return run;
    setDefaultResponse(context.get());
    const size_t pixels = static_cast<size_t>(images[0].cols) * images[0].rows;
    run.ratios.assign(3 * pixels, 0.f);
    run.luminance.assign(pixels, 0.f);
    mergeExposures(context.get(), run.ratios.data(), &run.range);
    run.radiance = run.ratios;
    run.exposures = context->exposures;
    float maxL = 0.f, minL = 0.f, offset = 0.f;
    splitLuminanceAndKey(context.get(), run.luminance.data(), &maxL, &minL, run.ratios.data(), run.range,
                         &run.clampedMin, &offset);
    return run;
}

} // namespace

TEST(MergeBracket, RecoversSceneRadianceRatios)
{
    const cv::Mat original = readExrScene(std::string(BRIVANE_TEST_DATA_DIR) + "/courtyard_256x128.exr");
    ASSERT_EQ(original.cols, 256);
    ASSERT_EQ(original.rows, 128);
    // Two meterings: the brightest sample just fits the darkest (-2 EV)
    // exposure, or the median luminance sits at 0.18 at 0 EV (the sky then
    // clips in every exposure and leaves the comparison).
    double maxValue = 0.0;
    cv::minMaxLoc(original.reshape(1), nullptr, &maxValue);
    cv::Mat highlights;
    original.convertTo(highlights, CV_32FC3, 0.9 * 4.0 / maxValue);
    const cv::Mat midtones = BracketSynth::normaliseMedian(original, 0.18);

    const std::vector<double> evs { 2.0, -2.0, 0.0 }; // handed over out of order on purpose
    for (int variant = 0; variant < 4; ++variant) {
        const int depth = variant % 2 ? CV_16U : CV_8U;
        const cv::Mat& scene = variant < 2 ? highlights : midtones;
        const std::string name = std::string(depth == CV_8U ? "8-bit" : "16-bit")
            + (variant < 2 ? ", highlights metered" : ", mid-tones metered");
        std::vector<cv::Mat> images;
        for (double ev : evs)
            images.push_back(BracketSynth::expose(scene, ev, depth));
        const MergeRun run = mergeAll(images);
        ASSERT_FALSE(run.radiance.empty()) << name;

        ASSERT_EQ(run.exposures.size(), 3u) << name;
        // Two stops apart, darkest first.
        EXPECT_NEAR(run.exposures[1], 2.f, 0.05f) << name;
        EXPECT_NEAR(run.exposures[2], 4.f, 0.05f) << name;
        EXPECT_NEAR(run.range, 16.f, 0.1f) << name;

        // log2(merged / truth) per channel. The merge fixes no absolute
        // scale, so the error is taken around the median of that difference.
        const int w = scene.cols, h = scene.rows;
        const size_t plane = static_cast<size_t>(w) * h;
        std::vector<double> strict, covered;
        std::vector<size_t> strictIndex, coveredIndex;
        std::vector<double> logDiff(3 * plane, 0.0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const cv::Vec3f truth = scene.at<cv::Vec3f>(y, x);
                int unclipped = 0;
                for (const cv::Mat& image : images)
                    unclipped += clipped(image, x, y) ? 0 : 1;
                for (int c = 0; c < 3; ++c) {
                    const size_t i = c * plane + static_cast<size_t>(y) * w + x;
                    ASSERT_TRUE(std::isfinite(run.radiance[i]) && run.radiance[i] > 0.f) << name;
                    if (truth[c] <= 0.f)
                        continue;
                    logDiff[i] = std::log2(static_cast<double>(run.radiance[i]) / truth[c]);
                    if (unclipped == 3)
                        strictIndex.push_back(i);
                    if (unclipped >= 1)
                        coveredIndex.push_back(i);
                }
            }
        }
        for (size_t i : strictIndex)
            strict.push_back(logDiff[i]);
        for (size_t i : coveredIndex)
            covered.push_back(logDiff[i]);
        const double centre = BracketSynth::medianOf(strict);
        for (double& v : strict)
            v -= centre;
        for (double& v : covered)
            v -= centre;
        const BracketSynth::ErrorFigures s = BracketSynth::absolutePercentiles(strict);
        const BracketSynth::ErrorFigures c = BracketSynth::absolutePercentiles(covered);
        std::cout << name << ": error in stops where no exposure clipped (" << s.count << " samples): median "
                  << s.median << ", 95th percentile " << s.p95 << "; where at least one exposure is unclipped ("
                  << c.count << " samples): median " << c.median << ", 95th percentile " << c.p95 << "\n";

        ASSERT_GT(s.count, plane / 4) << name; // the comparison covers much of the picture
        // Tolerances in stops. Where no exposure clipped, 8-bit quantisation
        // leaves about 0.01 stops (0.04 at the 95th percentile), 16-bit far
        // less. Where some exposure clipped in one channel, that channel still
        // counts with the pixel's common weight, which costs up to about 0.16
        // stops at the 95th percentile.
        EXPECT_LT(s.median, 0.03) << name;
        EXPECT_LT(s.p95, depth == CV_8U ? 0.08 : 0.01) << name;
        EXPECT_LT(c.median, 0.03) << name;
        EXPECT_LT(c.p95, 0.25) << name;

        // The split keeps the radiance: ratio x luminance, wherever the
        // luminance was not raised to the clamped minimum.
        size_t checked = 0;
        for (size_t p = 0; p < plane; ++p) {
            if (run.luminance[p] <= run.clampedMin)
                continue;
            for (int ch = 0; ch < 3; ++ch) {
                const float back = run.ratios[ch * plane + p] * run.luminance[p];
                EXPECT_NEAR(back / run.radiance[ch * plane + p], 1.f, 1e-5f);
            }
            ++checked;
        }
        EXPECT_GT(checked, plane * 9 / 10) << name;
    }
}

namespace {

struct RegionCounts {
    int object = 0;
    int background = 0;
    int ghost = 0; // neither: a blend of the two
    int total() const { return object + background + ghost; }
};

} // namespace

TEST(MergeBracket, GhostReductionShowsAMovingObjectOnce)
{
    const cv::Mat scene = courtyardUnclippedAtPlusTwo();

    // A green, textured object (one stop either way, fixed seed) that moves
    // between the three shots: at the k-th place in the exposure of -2, 0 and
    // +2 EV. Radiance in the scene's units.
    const cv::Vec3f base(0.05f, 0.6f, 0.08f);
    cv::Mat object(16, 16, CV_32FC3);
    cv::RNG rng(7);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            object.at<cv::Vec3f>(y, x) = base * std::exp2(rng.uniform(-1.f, 1.f));
    const std::vector<cv::Rect> places { { 40, 60, 16, 16 }, { 120, 60, 16, 16 }, { 200, 60, 16, 16 } };
    // The object must stand out from what it covers, or the test shows nothing.
    for (const cv::Rect& place : places) {
        const cv::Scalar under = cv::mean(scene(place));
        EXPECT_GT(std::fabs(std::log2(under[1] / base[1])), 1.5) << place;
    }

    const std::vector<double> evs { -2.0, 0.0, 2.0 };
    for (const int depth : { CV_8U, CV_16U }) {
        std::vector<cv::Mat> images;
        for (size_t k = 0; k < evs.size(); ++k) {
            cv::Mat shot = scene.clone();
            object.copyTo(shot(places[k]));
            images.push_back(BracketSynth::expose(shot, evs[k], depth));
        }
        for (const bool deghost : { true, false }) {
            const std::vector<float> planes = mergedRadiance(images, deghost);
            ASSERT_FALSE(planes.empty());
            const int w = scene.cols, h = scene.rows;
            const size_t plane = static_cast<size_t>(w) * h;
            auto merged = [&](int x, int y, int c) { return planes[c * plane + static_cast<size_t>(y) * w + x]; };

            // The merge fixes no absolute scale: take it from the background
            // (away from every place the object was).
            cv::Mat away(h, w, CV_8UC1, cv::Scalar(255));
            for (const cv::Rect& place : places)
                away(cv::Rect(place.x - 4, place.y - 4, place.width + 8, place.height + 8)).setTo(0);
            std::vector<double> offsets;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (away.at<uint8_t>(y, x))
                        for (int c = 0; c < 3; ++c)
                            if (scene.at<cv::Vec3f>(y, x)[c] > 0.f)
                                offsets.push_back(std::log2(merged(x, y, c) / scene.at<cv::Vec3f>(y, x)[c]));
            const double centre = BracketSynth::medianOf(offsets);
            for (double& v : offsets)
                v -= centre;
            const BracketSynth::ErrorFigures background = BracketSynth::absolutePercentiles(offsets);

            // Each pixel of each place: like the object, like the background, or a ghost.
            std::vector<RegionCounts> counts(places.size());
            for (size_t k = 0; k < places.size(); ++k) {
                const cv::Rect& place = places[k];
                for (int y = place.y + 1; y < place.br().y - 1; ++y) {
                    for (int x = place.x + 1; x < place.br().x - 1; ++x) {
                        double toObject = 0.0, toBackground = 0.0;
                        for (int c = 0; c < 3; ++c) {
                            const double value = std::log2(merged(x, y, c)) - centre;
                            toObject = std::max(toObject,
                                                std::fabs(value - std::log2(object.at<cv::Vec3f>(y - place.y, x - place.x)[c])));
                            toBackground = std::max(toBackground,
                                                    std::fabs(value - std::log2(std::max(1e-6f, scene.at<cv::Vec3f>(y, x)[c]))));
                        }
                        // 0.3 stops: well above the merge's own error, well below the contrast.
                        if (toObject < 0.3)
                            ++counts[k].object;
                        else if (toBackground < 0.3)
                            ++counts[k].background;
                        else
                            ++counts[k].ghost;
                    }
                }
            }
            std::cout << (depth == CV_8U ? "8-bit, " : "16-bit, ")
                      << (deghost ? "ghost reduction on" : "ghost reduction off") << ": background error median "
                      << background.median << " stops, 95th percentile " << background.p95 << ";";
            for (size_t k = 0; k < places.size(); ++k)
                std::cout << " place " << k << " object/background/ghost " << counts[k].object << "/"
                          << counts[k].background << "/" << counts[k].ghost;
            std::cout << "\n";

            int placesShowingObject = 0, placesWithGhosts = 0;
            for (const RegionCounts& c : counts) {
                placesShowingObject += c.object * 2 > c.total() ? 1 : 0;
                placesWithGhosts += (c.ghost + c.object) * 2 > c.total() && c.object * 10 < c.total() * 9 ? 1 : 0;
            }
            if (deghost) {
                // One place shows the object, cleanly; the others show the background.
                EXPECT_EQ(placesShowingObject, 1);
                for (const RegionCounts& c : counts) {
                    EXPECT_LT(c.ghost * 10, c.total()) << "more than 10 % ghost pixels";
                    EXPECT_GT(std::max(c.object, c.background) * 10, c.total() * 9);
                }
                EXPECT_LT(background.median, 0.05);
            } else {
                // The plain merge averages: the object leaves a trace at more than one place.
                EXPECT_GE(placesWithGhosts, 2);
            }
        }
    }
}

// The object of the test above with thin arms: a 10 x 10 core and lines one
// pixel wide across the rest of its 24 x 24 square (branches, a railing).
// Alone, such lines are what the mask's clean-up removes as noise; beside
// the core they are the object, and came through half-transparent.
TEST(MergeBracket, GhostReductionKeepsTheThinPartsOfAMovingObject)
{
    const cv::Mat scene = courtyardUnclippedAtPlusTwo();

    constexpr int kSize = 24;
    cv::Mat shape(kSize, kSize, CV_8UC1, cv::Scalar(0));
    shape(cv::Rect(7, 7, 10, 10)).setTo(255);
    for (int i = 1; i < kSize; i += 4) {
        shape.row(i).setTo(255);
        shape.col(i).setTo(255);
    }
    const cv::Vec3f green(0.02f, 0.15f, 0.03f); // unclipped at +2 EV
    const std::vector<cv::Rect> places { { 36, 56, kSize, kSize }, { 116, 56, kSize, kSize }, { 196, 56, kSize, kSize } };
    for (const cv::Rect& place : places)
        EXPECT_GT(std::fabs(std::log2(cv::mean(scene(place))[1] / green[1])), 1.5) << place;

    const std::vector<double> evs { -2.0, 0.0, 2.0 };
    for (const int depth : { CV_8U, CV_16U }) {
        std::vector<cv::Mat> images;
        for (size_t k = 0; k < evs.size(); ++k) {
            cv::Mat shot = scene.clone();
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    if (shape.at<uint8_t>(y, x))
                        shot.at<cv::Vec3f>(places[k].y + y, places[k].x + x) = green;
            images.push_back(BracketSynth::expose(shot, evs[k], depth));
        }
        for (const bool deghost : { true, false }) {
            const std::vector<float> planes = mergedRadiance(images, deghost);
            ASSERT_FALSE(planes.empty());
            const int w = scene.cols, h = scene.rows;
            const size_t plane = static_cast<size_t>(w) * h;
            auto merged = [&](int x, int y, int c) { return planes[c * plane + static_cast<size_t>(y) * w + x]; };
            std::vector<double> offsets; // the merge's scale, from rows away from the places
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((y < 48 || y > 88) && scene.at<cv::Vec3f>(y, x)[1] > 0.f)
                        offsets.push_back(std::log2(merged(x, y, 1) / scene.at<cv::Vec3f>(y, x)[1]));
            const double centre = BracketSynth::medianOf(offsets);

            int showing = 0;
            for (size_t k = 0; k < places.size(); ++k) {
                RegionCounts all, arms;
                for (int y = 0; y < kSize; ++y) {
                    for (int x = 0; x < kSize; ++x) {
                        if (!shape.at<uint8_t>(y, x))
                            continue;
                        const int px = places[k].x + x, py = places[k].y + y;
                        double toObject = 0.0, toBackground = 0.0;
                        for (int c = 0; c < 3; ++c) {
                            const double value = std::log2(merged(px, py, c)) - centre;
                            toObject = std::max(toObject, std::fabs(value - std::log2(green[c])));
                            toBackground = std::max(
                                toBackground, std::fabs(value - std::log2(std::max(1e-6f, scene.at<cv::Vec3f>(py, px)[c]))));
                        }
                        const bool arm = x < 7 || x >= 17 || y < 7 || y >= 17;
                        for (RegionCounts* counts : { &all, arm ? &arms : nullptr }) {
                            if (!counts)
                                continue;
                            // 0.3 stops: well above the merge's own error, well below the contrast.
                            if (toObject < 0.3)
                                ++counts->object;
                            else if (toBackground < 0.3)
                                ++counts->background;
                            else
                                ++counts->ghost;
                        }
                    }
                }
                std::cout << (depth == CV_8U ? "8-bit, " : "16-bit, ") << (deghost ? "ghost reduction" : "plain")
                          << ", place " << k << ": object/background/ghost " << all.object << "/" << all.background
                          << "/" << all.ghost << ", on the arms " << arms.ghost << " ghost of " << arms.total() << "\n";
                showing += all.object * 2 > all.total() ? 1 : 0;
                if (deghost) {
                    EXPECT_LT(all.ghost * 20, all.total()) << "place " << k << ": more than 5 % ghost";
                    EXPECT_LT(arms.ghost * 20, arms.total()) << "place " << k << ": the arms half-transparent";
                } else {
                    EXPECT_GT(all.ghost * 2, all.total()) << "place " << k << ": the plain merge shows a ghost";
                }
            }
            if (deghost) {
                EXPECT_EQ(showing, 1) << "the object once";
            }
        }
    }
}

namespace {

// The courtyard (B, G, R linear, median 0.18 at 0 EV) as a textured
// background, with two lit patches on it: a saturated yellow one and a
// saturated red one, each a lattice (bars twice as bright as the gaps,
// periods 6 and 5, so never in step with 8 x 8 blocks). The patches' strong
// channels clip at 0 and +2 EV, bars and gaps alike, while their weak
// channels stay in range: only the -2 EV exposure shows their lattice in
// every channel.
struct PatchScene {
    cv::Mat radiance;
    cv::Mat bar; // 255 on the lattice's bars
    std::vector<cv::Rect> patches;
};

PatchScene patchScene()
{
    PatchScene s;
    s.radiance = courtyardScene().clone();
    s.bar = cv::Mat(s.radiance.size(), CV_8UC1, cv::Scalar(0));
    s.patches = { { 32, 32, 48, 64 }, { 160, 32, 48, 64 } }; // yellow, red; on the 8 x 8 grid
    const cv::Vec3f colours[2] = { { 0.07f, 1.1f, 1.2f }, { 0.05f, 0.06f, 1.3f } };
    for (size_t k = 0; k < s.patches.size(); ++k) {
        const cv::Rect& patch = s.patches[k];
        for (int y = patch.y; y < patch.br().y; ++y) {
            for (int x = patch.x; x < patch.br().x; ++x) {
                const bool bar = x % 6 < 2 || y % 5 < 2;
                s.radiance.at<cv::Vec3f>(y, x) = colours[k] * (bar ? 2.f : 1.f);
                s.bar.at<uint8_t>(y, x) = bar ? 255 : 0;
            }
        }
    }
    return s;
}

// The exposure as a JPEG camera hands it over near the clip: every clipped
// sample is lowered by an amount fixed per 8 x 8 block and channel (0 to 15
// of 255, down to the clip level), so that the blocks decide which channels
// sit right at the top.
cv::Mat exposeWithBlocks(const cv::Mat& scene, double ev, int depth, uint64_t seed)
{
    cv::Mat image = BracketSynth::expose(scene, ev, depth);
    const int top = depth == CV_16U ? 65535 : 255;
    const int step = depth == CV_16U ? 257 : 1;
    cv::RNG rng(seed);
    for (int by = 0; by < image.rows; by += 8) {
        for (int bx = 0; bx < image.cols; bx += 8) {
            const int lower[3] = { rng.uniform(0, 16) * step, rng.uniform(0, 16) * step, rng.uniform(0, 16) * step };
            for (int y = by; y < std::min(by + 8, image.rows); ++y) {
                for (int x = bx; x < std::min(bx + 8, image.cols); ++x) {
                    for (int c = 0; c < 3; ++c) {
                        if (depth == CV_16U) {
                            uint16_t& v = image.at<cv::Vec3w>(y, x)[c];
                            v = static_cast<uint16_t>(v == top ? v - lower[c] : v);
                        } else {
                            uint8_t& v = image.at<cv::Vec3b>(y, x)[c];
                            v = static_cast<uint8_t>(v == top ? v - lower[c] : v);
                        }
                    }
                }
            }
        }
    }
    return image;
}

int sampleAt(const cv::Mat& image, int x, int y, int c)
{
    return image.depth() == CV_16U ? image.at<cv::Vec3w>(y, x)[c] : image.at<cv::Vec3b>(y, x)[c];
}

} // namespace

// The lit tower of a night scene: where a bright, saturated colour clips in
// the brighter exposures, its detail comes from the darkest one, block by
// block alike, with or without ghost reduction; and both merges give the
// radiance on one scale.
TEST(MergeBracket, BrightColouredPatchesKeepTheirDetail)
{
    const PatchScene scene = patchScene();
    const int w = scene.radiance.cols, h = scene.radiance.rows;
    const size_t plane = static_cast<size_t>(w) * h;
    const std::vector<double> evs { -2.0, 0.0, 2.0 };
    for (const int depth : { CV_8U, CV_16U }) {
        const int clipLevel = depth == CV_16U ? 61440 : 240;
        std::vector<cv::Mat> images;
        for (size_t k = 0; k < evs.size(); ++k)
            images.push_back(exposeWithBlocks(scene.radiance, evs[k], depth, 11 + k));
        // The fixture: the patches' strong channels clip at 0 and +2 EV
        // everywhere, and nothing clips at -2 EV.
        for (const cv::Rect& patch : scene.patches) {
            for (int y = patch.y; y < patch.br().y; ++y) {
                for (int x = patch.x; x < patch.br().x; ++x) {
                    ASSERT_GE(sampleAt(images[1], x, y, 2), clipLevel);
                    ASSERT_GE(sampleAt(images[2], x, y, 2), clipLevel);
                    ASSERT_LT(sampleAt(images[1], x, y, 0), clipLevel);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_LT(sampleAt(images[0], x, y, c), clipLevel * 9 / 10);
                }
            }
        }

        std::vector<double> scales;
        for (const bool deghost : { false, true }) {
            const std::string name = std::string(depth == CV_8U ? "8-bit" : "16-bit")
                + (deghost ? ", ghost reduction on" : ", ghost reduction off");
            const std::vector<float> planes = mergedRadiance(images, deghost);
            ASSERT_EQ(planes.size(), 3 * plane) << name;
            auto logError = [&](int x, int y, int c) {
                return std::log2(planes[c * plane + static_cast<size_t>(y) * w + x] / scene.radiance.at<cv::Vec3f>(y, x)[c]);
            };

            // The merge fixes its own scale: take it from the background,
            // where the bracket holds the radiance.
            std::vector<double> offsets;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (scene.patches[0].contains({ x, y }) || scene.patches[1].contains({ x, y }))
                        continue;
                    for (int c = 0; c < 3; ++c) {
                        const float t = scene.radiance.at<cv::Vec3f>(y, x)[c];
                        if (t * 0.25f <= 0.9f && t * 4.f >= 0.002f)
                            offsets.push_back(logError(x, y, c));
                    }
                }
            }
            const double centre = BracketSynth::medianOf(offsets);
            scales.push_back(centre);

            for (size_t k = 0; k < scene.patches.size(); ++k) {
                const cv::Rect& patch = scene.patches[k];
                const std::string where = name + (k == 0 ? ", yellow patch" : ", red patch");
                std::cout << where << ", B G R: contrast (truth 2) / 8 x 8 block means in stops:";
                for (int c = 0; c < 3; ++c) {
                    // Contrast: mean on the bars over mean in the gaps.
                    double barSum = 0.0, gapSum = 0.0;
                    int bars = 0, gaps = 0;
                    // Each 8 x 8 block's mean error: a pattern of blocks shows as spread.
                    std::vector<double> blockMeans;
                    for (int by = patch.y; by < patch.br().y; by += 8) {
                        for (int bx = patch.x; bx < patch.br().x; bx += 8) {
                            double sum = 0.0;
                            for (int y = by; y < by + 8; ++y) {
                                for (int x = bx; x < bx + 8; ++x) {
                                    const double v = planes[c * plane + static_cast<size_t>(y) * w + x];
                                    if (scene.bar.at<uint8_t>(y, x)) {
                                        barSum += v;
                                        ++bars;
                                    } else {
                                        gapSum += v;
                                        ++gaps;
                                    }
                                    sum += logError(x, y, c) - centre;
                                }
                            }
                            blockMeans.push_back(sum / 64.0);
                        }
                    }
                    const double contrast = (barSum / bars) / (gapSum / gaps);
                    const auto spread = std::minmax_element(blockMeans.begin(), blockMeans.end());
                    std::cout << " " << contrast << " / " << *spread.first << " to " << *spread.second << ";";
                    EXPECT_NEAR(contrast / 2.0, 1.0, 0.1) << where << ", channel " << c;
                    EXPECT_LT(*spread.second - *spread.first, 0.1) << where << ", channel " << c;
                    // And the patch keeps its brightness. The ghost-aware
                    // merge takes its exposure ratios from the transfer
                    // curves, which costs it up to about 0.15 stops here.
                    EXPECT_LT(std::fabs(*spread.first), 0.25) << where << ", channel " << c;
                    EXPECT_LT(std::fabs(*spread.second), 0.25) << where << ", channel " << c;
                }
                std::cout << "\n";
            }
        }
        // One scale whichever merge ran: the plain merge's, whose log range is centred on 1.0.
        std::cout << (depth == CV_8U ? "8-bit" : "16-bit") << ": merged / true radiance " << std::exp2(scales[0])
                  << " without ghost reduction, " << std::exp2(scales[1]) << " with it\n";
        // (Before, the ghost-aware merge kept the darkest input's scale: 8 stops apart.)
        EXPECT_LT(std::fabs(scales[0] - scales[1]), 0.25);
    }
}

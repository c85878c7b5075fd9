// Ghost reduction on still brackets whose camera response is not the curve
// the merge assumes (film, a camera's picture style, lifted blacks, noise):
// nothing moves, so the ghost-aware merge must give the plain merge's picture,
// without a cast, speckles or a mask over the scene; and the exposures of
// frames nearly black on a lifted floor.

#include "hdrmerge/HdrMerge.h"

#include "BracketSynth.h"
#include "ExrScene.h"
#include "MergeTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace Vesk;
using namespace MergeTestSupport;

namespace {

// Encoded values (0 ... 1) of channel c (0 B, 1 G, 2 R) for linear light v
// (0 ... 1), one CV_32F plane in and out.
using Response = std::function<cv::Mat(const cv::Mat& v, int c)>;

// Film-like, and different per channel: ((1 - e^(-a v)) / (1 - e^(-a)))^g with
// a = 3, 4, 5 and g = 0.8, 0.6, 0.5 for B, G, R; a lifted black (`floor` of
// 255) as scanned film or a flat picture style gives it.
Response filmResponse(double floor)
{
    return [floor](const cv::Mat& v, int c) {
        static const double a[3] = { 3.0, 4.0, 5.0 };
        static const double g[3] = { 0.8, 0.6, 0.5 };
        cv::Mat e, y;
        cv::exp(v * -a[c], e);
        cv::Mat base = (1.0 - e) * (1.0 / (1.0 - std::exp(-a[c])));
        cv::pow(cv::max(base, 0.0), g[c], y);
        return cv::Mat(floor / 255.0 + (1.0 - floor / 255.0) * y);
    };
}

// A camera's picture style: a gamma per channel (2.0, 2.2, 2.4 for B, G, R),
// then an S around the middle for contrast.
Response sCurveResponse()
{
    return [](const cv::Mat& v, int c) {
        static const double gamma[3] = { 2.0, 2.2, 2.4 };
        cv::Mat t;
        cv::pow(v, 1.0 / gamma[c], t);
        const cv::Mat s = t.mul(t).mul(3.0 - 2.0 * t);
        return cv::Mat(0.45 * t + 0.55 * s);
    };
}

// Frames at the given EVs of the scene (linear BGR, median luminance 0.18),
// through the response, with Gaussian noise of `noise` 8-bit levels (fixed
// seed), quantised to 8 or 16 bits.
std::vector<cv::Mat> exposeBracket(const cv::Mat& scene, const std::vector<double>& evs, const Response& response,
                                   double noise, int depth)
{
    const double top = depth == CV_16U ? 65535.0 : 255.0;
    cv::RNG rng(1);
    std::vector<cv::Mat> planes;
    cv::split(scene, planes);
    std::vector<cv::Mat> frames;
    for (double ev : evs) {
        std::vector<cv::Mat> encoded(3);
        for (int c = 0; c < 3; ++c) {
            cv::Mat v = cv::min(cv::max(planes[c] * std::exp2(ev), 0.0), 1.0);
            cv::Mat levels = response(v, c) * top;
            if (noise > 0.0) {
                cv::Mat n(levels.size(), CV_32F);
                rng.fill(n, cv::RNG::NORMAL, 0.0, noise * top / 255.0);
                levels += n;
            }
            levels.convertTo(encoded[c], depth); // rounds and saturates
        }
        cv::Mat frame;
        cv::merge(encoded, frame);
        frames.push_back(frame);
    }
    return frames;
}

std::string dataPath(const char* name)
{
    return std::string(BRIVANE_TEST_DATA_DIR) + "/" + name;
}

cv::Mat hdrScene(const char* name)
{
    return BracketSynth::normaliseMedian(readExrScene(dataPath(name)), 0.18);
}

// An ordinary photograph as a scene: linearised (sRGB), its range stretched
// (linear^1.6, some 13 stops from a JPEG's 8 bits), at most 320 wide.
cv::Mat photoScene(const char* name)
{
    cv::Mat photo = cv::imread(dataPath(name), cv::IMREAD_COLOR);
    if (photo.empty())
        return photo;
    if (photo.cols > 320)
        cv::resize(photo, photo, cv::Size(320, photo.rows * 320 / photo.cols), 0, 0, cv::INTER_AREA);
    cv::Mat scene(photo.size(), CV_32FC3);
    for (int y = 0; y < photo.rows; ++y) {
        for (int x = 0; x < photo.cols; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double p = photo.at<cv::Vec3b>(y, x)[c] / 255.0;
                const double linear = p <= 0.04045 ? p / 12.92 : std::pow((p + 0.055) / 1.055, 2.4);
                scene.at<cv::Vec3f>(y, x)[c] = static_cast<float>(std::pow(std::max(linear, 1e-5), 1.6));
            }
        }
    }
    return BracketSynth::normaliseMedian(scene, 0.18);
}

struct Merged {
    std::vector<float> planes; // B, G, R
    double maskShare = 0.0;    // pixels the ghost mask marks for any input
    std::vector<float> exposures;
};

Merged mergeBracket(std::vector<cv::Mat> frames, bool deghost)
{
    Merged merged;
    ContextPtr context(createMerger(frames.data(), static_cast<int>(frames.size())));
    if (!context)
        return merged;
    setDefaultResponse(context.get());
    if (deghost)
        deghostImages(context.get());
    merged.planes.assign(3 * frames[0].total(), 0.f);
    float range = 0.f;
    if (mergeExposures(context.get(), merged.planes.data(), &range) != 0)
        merged.planes.clear();
    if (!context->ghostMask.empty())
        merged.maskShare = static_cast<double>(cv::countNonZero(context->ghostMask)) / context->ghostMask.total();
    merged.exposures = context->exposures;
    return merged;
}

// How far the ghost-aware merge's colour is from the plain merge's.
struct ColourFigures {
    double greenRed = 1.0;  // median G/R of ghost-aware over plain
    double blueRed = 1.0;   // median B/R likewise
    double chromaP95 = 0.0; // per-pixel chroma difference, 95th percentile, stops
    double speckles = 0.0;  // share of pixels whose chroma difference departs > 0.25 stop from its 5 x 5 median
};

ColourFigures compareColour(const std::vector<float>& plain, const std::vector<float>& ghost, cv::Size size)
{
    const size_t n = static_cast<size_t>(size.area());
    auto lg = [](float v) { return std::log2(std::max(v, 1e-9f)); };
    std::vector<double> gr[2], br[2];
    std::vector<double> chroma(n);
    cv::Mat diff[3];
    for (int c = 0; c < 3; ++c)
        diff[c] = cv::Mat(size, CV_32F);
    for (size_t i = 0; i < n; ++i) {
        const std::vector<float>* merges[2] = { &plain, &ghost };
        for (int m = 0; m < 2; ++m) {
            const std::vector<float>& p = *merges[m];
            gr[m].push_back(lg(p[n + i]) - lg(p[2 * n + i]));
            br[m].push_back(lg(p[i]) - lg(p[2 * n + i]));
        }
        double d[3], mean = 0.0;
        for (int c = 0; c < 3; ++c) {
            d[c] = std::log2(std::max(ghost[c * n + i], 1e-6f)) - std::log2(std::max(plain[c * n + i], 1e-6f));
            mean += d[c] / 3.0;
        }
        double worst = 0.0;
        for (int c = 0; c < 3; ++c) {
            diff[c].at<float>(static_cast<int>(i)) = static_cast<float>(d[c] - mean);
            worst = std::max(worst, std::fabs(d[c] - mean));
        }
        chroma[i] = worst;
    }
    ColourFigures f;
    f.greenRed = std::exp2(BracketSynth::medianOf(gr[1]) - BracketSynth::medianOf(gr[0]));
    f.blueRed = std::exp2(BracketSynth::medianOf(br[1]) - BracketSynth::medianOf(br[0]));
    f.chromaP95 = BracketSynth::absolutePercentiles(chroma).p95;
    size_t speckled = 0;
    cv::Mat median[3];
    for (int c = 0; c < 3; ++c)
        cv::medianBlur(diff[c], median[c], 5);
    for (size_t i = 0; i < n; ++i) {
        double worst = 0.0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, static_cast<double>(std::fabs(diff[c].at<float>(static_cast<int>(i))
                                                                  - median[c].at<float>(static_cast<int>(i)))));
        speckled += worst > 0.25 ? 1 : 0;
    }
    f.speckles = static_cast<double>(speckled) / static_cast<double>(n);
    return f;
}

const std::vector<double>& sevenFrames()
{
    static const std::vector<double> evs { -6.0, -4.0, -2.0, 0.0, 2.0, 4.0, 6.0 };
    return evs;
}

} // namespace

// Seven frames two stops apart of the real HDR scenes and photographs of
// tests/data, through responses other than the sRGB curve, at 8 and 16
// bits. The ghost-aware merge used to turn such a forest grey-green with
// pink speckles under a mask over 99.9 % of it (its tables followed the
// luminance's response for every channel, and curves fitted where the
// brightest frame clipped predicted nonsense).
TEST(StillBrackets, GhostReductionGivesThePlainMergesPicture)
{
    struct Case {
        const char* name;
        std::function<cv::Mat()> scene;
        Response response;
        double noise;
    };
    const std::vector<Case> cases {
        { "courtyard, film", [] { return hdrScene("courtyard_256x128.exr"); }, filmResponse(0.0), 0.0 },
        { "courtyard, film, black at 16", [] { return hdrScene("courtyard_256x128.exr"); }, filmResponse(16.0), 0.0 },
        { "courtyard, film, noise", [] { return hdrScene("courtyard_256x128.exr"); }, filmResponse(0.0), 1.0 },
        { "courtyard, film, black at 16, noise", [] { return hdrScene("courtyard_256x128.exr"); }, filmResponse(16.0),
          1.0 },
        { "forest, film", [] { return hdrScene("forest_256x128.exr"); }, filmResponse(0.0), 0.0 },
        { "forest, film, black at 16", [] { return hdrScene("forest_256x128.exr"); }, filmResponse(16.0), 0.0 },
        { "forest, film, noise", [] { return hdrScene("forest_256x128.exr"); }, filmResponse(0.0), 1.0 },
        { "forest, film, black at 16, noise", [] { return hdrScene("forest_256x128.exr"); }, filmResponse(16.0), 1.0 },
        { "Nikon photograph, S-curve", [] { return photoScene("nikon_d100_400x266.jpg"); }, sCurveResponse(), 0.0 },
        { "fallen leaf photograph, S-curve", [] { return photoScene("kde_FallenLeaf_2560x1600.jpg"); },
          sCurveResponse(), 0.0 },
    };
    for (const Case& c : cases) {
        const cv::Mat scene = c.scene();
        ASSERT_FALSE(scene.empty()) << c.name;
        for (const int depth : { CV_8U, CV_16U }) {
            const std::string name = std::string(c.name) + (depth == CV_16U ? ", 16-bit" : ", 8-bit");
            const std::vector<cv::Mat> frames = exposeBracket(scene, sevenFrames(), c.response, c.noise, depth);
            const Merged plain = mergeBracket(frames, false);
            const Merged ghost = mergeBracket(frames, true);
            ASSERT_EQ(plain.planes.size(), 3 * scene.total()) << name;
            ASSERT_EQ(ghost.planes.size(), 3 * scene.total()) << name;
            const ColourFigures f = compareColour(plain.planes, ghost.planes, scene.size());
            std::cout << name << ": G/R x" << f.greenRed << ", B/R x" << f.blueRed << ", chroma p95 " << f.chromaP95
                      << " stops, speckles " << f.speckles << ", mask " << ghost.maskShare << "\n";
            EXPECT_NEAR(f.greenRed, 1.0, 0.02) << name;
            EXPECT_NEAR(f.blueRed, 1.0, 0.02) << name;
            EXPECT_LE(f.chromaP95, 0.05) << name;
            EXPECT_LE(f.speckles, 0.01) << name;
            EXPECT_LE(ghost.maskShare, 0.02) << name;
        }
    }
}

// The darkest frames of a film bracket are nearly black on its lifted floor
// (means of 16 to 24 of 255). The exposures must still rise with the frames'
// brightness: they came out as 0, -0.6, 0.2, 1.7 for frames two stops apart.
TEST(StillBrackets, NearlyBlackFramesOnALiftedFloorKeepTheirOrder)
{
    for (const char* sceneName : { "courtyard_256x128.exr", "forest_256x128.exr" }) {
        const cv::Mat scene = hdrScene(sceneName);
        for (const int depth : { CV_8U, CV_16U }) {
            const std::vector<cv::Mat> frames = exposeBracket(
                scene, { -14.0, -12.0, -10.0, -8.0, -6.0, -4.0, -2.0 }, filmResponse(16.0), 1.0, depth);
            const double darkest = cv::mean(frames[0])[0] / (depth == CV_16U ? 257.0 : 1.0);
            ASSERT_LT(darkest, 24.0) << sceneName << ": the darkest frame must be nearly black";
            const Merged plain = mergeBracket(frames, false);
            ASSERT_EQ(plain.exposures.size(), frames.size());
            std::cout << sceneName << (depth == CV_16U ? ", 16-bit" : ", 8-bit") << ": exposures";
            for (float e : plain.exposures)
                std::cout << " " << e;
            std::cout << "\n";
            // Every step a good part of a stop; the merge assumes another
            // response than the frames have, so their size is not 2 exactly.
            for (size_t k = 1; k < plain.exposures.size(); ++k)
                EXPECT_GT(plain.exposures[k] - plain.exposures[k - 1], 0.75) << sceneName << ", frame " << k;
        }
    }
}

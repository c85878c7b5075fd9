// How the radiance merge treats highlights that clip, on brackets made from a
// real HDR scene, and what each merge costs.
//
//   OMP_WAIT_POLICY=passive build/release-tests/bin/bench_merge_highlights [options] [scene.exr]
//     scene.exr       the courtyard panorama (default: the repository's
//                     tests/data/courtyard_1024x512.exr)
//     --pictures DIR  write PNGs: the lit region at 100 % (plain.png,
//                     ghost-aware.png, darkest-frame.png, truth.png, exposed
//                     3 stops under the 0 EV frame) and each long bracket's
//                     merges (median luminance at 0.18)
//     --fixture DIR   write the crop of the scene that the tests hold
//                     (courtyard_wall_192x112.exr, half precision)
//     --scale N       magnify the lit region N times before exposing (2)
//     --quality Q     JPEG quality of the lit bracket (90)
//     --seven PATH    a scene for the long bracket (repeatable; default the
//                     courtyard and forest panoramas of the repository's
//                     test material, tests/data/*_1024x512.exr)
//     --first-ev E, --frames N, --meter M, --seven-quality Q
//                     the long bracket: N frames two stops apart from E EV
//                     (-6, 7), median luminance M at 0 EV (0.05), JPEG
//                     quality Q, 0 for none (90)
//
// The lit bracket (tests/engine/hdrmerge/LitWallBracket.h): the sunlit yellow
// house of the courtyard panorama (scene pixels 280 ... 471 x 176 ... 287 of
// its 1024 x 512), its yellow made more saturated, magnified twice and
// metered so that in the -2 EV frame the wall's red clips and its green
// hovers around the clip level (240 of 255). Frames at -2, 0 and +2 EV: sRGB
// curve, 8 bits, JPEG. Figures, for the plain and the ghost-aware merge (and
// the darkest frame alone), on one scale (the median of merged / true over the
// samples well exposed at 0 EV):
//   - pixels every frame clips (a channel at 240 or more in each): luminance
//     and G/R against the darkest frame's linearised values (median and 95th
//     percentile of |log2|), and the mean |luminance step| across 8-pixel
//     block boundaries over the mean step inside the blocks;
//   - pixels some frame records: |log2(merged / true)| per sample, median and
//     95th percentile, for those well exposed at 0 EV and the rest;
//   - linearity: the median of merged / true per octave of true value (0 EV
//     units, so 1 is the 0 EV clip) below the darkest frame's clip.
//
// The long bracket: a whole scene, frames two stops apart, the darkest with
// little signal, the sky and the sun many stops above the rest. Figures: the
// median G/R and B/R of the radiance of both merges and of the scene, and
// |log2(merged / true)| where some frame records the sample.

#include "hdrmerge/HdrMerge.h"

#include "BenchData.h"
#include "BracketSynth.h"
#include "ExrScene.h"
#include "LitWallBracket.h"

#include <ImfRgbaFile.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace Vesk;

namespace {

using Clock = std::chrono::steady_clock;
using BracketSynth::medianOf;

const cv::Rect kLitRegion(280, 176, 192, 112);
constexpr int kClip8 = 240;

bool writeScene(const std::string& path, const cv::Mat& scene)
{
    try {
        std::vector<Imf::Rgba> pixels(scene.total());
        for (int y = 0; y < scene.rows; ++y) {
            for (int x = 0; x < scene.cols; ++x) {
                const cv::Vec3f p = scene.at<cv::Vec3f>(y, x);
                pixels[static_cast<size_t>(y) * scene.cols + x] = Imf::Rgba(p[2], p[1], p[0], 1.f);
            }
        }
        Imf::RgbaOutputFile file(path.c_str(), scene.cols, scene.rows, Imf::WRITE_RGB, 1.f, Imath::V2f(0, 0), 1.f,
                                 Imf::INCREASING_Y, Imf::ZIP_COMPRESSION);
        file.setFrameBuffer(pixels.data(), 1, scene.cols);
        file.writePixels(scene.rows);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

double srgbDecode(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double luminanceOf(const cv::Vec3f& p)
{
    return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
}

// B, G, R planes of a CV_32FC3 picture.
std::vector<float> planesOf(const cv::Mat& picture)
{
    const size_t plane = picture.total();
    std::vector<float> planes(3 * plane);
    for (size_t i = 0; i < plane; ++i)
        for (int c = 0; c < 3; ++c)
            planes[c * plane + i] = picture.at<cv::Vec3f>(static_cast<int>(i / picture.cols), static_cast<int>(i % picture.cols))[c];
    return planes;
}

cv::Vec3f pixelOf(const std::vector<float>& planes, size_t plane, size_t i)
{
    return cv::Vec3f(planes[i], planes[plane + i], planes[2 * plane + i]);
}

// Mean |step| across 8-pixel block boundaries and inside the blocks.
struct BlockSteps {
    double across = 0.0, inside = 0.0;
    size_t nAcross = 0, nInside = 0;
    void add(double step, bool boundary)
    {
        (boundary ? across : inside) += std::fabs(step);
        ++(boundary ? nAcross : nInside);
    }
    double meanAcross() const { return nAcross ? across / nAcross : 0.0; }
    double meanInside() const { return nInside ? inside / nInside : 0.0; }
    double ratio() const { return meanInside() > 0.0 ? meanAcross() / meanInside() : 0.0; }
};

struct MergeResult {
    std::vector<float> planes; // B, G, R
    double seconds = 0.0;      // ghost masks (when asked for) and merge
    std::vector<float> ratios; // what the luminance curves say of neighbouring exposures
    std::vector<float> exposures;
};

MergeResult mergeBracket(std::vector<cv::Mat> frames, bool deghost)
{
    MergeResult result;
    HdrMergeContext* context = createMerger(frames.data(), static_cast<int>(frames.size()));
    if (!context)
        return result;
    setDefaultResponse(context);
    result.planes.assign(3 * frames[0].total(), 0.f);
    const Clock::time_point start = Clock::now();
    if (deghost)
        deghostImages(context);
    float range = 0.f;
    mergeExposures(context, result.planes.data(), &range);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.exposures = context->exposures;
    if (deghost && static_cast<int>(context->lumCurves.size()) == context->count() - 1) {
        for (int k = 1; k < context->count(); ++k)
            result.ratios.push_back(exposureRatio(context->lumCurves[k - 1], context->transfer));
    }
    destroyMerger(context);
    delete context;
    return result;
}

void writePicture(const std::string& path, const std::vector<float>& planes, int width, int height, double factor)
{
    const size_t plane = static_cast<size_t>(width) * height;
    cv::Mat out(height, width, CV_8UC3);
    for (size_t i = 0; i < plane; ++i)
        for (int c = 0; c < 3; ++c)
            out.at<cv::Vec3b>(static_cast<int>(i / width), static_cast<int>(i % width))[c]
                = static_cast<uchar>(std::floor(BracketSynth::srgbEncode(planes[c * plane + i] * factor) * 255.0 + 0.5));
    if (!cv::imwrite(path, out))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void litBracket(const cv::Mat& panorama, int scale, int quality, const std::string& pictures,
                const std::string& fixture)
{
    // The crop as the tests hold it: stored in half precision.
    cv::Mat crop, half;
    panorama(kLitRegion).convertTo(half, CV_16F);
    half.convertTo(crop, CV_32F);
    if (!fixture.empty())
        writeScene(fixture + "/courtyard_wall_192x112.exr", crop);
    const cv::Mat scene = LitWallBracket::scene(crop, scale);
    std::vector<cv::Mat> frames;
    for (double ev : { -2.0, 0.0, 2.0 })
        frames.push_back(LitWallBracket::jpegFrame(scene, ev, quality));
    const int w = scene.cols, h = scene.rows;
    const size_t plane = static_cast<size_t>(w) * h;

    auto largest = [](const cv::Mat& f, size_t i) {
        const cv::Vec3b p = f.at<cv::Vec3b>(static_cast<int>(i / f.cols), static_cast<int>(i % f.cols));
        return std::max(p[0], std::max(p[1], p[2]));
    };
    std::vector<uchar> everyClips(plane), wellExposed(plane);
    size_t everyCount = 0, redClipGreenBelow = 0;
    std::vector<double> darkGreen;
    for (size_t i = 0; i < plane; ++i) {
        bool all = true;
        for (const cv::Mat& f : frames)
            all = all && largest(f, i) >= kClip8;
        everyClips[i] = all;
        const cv::Vec3b mid = frames[1].at<cv::Vec3b>(static_cast<int>(i / w), static_cast<int>(i % w));
        wellExposed[i] = std::min(mid[0], std::min(mid[1], mid[2])) >= 13 && largest(frames[1], i) < kClip8;
        if (!all)
            continue;
        // In the -2 EV frame: red at the clip and green below the level?
        const cv::Vec3b dark = frames[0].at<cv::Vec3b>(static_cast<int>(i / w), static_cast<int>(i % w));
        ++everyCount;
        redClipGreenBelow += dark[2] >= kClip8 && dark[1] < kClip8 ? 1 : 0;
        darkGreen.push_back(dark[1]);
    }
    std::sort(darkGreen.begin(), darkGreen.end());
    std::printf("lit bracket: %d x %d, -2/0/+2 EV, JPEG quality %d; %zu pixels clip in every frame (%zu with red "
                "clipped and green below the level at -2 EV; green there from %g to %g, median %g)\n",
                w, h, quality, everyCount, redClipGreenBelow, darkGreen.empty() ? 0.0 : darkGreen.front(),
                darkGreen.empty() ? 0.0 : darkGreen.back(), medianOf(darkGreen));

    // The darkest frame linearised, in 0 EV units.
    std::vector<float> darkest(3 * plane);
    for (size_t i = 0; i < plane; ++i) {
        const cv::Vec3b p = frames[0].at<cv::Vec3b>(static_cast<int>(i / w), static_cast<int>(i % w));
        for (int c = 0; c < 3; ++c)
            darkest[c * plane + i] = static_cast<float>(srgbDecode(p[c] / 255.0) * 4.0);
    }
    const std::vector<float> truth = planesOf(scene);

    struct Named {
        const char* name;
        std::vector<float> planes;
        double seconds;
    };
    std::vector<Named> results;
    for (const bool deghost : { false, true }) {
        const MergeResult m = mergeBracket(frames, deghost);
        results.push_back({ deghost ? "ghost-aware merge" : "plain merge", m.planes, m.seconds });
        if (deghost) {
            std::printf("  the luminance curves' exposure ratios:");
            for (float r : m.ratios)
                std::printf(" %.4f", r);
            std::printf(" (true 0.25)\n");
        }
    }
    results.push_back({ "the darkest frame alone", darkest, 0.0 });

    for (Named& r : results) {
        // The scale: merged / true over the samples well exposed at 0 EV.
        std::vector<double> offsets;
        for (size_t i = 0; i < plane; ++i)
            if (wellExposed[i])
                for (int c = 0; c < 3; ++c)
                    if (truth[c * plane + i] > 0.f && r.planes[c * plane + i] > 0.f)
                        offsets.push_back(std::log2(r.planes[c * plane + i] / truth[c * plane + i]));
        const double centre = medianOf(offsets);
        for (float& v : r.planes)
            v = static_cast<float>(v * std::exp2(-centre));

        std::vector<double> lumError, grError, well, poor;
        BlockSteps steps;
        auto logLum = [&](size_t i) { return std::log2(std::max(1e-12, luminanceOf(pixelOf(r.planes, plane, i)))); };
        for (size_t i = 0; i < plane; ++i) {
            const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
            const cv::Vec3f merged = pixelOf(r.planes, plane, i);
            if (everyClips[i]) {
                const cv::Vec3f ref = pixelOf(darkest, plane, i);
                lumError.push_back(std::log2(luminanceOf(merged) / luminanceOf(ref)));
                grError.push_back(std::log2((merged[1] / merged[2]) / (ref[1] / ref[2])));
                // Steps to the right and downward neighbours inside the region.
                if (x + 1 < w && everyClips[i + 1])
                    steps.add(logLum(i + 1) - logLum(i), (x + 1) % 8 == 0);
                if (y + 1 < h && everyClips[i + w])
                    steps.add(logLum(i + w) - logLum(i), (y + 1) % 8 == 0);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // Only what the bracket can hold: below the darkest frame's
                // clip, above the brightest one's floor.
                const float t = truth[c * plane + i];
                if (t * 0.25f < 0.95f && t * 4.f > 0.002f)
                    (wellExposed[i] ? well : poor).push_back(std::log2(merged[c] / t));
            }
        }
        const double lumMedian = medianOf(lumError);
        const BracketSynth::ErrorFigures lum = BracketSynth::absolutePercentiles(lumError);
        const BracketSynth::ErrorFigures gr = BracketSynth::absolutePercentiles(grError);
        const BracketSynth::ErrorFigures sw = BracketSynth::absolutePercentiles(well);
        const BracketSynth::ErrorFigures sp = BracketSynth::absolutePercentiles(poor);
        std::printf("  %s:", r.name);
        if (r.seconds > 0.0)
            std::printf(" %.1f ms;", r.seconds * 1e3);
        std::printf(" scale %.4g\n", std::exp2(centre));
        std::printf("    every frame clips: luminance median %+.3f, |error| p95 %.3f stops; G/R |error| median %.3f, "
                    "p95 %.3f; block steps across / inside %.4f / %.4f = %.2f\n",
                    lumMedian, lum.p95, gr.median, gr.p95, steps.meanAcross(), steps.meanInside(), steps.ratio());
        std::printf("    some frame records: well exposed at 0 EV median %.3f, p95 %.3f (%zu samples); the rest "
                    "median %.3f, p95 %.3f (%zu samples)\n",
                    sw.median, sw.p95, sw.count, sp.median, sp.p95, sp.count);
        std::printf("    merged / true by octave of true value (0 EV units, below the darkest frame's clip):");
        for (int octave = -8; octave <= 1; ++octave) {
            std::vector<double> v;
            for (size_t i = 0; i < 3 * plane; ++i) {
                const float t = truth[i];
                if (t > 0.f && t < 4.f && std::floor(std::log2(t)) == octave)
                    v.push_back(std::log2(r.planes[i] / t));
            }
            if (v.size() >= 50)
                std::printf(" [%g, %g) %.3f", std::exp2(octave), std::exp2(octave + 1), std::exp2(medianOf(v)));
        }
        std::printf("\n");
    }
    if (!pictures.empty()) {
        writePicture(pictures + "/plain.png", results[0].planes, w, h, 0.125);
        writePicture(pictures + "/ghost-aware.png", results[1].planes, w, h, 0.125);
        writePicture(pictures + "/darkest-frame.png", results[2].planes, w, h, 0.125);
        writePicture(pictures + "/truth.png", truth, w, h, 0.125);
    }
}

struct LongBracket {
    int firstEv = -6;
    int frames = 7;
    double meter = 0.05;
    int quality = 90;
};

void longBracket(const std::string& path, const LongBracket& plan, const std::string& pictures)
{
    const cv::Mat scene = BracketSynth::normaliseMedian(readExrScene(path), plan.meter);
    std::vector<cv::Mat> frames;
    std::printf("%d-frame bracket of %s, %d x %d, %+d ... %+d EV%s; frame means:", plan.frames, path.c_str(),
                scene.cols, scene.rows, plan.firstEv, plan.firstEv + 2 * (plan.frames - 1),
                plan.quality > 0 ? (", JPEG quality " + std::to_string(plan.quality)).c_str() : "");
    for (int k = 0; k < plan.frames; ++k) {
        frames.push_back(BracketSynth::expose(scene, plan.firstEv + 2 * k, CV_8U));
        if (plan.quality > 0) {
            std::vector<uchar> file;
            cv::imencode(".jpg", frames.back(), file, { cv::IMWRITE_JPEG_QUALITY, plan.quality });
            frames.back() = cv::imdecode(file, cv::IMREAD_COLOR);
        }
        std::printf(" %.1f", cv::mean(frames.back().reshape(1))[0]);
    }
    std::printf("\n");
    const size_t plane = scene.total();
    auto ratios = [&](const std::vector<float>& planes) {
        std::vector<double> gr, br;
        for (size_t i = 0; i < plane; ++i) {
            if (planes[2 * plane + i] > 0.f) {
                gr.push_back(planes[plane + i] / planes[2 * plane + i]);
                br.push_back(planes[i] / planes[2 * plane + i]);
            }
        }
        return std::make_pair(medianOf(gr), medianOf(br));
    };
    const std::vector<float> truth = planesOf(scene);
    const auto t = ratios(truth);
    std::printf("  scene: median G/R %.3f, B/R %.3f\n", t.first, t.second);
    for (const bool deghost : { false, true }) {
        const MergeResult m = mergeBracket(frames, deghost);
        const auto r = ratios(m.planes);
        if (!pictures.empty()) {
            std::vector<double> luminance;
            for (size_t i = 0; i < plane; ++i)
                luminance.push_back(luminanceOf(pixelOf(m.planes, plane, i)));
            const std::string stem = path.substr(path.find_last_of('/') + 1);
            writePicture(pictures + "/" + stem.substr(0, stem.find('.')) + (deghost ? "-ghost-aware.png" : "-plain.png"),
                         m.planes, scene.cols, scene.rows, 0.18 / std::max(1e-12, medianOf(luminance)));
        }
        // log2(merged / true) where some frame records the sample (between
        // the brightest frame's floor and the darkest frame's clip), around
        // its median.
        std::vector<double> errors;
        const double lowest = 0.002 * std::exp2(-(plan.firstEv + 2 * (plan.frames - 1)));
        const double highest = 0.9 * std::exp2(-plan.firstEv);
        for (size_t i = 0; i < 3 * plane; ++i)
            if (truth[i] > lowest && truth[i] < highest && m.planes[i] > 0.f)
                errors.push_back(std::log2(m.planes[i] / truth[i]));
        const double centre = medianOf(errors);
        for (double& e : errors)
            e -= centre;
        const BracketSynth::ErrorFigures e = BracketSynth::absolutePercentiles(errors);
        std::printf("  %s: median G/R %.3f, B/R %.3f; |error| median %.3f, p95 %.3f stops; %.1f ms",
                    deghost ? "ghost-aware merge" : "plain merge", r.first, r.second, e.median, e.p95,
                    m.seconds * 1e3);
        if (deghost) {
            std::printf("; the luminance curves' exposure ratios");
            for (float x : m.ratios)
                std::printf(" %.4f", x);
        } else {
            std::printf("; exposures");
            for (float x : m.exposures)
                std::printf(" %.2f", x);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string path = benchDataFile("courtyard_1024x512.exr");
    std::string pictures, fixture;
    std::vector<std::string> longScenes;
    int scale = 2, quality = 90;
    LongBracket plan;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--pictures" && more)
            pictures = argv[++i];
        else if (arg == "--fixture" && more)
            fixture = argv[++i];
        else if (arg == "--scale" && more)
            scale = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--quality" && more)
            quality = std::clamp(std::atoi(argv[++i]), 1, 100);
        else if (arg == "--seven" && more)
            longScenes.push_back(argv[++i]);
        else if (arg == "--first-ev" && more)
            plan.firstEv = std::atoi(argv[++i]);
        else if (arg == "--frames" && more)
            plan.frames = std::clamp(std::atoi(argv[++i]), 2, 16);
        else if (arg == "--meter" && more)
            plan.meter = std::max(1e-6, std::atof(argv[++i]));
        else if (arg == "--seven-quality" && more)
            plan.quality = std::clamp(std::atoi(argv[++i]), 0, 100);
        else
            path = arg;
    }
    if (longScenes.empty())
        longScenes = { benchDataFile("courtyard_1024x512.exr"), benchDataFile("forest_1024x512.exr") };
    if (!benchInputReadable(path, "the lit bracket is made from the 1024 x 512 courtyard panorama in OpenEXR, "
                                  "given as the last argument"))
        return 1;
    for (const std::string& s : longScenes)
        if (!benchInputReadable(s, "each long bracket is made from an OpenEXR scene (others given with --seven)"))
            return 1;
    try {
        const cv::Mat panorama = readExrScene(path);
        if (panorama.cols < kLitRegion.br().x || panorama.rows < kLitRegion.br().y) {
            std::fprintf(stderr, "the scene must be the 1024 x 512 courtyard panorama or larger\n");
            return 1;
        }
        litBracket(panorama, scale, quality, pictures, fixture);
        for (const std::string& s : longScenes)
            longBracket(s, plan, pictures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

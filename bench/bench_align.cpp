// End-to-end time of the merge module on a hand-held 24-megapixel bracket:
// alignment, radiance merge and luminance split, stage by stage, plus how well
// the alignment recovers the true frame transforms.
//
//   OMP_WAIT_POLICY=passive build/release/bin/bench_align [options] [scene.exr]
//     --16        16-bit exposures (default 8-bit)
//     --runs N    timed end-to-end runs (default 3; the frames are rebuilt
//                 before each, since alignment warps them in place)
//     --no-noise  exposures without sensor noise
//     --deghost   ghost masks between the default response and the merge
//     --lit       lit coloured structures in the scene (see below)
//     --lit-brightness K  the lit structures K times as bright (1); at 1.6
//                 the tower's bars clip in every frame, red at the top and
//                 green near the clip level in the -2 EV frame
//     --jpeg Q    8-bit frames pass through JPEG at quality Q (1 ... 100)
//     --verbose   every log line of the module (else warnings and errors)
//
// The bracket is synthesised from a real HDR scene (default: the courtyard
// panorama of the repository's test material, tests/data/courtyard_1024x512.exr):
// its central 768 x 512 pixels are magnified to 6000 x 4000 by bicubic
// interpolation, exposed at -2, 0 and +2 EV (median luminance 0.18 at 0 EV),
// given a little shot and read noise (fixed seed), encoded with the sRGB curve
// and quantised. The 0 EV frame is the scene's own frame; the outer two are
// shifted by a few pixels and turned by up to 0.2 degrees about the frame
// centre, as a hand-held camera would be.
//
// A still bracket (the same exposures with no move, as from a tripod) follows
// with one timed run: its frames should come out untouched.
//
// Accuracy: the homographies that alignment estimates (detection, matching,
// chaining, as alignImages runs them) are compared with the true ones at a
// 21 x 21 grid of points over the frame; the RMS distance is printed per
// frame. Peak memory is the process's peak resident size.
//
// Highlights: where every frame clips, the merge against the darkest frame
// (luminance, G/R, 8 x 8 block steps); and merged / true by octave of true
// value, below the darkest frame's clip.
//
// Merge error: the first run's radiance (before the split) against the
// scene's true radiance as the reference frame sees it, over the crop:
// |log2(merged / truth)| per sample, around its median over the samples that
// are well exposed in the reference frame (every channel of the pixel between
// 5 % and 94 % of full scale there), given as median and 95th percentile for
// those and for the rest. Samples that clip even at -2 EV, or are too dark
// even at +2 EV, carry no radiance to compare and are left out. The scale
// line gives merged / truth at that median and the largest merged value.
//
// --lit paints into the scene a lit yellow lattice tower and a red sign:
// their red (and the tower's green) clip at 0 EV and +2 EV while the other
// channels stay in range, and only the -2 EV frame shows the lattice.

#include "BenchData.h"

#include "hdrmerge/HdrMerge.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImathBox.h>

#include <opencv2/imgcodecs.hpp>

#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kSceneCropWidth = 768; // 6000 / 768 = 4000 / 512 = 7.8125
constexpr int kSceneCropHeight = 512;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double peakRssMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The scene as CV_32FC3 BGR, negative samples clamped to 0; empty on failure.
cv::Mat readScene(const std::string& path)
{
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        const int width = window.max.x - window.min.x + 1;
        const int height = window.max.y - window.min.y + 1;
        cv::Mat scene(height, width, CV_32FC3);
        Imf::FrameBuffer buffer;
        char* base = reinterpret_cast<char*>(scene.ptr<float>(0))
            - (static_cast<ptrdiff_t>(window.min.x) + static_cast<ptrdiff_t>(window.min.y) * width) * 3
                * static_cast<ptrdiff_t>(sizeof(float));
        const size_t xStride = 3 * sizeof(float);
        const size_t yStride = xStride * width;
        buffer.insert("B", Imf::Slice(Imf::FLOAT, base, xStride, yStride));
        buffer.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), xStride, yStride));
        buffer.insert("R", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), xStride, yStride));
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        cv::max(scene, 0.0, scene);
        return scene;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), e.what());
        return cv::Mat();
    }
}

// A frame's geometry: frame pixel p shows the scene (in 0 EV frame
// coordinates) at rotate(p - centre) + centre + shift.
struct FramePose {
    double ev;
    double shiftX;
    double shiftY;
    double degrees;
};

// 3 x 3 matrix taking frame pixels to 0 EV frame pixels.
cv::Matx33d frameToScene(const FramePose& pose)
{
    const double a = pose.degrees * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = (kWidth - 1) * 0.5, cy = (kHeight - 1) * 0.5;
    return cv::Matx33d(c, -s, cx - c * cx + s * cy + pose.shiftX, s, c, cy - s * cx - c * cy + pose.shiftY, 0, 0, 1);
}

double cubicWeight(double t)
{
    // Keys' kernel with a = -0.5 (Catmull-Rom).
    t = std::fabs(t);
    if (t < 1.0)
        return (1.5 * t - 2.5) * t * t + 1.0;
    if (t < 2.0)
        return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
    return 0.0;
}

uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Roughly normal noise from a hash: the sum of four uniform values.
float hashNoise(uint32_t key)
{
    float sum = 0.f;
    for (uint32_t i = 0; i < 4; ++i)
        sum += static_cast<float>(hash32(key * 4u + i) >> 8) * (1.0f / 16777216.0f);
    return (sum - 2.0f) * 1.7320508f; // unit variance
}

// The scene as a frame sees it: frame pixel p shows the scene's central crop,
// magnified, at the frame pose, interpolated bicubically.
class SceneSampler
{
public:
    SceneSampler(const cv::Mat& scene, const FramePose& pose)
        : m_scene(scene)
        , m_m(frameToScene(pose))
        , m_magnify(static_cast<double>(kWidth) / kSceneCropWidth)
        , m_offsetX((scene.cols - kSceneCropWidth) / 2)
        , m_offsetY((scene.rows - kSceneCropHeight) / 2)
    {
    }

    void at(int x, int y, double value[3]) const
    {
        const cv::Matx33d& m = m_m;
        const double qx = m(0, 0) * x + m(0, 1) * y + m(0, 2);
        const double qy = m(1, 0) * x + m(1, 1) * y + m(1, 2);
        // Pixel centres: frame pixel q covers scene (q + 0.5) / magnify - 0.5.
        const double sx = (qx + 0.5) / m_magnify - 0.5 + m_offsetX;
        const double sy = (qy + 0.5) / m_magnify - 0.5 + m_offsetY;
        const int ix = static_cast<int>(std::floor(sx));
        const int iy = static_cast<int>(std::floor(sy));
        double wx[4], wy[4];
        for (int k = 0; k < 4; ++k) {
            wx[k] = cubicWeight(sx - (ix - 1 + k));
            wy[k] = cubicWeight(sy - (iy - 1 + k));
        }
        value[0] = value[1] = value[2] = 0.0;
        for (int j = 0; j < 4; ++j) {
            const int row = std::clamp(iy - 1 + j, 0, m_scene.rows - 1);
            const float* r = m_scene.ptr<float>(row);
            for (int i = 0; i < 4; ++i) {
                const int col = std::clamp(ix - 1 + i, 0, m_scene.cols - 1);
                const double w = wx[i] * wy[j];
                for (int c = 0; c < 3; ++c)
                    value[c] += w * r[3 * col + c];
            }
        }
    }

private:
    const cv::Mat& m_scene;
    cv::Matx33d m_m;
    double m_magnify;
    double m_offsetX;
    double m_offsetY;
};

cv::Mat exposeFrame(const cv::Mat& scene, const FramePose& pose, int frameIndex, double gain, bool sixteen,
                    bool noise)
{
    const double top = sixteen ? 65535.0 : 255.0;
    // sRGB encoding by table over linear 0 ... 1.
    constexpr int kTable = 1 << 20;
    static std::vector<float> encode;
    if (encode.empty()) {
        encode.resize(kTable + 1);
        for (int i = 0; i <= kTable; ++i) {
            const double l = static_cast<double>(i) / kTable;
            encode[i] = static_cast<float>(l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055);
        }
    }
    const double exposure = gain * std::exp2(pose.ev);
    cv::Mat frame(kHeight, kWidth, sixteen ? CV_16UC3 : CV_8UC3);
    const SceneSampler sampler(scene, pose);
#pragma omp parallel for schedule(dynamic, 16)
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double value[3];
            sampler.at(x, y, value);
            for (int c = 0; c < 3; ++c) {
                double linear = std::max(0.0, value[c]) * exposure;
                if (noise) {
                    // Shot noise growing with the square root of the signal
                    // plus a small read-noise floor, in linear units of full scale.
                    const double sigma = std::sqrt(0.0004 * linear + 1e-7 * 4.0);
                    const uint32_t key = static_cast<uint32_t>(frameIndex * 3 + c) * 0x9e3779b1u
                        + static_cast<uint32_t>(y) * 6007u + static_cast<uint32_t>(x) * 3u;
                    linear += sigma * hashNoise(key ^ 0xa511e9b3u);
                }
                linear = std::clamp(linear, 0.0, 1.0);
                const double encoded = encode[static_cast<int>(linear * kTable + 0.5)];
                const double q = std::floor(encoded * top + 0.5);
                if (sixteen)
                    frame.ptr<uint16_t>(y)[3 * x + c] = static_cast<uint16_t>(q);
                else
                    frame.ptr<uint8_t>(y)[3 * x + c] = static_cast<uint8_t>(q);
            }
        }
    }
    return frame;
}

// Scene gain that puts the median luminance of the central crop at 0.18.
double medianGain(const cv::Mat& scene)
{
    std::vector<float> lum;
    const int x0 = (scene.cols - kSceneCropWidth) / 2, y0 = (scene.rows - kSceneCropHeight) / 2;
    for (int y = y0; y < y0 + kSceneCropHeight; ++y) {
        const float* s = scene.ptr<float>(y);
        for (int x = x0; x < x0 + kSceneCropWidth; ++x)
            lum.push_back(0.114f * s[3 * x] + 0.587f * s[3 * x + 1] + 0.299f * s[3 * x + 2]);
    }
    std::nth_element(lum.begin(), lum.begin() + lum.size() / 2, lum.end());
    return 0.18 / std::max(1e-12f, lum[lum.size() / 2]);
}

const std::vector<FramePose> kPoses {
    { -2.0, 3.4, -2.1, 0.2 },
    { 0.0, 0.0, 0.0, 0.0 },
    { 2.0, -2.7, 4.3, -0.15 },
};

// The same exposures from a tripod: no frame moves.
const std::vector<FramePose> kStillPoses {
    { -2.0, 0.0, 0.0, 0.0 },
    { 0.0, 0.0, 0.0, 0.0 },
    { 2.0, 0.0, 0.0, 0.0 },
};

// An 8-bit frame encoded as JPEG at `quality` and decoded again, as a camera
// or a converter hands it over: 8 x 8 blocks, chroma at half resolution.
cv::Mat throughJpeg(const cv::Mat& frame, int quality)
{
    std::vector<uchar> bytes;
    if (!cv::imencode(".jpg", frame, bytes, { cv::IMWRITE_JPEG_QUALITY, quality }))
        return frame;
    cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
    return decoded.size() == frame.size() && decoded.type() == frame.type() ? decoded : frame;
}

std::vector<cv::Mat> makeBracket(const std::vector<FramePose>& poses, const cv::Mat& scene, double gain, bool sixteen,
                                 bool noise, int jpegQuality)
{
    std::vector<cv::Mat> frames;
    for (size_t k = 0; k < poses.size(); ++k) {
        cv::Mat frame = exposeFrame(scene, poses[k], static_cast<int>(k), gain, sixteen, noise);
        if (jpegQuality > 0 && !sixteen)
            frame = throughJpeg(frame, jpegQuality);
        frames.push_back(frame);
    }
    return frames;
}

// Paints the lit structures of --lit into the scene (B, G, R, linear, in the
// scene's units: `gain` takes them to 0 EV): a yellow lattice tower whose
// red and green sit between 1.2 and 2.9 at 0 EV (clipped there, 0.3 to 0.7 at
// -2 EV) and whose blue stays near 0.15, and a red sign with red from 1.5 to
// 3, green and blue near 0.1. Positions in the central crop's pixels.
void paintLitStructures(cv::Mat& scene, double gain, float brightness)
{
    const int x0 = (scene.cols - kSceneCropWidth) / 2;
    const int y0 = (scene.rows - kSceneCropHeight) / 2;
    const float k = static_cast<float>(brightness / gain);
    for (int y = 90; y < 420; ++y) {
        for (int x = 480; x < 560; ++x) {
            // Bars every 7 columns and 9 rows; the tower narrows upward.
            const int half = 20 + (y - 90) / 16;
            if (std::abs(x - 520) > half)
                continue;
            const bool bar = (x % 7) < 2 || (y % 9) < 3;
            const float level = bar ? 2.9f : 1.2f;
            float* p = scene.ptr<float>(y0 + y) + 3 * (x0 + x);
            p[0] = 0.15f * (bar ? 1.2f : 1.f) * k;
            p[1] = 0.85f * level * k;
            p[2] = level * k;
        }
    }
    for (int y = 300; y < 340; ++y) {
        for (int x = 140; x < 260; ++x) {
            const bool letter = ((x / 6) % 3 != 0) && ((y / 5) % 2 == 0);
            float* p = scene.ptr<float>(y0 + y) + 3 * (x0 + x);
            p[0] = 0.08f * k;
            p[1] = 0.11f * k;
            p[2] = (letter ? 3.0f : 1.5f) * k;
        }
    }
}

struct ErrorFigures {
    double median = 0.0;
    double p95 = 0.0;
    size_t count = 0;
};

ErrorFigures absolutePercentiles(std::vector<double>& values)
{
    ErrorFigures figures;
    figures.count = values.size();
    if (values.empty())
        return figures;
    for (double& v : values)
        v = std::fabs(v);
    std::sort(values.begin(), values.end());
    figures.median = values[values.size() / 2];
    figures.p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    return figures;
}

// The merge's radiance (planes B, G, R of the crop) against the truth as
// the reference frame sees it, split by how well the reference exposed each
// pixel; see the head of this file.
double reportMergeError(const float* planes, const CropRect& crop, const cv::Mat& scene, const FramePose& referencePose,
                        double gain, const cv::Mat& referenceFrame)
{
    const int width = crop.width(), height = crop.height();
    const size_t plane = static_cast<size_t>(width) * height;
    const double top = referenceFrame.depth() == CV_16U ? 65535.0 : 255.0;
    const SceneSampler sampler(scene, referencePose);
    std::vector<double> well, poor;
    float peak = 0.f;
#pragma omp parallel
    {
        std::vector<double> myWell, myPoor;
        float myPeak = 0.f;
#pragma omp for schedule(dynamic, 16) nowait
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int fx = x + crop.left, fy = y + crop.top;
                double truth[3];
                sampler.at(fx, fy, truth);
                bool wellExposed = true;
                for (int c = 0; c < 3; ++c) {
                    const double v = referenceFrame.depth() == CV_16U ? referenceFrame.ptr<uint16_t>(fy)[3 * fx + c]
                                                                      : referenceFrame.ptr<uint8_t>(fy)[3 * fx + c];
                    wellExposed = wellExposed && v >= 0.05 * top && v < 0.94 * top;
                }
                for (int c = 0; c < 3; ++c) {
                    const float merged = planes[c * plane + static_cast<size_t>(y) * width + x];
                    myPeak = std::max(myPeak, merged);
                    const double t = std::max(0.0, truth[c]) * gain;
                    if (t * 0.25 > 0.9 || t * 4.0 < 0.002 || !(merged > 0.f))
                        continue;
                    (wellExposed ? myWell : myPoor).push_back(std::log2(merged / t));
                }
            }
        }
#pragma omp critical
        {
            well.insert(well.end(), myWell.begin(), myWell.end());
            poor.insert(poor.end(), myPoor.begin(), myPoor.end());
            peak = std::max(peak, myPeak);
        }
    }
    // The merge fixes no absolute scale: errors are taken around the median
    // over the well exposed samples.
    double centre = 0.0;
    if (!well.empty()) {
        std::vector<double> copy = well;
        std::nth_element(copy.begin(), copy.begin() + copy.size() / 2, copy.end());
        centre = copy[copy.size() / 2];
    }
    for (double& v : well)
        v -= centre;
    for (double& v : poor)
        v -= centre;
    const ErrorFigures w = absolutePercentiles(well);
    const ErrorFigures p = absolutePercentiles(poor);
    std::printf("merge error in stops, median / 95th percentile: well exposed in the reference %.3f / %.3f (%zu "
                "samples); not well exposed %.3f / %.3f (%zu samples)\n",
                w.median, w.p95, w.count, p.median, p.p95, p.count);
    std::printf("merge scale: merged / true radiance (0 EV units) %.4g; largest merged value %.4g\n",
                std::exp2(centre), static_cast<double>(peak));
    return centre;
}

double srgbToLinear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Highlights, on the merge's scale (`centre` from reportMergeError). Where
// every frame clips (a channel at the clip level in each aligned frame), the
// merge can do no better than the darkest frame: luminance and G/R against
// that frame's linearised values, and the mean luminance step across 8-pixel
// block boundaries (of the reference frame's grid) over the mean step inside
// the blocks. Then merged / true by octave of true value (0 EV units) over the
// samples whose true value lies below the darkest frame's clip.
void reportHighlights(const float* planes, const CropRect& crop, const std::vector<cv::Mat>& aligned,
                      const cv::Mat& scene, const FramePose& referencePose, double gain, double darkestEv,
                      double centre)
{
    const int width = crop.width(), height = crop.height();
    const size_t plane = static_cast<size_t>(width) * height;
    const bool sixteen = aligned[0].depth() == CV_16U;
    const double top = sixteen ? 65535.0 : 255.0;
    const int clipLevel = clippedSampleLevel(sixteen);
    const double scale = std::exp2(-centre);
    const double darkestGain = std::exp2(-darkestEv);
    auto sample = [&](const cv::Mat& image, int x, int y, int c) {
        return sixteen ? image.ptr<uint16_t>(y)[3 * x + c] : image.ptr<uint8_t>(y)[3 * x + c];
    };
    auto everyClips = [&](int x, int y) {
        for (const cv::Mat& image : aligned) {
            const int fx = x + crop.left, fy = y + crop.top;
            if (std::max(sample(image, fx, fy, 0), std::max(sample(image, fx, fy, 1), sample(image, fx, fy, 2)))
                < clipLevel)
                return false;
        }
        return true;
    };
    auto luminanceAt = [&](int x, int y) {
        const size_t i = static_cast<size_t>(y) * width + x;
        return 0.114 * planes[i] + 0.587 * planes[plane + i] + 0.299 * planes[2 * plane + i];
    };
    // Per octave -8 ... +2 a histogram of log2(merged / true) in 1/256 stops over -4 ... +4.
    constexpr int kOctaves = 11, kBins = 2048;
    std::vector<uint64_t> octaves(static_cast<size_t>(kOctaves) * kBins, 0);
    std::vector<double> lumError, grError;
    double across = 0.0, inside = 0.0;
    size_t nAcross = 0, nInside = 0;
    const SceneSampler sampler(scene, referencePose);
#pragma omp parallel
    {
        std::vector<uint64_t> myOctaves(octaves.size(), 0);
        std::vector<double> myLum, myGr;
        double myAcross = 0.0, myInside = 0.0;
        size_t myNAcross = 0, myNInside = 0;
#pragma omp for schedule(dynamic, 16) nowait
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                const int fx = x + crop.left, fy = y + crop.top;
                double truth[3];
                sampler.at(fx, fy, truth);
                for (int c = 0; c < 3; ++c) {
                    const double t = std::max(0.0, truth[c]) * gain;
                    const double merged = planes[c * plane + i] * scale;
                    // Only what the darkest frame records: below its clip.
                    if (!(t > 0.0) || !(merged > 0.0) || t >= darkestGain)
                        continue;
                    const int octave = static_cast<int>(std::floor(std::log2(t)));
                    if (octave < -8 || octave > 2)
                        continue;
                    const int bin = static_cast<int>(std::floor((std::log2(merged / t) + 4.0) * 256.0));
                    ++myOctaves[static_cast<size_t>(octave + 8) * kBins + std::clamp(bin, 0, kBins - 1)];
                }
                if (!everyClips(x, y))
                    continue;
                double dark[3];
                for (int c = 0; c < 3; ++c)
                    dark[c] = srgbToLinear(sample(aligned[0], fx, fy, c) / top) * darkestGain;
                const double darkLum = 0.114 * dark[0] + 0.587 * dark[1] + 0.299 * dark[2];
                myLum.push_back(std::log2(luminanceAt(x, y) * scale / darkLum));
                myGr.push_back(std::log2((planes[plane + i] / planes[2 * plane + i]) / (dark[1] / dark[2])));
                const double here = std::log2(luminanceAt(x, y));
                // Steps to the right and downward neighbours inside the region.
                auto step = [&](int nx, int ny, bool boundary) {
                    if (nx >= width || ny >= height || !everyClips(nx, ny))
                        return;
                    const double d = std::fabs(std::log2(luminanceAt(nx, ny)) - here);
                    (boundary ? myAcross : myInside) += d;
                    ++(boundary ? myNAcross : myNInside);
                };
                step(x + 1, y, (fx + 1) % 8 == 0);
                step(x, y + 1, (fy + 1) % 8 == 0);
            }
        }
#pragma omp critical
        {
            for (size_t k = 0; k < octaves.size(); ++k)
                octaves[k] += myOctaves[k];
            lumError.insert(lumError.end(), myLum.begin(), myLum.end());
            grError.insert(grError.end(), myGr.begin(), myGr.end());
            across += myAcross;
            inside += myInside;
            nAcross += myNAcross;
            nInside += myNInside;
        }
    }
    std::vector<double> signedLum = lumError;
    double lumMedian = 0.0;
    if (!signedLum.empty()) {
        std::nth_element(signedLum.begin(), signedLum.begin() + signedLum.size() / 2, signedLum.end());
        lumMedian = signedLum[signedLum.size() / 2];
    }
    const ErrorFigures lum = absolutePercentiles(lumError);
    const ErrorFigures gr = absolutePercentiles(grError);
    std::printf("every frame clips (%zu pixels), against the darkest frame in stops: luminance median %+.3f, "
                "|error| 95th percentile %.3f; G/R |error| median %.3f, 95th percentile %.3f; luminance steps "
                "across / inside 8 x 8 blocks %.4f / %.4f = %.2f\n",
                lum.count, lumMedian, lum.p95, gr.median, gr.p95, nAcross ? across / nAcross : 0.0,
                nInside ? inside / nInside : 0.0,
                nAcross && nInside && inside > 0.0 ? (across / nAcross) / (inside / nInside) : 0.0);
    std::printf("merged / true by octave of true value (0 EV units, below the darkest frame's clip):");
    for (int o = 0; o < kOctaves; ++o) {
        const uint64_t* h = octaves.data() + static_cast<size_t>(o) * kBins;
        uint64_t total = 0;
        for (int b = 0; b < kBins; ++b)
            total += h[b];
        if (total < 1000)
            continue;
        uint64_t run = 0;
        int b = 0;
        for (; b < kBins && run * 2 < total; ++b)
            run += h[b];
        std::printf(" [%g, %g) %.3f", std::exp2(o - 8), std::exp2(o - 7), std::exp2((b - 0.5) / 256.0 - 4.0));
    }
    std::printf("\n");
}

// Progress of the module with the time it arrived.
struct ProgressMark {
    int percent;
    double seconds;
};
std::vector<ProgressMark> g_marks;
Clock::time_point g_start;

void recordProgress(int percent)
{
    g_marks.push_back({ percent, secondsSince(g_start) });
}

bool g_verbose = false;

void quietLog(int level, const char* message)
{
    if (level >= 2 || g_verbose)
        std::fprintf(stderr, "  [log %d] %s\n", level, message);
}

// Returns the reference that alignment chooses.
int reportAccuracy(const std::vector<FramePose>& poses, const std::vector<cv::Mat>& frames)
{
    std::vector<cv::Mat> images = frames;
    AlignmentFeatureSet set(images);
    detectAllFeatures(set);
    const int n = set.count();
    const int reference = chooseReference(set);
    std::vector<cv::Mat> homographies;
    fillPairHomographies(set, n, reference, homographies);
    chainHomographies(homographies, reference);
    std::printf("accuracy: reference is frame %d (%+.0f EV); keypoints", reference, poses[reference].ev);
    for (int k = 0; k < n; ++k)
        std::printf(" %d (threshold %.0f)", set.inputs[k].keypointCount(), set.inputs[k].hessianThreshold);
    std::printf("\n");
    const cv::Matx33d toRefScene = frameToScene(poses[reference]);
    for (int k = 0; k < n; ++k) {
        if (k == reference)
            continue;
        // True map from reference pixels to frame k pixels.
        const cv::Matx33d truth = frameToScene(poses[k]).inv() * toRefScene;
        cv::Matx33d estimate = cv::Matx33d::eye();
        if (!homographies[k].empty())
            homographies[k].convertTo(cv::Mat(3, 3, CV_64F, estimate.val), CV_64F);
        double sum = 0.0, worst = 0.0;
        int points = 0;
        for (int j = 0; j <= 20; ++j) {
            for (int i = 0; i <= 20; ++i) {
                const cv::Vec3d p((kWidth - 1) * i / 20.0, (kHeight - 1) * j / 20.0, 1.0);
                const cv::Vec3d a = truth * p;
                const cv::Vec3d b = estimate * p;
                const double dx = a[0] / a[2] - b[0] / b[2];
                const double dy = a[1] / a[2] - b[1] / b[2];
                const double d2 = dx * dx + dy * dy;
                sum += d2;
                worst = std::max(worst, std::sqrt(d2));
                ++points;
            }
        }
        std::printf("accuracy: frame %d (%+.0f EV): RMS %.3f px, worst %.3f px over a 21 x 21 grid\n", k,
                    poses[k].ev, std::sqrt(sum / points), worst);
    }
    return reference;
}

void timeBracket(const std::vector<FramePose>& poses, const cv::Mat& scene, double gain, bool sixteen, bool noise,
                 int jpegQuality, bool deghost, int runs)
{
    std::vector<double> totals;
    for (int run = 0; run < runs; ++run) {
        std::vector<cv::Mat> frames = makeBracket(poses, scene, gain, sixteen, noise, jpegQuality);
        int reference = 0;
        cv::Mat referenceFrame;
        if (run == 0) {
            reference = reportAccuracy(poses, frames);
            referenceFrame = frames[reference].clone();
        }

        g_marks.clear();
        setMergeProgressCallback(&recordProgress);
        g_start = Clock::now();
        std::vector<cv::Mat> inputs;
        if (run == 0) {
            for (const cv::Mat& f : frames)
                inputs.push_back(f.clone());
        }
        HdrMergeContext* context = createMerger(frames.data(), static_cast<int>(frames.size()));
        const double tCreate = secondsSince(g_start);
        int width = 0, height = 0;
        alignImages(context, &width, &height);
        const double tAlign = secondsSince(g_start);
        if (run == 0) {
            // Frames left as they were (not resampled); darkest first on both sides.
            int untouched = 0;
            for (size_t k = 0; k < inputs.size() && k < context->images.size(); ++k)
                untouched += cv::norm(inputs[k], context->images[k], cv::NORM_INF) == 0.0 ? 1 : 0;
            inputs.clear();
            std::printf("frames left unwarped: %d of %d\n", untouched, static_cast<int>(frames.size()));
        }
        setDefaultResponse(context);
        if (deghost)
            deghostImages(context);
        const double tGhost = secondsSince(g_start);
        if (deghost && run == 0 && static_cast<int>(context->lumCurves.size()) == context->count() - 1) {
            // What the ghost-aware merge will scale each input by, against the
            // bracket's true steps.
            std::printf("ghost-aware merge: exposure ratios of neighbouring inputs");
            for (int k = 1; k < context->count(); ++k)
                std::printf(" %.4f (true %.4f)", exposureRatio(context->lumCurves[k - 1], context->transfer),
                            std::exp2(poses[k - 1].ev - poses[k].ev));
            std::printf("\n");
        }
        const size_t pixels = static_cast<size_t>(width) * height;
        // Left uninitialised, as the node's own image is: the merge writes
        // every value and pays for the first touch of each page.
        std::unique_ptr<float[]> planes(new float[3 * pixels]);
        std::unique_ptr<float[]> luminance(new float[pixels]);
        float range = 0.f;
        const double tBuffer = secondsSince(g_start);
        mergeExposures(context, planes.get(), &range);
        const double tMerge = secondsSince(g_start);
        // Not timed: the report's time is taken off the later marks.
        const CropRect crop = context->crop;
        double tReport = 0.0;
        if (run == 0) {
            const Clock::time_point before = Clock::now();
            const double centre = reportMergeError(planes.get(), crop, scene, poses[reference], gain, referenceFrame);
            reportHighlights(planes.get(), crop, context->images, scene, poses[reference], gain, poses[0].ev, centre);
            tReport = secondsSince(before);
        }
        float maxL = 0.f, minL = 0.f, clampedMin = 0.f, offset = 0.f;
        splitLuminanceAndKey(context, luminance.get(), &maxL, &minL, planes.get(), range, &clampedMin, &offset);
        const double tSplit = secondsSince(g_start) - tReport;
        destroyMerger(context);
        delete context;
        const double tTotal = secondsSince(g_start) - tReport;
        setMergeProgressCallback(nullptr);

        // Alignment's own marks: 50 ends detection, 75 ends matching and
        // the crop search; the rest of alignImages is warping.
        double t50 = tCreate, t75 = tCreate;
        for (const ProgressMark& mark : g_marks) {
            if (mark.percent == 50 && t50 == tCreate)
                t50 = mark.seconds;
            if (mark.percent == 75 && t75 == tCreate)
                t75 = mark.seconds;
        }
        std::printf("run %d: create+sort %.3f s | align %.3f s (detect %.3f, match+crop %.3f, warp %.3f) -> %d x %d"
                    " | ghost masks %.3f s | merge %.3f s | split %.3f s | release %.3f s | total %.3f s\n",
                    run + 1, tCreate, tAlign - tCreate, t50 - tCreate, t75 - t50, tAlign - t75, width, height,
                    tGhost - tAlign, tMerge - tBuffer, tSplit - tMerge, tTotal - tSplit, tTotal);
        totals.push_back(tTotal);
    }
    std::sort(totals.begin(), totals.end());
    std::printf("total: best %.3f s, median %.3f s over %d runs; peak resident memory %.0f MB\n", totals.front(),
                totals[totals.size() / 2], runs, peakRssMegabytes());
}

} // namespace

int main(int argc, char** argv)
{
    bool sixteen = false;
    bool noise = true;
    bool deghost = false;
    bool lit = false;
    float litBrightness = 1.f;
    int jpegQuality = 0;
    int runs = 3;
    std::string path = benchDataFile("courtyard_1024x512.exr");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--16")
            sixteen = true;
        else if (arg == "--deghost")
            deghost = true;
        else if (arg == "--lit")
            lit = true;
        else if (arg == "--lit-brightness" && i + 1 < argc)
            litBrightness = std::max(0.01f, static_cast<float>(std::atof(argv[++i])));
        else if (arg == "--jpeg" && i + 1 < argc)
            jpegQuality = std::clamp(std::atoi(argv[++i]), 1, 100);
        else if (arg == "--verbose")
            g_verbose = true;
        else if (arg == "--no-noise")
            noise = false;
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            path = arg;
    }
    if (!benchInputReadable(path, "the bracket is made from an OpenEXR scene of at least 768 x 512, "
                                  "given as the last argument"))
        return 1;
    cv::Mat scene = readScene(path);
    if (scene.empty() || scene.cols < kSceneCropWidth || scene.rows < kSceneCropHeight) {
        std::fprintf(stderr, "the scene must be an HDR image of at least %d x %d\n", kSceneCropWidth,
                     kSceneCropHeight);
        return 1;
    }
    const double gain = medianGain(scene);
    if (lit)
        paintLitStructures(scene, gain, litBrightness);
    setMergeLogHook(&quietLog);
    std::printf("bracket: %d x %d, %d-bit, -2/0/+2 EV, %s%s%s%s; %d threads\n", kWidth, kHeight, sixteen ? 16 : 8,
                noise ? "with noise" : "noise-free", lit ? ", lit coloured structures" : "",
                jpegQuality > 0 && !sixteen ? (", JPEG quality " + std::to_string(jpegQuality)).c_str() : "",
                deghost ? ", ghost reduction" : "", omp_get_max_threads());

    for (const bool still : { false, true }) {
        const std::vector<FramePose>& poses = still ? kStillPoses : kPoses;
        std::printf("%s bracket:\n", still ? "still (tripod)" : "moving (hand-held)");
        timeBracket(poses, scene, gain, sixteen, noise, jpegQuality, deghost, still ? 1 : runs);
    }
    return 0;
}

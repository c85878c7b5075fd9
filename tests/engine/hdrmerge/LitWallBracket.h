#pragma once

// A night-photo highlight made from a real scene: the sunlit yellow house of
// the courtyard panorama (tests/data/courtyard_wall_192x112.exr, linear BGR),
// its yellow made more saturated and the whole metered so that in the -2 EV
// frame of a -2/0/+2 EV bracket the wall's red clips and its green sits about
// the clip level (240 of 255). Through JPEG, the blocks then decide which
// channels clip. Shared by the merge tests and bench_merge_highlights.

#include "BracketSynth.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace LitWallBracket {

inline double smoothStep(double from, double to, double x)
{
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Blue drops to about a third where red leads green and green leads blue
// clearly (the yellow and orange walls), with soft edges so that no new
// contour appears.
inline cv::Mat saturateYellow(const cv::Mat& region)
{
    cv::Mat out = region.clone();
    for (int y = 0; y < out.rows; ++y) {
        for (int x = 0; x < out.cols; ++x) {
            cv::Vec3f& p = out.at<cv::Vec3f>(y, x);
            if (!(p[2] > 0.f))
                continue;
            const double gr = p[1] / p[2], br = p[0] / p[2];
            const double yellow = smoothStep(0.55, 0.65, gr) * smoothStep(0.3, 0.45, 1.0 - br) * smoothStep(0.95, 0.9, gr);
            p[0] = static_cast<float>(p[0] * (1.0 - 0.65 * yellow));
        }
    }
    return out;
}

// The scene in 0 EV units (the 0 EV frame clips at 1): saturated, magnified
// `magnify` times (bicubic, as a camera's finer sampling would show it) and
// metered on the wall: the upper quartile of its green lands on the clip
// level at -2 EV.
inline cv::Mat scene(const cv::Mat& crop, int magnify = 2)
{
    cv::Mat region = saturateYellow(crop);
    if (magnify > 1)
        cv::resize(region, region, cv::Size(), magnify, magnify, cv::INTER_CUBIC);
    cv::max(region, 0.0, region);
    std::vector<double> wallGreen;
    for (int y = 0; y < region.rows; ++y) {
        for (int x = 0; x < region.cols; ++x) {
            const cv::Vec3f p = region.at<cv::Vec3f>(y, x);
            if (p[2] > 0.f && p[0] < 0.3f * p[2] && p[1] > 0.6f * p[2])
                wallGreen.push_back(p[1]);
        }
    }
    std::sort(wallGreen.begin(), wallGreen.end());
    const double reference = wallGreen.empty() ? 1.0 : wallGreen[wallGreen.size() * 3 / 4];
    const double clipLinear = std::pow((240.0 / 255.0 + 0.055) / 1.055, 2.4);
    cv::Mat out;
    region.convertTo(out, CV_32FC3, 4.0 * clipLinear / reference);
    return out;
}

// One 8-bit frame at `ev`, through JPEG at `quality` (4:2:0, as cameras
// write it); `bytes` receives the file when given.
inline cv::Mat jpegFrame(const cv::Mat& scene, double ev, int quality, std::vector<uchar>* bytes = nullptr)
{
    std::vector<uchar> file;
    cv::imencode(".jpg", BracketSynth::expose(scene, ev, CV_8U), file, { cv::IMWRITE_JPEG_QUALITY, quality });
    if (bytes)
        *bytes = file;
    return cv::imdecode(file, cv::IMREAD_COLOR);
}

} // namespace LitWallBracket

#pragma once

// Builds bracketed exposures from a known linear scene, so that merge results
// can be compared with the truth: scale by 2^EV, encode with the sRGB curve
// (the shape the merge module assumes for cameras), quantise.

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace BracketSynth {

inline double srgbEncode(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// scene: CV_32FC3 BGR linear radiance. depth: CV_8U or CV_16U.
inline cv::Mat expose(const cv::Mat& scene, double ev, int depth)
{
    const double gain = std::pow(2.0, ev);
    const double top = depth == CV_16U ? 65535.0 : 255.0;
    cv::Mat out(scene.size(), CV_MAKETYPE(depth, 3));
    for (int y = 0; y < scene.rows; ++y) {
        const float* s = scene.ptr<float>(y);
        for (int x = 0; x < scene.cols * 3; ++x) {
            const double v = std::floor(srgbEncode(s[x] * gain) * top + 0.5);
            if (depth == CV_16U)
                out.ptr<uint16_t>(y)[x] = static_cast<uint16_t>(v);
            else
                out.ptr<uint8_t>(y)[x] = static_cast<uint8_t>(v);
        }
    }
    return out;
}

// Scene scaled so that its median luminance sits at `median` (linear).
inline cv::Mat normaliseMedian(const cv::Mat& scene, double median)
{
    std::vector<float> lum;
    lum.reserve(scene.total());
    for (int y = 0; y < scene.rows; ++y) {
        const float* s = scene.ptr<float>(y);
        for (int x = 0; x < scene.cols; ++x)
            lum.push_back(0.114f * s[3 * x] + 0.587f * s[3 * x + 1] + 0.299f * s[3 * x + 2]);
    }
    std::nth_element(lum.begin(), lum.begin() + lum.size() / 2, lum.end());
    cv::Mat out;
    scene.convertTo(out, CV_32FC3, median / lum[lum.size() / 2]);
    return out;
}

// Median and 95th percentile of |values|.
struct ErrorFigures {
    double median = 0.0;
    double p95 = 0.0;
    size_t count = 0;
};

inline ErrorFigures absolutePercentiles(std::vector<double> values)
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

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace BracketSynth

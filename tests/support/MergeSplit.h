#pragma once

// Splits BGR radiance into the merge result's form, as the merge node does
// for a float picture: three chroma-ratio planes (blue, green, red, one after
// another) and a luminance table, with black pixels at the 1e-40 floor.

#include <opencv2/core.hpp>

#include <cmath>

#include <cstddef>
#include <vector>

struct MergeSplit {
    int width = 0;
    int height = 0;
    std::vector<float> planes;    // 3 x width x height
    std::vector<float> luminance; // width x height

    std::size_t pixels() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    const float* plane(int k) const { return planes.data() + pixels() * static_cast<std::size_t>(k); }
    float* plane(int k) { return planes.data() + pixels() * static_cast<std::size_t>(k); }
    // Channel k (0 blue) of pixel i as the writers form it: the product.
    float product(std::size_t i, int k) const { return plane(k)[i] * luminance[i]; }
};

inline MergeSplit splitLikeMerge(const cv::Mat& bgr)
{
    MergeSplit s;
    s.width = bgr.cols;
    s.height = bgr.rows;
    s.planes.resize(3 * s.pixels());
    s.luminance.resize(s.pixels());
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3f c = bgr.at<cv::Vec3f>(y, x);
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(bgr.cols) + static_cast<std::size_t>(x);
            float L = static_cast<float>(0.299f * double(c[2]) + 0.587f * double(c[1]) + 0.114f * double(c[0]));
            if (L < 1e-40f) {
                L = 1e-40f;
                for (int k = 0; k < 3; ++k)
                    s.plane(k)[i] = 1.0f;
            } else {
                const float inv = 1.0f / L;
                for (int k = 0; k < 3; ++k)
                    s.plane(k)[i] = c[k] * inv;
            }
            s.luminance[i] = L;
        }
    return s;
}

// Synthetic radiance with flat areas, ramps over 20 stops, noise from a fixed
// seed and black pixels: long runs, literals and many exponents.
inline cv::Mat syntheticRadiance(int width, int height)
{
    cv::Mat scene(height, width, CV_32FC3);
    unsigned state = 777u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = float((state >> 8) & 0xffff) / 65536.0f;
            float base = (x / 16) % 3 == 0 ? 0.5f : std::exp2(-10.0f + 20.0f * float(x % 97) / 96.0f) * (0.5f + noise);
            if ((x + y) % 50 == 0)
                base = 0.0f;
            scene.at<cv::Vec3f>(y, x) = cv::Vec3f(base * 0.7f, base, base * 1.3f);
        }
    return scene;
}

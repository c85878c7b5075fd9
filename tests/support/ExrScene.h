#pragma once

// Reads an OpenEXR scene as linear CV_32FC3 BGR. A few stored samples of the
// test scenes are slightly negative (lossy compression): they are clamped to 0.

#include <ImfArray.h>
#include <ImfRgbaFile.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <string>

inline cv::Mat readExrScene(const std::string& path)
{
    Imf::RgbaInputFile file(path.c_str());
    const Imath::Box2i window = file.dataWindow();
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    Imf::Array2D<Imf::Rgba> pixels(height, width);
    file.setFrameBuffer(&pixels[0][0] - window.min.x - window.min.y * width, 1, width);
    file.readPixels(window.min.y, window.max.y);
    cv::Mat scene(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Imf::Rgba& p = pixels[y][x];
            scene.at<cv::Vec3f>(y, x) = cv::Vec3f(std::max(0.f, static_cast<float>(p.b)),
                                                 std::max(0.f, static_cast<float>(p.g)),
                                                 std::max(0.f, static_cast<float>(p.r)));
        }
    }
    return scene;
}

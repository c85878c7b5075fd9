#pragma once

// Float picture files as other tools write them, for the loader's tests:
// OpenEXR files through OpenEXR's own writers (any display and data window,
// channel names, sample type, compression, tiles, parts), a tiny Radiance
// writer that stores the pixels in any of the eight orders a resolution line
// can name, and OpenEXR's own decode of a file to compare with. Needs
// OpenEXR and OpenCV's core.

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfTiledOutputPart.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace FloatPictureFixtures {

using Imath::Box2i;
using Imath::V2i;

// A sample of a channel at pixel (x, y) of the file's own coordinates.
using ChannelValue = std::function<float(const std::string& channel, int x, int y)>;

struct ExrLayout {
    Box2i display;
    Box2i data;
    Imf::PixelType type = Imf::HALF;
    Imf::Compression compression = Imf::ZIP_COMPRESSION;
    Imf::LineOrder lineOrder = Imf::INCREASING_Y;
    bool tiled = false;                          // 16 x 16 tiles
    Imf::LevelMode levels = Imf::ONE_LEVEL;      // with tiles: mipmaps or ripmaps
    bool secondPart = false;                     // a second part follows, of other values
};

inline Box2i box(int x0, int y0, int x1, int y1)
{
    return Box2i(V2i(x0, y0), V2i(x1, y1));
}

// Samples of every channel over one window, and the frame buffer that
// points at them (filled once all planes exist, so that none moves after).
struct Planes {
    std::vector<std::vector<float>> floats;
    std::vector<std::vector<half>> halves;
    std::vector<std::vector<unsigned>> unsigneds;
    Imf::FrameBuffer frame;

    Planes(const Imf::ChannelList& channels, Imf::PixelType type, const Box2i& window, const ChannelValue& value)
    {
        const int width = window.max.x - window.min.x + 1;
        const int height = window.max.y - window.min.y + 1;
        std::vector<const char*> names;
        for (auto i = channels.begin(); i != channels.end(); ++i) {
            names.push_back(i.name());
            std::vector<float> plane(size_t(width) * size_t(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    plane[size_t(y) * size_t(width) + size_t(x)] = value(i.name(), window.min.x + x, window.min.y + y);
            if (type == Imf::FLOAT) {
                floats.push_back(plane);
            } else if (type == Imf::HALF) {
                halves.emplace_back(plane.begin(), plane.end());
            } else {
                unsigneds.emplace_back();
                for (float v : plane)
                    unsigneds.back().push_back(unsigned(std::max(0.0f, v)));
            }
        }
        for (size_t k = 0; k < names.size(); ++k) {
            void* plane = type == Imf::FLOAT  ? static_cast<void*>(floats[k].data())
                          : type == Imf::HALF ? static_cast<void*>(halves[k].data())
                                              : static_cast<void*>(unsigneds[k].data());
            frame.insert(names[k], Imf::Slice::Make(type, plane, window));
        }
    }
};

// An OpenEXR file with the given channels; false when OpenEXR refuses.
inline bool writeExr(const std::string& path, const ExrLayout& layout, const std::vector<std::string>& channels,
                     const ChannelValue& value)
{
    try {
        std::vector<Imf::Header> headers;
        for (int part = 0; part < (layout.secondPart ? 2 : 1); ++part) {
            Imf::Header header(layout.display, layout.data);
            header.compression() = layout.compression;
            header.lineOrder() = layout.tiled ? Imf::INCREASING_Y : layout.lineOrder;
            for (const std::string& name : channels)
                header.channels().insert(name, Imf::Channel(layout.type));
            header.setName(part == 0 ? "picture" : "other");
            if (layout.tiled) {
                header.setTileDescription(Imf::TileDescription(16, 16, layout.levels));
                header.setType(Imf::TILEDIMAGE);
            } else {
                header.setType(Imf::SCANLINEIMAGE);
            }
            headers.push_back(header);
        }
        Imf::MultiPartOutputFile file(path.c_str(), headers.data(), int(headers.size()));
        for (int part = 0; part < int(headers.size()); ++part) {
            const Imf::Header& header = headers[size_t(part)];
            const Box2i data = header.dataWindow();
            // The second part differs, so reading it by mistake shows.
            const float offset = part == 0 ? 0.0f : 100.0f;
            if (!layout.tiled) {
                Imf::OutputPart out(file, part);
                const Planes planes(header.channels(), layout.type, data, [&](const std::string& c, int x, int y) {
                    return value(c, x, y) + offset;
                });
                out.setFrameBuffer(planes.frame);
                out.writePixels(data.max.y - data.min.y + 1);
                continue;
            }
            Imf::TiledOutputPart out(file, part);
            for (int ly = 0; ly < out.numYLevels(); ++ly)
                for (int lx = 0; lx < out.numXLevels(); ++lx) {
                    if (layout.levels != Imf::RIPMAP_LEVELS && lx != ly)
                        continue;
                    // A level's sample (x, y) is the full level's sample at
                    // (x << lx, y << ly): enough for a file whose smaller
                    // levels must not be read.
                    const Box2i level = box(data.min.x, data.min.y, data.min.x + out.levelWidth(lx) - 1,
                                            data.min.y + out.levelHeight(ly) - 1);
                    const Planes planes(header.channels(), layout.type, level, [&](const std::string& c, int x, int y) {
                        return value(c, data.min.x + ((x - data.min.x) << lx), data.min.y + ((y - data.min.y) << ly)) +
                               offset + float(lx + ly);
                    });
                    out.setFrameBuffer(planes.frame);
                    out.writeTiles(0, out.numXTiles(lx) - 1, 0, out.numYTiles(ly) - 1, lx, ly);
                }
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writeExr %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

// A file of OpenEXR's RGBA interface (luminance and chroma, luminance
// alone, with or without alpha), from red, green, blue and alpha.
inline bool writeRgbaExr(const std::string& path, int width, int height, Imf::RgbaChannels channels,
                         const ChannelValue& value)
{
    try {
        std::vector<Imf::Rgba> pixels(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] =
                    Imf::Rgba(value("R", x, y), value("G", x, y), value("B", x, y), value("A", x, y));
        Imf::RgbaOutputFile file(path.c_str(), width, height, channels);
        file.setFrameBuffer(pixels.data(), 1, size_t(width));
        file.writePixels(height);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writeRgbaExr %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

// OpenEXR's own decode of the file's data window as float blue-green-red
// (channels R, G, B, missing ones 0), the first part of a multi-part file.
inline cv::Mat openExrDecode(const std::string& path)
{
    Imf::InputFile file(path.c_str());
    const Box2i data = file.header().dataWindow();
    cv::Mat image(data.max.y - data.min.y + 1, data.max.x - data.min.x + 1, CV_32FC3, cv::Scalar::all(0));
    Imf::FrameBuffer frame;
    const char* names[3] = {"B", "G", "R"};
    for (int c = 0; c < 3; ++c)
        frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, image.ptr<float>(0) + c, data.min, 0, 0,
                                                3 * sizeof(float), image.step));
    file.setFrameBuffer(frame);
    file.readPixels(data.min.y, data.max.y);
    return image;
}

// OpenEXR's RGBA interface's decode of the whole data window (it turns
// luminance and chroma into red, green and blue), as float blue-green-red.
inline cv::Mat openExrRgbaDecode(const std::string& path)
{
    Imf::RgbaInputFile file(path.c_str());
    const Box2i data = file.dataWindow();
    const int width = data.max.x - data.min.x + 1;
    const int height = data.max.y - data.min.y + 1;
    std::vector<Imf::Rgba> pixels(size_t(width) * height);
    file.setFrameBuffer(Imf::ComputeBasePointer(pixels.data(), data), 1, size_t(width));
    file.readPixels(data.min.y, data.max.y);
    cv::Mat image(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Imf::Rgba& p = pixels[size_t(y) * width + x];
            image.at<cv::Vec3f>(y, x) = cv::Vec3f(p.b, p.g, p.r);
        }
    return image;
}

// One RGBE pixel: a shared exponent and three 8-bit mantissas.
inline void rgbe(const cv::Vec3f& bgr, unsigned char* out)
{
    const float largest = std::max(bgr[0], std::max(bgr[1], bgr[2]));
    if (largest < 1e-32f) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int exponent = 0;
    const float scale = std::frexp(largest, &exponent) * 256.0f / largest;
    out[0] = static_cast<unsigned char>(bgr[2] * scale);
    out[1] = static_cast<unsigned char>(bgr[1] * scale);
    out[2] = static_cast<unsigned char>(bgr[0] * scale);
    out[3] = static_cast<unsigned char>(exponent + 128);
}

// A Radiance file of the picture (float blue-green-red, top row first) with
// its pixels stored flat in the order of `marks` ("-Y +X" is the usual one,
// "+X +Y" scanlines that are columns from the left, each from the bottom).
// `extraHeader` goes among the header lines.
inline std::string radianceBytes(const cv::Mat& picture, const std::string& marks,
                                 const std::string& extraHeader = std::string())
{
    const char firstSign = marks[0], firstAxis = marks[1], secondSign = marks[3], secondAxis = marks[4];
    const int width = picture.cols;
    const int height = picture.rows;
    const int firstCount = firstAxis == 'Y' ? height : width;
    const int secondCount = secondAxis == 'Y' ? height : width;
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n" + extraHeader + "\n";
    bytes += std::string(1, firstSign) + firstAxis + " " + std::to_string(firstCount) + " " + secondSign + secondAxis +
             " " + std::to_string(secondCount) + "\n";
    // Position k along an axis in its direction, as a row or column index.
    auto place = [&](char sign, char axis, int k, int& row, int& column) {
        if (axis == 'Y')
            row = sign == '-' ? k : height - 1 - k;
        else
            column = sign == '+' ? k : width - 1 - k;
    };
    for (int i = 0; i < firstCount; ++i)
        for (int j = 0; j < secondCount; ++j) {
            int row = 0, column = 0;
            place(firstSign, firstAxis, i, row, column);
            place(secondSign, secondAxis, j, row, column);
            unsigned char pixel[4];
            rgbe(picture.at<cv::Vec3f>(row, column), pixel);
            bytes.append(reinterpret_cast<const char*>(pixel), 4);
        }
    return bytes;
}

} // namespace FloatPictureFixtures

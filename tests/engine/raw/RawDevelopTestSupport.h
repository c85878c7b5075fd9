#pragma once

// Helpers of the development tests: a context over a frame made by the test,
// the importer's calling sequence on a file, and pictures turned into kit
// DNG mosaics.

#include "KitDng.h"

#include "raw/RawDecoder.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace RawTestKit {

// A context owning a W x H frame: one sample a pixel under `cfa`, or three
// with a CFA word of 0. `sample(row, column, channel)` gives the values.
inline std::unique_ptr<Vesk::RawDevelopContext>
frameContext(int W, int H, std::uint32_t cfa, const std::function<int(int, int, int)>& sample)
{
    std::unique_ptr<Vesk::RawDevelopContext> context(Vesk::createRawDevelopContext());
    Vesk::RawDecoderResult& r = context->result;
    r.width = W;
    r.height = H;
    r.cfaPattern = r.preMergePattern = cfa;
    r.colorCount = 3;
    r.colors = cfa ? 1 : 3;
    r.pixels.assign(static_cast<std::size_t>(W) * H * r.colors, 0);
    r.rows.resize(static_cast<std::size_t>(H));
    for (int y = 0; y < H; ++y) {
        r.rows[y] = r.pixels.data() + static_cast<std::size_t>(y) * W * r.colors;
        for (int x = 0; x < W; ++x) {
            for (int c = 0; c < r.colors; ++c)
                r.rows[y][x * r.colors + c] = static_cast<std::uint16_t>(sample(y, x, c));
        }
    }
    context->rawWidth = W;
    context->rawHeight = H;
    // Camera colours are sRGB: the camera-to-XYZ matrix is sRGB's own.
    const double srgbToXyz[3][3] = {{0.435859, 0.222385, 0.0139162},
                                    {0.385336, 0.717021, 0.0971389},
                                    {0.143023, 0.0605936, 0.713817}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            context->cameraMatrix[i][j] = i == j;
            context->cameraToXyz[i][j] = srgbToXyz[i][j];
        }
    }
    return context;
}

// RGGB after the green merge.
constexpr std::uint32_t kRggb = 0x94949494u;

inline bool writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
                  == static_cast<qint64>(bytes.size());
}

// What the importer's sequence gives for one file.
struct Development {
    int code = 0;
    int width = 0;
    int height = 0;
    cv::Mat picture;
};

// Create and record a context, develop, size, convert, end: the importer's
// calls. `onDeveloped` runs between the development and the conversion.
inline Development developLikeTheImporter(const QString& path, int shrink = 1,
                                          const QString& method = QStringLiteral("hphd"),
                                          const std::function<void(Vesk::RawDevelopContext&)>& onDeveloped = nullptr)
{
    Development d;
    Vesk::RawDevelopContext* context = Vesk::createRawDevelopContext();
    context->demosaicMethod = method;
    Vesk::beginRawDevelopment(context);
    d.code = Vesk::developRawImage(path);
    if (d.code != 1) {
        Vesk::endRawDevelopment();
        return d;
    }
    Vesk::getRawOutputSize(d.width, d.height);
    if (onDeveloped)
        onDeveloped(*context);
    d.picture = Vesk::convertRawToImage(0, d.width, d.height, shrink);
    Vesk::endRawDevelopment();
    return d;
}

inline double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// An 8-bit picture file as BGR (empty when it cannot be read).
inline cv::Mat readPhoto(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return cv::Mat();
    cv::Mat out(image.height(), image.width(), CV_8UC3);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
    }
    return out;
}

// An 8-bit BGR picture as linear 16-bit BGR.
inline cv::Mat linearise(const cv::Mat& bgr8)
{
    cv::Mat out(bgr8.size(), CV_16UC3);
    std::vector<std::uint16_t> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint16_t>(std::lround(srgbToLinear(i / 255.0) * 65535));
    for (int y = 0; y < bgr8.rows; ++y) {
        for (int x = 0; x < bgr8.cols; ++x) {
            const cv::Vec3b p = bgr8.at<cv::Vec3b>(y, x);
            out.at<cv::Vec3w>(y, x) = cv::Vec3w(table[p[0]], table[p[1]], table[p[2]]);
        }
    }
    return out;
}

// RGGB samples of a linear BGR picture.
inline std::vector<std::uint16_t> mosaicRggb(const cv::Mat& linearBgr)
{
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(linearBgr.rows) * linearBgr.cols);
    for (int y = 0; y < linearBgr.rows; ++y) {
        for (int x = 0; x < linearBgr.cols; ++x) {
            const cv::Vec3w p = linearBgr.at<cv::Vec3w>(y, x);
            const int channel = (y % 2 == 0 && x % 2 == 0) ? 2 : ((y % 2 == 1 && x % 2 == 1) ? 0 : 1);
            samples[static_cast<std::size_t>(y) * linearBgr.cols + x] = p[channel];
        }
    }
    return samples;
}

// A kit DNG whose camera is sRGB, of the mosaic of `linearBgr`.
inline KitDngOptions srgbKitDng(const cv::Mat& linearBgr)
{
    KitDngOptions o;
    o.width = linearBgr.cols;
    o.height = linearBgr.rows;
    o.samples = mosaicRggb(linearBgr);
    o.colorMatrix = srgbCameraMatrix();
    return o;
}

} // namespace RawTestKit

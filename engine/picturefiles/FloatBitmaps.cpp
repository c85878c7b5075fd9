#include "picturefiles/FloatBitmaps.h"

#include "picturefiles/FreeImageBitmap.h"

#include <FreeImage.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>

namespace Vesk {
namespace FloatBitmaps {

namespace {

bool hasPixels(FIBITMAP* bitmap)
{
    return bitmap && FreeImage_HasPixels(bitmap) && FreeImage_GetWidth(bitmap) > 0 && FreeImage_GetHeight(bitmap) > 0;
}

bool isFloatColour(FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    return type == FIT_RGBF || type == FIT_RGBAF;
}

// Floats from one pixel to the next: 3 for RGB, 4 for RGBA.
int floatsPerPixel(FIBITMAP* bitmap)
{
    return FreeImage_GetImageType(bitmap) == FIT_RGBAF ? 4 : 3;
}

// FreeImage stores the bottom row first; `y` counts from the top.
template <typename T>
T* topRow(FIBITMAP* bitmap, int y)
{
    return reinterpret_cast<T*>(FreeImage_GetScanLine(bitmap, FreeImage_GetHeight(bitmap) - 1 - y));
}

bool finite(const float* pixel)
{
    return std::isfinite(pixel[0]) && std::isfinite(pixel[1]) && std::isfinite(pixel[2]);
}

// The statistics of Drago's operator (Drago et al., 2003): the luminance of
// linear Rec. 709 red, green and blue, negative as 0, and the logarithmic
// mean of 2.3e-5 + luminance (the constant of Tumblin's paper).
constexpr double kLuminanceFloor = 2.3e-5;

double luminance(const float* pixel)
{
    return std::max(0.0, 0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]);
}

// Whether any of `count` floats is a NaN or infinite: all its exponent bits
// set. Integer work without a branch, which the compiler vectorises: the
// check runs over every float picture a preview is made of.
bool anyNonFinite(const float* samples, size_t count)
{
    std::uint32_t found = 0;
    for (size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        found |= static_cast<std::uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
    }
    return found != 0;
}

// Whether the bitmap may hold a NaN or infinite red, green or blue sample
// (an alpha sample counts too, which only costs a copy).
bool hasNonFinite(FIBITMAP* bitmap)
{
    if (!isFloatColour(bitmap))
        return false;
    const size_t width = FreeImage_GetWidth(bitmap);
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    const size_t rowFloats = width * static_cast<size_t>(floatsPerPixel(bitmap));
    for (int y = 0; y < height; ++y)
        if (anyNonFinite(reinterpret_cast<const float*>(FreeImage_GetScanLine(bitmap, y)), rowFloats))
            return true;
    return false;
}

// See toneMap.
void replaceNonFinite(FIBITMAP* bitmap)
{
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    const int stride = floatsPerPixel(bitmap);
    double logSum = 0;
    double count = 0;
    for (int y = 0; y < height; ++y) {
        const float* pixel = reinterpret_cast<const float*>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < width; ++x, pixel += stride)
            if (finite(pixel)) {
                logSum += std::log(kLuminanceFloor + luminance(pixel));
                ++count;
            }
    }
    // A grey of luminance g: the Rec. 709 weights add up to 1.
    const float grey =
        count > 0 ? static_cast<float>(std::max(0.0, std::exp(logSum / count) - kLuminanceFloor)) : 0.0f;
    for (int y = 0; y < height; ++y) {
        float* pixel = reinterpret_cast<float*>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < width; ++x, pixel += stride)
            if (!finite(pixel))
                pixel[0] = pixel[1] = pixel[2] = grey;
    }
}

} // namespace

cv::Mat toImage(FIBITMAP* bitmap)
{
    if (!hasPixels(bitmap) || !isFloatColour(bitmap))
        return cv::Mat();
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    const int stride = floatsPerPixel(bitmap);
    cv::Mat image(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        const float* src = topRow<const float>(bitmap, y);
        float* dst = image.ptr<float>(y);
        for (int x = 0; x < width; ++x, src += stride) {
            dst[3 * x] = src[2];
            dst[3 * x + 1] = src[1];
            dst[3 * x + 2] = src[0];
        }
    }
    return image;
}

FIBITMAP* toneMap(FIBITMAP* bitmap, bool mayChange)
{
    if (!hasPixels(bitmap))
        return nullptr;
    if (!hasNonFinite(bitmap))
        return FreeImage_TmoDrago03(bitmap, 2.2, 0);
    FreeImageBitmap copy;
    if (!mayChange) {
        copy.reset(FreeImage_Clone(bitmap));
        if (!copy)
            return nullptr;
        bitmap = copy.get();
    }
    replaceNonFinite(bitmap);
    return FreeImage_TmoDrago03(bitmap, 2.2, 0);
}

cv::Mat displayImage(FIBITMAP* bitmap)
{
    if (!hasPixels(bitmap))
        return cv::Mat();
    FreeImageBitmap converted;
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 24) {
        converted.reset(FreeImage_ConvertTo24Bits(bitmap));
        if (!converted)
            return cv::Mat();
        bitmap = converted.get();
    }
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    cv::Mat image(height, width, CV_8UC3);
    // FreeImage keeps 8-bit samples in blue-green-red order, as the image does.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::copy_n(topRow<const unsigned char>(bitmap, y), rowBytes, image.ptr(y));
    return image;
}

cv::Size screenShrinkSize(cv::Size size, int screenWidth, int screenHeight)
{
    if (screenWidth <= 0 || screenHeight <= 0)
        return size;
    if (size.width < screenWidth || size.height < screenHeight)
        return size;
    const int factor = std::min(size.width / screenWidth, size.height / screenHeight);
    return cv::Size(size.width / factor, size.height / factor);
}

void applyScreenRule(cv::Mat& image, int screenWidth, int screenHeight)
{
    if (image.empty())
        return;
    const cv::Size size = screenShrinkSize(image.size(), screenWidth, screenHeight);
    if (size == image.size())
        return;
    cv::Mat resized;
    cv::resize(image, resized, size, 0, 0, cv::INTER_LINEAR);
    image = resized;
}

} // namespace FloatBitmaps
} // namespace Vesk

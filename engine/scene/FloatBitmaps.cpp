/*
 * Copies FreeImage bitmaps into OpenCV images, as floats or as display bytes, and shrinks images
 * that are large for the screen. Source bitmaps are only read, and the pixels are copied, so an
 * image outlives its bitmap. Unusable input gives an empty image or null.
 */
#include "scene/FloatBitmaps.h"

#include "scene/FreeImageBitmap.h"

#include <FreeImage.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Vesk {
namespace FloatBitmaps {

namespace {

// FreeImage can load a header alone, which has a size but no pixels to read.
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
        // The source advances by 3 or 4 floats and the target by 3, which drops any alpha. Red and
        // blue swap places to give OpenCV's usual order.
        for (int x = 0; x < width; ++x, src += stride) {
            dst[3 * x] = src[2];
            dst[3 * x + 1] = src[1];
            dst[3 * x + 2] = src[0];
        }
    }
    return image;
}

FIBITMAP* toneMap(FIBITMAP* bitmap)
{
    if (!hasPixels(bitmap))
        return nullptr;
    // Uses a gamma of 2.2 and an exposure of 0. The result is a new bitmap that the caller must
    // release.
    return FreeImage_TmoDrago03(bitmap, 2.2, 0);
}

cv::Mat displayImage(FIBITMAP* bitmap)
{
    if (!hasPixels(bitmap))
        return cv::Mat();
    // Declared outside the branch so that the converted bitmap lives until its rows are copied.
    FreeImageBitmap converted;
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 24) {
        // This conversion returns null for float colour, so such a bitmap has to go through
        // toneMap first.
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
    // Rows are copied singly because FreeImage pads them to 4 bytes: a width of 5 has 15 bytes of
    // pixels in a 16-byte row.
    for (int y = 0; y < height; ++y)
        std::copy_n(topRow<const unsigned char>(bitmap, y), rowBytes, image.ptr(y));
    return image;
}

cv::Size screenShrinkSize(cv::Size size, int screenWidth, int screenHeight)
{
    if (screenWidth <= 0 || screenHeight <= 0)
        return size;
    // Both sides must reach the screen size, which also keeps the factor below at 1 or more.
    if (size.width < screenWidth || size.height < screenHeight)
        return size;
    // For 4000x3000 on 1920x1080 the factor is min(2, 2) = 2, giving 2000x1500, which can still
    // exceed the screen. A 3000x2000 image has factor 1 and keeps its size.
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
    // Only this header moves to the new pixels; other cv::Mat objects sharing the old ones keep
    // them.
    image = resized;
}

} // namespace FloatBitmaps
} // namespace Vesk

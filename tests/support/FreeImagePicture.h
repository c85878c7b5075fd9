#pragma once

// OpenCV pictures as FreeImage bitmaps, for tests that write picture files
// (brackets for the merge, the batch worker's input): an owning bitmap
// pointer and a BGR picture of 8 or 16 bits a sample turned into a 24-bit or
// RGB16 bitmap. Needs FreeImage and OpenCV's core.

#include "picturefiles/FreeImageBitmap.h"

#include <FreeImage.h>
#include <opencv2/core.hpp>

#include <memory>

using Vesk::FreeImageBitmap;
using Vesk::FreeImageBitmapDeleter;

// A CV_8UC3 or CV_16UC3 BGR picture as a bitmap of the same size and depth
// (FreeImage's rows run bottom up); null when it cannot be allocated.
inline FreeImageBitmap bitmapFromPicture(const cv::Mat& picture)
{
    const bool deep = picture.depth() == CV_16U;
    FreeImageBitmap bitmap(deep ? FreeImage_AllocateT(FIT_RGB16, picture.cols, picture.rows)
                                : FreeImage_Allocate(picture.cols, picture.rows, 24));
    if (!bitmap)
        return bitmap;
    for (int y = 0; y < picture.rows; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), picture.rows - 1 - y);
        for (int x = 0; x < picture.cols; ++x) {
            if (deep) {
                const cv::Vec3w p = picture.at<cv::Vec3w>(y, x);
                auto* pixel = reinterpret_cast<FIRGB16*>(line) + x;
                pixel->red = p[2];
                pixel->green = p[1];
                pixel->blue = p[0];
            } else {
                const cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
                line[3 * x + FI_RGBA_RED] = p[2];
                line[3 * x + FI_RGBA_GREEN] = p[1];
                line[3 * x + FI_RGBA_BLUE] = p[0];
            }
        }
    }
    return bitmap;
}

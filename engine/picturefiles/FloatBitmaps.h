#pragma once

// Float pictures between FreeImage bitmaps and engine images: the lowest
// layer of the image loader. The loader (ImageFileLoader.h) and its road
// for OpenEXR and Radiance files (FloatPictureFiles.h) both build on it; it
// calls neither.
//
// Images are cv::Mat, blue-green-red, top row first; FreeImage bitmaps
// store their bottom row first.
//
// Thread use: any thread, as long as FreeImage is initialised.

#include <opencv2/core.hpp>

struct FIBITMAP;

namespace Vesk {
namespace FloatBitmaps {

// A float RGB or RGBA bitmap as a 32-bit float BGR image (alpha dropped).
// Empty for any other kind of bitmap.
cv::Mat toImage(FIBITMAP* bitmap);

// FreeImage's Drago tone mapping (gamma 2.2, exposure 0) of a float RGB or
// RGBA bitmap, with the statistics of its finite pixels. Drago takes its
// scale from the largest luminance and the logarithmic mean luminance: one
// infinite sample would make the whole picture black. So every pixel with a
// NaN or infinite red, green or blue sample is first given the grey of the
// other pixels' logarithmic mean luminance (alpha is left alone): both
// statistics, and the smallest luminance, are then the finite pixels' own.
// That happens in `bitmap` itself when the caller lets it be changed
// (`mayChange`), else in a copy; a bitmap of finite samples is mapped
// exactly as FreeImage maps it. A 24-bit bitmap, or null when FreeImage
// fails; the caller releases it with FreeImage_Unload.
FIBITMAP* toneMap(FIBITMAP* bitmap, bool mayChange);

// A bitmap of 8-bit samples (as toneMap makes) as an 8-bit BGR image.
// Empty when FreeImage cannot bring it to 24 bits.
cv::Mat displayImage(FIBITMAP* bitmap);

// The size a picture shrinks to for the screen box: divided by the largest
// whole factor that keeps it at least as large as the box in its tighter
// direction. Unchanged when it is already smaller than the box in either
// direction, or when the box has no positive size.
cv::Size screenShrinkSize(cv::Size size, int screenWidth, int screenHeight);

// Replaces `image` by a bilinear resize to screenShrinkSize, when that differs.
void applyScreenRule(cv::Mat& image, int screenWidth, int screenHeight);

} // namespace FloatBitmaps
} // namespace Vesk

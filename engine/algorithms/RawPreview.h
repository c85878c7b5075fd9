#pragma once

// The preview picture a camera embeds in its raw file, as the tone-mapping
// node's match of a developed raw picture reads it: the loader's preview of
// a camera raw file (CameraRawFile.h, a FreeImage bitmap), brought to 24
// bits when it comes in another form, returned as an 8-bit B, G, R picture
// (rows from the top).
//
// The loader is a seam: tests put a function of their own in its place (no
// camera raw files ship with the tests). Thread-safe: the loader is read and
// set atomically; set it only while no node runs.

#include "core/VeskExport.h"

#include <QString>

#include <opencv2/core.hpp>

namespace Vesk {

class VESK_EXPORT RawPreview {
public:
    // Returns the preview of `path`, or an empty picture when there is none.
    using Loader = cv::Mat (*)(const QString& path);

    // The preview through the current loader; empty when it cannot be read
    // or is not an 8-bit 3-channel picture.
    static cv::Mat load(const QString& path);
    // For tests: the loader from now on; null restores the FreeImage one.
    static void setLoader(Loader loader);
    // The built-in loader.
    static cv::Mat loadWithFreeImage(const QString& path);
};

} // namespace Vesk

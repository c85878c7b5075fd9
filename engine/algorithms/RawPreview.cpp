#include "algorithms/RawPreview.h"

#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageLibraryFile.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace Vesk {

namespace {

std::atomic<RawPreview::Loader> g_loader{nullptr}; // null: loadWithFreeImage

using Bitmap = Vesk::FreeImageBitmap;

} // namespace

cv::Mat RawPreview::load(const QString& path)
{
    const Loader loader = g_loader.load();
    cv::Mat preview = loader ? loader(path) : loadWithFreeImage(path);
    if (preview.empty() || preview.dims != 2 || preview.type() != CV_8UC3)
        return cv::Mat();
    return preview;
}

void RawPreview::setLoader(Loader loader)
{
    g_loader.store(loader);
}

cv::Mat RawPreview::loadWithFreeImage(const QString& path)
{
    if (path.isEmpty())
        return cv::Mat();
    // Opened once, as a regular file only (a pipe in its place would keep
    // the reader waiting for a writer), and read through that.
    Bitmap bitmap(ImageLibraryFile::load(FIF_RAW, Platform::ReadOnlyFile::open(path), RAW_PREVIEW));
    if (!bitmap || !FreeImage_HasPixels(bitmap.get()))
        return cv::Mat();
    if (FreeImage_GetBPP(bitmap.get()) != 24 || FreeImage_GetImageType(bitmap.get()) != FIT_BITMAP) {
        Bitmap converted(FreeImage_ConvertTo24Bits(bitmap.get()));
        if (!converted)
            return cv::Mat();
        bitmap = std::move(converted);
    }
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
    if (width <= 0 || height <= 0)
        return cv::Mat();
    cv::Mat preview(height, width, CV_8UC3);
    // FreeImage keeps rows bottom up, pixels as B, G, R on this platform.
    for (int y = 0; y < height; ++y)
        std::memcpy(preview.ptr<uint8_t>(y), FreeImage_GetScanLine(bitmap.get(), height - 1 - y),
                    static_cast<std::size_t>(width) * 3);
    return preview;
}

} // namespace Vesk

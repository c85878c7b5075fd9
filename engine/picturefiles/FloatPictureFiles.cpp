#include "picturefiles/FloatPictureFiles.h"

#include "picturefiles/FloatBitmaps.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageImportProgress.h"
#include "picturefiles/OpenExrPicture.h"
#include "picturefiles/PictureSizeLimit.h"
#include "picturefiles/RadianceLayout.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <QFile>

#include <algorithm>
#include <cstring>

namespace Vesk {
namespace FloatPictureFiles {

namespace {

using Bitmap = FreeImageBitmap;

int formatOf(const QString& path, int contentType)
{
    if (contentType != FIF_UNKNOWN)
        return contentType;
    const QByteArray name = QFile::encodeName(path);
    return FreeImage_GetFIFFromFilename(name.constData());
}

// The picture as a FreeImage float bitmap (bottom row first) for FreeImage's
// tone mapping. FreeImage's Drago operator maps a bitmap with an alpha
// channel differently from one without, whatever the alpha values, so a
// file with alpha keeps the bitmap kind FreeImage always made of it.
FIBITMAP* toFloatBitmap(const cv::Mat& image, bool withAlpha)
{
    FIBITMAP* bitmap = FreeImage_AllocateT(withAlpha ? FIT_RGBAF : FIT_RGBF, image.cols, image.rows);
    if (!bitmap)
        return nullptr;
    const int stride = withAlpha ? 4 : 3;
    for (int y = 0; y < image.rows; ++y) {
        const float* src = image.ptr<float>(y);
        float* dst = reinterpret_cast<float*>(FreeImage_GetScanLine(bitmap, image.rows - 1 - y));
        for (int x = 0; x < image.cols; ++x, dst += stride) {
            dst[0] = src[3 * x + 2];
            dst[1] = src[3 * x + 1];
            dst[2] = src[3 * x];
            if (withAlpha)
                dst[3] = 1.0f;
        }
    }
    return bitmap;
}

// The preview of a float bitmap that is the caller's to let go of.
cv::Mat previewOf(Bitmap bitmap)
{
    const Bitmap mapped(FloatBitmaps::toneMap(bitmap.get(), true));
    bitmap.reset();
    return FloatBitmaps::displayImage(mapped.get());
}

// What the importer makes of a float picture: tone-mapped for a preview,
// else shrunk by the screen rule to the box.
cv::Mat finish(cv::Mat image, bool withAlpha, bool preview, cv::Size screenBox)
{
    if (preview) {
        Bitmap bitmap(toFloatBitmap(image, withAlpha));
        image.release();
        return previewOf(std::move(bitmap));
    }
    FloatBitmaps::applyScreenRule(image, screenBox.width, screenBox.height);
    return image;
}

cv::Mat decodeOpenExr(const Platform::ReadOnlyFile& file, bool preview, cv::Size screenBox, QString& reason)
{
    OpenExrPicture picture = OpenExrReader::read(file, largestFloatPicturePixels());
    if (picture.image.empty()) {
        reason = picture.reason;
        return cv::Mat();
    }
    return finish(std::move(picture.image), picture.hasAlpha, preview, screenBox);
}

// FreeImage's reading of the file, from memory, with the usual axis marks
// written over its own: the scanlines as stored, one row each.
FIBITMAP* loadScanlines(const Platform::ReadOnlyFile& file, const QByteArray& head, const RadianceLayout& layout)
{
    // Room for the pixels however they are stored: 4 bytes a pixel flat, and
    // run-length coding adds at most a count for every 128 bytes and 4 bytes
    // a scanline.
    const qint64 most = std::min<qint64>(qint64(file.size()), qint64(layout.pixelOffset) +
                                                                  qint64(layout.width) * layout.height * 5 +
                                                                  qint64(layout.scanlineCount) * 4);
    QByteArray bytes(int(std::max<qint64>(most, head.size())), Qt::Uninitialized);
    std::memcpy(bytes.data(), head.constData(), size_t(head.size()));
    const std::int64_t rest = file.readAt(std::uint64_t(head.size()), bytes.data() + head.size(),
                                          size_t(bytes.size() - head.size()));
    bytes.truncate(head.size() + int(std::max<std::int64_t>(rest, 0)));
    std::memcpy(bytes.data() + layout.firstMarkOffset, "-Y", 2);
    std::memcpy(bytes.data() + layout.secondMarkOffset, "+X", 2);
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    if (!memory)
        return nullptr;
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_HDR, memory, 0);
    FreeImage_CloseMemory(memory);
    return bitmap;
}

cv::Mat decodeRadiance(const Platform::ReadOnlyFile& file, bool preview, cv::Size screenBox, QString& reason)
{
    if (!file.isOpen()) {
        reason = file.openErrorString();
        return cv::Mat();
    }
    QByteArray head(int(std::min<std::uint64_t>(file.size(), kRadianceHeaderBytes)), Qt::Uninitialized);
    head.truncate(int(std::max<std::int64_t>(file.readAt(0, head.data(), size_t(head.size())), 0)));
    const RadianceLayout layout = readRadianceLayout(head, largestFloatPicturePixels());
    if (!layout.valid) {
        reason = layout.reason;
        return cv::Mat();
    }
    // FreeImage allocates the picture before it reads a pixel.
    const qint64 held = qint64(file.size()) - layout.pixelOffset;
    const std::int64_t least = leastRadiancePixelBytes(layout);
    if (held < least) {
        reason = QStringLiteral("the file holds %1 bytes of pixels, fewer than the %2 that its %3 scanlines of %4 "
                                "pixels take at the least")
                     .arg(std::max<qint64>(held, 0))
                     .arg(least)
                     .arg(layout.scanlineCount)
                     .arg(layout.scanlineLength);
        return cv::Mat();
    }
    Bitmap bitmap(loadScanlines(file, head, layout));
    if (!bitmap || !FreeImage_HasPixels(bitmap.get()) || FreeImage_GetImageType(bitmap.get()) != FIT_RGBF ||
        int(FreeImage_GetWidth(bitmap.get())) != layout.scanlineLength ||
        int(FreeImage_GetHeight(bitmap.get())) != layout.scanlineCount) {
        reason = QStringLiteral("the Radiance pixel data could not be decoded");
        return cv::Mat();
    }
    // The usual order is tone-mapped from FreeImage's own bitmap, as it
    // always was.
    if (layout.isUsualOrder() && preview)
        return previewOf(std::move(bitmap));
    cv::Mat image = turnRadianceUpright(FloatBitmaps::toImage(bitmap.get()), layout);
    bitmap.reset();
    return finish(std::move(image), false, preview, screenBox);
}

} // namespace

bool takes(const QString& path, int contentType)
{
    const int format = formatOf(path, contentType);
    return format == FIF_EXR || format == FIF_HDR;
}

cv::Mat decode(const Platform::ReadOnlyFile& file, int contentType, bool preview, cv::Size screenBox,
               QString& reason)
{
    if (!preview)
        logDirectLoadProgress(-1);
    if (formatOf(file.name(), contentType) == FIF_EXR)
        return decodeOpenExr(file, preview, screenBox, reason);
    return decodeRadiance(file, preview, screenBox, reason);
}

} // namespace FloatPictureFiles
} // namespace Vesk

#include "scene/ImageFileLoader.h"

#include "raw/RawDecoder.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopment.h"
#include "scene/FileIccProfile.h"
#include "scene/FloatPictureFiles.h"
#include "scene/FreeImageBitmap.h"
#include "scene/ImageImportProgress.h"
#include "scene/PictureFileCapacity.h"

#include "RegularFile.h"

#include <FreeImage.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <lcms2.h>

#include <QFile>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

namespace Vesk {
namespace ImageFileLoader {

namespace {

constexpr int kLevelError = 3;

using BitmapPtr = Vesk::FreeImageBitmap;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform)); }
};
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

// FreeImage on Linux takes 8-bit paths; they are the file system's encoding.
QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Why the file at `path` is not read: FreeImage, OpenEXR and the raw
// decoder open it the ordinary way, which waits for a writer when it is a
// named pipe, and a device may never end. Empty for a regular file, and for
// a path that cannot be opened or is a folder (the decoders fail on those
// by themselves, without a word).
QString notRegular(const QString& path)
{
    int error = 0;
    Platform::openRegularFile(nativePath(path).constData(), &error);
    return error == Platform::NotRegularFile ? Platform::openErrorString(error) : QString();
}

// Whether FreeImage can be given the OpenEXR file. FreeImage's stream for
// OpenEXR does not report the end of the file, so a header cut short makes
// the header parser spin for ever; OpenEXR's own file stream reports it. And
// FreeImage's plug-in writes outside its bitmap for a data window that is not
// inside the display window.
bool exrHeaderReadable(const QString& path)
{
    try {
        const QByteArray name = QFile::encodeName(path);
        Imf::InputFile file(name.constData());
        const Imath::Box2i display = file.header().displayWindow();
        const Imath::Box2i data = file.header().dataWindow();
        return file.isComplete() && display.intersects(data.min) && display.intersects(data.max);
    } catch (const std::exception&) {
        return false;
    }
}

// FreeImage stores the bottom row first; `y` counts from the top.
template <typename T>
const T* topRow(FIBITMAP* bitmap, int y)
{
    return reinterpret_cast<const T*>(FreeImage_GetScanLine(bitmap, FreeImage_GetHeight(bitmap) - 1 - y));
}

bool hasPixels(FIBITMAP* bitmap)
{
    return bitmap && FreeImage_HasPixels(bitmap) && FreeImage_GetWidth(bitmap) > 0 && FreeImage_GetHeight(bitmap) > 0;
}

bool isFloatColour(FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    return type == FIT_RGBF || type == FIT_RGBAF;
}

// 16-bit sample to 8 bits the way the importer has always scaled it.
inline unsigned char to8(std::uint16_t v)
{
    return static_cast<unsigned char>(static_cast<int>(v / 65535.0 * 255));
}

// The transform from the bitmap's embedded profile to sRGB between the given
// Little CMS pixel layouts, or null when the bitmap has no profile, "sRGB.icc"
// cannot be read or Little CMS refuses the pair (a CMYK or grey profile on RGB
// pixels, an unknown intent).
TransformPtr makeSrgbTransform(FIBITMAP* bitmap, int intent, cmsUInt32Number input, cmsUInt32Number output)
{
    const FIICCPROFILE* embedded = FreeImage_GetICCProfile(bitmap);
    if (!embedded || !embedded->data || embedded->size <= 0)
        return nullptr;
    // Read here rather than by Little CMS, which would wait on a pipe.
    QFile targetFile(QStringLiteral("sRGB.icc"));
    const QByteArray targetBytes = Platform::openRegularFile(targetFile) ? targetFile.readAll() : QByteArray();
    cmsHPROFILE target = targetBytes.isEmpty()
        ? nullptr
        : cmsOpenProfileFromMem(targetBytes.constData(), static_cast<cmsUInt32Number>(targetBytes.size()));
    cmsHPROFILE source = cmsOpenProfileFromMem(embedded->data, static_cast<cmsUInt32Number>(embedded->size));
    cmsHTRANSFORM transform = nullptr;
    if (target && source)
        transform = cmsCreateTransform(source, input, target, output, static_cast<cmsUInt32Number>(intent), 0);
    if (source)
        cmsCloseProfile(source);
    if (target)
        cmsCloseProfile(target);
    return TransformPtr(transform);
}

cv::Mat greyToImage(FIBITMAP* bitmap)
{
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* src = topRow<std::uint16_t>(bitmap, y);
        unsigned char* dst = image.ptr<unsigned char>(y);
        for (int x = 0; x < width; ++x) {
            const unsigned char v = to8(src[x]);
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
        }
    }
    return image;
}

cv::Mat rgba16ToImage(FIBITMAP* bitmap, int intent, bool preview)
{
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    cv::Mat image(height, width, preview ? CV_8UC3 : CV_16UC3);
    // Little CMS passes over alpha, an extra channel the output does not have.
    const TransformPtr transform = makeSrgbTransform(bitmap, intent, TYPE_RGBA_16, preview ? TYPE_BGR_8 : TYPE_BGR_16);
    if (transform) {
        for (int y = 0; y < height; ++y)
            cmsDoTransform(transform.get(), topRow<FIRGBA16>(bitmap, y), image.ptr(y),
                           static_cast<cmsUInt32Number>(width));
        return image;
    }
    for (int y = 0; y < height; ++y) {
        const FIRGBA16* src = topRow<FIRGBA16>(bitmap, y);
        if (preview) {
            unsigned char* dst = image.ptr<unsigned char>(y);
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = to8(src[x].blue);
                dst[3 * x + 1] = to8(src[x].green);
                dst[3 * x + 2] = to8(src[x].red);
            }
        } else {
            std::uint16_t* dst = image.ptr<std::uint16_t>(y);
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = src[x].blue;
                dst[3 * x + 1] = src[x].green;
                dst[3 * x + 2] = src[x].red;
            }
        }
    }
    return image;
}

// 48-bit RGB rows into a 16-bit BGR image.
void copyRgb16Rows(FIBITMAP* bitmap, cv::Mat& image)
{
    for (int y = 0; y < image.rows; ++y) {
        const FIRGB16* src = topRow<FIRGB16>(bitmap, y);
        std::uint16_t* dst = image.ptr<std::uint16_t>(y);
        for (int x = 0; x < image.cols; ++x) {
            dst[3 * x] = src[x].blue;
            dst[3 * x + 1] = src[x].green;
            dst[3 * x + 2] = src[x].red;
        }
    }
}

cv::Mat decodeSrf(const QString& path)
{
    logDirectLoadProgress(10);
    const QByteArray name = nativePath(path);
    // No flags: FreeImage develops the raw data linearly into 48-bit RGB.
    BitmapPtr bitmap(FreeImage_Load(FIF_RAW, name.constData(), RAW_DEFAULT));
    if (!hasPixels(bitmap.get()))
        return cv::Mat();
    return linearBitmapToSrgb(bitmap.get());
}

cv::Mat decodeCameraRaw(const QString& path, const ImageFileDecodeOptions& options, QString& fileError)
{
    // Whatever happens below, the development does not outlive this file.
    struct DevelopmentEnd {
        ~DevelopmentEnd() { endRawDevelopment(); }
    } developmentEnd;

    int width = 0;
    int height = 0;
    if (loadRaw(path, QStringLiteral("hphd"), width, height) != 1) {
        fileError = QStringLiteral("Can not load image:%1").arg(path);
        return cv::Mat();
    }
    const int factor = rawShrinkFactor(width, height, options.screenWidth, options.screenHeight, options.loadFull);
    cv::Mat image = convertRawToImage(options.intent, width, height, factor);
    logLoadProgress(100);
    return image;
}

cv::Mat decodeWithFreeImage(const QString& path, const ImageFileDecodeOptions& options, QString& fileError)
{
    if (!options.preview)
        logDirectLoadProgress(-1);
    QString refusal;
    BitmapPtr bitmap(loadBitmap(path, options.preview, &refusal));
    if (!hasPixels(bitmap.get())) {
        if (!refusal.isEmpty())
            fileError = QStringLiteral("Can not load image:%1: %2").arg(path, refusal);
        return cv::Mat();
    }

    cv::Mat image;
    if (isFloatColour(bitmap.get())) {
        if (options.preview)
            return toneMapFloatBitmap(bitmap.get(), options.intent);
        image = floatBitmapToImage(bitmap.get());
        bitmap.reset();
        if (!options.loadFull)
            applyScreenRule(image, options.screenWidth, options.screenHeight);
        return image;
    }
    image = convertBitmapToImage(bitmap.get(), options.intent, options.preview);
    bitmap.reset();
    if (!image.empty() && options.multiFile && !options.loadFull)
        applyScreenRule(image, options.screenWidth, options.screenHeight);
    return image;
}

} // namespace

bool jpegIsComplete(const QString& path)
{
    QFile file(path);
    if (!Platform::openRegularFile(file) || file.size() < 4)
        return false;
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    if (!data)
        return false;
    const size_t n = static_cast<size_t>(size);
    size_t p = 2; // after the start-of-image marker
    while (p < n) {
        // Find the next marker, skipping stray bytes and fill bytes.
        const void* ff = std::memchr(data + p, 0xFF, n - p);
        if (!ff)
            return false;
        p = static_cast<size_t>(static_cast<const uchar*>(ff) - data);
        while (p < n && data[p] == 0xFF)
            ++p;
        if (p >= n)
            return false;
        const uchar marker = data[p++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (p + 2 > n)
            return false;
        const size_t length = (static_cast<size_t>(data[p]) << 8) | data[p + 1];
        if (length < 2)
            return false;
        p += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data of a scan: 0xFF is followed by a stuffed 0x00, a
        // restart marker, fill bytes, or the marker that ends the scan.
        while (p < n) {
            const void* next = std::memchr(data + p, 0xFF, n - p);
            if (!next)
                return false;
            p = static_cast<size_t>(static_cast<const uchar*>(next) - data);
            if (p + 1 >= n)
                return false;
            const uchar b = data[p + 1];
            if (b == 0x00 || (b >= 0xD0 && b <= 0xD7))
                p += 2;
            else if (b == 0xFF)
                p += 1;
            else
                break; // a marker: back to the segment walk
        }
    }
    return false;
}

int contentType(const QString& path)
{
    if (!notRegular(path).isEmpty())
        return FIF_UNKNOWN;
    const QByteArray name = nativePath(path);
    return FreeImage_GetFileType(name.constData(), 0);
}

FIBITMAP* loadBitmap(const QString& path, bool preview, QString* refusal)
{
    if (!notRegular(path).isEmpty())
        return nullptr;
    const QByteArray name = nativePath(path);
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(name.constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return nullptr;
    if (format == FIF_JPEG && !jpegIsComplete(path))
        return nullptr;
    if (format == FIF_EXR && !exrHeaderReadable(path))
        return nullptr;
    // FreeImage allocates the picture a header claims before it reads a
    // pixel: a file too small to hold it is refused first.
    const QString shortfall = PictureFileCapacity::shortfall(path, format);
    if (!shortfall.isEmpty()) {
        if (refusal)
            *refusal = shortfall;
        return nullptr;
    }

    int flags = 0;
    if (preview) {
        if (format == FIF_JPEG)
            flags = JPEG_FAST | JPEG_EXIFROTATE;
        else if (format == FIF_RAW)
            flags = RAW_PREVIEW;
        else if (format == FIF_PCD)
            flags = PCD_BASEDIV16;
    } else if (format == FIF_JPEG) {
        flags = JPEG_EXIFROTATE;
    }
    FIBITMAP* bitmap = FreeImage_Load(format, name.constData(), flags);
    FileIccProfile::restoreFileProfile(bitmap, format, path);
    return bitmap;
}

cv::Mat convertBitmapToImage(FIBITMAP* bitmap, int intent, bool preview)
{
    if (!hasPixels(bitmap))
        return cv::Mat();
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    if (type == FIT_UINT16)
        return greyToImage(bitmap);
    if (type == FIT_RGBA16)
        return rgba16ToImage(bitmap, intent, preview);

    const unsigned bits = FreeImage_GetBPP(bitmap);
    const bool deep = type == FIT_RGB16 && !preview; // stays 16 bits a sample
    // FreeImage keeps 16-bit samples in red-green-blue order and 8-bit ones in
    // blue-green-red; the image wants blue-green-red either way.
    TransformPtr transform
        = makeSrgbTransform(bitmap, intent, deep ? TYPE_RGB_16 : TYPE_BGR_8, deep ? TYPE_BGR_16 : TYPE_BGR_8);

    BitmapPtr converted;
    FIBITMAP* source = bitmap;
    if (!deep && !(type == FIT_BITMAP && bits == 24)) {
        converted.reset(FreeImage_ConvertTo24Bits(bitmap));
        if (!converted) {
            logImportMessage(QStringLiteral("Can not convert to 24 bits, need ToneMapping!"), kLevelError, 0);
            return cv::Mat();
        }
        source = converted.get();
    }

    const int width = static_cast<int>(FreeImage_GetWidth(source));
    const int height = static_cast<int>(FreeImage_GetHeight(source));
    cv::Mat image(height, width, deep ? CV_16UC3 : CV_8UC3);
    if (transform) {
        for (int y = 0; y < height; ++y)
            cmsDoTransform(transform.get(), topRow<unsigned char>(source, y), image.ptr(y),
                           static_cast<cmsUInt32Number>(width));
    } else if (deep) {
        copyRgb16Rows(source, image);
    } else {
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        for (int y = 0; y < height; ++y)
            std::copy_n(topRow<unsigned char>(source, y), rowBytes, image.ptr(y));
    }
    return image;
}

cv::Mat floatBitmapToImage(FIBITMAP* bitmap)
{
    if (!hasPixels(bitmap) || !isFloatColour(bitmap))
        return cv::Mat();
    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    const int stride = FreeImage_GetImageType(bitmap) == FIT_RGBAF ? 4 : 3;
    cv::Mat image(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        const float* src = topRow<float>(bitmap, y);
        float* dst = image.ptr<float>(y);
        for (int x = 0; x < width; ++x, src += stride) {
            dst[3 * x] = src[2];
            dst[3 * x + 1] = src[1];
            dst[3 * x + 2] = src[0];
        }
    }
    return image;
}

cv::Mat toneMapFloatBitmap(FIBITMAP* bitmap, int intent)
{
    if (!hasPixels(bitmap))
        return cv::Mat();
    BitmapPtr mapped(FreeImage_TmoDrago03(bitmap, 2.2, 0));
    if (!mapped)
        return cv::Mat();
    return convertBitmapToImage(mapped.get(), intent, true);
}

std::uint16_t srgbEncode16(std::uint16_t value)
{
    const double x = value / 65536.0;
    const double encoded = x <= 0.00304 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    // Below 1 for every 16-bit input, so the product stays below 65536.
    return static_cast<std::uint16_t>(encoded * 65536.0);
}

cv::Mat linearBitmapToSrgb(FIBITMAP* bitmap)
{
    if (!hasPixels(bitmap))
        return cv::Mat();
    BitmapPtr converted;
    if (FreeImage_GetImageType(bitmap) != FIT_RGB16) {
        converted.reset(FreeImage_ConvertToRGB16(bitmap));
        if (!converted)
            return cv::Mat();
        bitmap = converted.get();
    }
    logLoadProgress(30);

    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    // Samples stay in the file's red-green-blue order until the end.
    cv::Mat image(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* src = topRow<std::uint16_t>(bitmap, y);
        std::copy_n(src, static_cast<size_t>(width) * 3, image.ptr<std::uint16_t>(y));
        if (y == height / 2)
            logLoadProgress(50);
    }

    const size_t samples = image.total() * 3;
    const size_t third = samples / 3;
    std::uint16_t* data = image.ptr<std::uint16_t>(0);
    for (size_t i = 0; i < samples; ++i) {
        data[i] = srgbEncode16(data[i]);
        if (i == third)
            logLoadProgress(70);
    }
    cv::cvtColor(image, image, cv::COLOR_RGB2BGR);
    logLoadProgress(80);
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

int rawShrinkFactor(int width, int height, int screenWidth, int screenHeight, bool loadFull)
{
    if (loadFull || screenWidth <= 0 || screenHeight <= 0)
        return 1;
    if (width < screenWidth || height < screenHeight)
        return 1;
    const double factor = std::min(static_cast<double>(width) / screenWidth, static_cast<double>(height) / screenHeight);
    return std::max(1, static_cast<int>(factor));
}

cv::Size targetFitSize(cv::Size size, int targetWidth, int targetHeight)
{
    if (targetWidth <= 0 || targetHeight <= 0 || size.width <= 0 || size.height <= 0)
        return size;
    // Single precision, as the importer has always computed it.
    const float scale = std::min(static_cast<float>(targetWidth) / static_cast<float>(size.width),
                                 static_cast<float>(targetHeight) / static_cast<float>(size.height));
    const int width = static_cast<int>(static_cast<float>(size.width) * scale);
    const int height = static_cast<int>(static_cast<float>(size.height) * scale);
    // A very long, thin picture would otherwise lose a side entirely.
    return cv::Size(std::max(1, width), std::max(1, height));
}

int loadRaw(const QString& path, const QString& method, int& width, int& height)
{
    logLoadProgress(10);
    RawDevelopContext* context = createRawDevelopContext();
    if (!context) {
        endRawDevelopment();
        return 0;
    }
    context->demosaicMethod = method;
    beginRawDevelopment(context);
    if (developRawImage(path) == RawDevelopOk) {
        getRawOutputSize(width, height);
        return 1;
    }
    endRawDevelopment();
    return 0;
}

ImageFileDecodeResult decodeImageFile(const QString& path, const ImageFileDecodeOptions& options)
{
    ImageFileDecodeResult result;
    const QString refused = notRegular(path);
    if (!refused.isEmpty()) {
        result.fileError = QStringLiteral("Can not load image:%1: %2").arg(path, refused);
        return result;
    }
    try {
        const int type = contentType(path);
        if (type == FIF_RAW && !options.preview) {
            if (path.endsWith(QLatin1String("SRF")))
                result.image = decodeSrf(path);
            else
                result.image = decodeCameraRaw(path, options, result.fileError);
        } else if (FloatPictureFiles::takes(path, type)) {
            QString reason;
            result.image = FloatPictureFiles::decode(path, type, options, reason);
            if (result.image.empty() && !reason.isEmpty())
                result.fileError = QStringLiteral("Can not load image:%1: %2").arg(path, reason);
        } else {
            result.image = decodeWithFreeImage(path, options, result.fileError);
        }
    } catch (...) {
        // A decoder that throws (out of memory, an OpenCV size check) fails
        // this file only.
        result.image.release();
        result.fileError = QStringLiteral("Can not load image:%1").arg(path);
    }
    return result;
}

} // namespace ImageFileLoader
} // namespace Vesk

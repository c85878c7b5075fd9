#include "picturefiles/ImageFileLoader.h"

#include "raw/RawDecoder.h"
#include "raw/RawDevelopContext.h"
#include "raw/RawDevelopDriver.h"
#include "raw/RawDevelopment.h"
#include "picturefiles/FileIccProfile.h"
#include "picturefiles/FloatBitmaps.h"
#include "picturefiles/FloatPictureFiles.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageImportProgress.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/ImageLibraryMessages.h"
#include "picturefiles/CameraRawFile.h"
#include "picturefiles/JpegStreamWalk.h"
#include "picturefiles/OpenExrPicture.h"
#include "picturefiles/PictureFileCapacity.h"
#include "picturefiles/PictureFileHeader.h"
#include "picturefiles/PictureFileWindow.h"
#include "picturefiles/PictureSizeLimit.h"

#include "ReadOnlyFile.h"
#include "RegularFile.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QFile>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace Vesk {
namespace ImageFileLoader {

namespace {

constexpr int kLevelError = 3;

// The rows converted to 24 bits at a time when a bitmap of another depth
// becomes an image: about this many bytes of them, so that the picture is
// held once by FreeImage and once in the image, never a third time whole.
constexpr int kConversionBandBytes = 1 << 20;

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

using Platform::ReadOnlyFile;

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

// LibRaw develops the whole raw frame for SRF files, and for a preview of a
// file without an embedded one (CameraRawFile.h); it allocates the frame its
// header claims first. A file too small for that frame (under two bits a
// pixel, far below what any camera's coding leaves) is first identified and
// checked by the raw decoder, and its refusal (a frame too large, data that
// cannot fill it) is the file's. Real files pass on the size alone, without
// being read whole.
QString libRawFrameRefusal(const ReadOnlyFile& file)
{
    unsigned width = 0;
    unsigned height = 0;
    if (!CameraRawFile::frameSize(file, &width, &height))
        return QString();
    const double pixels = static_cast<double>(width) * height;
    if (static_cast<double>(file.size()) * 8 >= pixels * 2)
        return QString();
    return rawFileRefusal(file);
}

// Why a path could not be opened, in words: a folder is named so (the
// system says "Is a directory"), the rest as the system says it ("Permission
// denied", "No such file or directory"), or "Not a regular file".
QString openRefusal(const ReadOnlyFile& file)
{
    if (file.openError() == EISDIR)
        return QStringLiteral("Is a folder, not a file");
    return file.openErrorString();
}

bool namedCameraRaw(const QString& path)
{
    const QByteArray name = nativePath(path);
    return FreeImage_GetFIFFromFilename(name.constData()) == FIF_RAW;
}

// Why a file whose content the library takes for no format gave no
// picture, where the loader found nothing to say: its name's format (if it
// has one) did not read it either. A file that only its name calls camera
// raw (a headerless raw file cut short, whose size no camera's has) gets the
// raw decoder's reason; anything else (a text file named as a picture, a
// document, a picture of a format the library does not know) is none of the
// program's formats.
QString unknownContentRefusal(const ReadOnlyFile& file)
{
    const QString raw = namedCameraRaw(file.name()) ? rawFormatRefusal(file) : QString();
    return raw.isEmpty() ? QStringLiteral("Not a picture format the program reads") : raw;
}

cv::Mat decodeSrf(const ReadOnlyFile& file, QString& reason)
{
    logDirectLoadProgress(10);
    // No flags: FreeImage develops the raw data linearly into 48-bit RGB.
    BitmapPtr bitmap(ImageLibraryFile::load(FIF_RAW, file, RAW_DEFAULT, &reason));
    if (!hasPixels(bitmap.get())) {
        if (reason.isEmpty())
            reason = QStringLiteral("the picture data could not be decoded");
        return cv::Mat();
    }
    cv::Mat image = linearBitmapToSrgb(bitmap.get());
    if (image.empty())
        reason = QStringLiteral("the developed picture could not be brought to sRGB");
    return image;
}

cv::Mat decodeCameraRaw(const ReadOnlyFile& file, const ImageFileDecodeOptions& options, QString& fileError)
{
    const QString& path = file.name();
    // Whatever happens below, the development does not outlive this file.
    struct DevelopmentEnd {
        ~DevelopmentEnd() { endRawDevelopment(); }
    } developmentEnd;

    int width = 0;
    int height = 0;
    QString failure;
    if (loadRaw(file, QStringLiteral("hphd"), width, height, &failure) != 1) {
        fileError = failure.isEmpty() ? QStringLiteral("Can not load image:%1").arg(path)
                                      : QStringLiteral("Can not load image:%1: %2").arg(path, failure);
        return cv::Mat();
    }
    const int factor = rawShrinkFactor(width, height, options.screenWidth, options.screenHeight, options.loadFull);
    cv::Mat image = convertRawToImage(options.intent, width, height, factor);
    logLoadProgress(100);
    return image;
}

cv::Mat decodeWithFreeImage(const ReadOnlyFile& file, int content, const ImageFileDecodeOptions& options,
                            QString& reason)
{
    if (!options.preview)
        logDirectLoadProgress(-1);
    BitmapPtr bitmap(loadBitmap(file, content, options.preview, reason));
    if (!hasPixels(bitmap.get())) {
        // A file that only its name calls camera raw: the raw decoder's
        // reason (no camera's headerless files are of its size) says more
        // than LibRaw's "unknown format".
        if (content == FIF_UNKNOWN) {
            const QString raw = namedCameraRaw(file.name()) ? rawFormatRefusal(file) : QString();
            if (!raw.isEmpty())
                reason = raw;
            else if (reason.isEmpty())
                reason = unknownContentRefusal(file);
        }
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

bool jpegIsComplete(const ReadOnlyFile& file)
{
    return JpegStreamWalk::walkFile(file).complete;
}

bool jpegIsComplete(const QString& path)
{
    return jpegIsComplete(ReadOnlyFile::open(path));
}

QString formatRefusal(int format)
{
    switch (format) {
    case FIF_PICT:
        return QStringLiteral("Macintosh PICT pictures are not read: the image library's reader of them goes on "
                              "reading past the end of a file that is cut short, without end, and follows the "
                              "drawing commands of a damaged file outside its memory");
    case FIF_PSD:
        return QStringLiteral("Photoshop (PSD) pictures are not read: the image library's reader of them writes "
                              "outside its memory for damaged run-length data, and passes a file cut short off "
                              "as a whole picture");
    case FIF_ICO:
        return QStringLiteral("Windows icons (ICO) are not read: the image library's reader of them allocates the "
                              "picture an icon claims before it reads any of it, and passes an icon cut short off "
                              "as a whole picture");
    case FIF_MNG:
    case FIF_JNG:
        return QStringLiteral("MNG and JNG pictures are not read: the image library reads the PNG and JPEG data "
                              "inside them without the checks the loader gives PNG and JPEG files, and a few "
                              "hundred bytes of them can make it allocate gigabytes");
    case FIF_JXR:
        return QStringLiteral("JPEG XR pictures are not read: the image library's reader of them reads none of "
                              "the common kinds of them here (8-bit RGB files come back as an unsupported format), "
                              "while a damaged file still reaches its parser");
    default:
        return QString();
    }
}

int contentType(const ReadOnlyFile& file)
{
    return ImageLibraryFile::fileType(file);
}

int contentType(const QString& path)
{
    return contentType(ReadOnlyFile::open(path));
}

FIBITMAP* loadBitmap(const QString& path, bool preview)
{
    QString reason;
    return loadBitmap(path, preview, reason);
}

FIBITMAP* loadBitmap(const QString& path, bool preview, QString& reason)
{
    const ReadOnlyFile file = ReadOnlyFile::open(path);
    return loadBitmap(file, contentType(file), preview, reason);
}

FIBITMAP* loadBitmap(const ReadOnlyFile& file, int contentFormat, bool preview, QString& reason)
{
    reason.clear();
    if (!file.isOpen())
        return nullptr;
    const QByteArray name = nativePath(file.name());
    const FREE_IMAGE_FORMAT content = FREE_IMAGE_FORMAT(contentFormat);
    FREE_IMAGE_FORMAT format = content;
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(name.constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return nullptr;
    // A file whose content is not of its format by the library's judgement
    // (only its name says so) is no picture at all and fails without a word,
    // as it always has; one that is gets the reason it cannot be read.
    const bool picture = content != FIF_UNKNOWN;
    // One walk of a JPEG file to its end finds the end marker, the frame,
    // the scans' data for the capacity check and the metadata the program
    // reads.
    JpegStreamWalk jpeg;
    if (format == FIF_JPEG)
        jpeg = JpegStreamWalk::walkFile(file);
    if (format == FIF_JPEG && !jpeg.complete) {
        if (picture && jpeg.badLength)
            reason = QStringLiteral("the JPEG file has a segment (marker 0x%1 at byte %2) whose length is less than "
                                    "its length field")
                         .arg(jpeg.badLengthMarker, 2, 16, QLatin1Char('0'))
                         .arg(jpeg.badLengthAt);
        else if (picture)
            reason = QStringLiteral("the JPEG file ends before its end-of-image marker");
        return nullptr;
    }
    // FreeImage's OpenEXR plug-in is given only what it may read
    // (OpenExrPicture.h says what keeps it from it).
    if (format == FIF_EXR && !OpenExrReader::freeImageMayRead(file))
        return nullptr;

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

    ImageLibraryMessages::Collector messages;
    // The size from the header, before the library allocates it (read
    // without the library for the formats whose readers are not to be
    // trusted with a file not yet checked). A JPEG file's size and capacity
    // are checked by its decoder, on the frame libjpeg reads.
    if (format != FIF_JPEG) {
        const PictureFileHeader::ClaimedSize claimed = PictureFileHeader::claimedSize(file, format, flags);
        if (claimed.known) {
            reason = pictureSizeRefusal(claimed.width, claimed.height, largestPicturePixels());
            if (!reason.isEmpty())
                return nullptr;
        }
    }
    reason = formatRefusal(format);
    if (!reason.isEmpty())
        return nullptr;
    // FreeImage allocates the picture a header claims before it reads a
    // pixel: a file too small to hold it is refused first.
    if (format != FIF_JPEG)
        reason = PictureFileCapacity::shortfall(file, format);
    if (!reason.isEmpty())
        return nullptr;
    QString refusal;
    BitmapPtr bitmap(format == FIF_JPEG ? ImageLibraryFile::loadJpeg(file, flags, jpeg, &refusal)
                                        : ImageLibraryFile::load(format, file, flags, &refusal));
    if (!bitmap) {
        if (!refusal.isEmpty())
            reason = refusal;
        else if (picture)
            reason = messages.firstMessage().isEmpty() ? QStringLiteral("the picture data could not be decoded")
                                                       : messages.firstMessage();
        return nullptr;
    }
    // Rows the file did not hold, filled in by the library: a damaged
    // picture, not one to pass on as good.
    if (!messages.lostPixels().isEmpty()) {
        reason = messages.lostPixels();
        return nullptr;
    }
    // A header that could not be read before (a format whose plug-in reads
    // no header alone, and whose header is not read here) is judged by what
    // the library made of it.
    reason = pictureSizeRefusal(FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get()),
                                largestPicturePixels());
    if (!reason.isEmpty())
        return nullptr;
    FileIccProfile::restoreFileProfile(bitmap.get(), format, file);
    return bitmap.release();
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

    const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
    const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
    cv::Mat image;
    // The rows of `rows` (24 or 48 bits a pixel) into the image from row `top`.
    auto place = [&](FIBITMAP* rows, int top) {
        const int count = static_cast<int>(FreeImage_GetHeight(rows));
        if (transform) {
            for (int y = 0; y < count; ++y)
                cmsDoTransform(transform.get(), topRow<unsigned char>(rows, y), image.ptr(top + y),
                               static_cast<cmsUInt32Number>(width));
        } else if (deep) {
            copyRgb16Rows(rows, image);
        } else {
            const size_t rowBytes = static_cast<size_t>(width) * 3;
            for (int y = 0; y < count; ++y)
                std::copy_n(topRow<unsigned char>(rows, y), rowBytes, image.ptr(top + y));
        }
    };
    if (deep || (type == FIT_BITMAP && bits == 24)) {
        image.create(height, width, deep ? CV_16UC3 : CV_8UC3);
        place(bitmap, 0);
        return image;
    }

    // Converted a band of rows at a time through views of the bitmap, for
    // the kinds whose conversion goes row by row; any other in one piece.
    const bool banded = type == FIT_BITMAP || type == FIT_RGB16;
    const std::int64_t rowBytes = std::max<std::int64_t>(1, std::int64_t(width) * 3);
    const int band = banded ? int(std::max<std::int64_t>(1, kConversionBandBytes / rowBytes)) : height;
    for (int top = 0; top < height; top += band) {
        const int bottom = std::min(height, top + band);
        const BitmapPtr view(band < height ? FreeImage_CreateView(bitmap, 0, unsigned(top), unsigned(width),
                                                                  unsigned(bottom))
                                           : nullptr);
        const BitmapPtr converted(FreeImage_ConvertTo24Bits(view ? view.get() : bitmap));
        if (!converted) {
            logImportMessage(QStringLiteral("Can not convert to 24 bits, need ToneMapping!"), kLevelError, 0);
            return cv::Mat();
        }
        if (image.empty())
            image.create(height, width, CV_8UC3);
        if (!view) {
            place(converted.get(), 0); // the whole picture at once
            break;
        }
        place(converted.get(), top);
    }
    return image;
}

cv::Mat floatBitmapToImage(FIBITMAP* bitmap)
{
    return FloatBitmaps::toImage(bitmap);
}

cv::Mat toneMapFloatBitmap(FIBITMAP* bitmap, int intent)
{
    if (!hasPixels(bitmap))
        return cv::Mat();
    BitmapPtr mapped(FloatBitmaps::toneMap(bitmap, false));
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
    return FloatBitmaps::screenShrinkSize(size, screenWidth, screenHeight);
}

void applyScreenRule(cv::Mat& image, int screenWidth, int screenHeight)
{
    FloatBitmaps::applyScreenRule(image, screenWidth, screenHeight);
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

int loadRaw(const QString& path, const QString& method, int& width, int& height, QString* failure)
{
    return loadRaw(ReadOnlyFile::open(path), method, width, height, failure);
}

int loadRaw(const ReadOnlyFile& file, const QString& method, int& width, int& height, QString* failure)
{
    logLoadProgress(10);
    RawDevelopContext* context = createRawDevelopContext();
    if (!context) {
        endRawDevelopment();
        return 0;
    }
    context->demosaicMethod = method;
    beginRawDevelopment(context);
    if (developRawImage(file) == RawDevelopOk) {
        getRawOutputSize(width, height);
        return 1;
    }
    if (failure) {
        const RawDevelopContext* recorded = rawDevelopmentInProgress();
        *failure = recorded ? recorded->failure : QString();
    }
    endRawDevelopment();
    return 0;
}

ImageFileDecodeResult decodeImageFile(const QString& path, const ImageFileDecodeOptions& options)
{
    return decodeImageFile(ReadOnlyFile::open(path), options);
}

ImageFileDecodeResult decodeImageFile(const ReadOnlyFile& file, const ImageFileDecodeOptions& options)
{
    ImageFileDecodeResult result;
    const QString& path = file.name();
    // A path that cannot be opened is refused with the reason, whatever its
    // name: a folder, a named pipe, a device or a socket (never opened), a
    // file the user may not read, none there; and so is an empty file,
    // before any reader, each of which would say it in words of its own or
    // not at all. An empty path (the empty part of a list of paths) names no
    // file and fails without a word. Each is announced first, as every file
    // is that goes to no raw development.
    const QString refusal = !file.isOpen() ? openRefusal(file)
        : file.size() == 0                 ? QStringLiteral("The file is empty")
                                           : QString();
    if (!file.isOpen() || !refusal.isEmpty()) {
        if (!options.preview)
            logDirectLoadProgress(-1);
        if (!path.isEmpty())
            result.fileError = QStringLiteral("Can not load image:%1: %2").arg(path, refusal);
        return result;
    }
    try {
        // The type, every check and the decode read this one open file.
        const int type = contentType(file);
        const bool srf = path.endsWith(QLatin1String("SRF"));
        const bool libRawRead = type == FIF_RAW && (options.preview || srf);
        const QString rawRefused = libRawRead ? libRawFrameRefusal(file) : QString();
        if (!rawRefused.isEmpty()) {
            result.fileError = QStringLiteral("Can not load image:%1: %2").arg(path, rawRefused);
        } else if (type == FIF_RAW && !options.preview) {
            if (srf) {
                QString reason;
                result.image = decodeSrf(file, reason);
                if (result.image.empty())
                    result.fileError = QStringLiteral("Can not load image:%1: %2").arg(path, reason);
            } else if (options.developRaw)
                result.image = decodeCameraRaw(file, options, result.fileError);
            else
                result.fileError = QStringLiteral("Can not load image:%1: camera raw files are developed one at "
                                                  "a time, not beside other files")
                                       .arg(path);
        } else if (FloatPictureFiles::takes(path, type)) {
            QString reason;
            const cv::Size screenBox = options.loadFull ? cv::Size() : cv::Size(options.screenWidth, options.screenHeight);
            result.image = FloatPictureFiles::decode(file, type, options.preview, screenBox, reason);
            if (result.image.empty() && !reason.isEmpty())
                result.fileError = QStringLiteral("Can not load image:%1: %2").arg(path, reason);
        } else {
            QString reason;
            result.image = decodeWithFreeImage(file, type, options, reason);
            if (result.image.empty() && !reason.isEmpty())
                result.fileError = QStringLiteral("Can not load image:%1: %2").arg(path, reason);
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

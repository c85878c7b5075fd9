#include "ResultFileWriter.h"

#include "TemporaryTargetFile.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

namespace Vesk {

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

QByteArray profilePath(const QString& name)
{
    return QFile::encodeName(QDir::current().filePath(name));
}

} // namespace

QString ResultFileWriter::profileName(int colourSpace)
{
    switch (colourSpace) {
    case 1: return QStringLiteral("AdobeRGB.icc");
    case 2: return QStringLiteral("Prophoto.icc");
    default: return QStringLiteral("sRGB.icc");
    }
}

void ResultFileWriter::convertBitmapToSRGB(FIBITMAP* bitmap, const QString& profileName)
{
    if (!bitmap || profileName == QLatin1String("sRGB.icc"))
        return;
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 24)
        return;
    cmsHPROFILE from = cmsOpenProfileFromFile(profilePath(profileName).constData(), "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(profilePath(QStringLiteral("sRGB.icc")).constData(), "r");
    cmsHTRANSFORM transform = nullptr;
    if (from && to)
        transform = cmsCreateTransform(from, TYPE_BGR_8, to, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    if (transform) {
        const unsigned width = FreeImage_GetWidth(bitmap);
        const unsigned height = FreeImage_GetHeight(bitmap);
        // Row by row through a copy: the transform's input and output are
        // kept apart.
        std::vector<unsigned char> row(std::size_t(width) * 3);
        for (unsigned y = 0; y < height; ++y) {
            BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
            std::memcpy(row.data(), line, row.size());
            cmsDoTransform(transform, row.data(), line, width);
        }
        cmsDeleteTransform(transform);
    }
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
}

bool ResultFileWriter::write(const cv::Mat& image, const QString& path, int colourSpace, int quality, bool sixteenBit,
                             QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (image.empty() || image.dims != 2 || image.type() != CV_8UC3)
        return fail(QStringLiteral("Can not save %1: the result is not an 8-bit picture with three channels").arg(path));

    // Endings in any letter case: a camera's ".JPG" is a JPEG file.
    const QString lower = path.toLower();
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    int flags = 0;
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))) {
        format = FIF_JPEG;
        flags = quality == 0 ? JPEG_QUALITYNORMAL : quality == 1 ? JPEG_QUALITYGOOD : quality == 2 ? JPEG_QUALITYSUPERB : 0;
    } else if (lower.endsWith(QLatin1String(".bmp"))) {
        format = FIF_BMP;
    } else if (lower.endsWith(QLatin1String(".png"))) {
        format = FIF_PNG;
    } else if (lower.endsWith(QLatin1String(".tif")) || lower.endsWith(QLatin1String(".tiff"))) {
        format = FIF_TIFF;
    }
    if (format == FIF_UNKNOWN)
        return fail(QStringLiteral("Can not save %1: no picture format has that ending").arg(path));
    // JPEG and BMP files hold 8 bits a channel: asking for 16 must not make
    // the save fail.
    const bool sixteen = sixteenBit && (format == FIF_TIFF || format == FIF_PNG);

    const int width = image.cols;
    const int height = image.rows;
    Bitmap bitmap(sixteen ? FreeImage_AllocateT(FIT_RGB16, width, height, 48) : FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return fail(QStringLiteral("Can not save %1: out of memory").arg(path));
    FIBITMAP* dib = bitmap.get();
    // The bitmap is stored bottom-up.
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = image.ptr<unsigned char>(y);
        BYTE* line = FreeImage_GetScanLine(dib, height - 1 - y);
        if (sixteen) {
            auto* out = reinterpret_cast<FIRGB16*>(line);
            for (int x = 0; x < width; ++x) {
                out[x].red = static_cast<WORD>(row[3 * x + 2] * 65535 / 255);
                out[x].green = static_cast<WORD>(row[3 * x + 1] * 65535 / 255);
                out[x].blue = static_cast<WORD>(row[3 * x] * 65535 / 255);
            }
        } else {
            std::memcpy(line, row, std::size_t(width) * 3);
        }
    }

    const QString profile = profileName(colourSpace);
    if (format == FIF_BMP) {
        convertBitmapToSRGB(dib, profile);
    } else {
        QFile file(QDir::current().filePath(profile));
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            if (!bytes.isEmpty())
                FreeImage_CreateICCProfile(dib, bytes.data(), bytes.size());
        }
    }

    Platform::TemporaryTargetFile temporary(path);
    if (!temporary.valid())
        return fail(QStringLiteral("Can not create a file beside %1").arg(path));
    if (!FreeImage_Save(format, dib, temporary.bytes().constData(), flags) || !temporary.commit())
        return fail(QStringLiteral("Can not write the picture file %1").arg(path));
    return true;
}

} // namespace Vesk

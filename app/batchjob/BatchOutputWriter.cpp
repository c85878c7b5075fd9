#include "BatchOutputWriter.h"

#include "TemporaryTargetFile.h"
#include "algorithms/ExifOrientation.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <memory>

namespace Vesk {

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};

int jpegFlags(int quality)
{
    switch (quality) {
    case 0:
        return JPEG_QUALITYNORMAL;
    case 1:
        return JPEG_QUALITYGOOD;
    case 2:
        return JPEG_QUALITYSUPERB;
    default:
        return JPEG_DEFAULT;
    }
}

QString profileFile(int colourSpace)
{
    switch (colourSpace) {
    case 1:
        return QStringLiteral("AdobeRGB.icc");
    case 2:
        return QStringLiteral("Prophoto.icc");
    default:
        return QStringLiteral("sRGB.icc");
    }
}

// The source's metadata, EXIF orientation of JPEG and camera raw sources
// reset. Without a loadable source the file gets none.
void copyMetadata(const QString& sources, FIBITMAP* target)
{
    const QStringList items = sources.split(QLatin1Char(';'));
    const QByteArray source = QFile::encodeName(items.size() >= 2 ? items.at(1) : sources);
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(source.constData(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(source.constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return;
    int flags = format == FIF_PCD ? PCD_BASEDIV16 : format == FIF_RAW ? RAW_PREVIEW : 0;
    // Only the metadata is wanted: skip the pixels where the plug-in can.
    if (FreeImage_FIFSupportsNoPixels(format))
        flags |= FIF_LOAD_NOPIXELS;
    Bitmap from(FreeImage_Load(format, source.constData(), flags));
    if (!from)
        return;
    FreeImage_CloneMetadata(target, from.get());
    from.reset();
    if (format == FIF_JPEG || format == FIF_RAW)
        resetExifOrientation(target);
}

} // namespace

bool writeOutputImage(CBaseObject* outputEntity, const BatchJobState& job, const QString& name,
                      const QString& sources, CLog* log)
{
    auto* entity = dynamic_cast<CImageEntity*>(outputEntity);
    if (!entity) {
        if (log)
            log->logMessage(QCoreApplication::translate("CBatchThread", "Can not find image entity %1!")
                                .arg(QStringLiteral("OutputImageEntity")),
                            LML_ERROR, 0);
        return false;
    }
    // Without a folder the path would point at the file system's root.
    if (job.outputFolder.isEmpty() || name.isEmpty())
        return false;
    const QString path = job.outputFolder + QLatin1Char('/') + name;

    const cv::Mat* picture = entity->getImage(0);
    if (!picture || picture->empty() || picture->type() != CV_8UC3)
        return false;
    const int width = picture->cols;
    const int height = picture->rows;
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return false;
    // FreeImage keeps rows bottom-up; its 24-bit pixels are B, G, R like ours.
    for (int row = 0; row < height; ++row)
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), height - 1 - row), picture->ptr<unsigned char>(row),
                    static_cast<std::size_t>(width) * 3);

    // Exact case, later matches winning: ".JPG" is no format and fails.
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    int flags = 0;
    if (path.endsWith(QLatin1String(".jpg")) || path.endsWith(QLatin1String(".jpeg"))) {
        format = FIF_JPEG;
        flags = jpegFlags(job.quality);
    }
    if (path.endsWith(QLatin1String(".bmp"))) {
        format = FIF_BMP;
        flags = 0;
    }
    if (path.endsWith(QLatin1String(".png"))) {
        format = FIF_PNG;
        flags = 0;
    }
    if (path.endsWith(QLatin1String(".tif")) || path.endsWith(QLatin1String("tiff"))) {
        format = FIF_TIFF;
        flags = 0;
    }
    if (format == FIF_UNKNOWN)
        return false;

    const QString profilePath = QDir::current().filePath(profileFile(job.colourSpace));
    if (!path.endsWith(QLatin1String(".bmp")) && QFileInfo::exists(profilePath)) {
        QFile profile(profilePath);
        if (profile.open(QIODevice::ReadOnly)) {
            QByteArray bytes = profile.readAll();
            if (!bytes.isEmpty())
                FreeImage_CreateICCProfile(bitmap.get(), bytes.data(), bytes.size());
        }
    }

    copyMetadata(sources, bitmap.get());

    // Encode in memory, then write beside the target and rename into place.
    std::unique_ptr<FIMEMORY, MemoryDeleter> memory(FreeImage_OpenMemory());
    if (!memory || !FreeImage_SaveToMemory(format, bitmap.get(), memory.get(), flags))
        return false;
    bitmap.reset();
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || !data)
        return false;
    if (QFileInfo(path).isDir())
        return false;
    Platform::TemporaryTargetFile file(path);
    return file.valid() && file.write(reinterpret_cast<const char*>(data), size) && file.commit();
}

} // namespace Vesk

#include "algorithms/CAlgorithmSave.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/EntityLock.h"
#include "algorithms/ExifOrientation.h"
#include "algorithms/PixelBuffer.h"
#include "algorithms/RadianceWriter.h"
#include "scene/CBase.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CPlanarImage.h"

#include "TemporaryTargetFile.h"

#include <FreeImage.h>
#include <lcms2.h>

#include "../../libs/include/Pelmard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <memory>
#include <vector>

namespace Vesk {

namespace {

QMutex& seamLock()
{
    static QMutex lock;
    return lock;
}

CAlgorithmSave::ReplaceSeam& seam()
{
    static CAlgorithmSave::ReplaceSeam instance;
    return instance;
}

bool endsWith(const QString& ext, const char* suffix)
{
    return ext.endsWith(QLatin1String(suffix));
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool isExifModel(FREE_IMAGE_MDMODEL model)
{
    return model == FIMD_EXIF_MAIN || model == FIMD_EXIF_EXIF || model == FIMD_EXIF_GPS
        || model == FIMD_EXIF_MAKERNOTE || model == FIMD_EXIF_INTEROP || model == FIMD_EXIF_RAW;
}

// Every metadata model but the EXIF ones: TIFF and PNG files take no EXIF
// from FreeImage (libtiff only complains about each tag). A TIFF file takes no
// IPTC either: FreeImage's TIFF reader copies past the end of the block it
// writes, so such a file could not be opened again safely.
void cloneMetadataWithoutExif(FIBITMAP* from, FIBITMAP* to, FREE_IMAGE_FORMAT format)
{
    static const FREE_IMAGE_MDMODEL models[]
        = {FIMD_COMMENTS, FIMD_IPTC, FIMD_XMP, FIMD_GEOTIFF, FIMD_ANIMATION, FIMD_CUSTOM};
    for (FREE_IMAGE_MDMODEL model : models) {
        if (isExifModel(model) || (model == FIMD_IPTC && format == FIF_TIFF))
            continue;
        FITAG* tag = nullptr;
        FIMETADATA* walk = FreeImage_FindFirstMetadata(model, from, &tag);
        if (!walk)
            continue;
        do {
            FreeImage_SetMetadata(model, to, FreeImage_GetTagKey(tag), tag);
        } while (FreeImage_FindNextMetadata(walk, &tag));
        FreeImage_FindCloseMetadata(walk);
    }
}

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

} // namespace

void CAlgorithmSave::setReplaceSeam(ReplaceSeam replace)
{
    QMutexLocker locker(&seamLock());
    seam() = std::move(replace);
}

CAlgorithmSave::CAlgorithmSave(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmSave::~CAlgorithmSave() = default;

void CAlgorithmSave::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createSecondNameProperty("merge_name",
                             bindPropertySetter<CAlgorithmSave, QString, &CAlgorithmSave::_setMergeEntityName>(this));
    m_savePath = createProperty<QString>(
        "save_path", QString(""),
        bindPropertySetter<CAlgorithmSave, QString, &CAlgorithmSave::_setSaveImagePath>(this));
    m_qualityType = createProperty<int>(
        "quality_type", 0, bindPropertySetter<CAlgorithmSave, int, &CAlgorithmSave::_setQualityType>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmSave::neededEntities() const
{
    // Saving is this node's whole job: process() reports a missing entity.
    return NeedNone;
}

bool CAlgorithmSave::process(const SEntities& entities)
{
    const QString path = getSaveImagePath();
    if (path.isEmpty())
        return true; // no file asked for yet
    const QString sourceName = m_sourceName ? m_sourceName->getValue() : QString();
    if (!entities.source) {
        reportFailure(AE_MISSING_IMAGE, QStringLiteral("Can not find the image entity to save:%1").arg(sourceName));
        return true;
    }
    const QString ext = path.toLower();
    const bool hdr = endsWith(ext, ".hdr");
    const bool exr = endsWith(ext, ".exr");
    CImageEntity* saved = (hdr || exr) ? entities.second : entities.source;
    if (!saved) {
        const QString name = (hdr || exr) ? getMergeEntityName() : sourceName;
        reportFailure(AE_MISSING_IMAGE, QStringLiteral("Can not find the image entity to save:%1").arg(name));
        return true;
    }

    EntityLock entityLock(saved);
    cv::Mat* image = saved->getImage(0);
    if (!image || image->empty()) {
        reportMissingSource();
        return false;
    }
    const cv::Mat picture = *image; // shares the pixels, under the lock

    Platform::TemporaryTargetFile temporary(path);
    if (!temporary.valid()) {
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not create a file beside %1").arg(path));
        return true;
    }
    int result;
    if (hdr)
        result = writeRadiance(saved, picture, path, temporary.bytes());
    else if (exr)
        result = writeOpenExr(saved, picture, path, temporary.bytes());
    else
        result = writeWithFreeImage(entities.source, picture, path, ext, temporary.bytes());
    // The test seam stands for a failure of the last step, the rename.
    const auto beforeReplace = [](const QString& temporaryPath) {
        QMutexLocker locker(&seamLock());
        return !seam() || seam()(temporaryPath);
    };
    if (result == AE_NONE && !temporary.commit(beforeReplace))
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not write the picture file %1").arg(path));
    // The HDR roads end the chain here, as the other roads do not.
    return !(hdr || exr);
}

int CAlgorithmSave::writeRadiance(CImageEntity* merge, const cv::Mat& picture, const QString& path,
                                  const QByteArray& temporary)
{
    tomParam luminance;
    merge->getTomParam(&luminance);
    if (!CPlanarImage::isPlanar(picture) || !luminance.luminance) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not save %1: the picture is not a merge result").arg(path));
        return AE_UNUSABLE_IMAGE;
    }
    if (!writeRadianceFile(picture, temporary.constData(), luminance.luminance)) {
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not write the picture file %1").arg(path));
        return AE_NOT_WRITTEN;
    }
    return AE_NONE;
}

int CAlgorithmSave::writeOpenExr(CImageEntity* merge, const cv::Mat& picture, const QString& path,
                                 const QByteArray& temporary)
{
    tomParam luminance;
    merge->getTomParam(&luminance);
    if (!CPlanarImage::isPlanar(picture) || !luminance.luminance) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not save %1: the picture is not a merge result").arg(path));
        return AE_UNUSABLE_IMAGE;
    }
    const QString libraryName = AlgorithmLibraries::name(OL_PELMARD);
    CDynLibManager* libraries = getBase() ? getBase()->getDynLibManager() : nullptr;
    CDynLib* library = libraries ? libraries->load(libraryName) : nullptr;
    auto writeExr = library ? reinterpret_cast<WriteEXRFunc>(library->getSymbol(QStringLiteral("writeEXR"))) : nullptr;
    if (!writeExr) {
        reportFailure(AE_MISSING_LIBRARY,
                      QStringLiteral("Can not save %1: %2 or its entry writeEXR is missing").arg(path, libraryName));
        return AE_MISSING_LIBRARY;
    }
    const CPlanarImage planes(picture);
    if (writeExr(temporary.constData(), planes.plane(0), planes.plane(1), planes.plane(2), luminance.luminance,
                 planes.width(), planes.height())
        < 0) {
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not write the picture file %1").arg(path));
        return AE_NOT_WRITTEN;
    }
    return AE_NONE;
}

int CAlgorithmSave::writeWithFreeImage(CImageEntity* source, const cv::Mat& picture, const QString& path,
                                       const QString& ext, const QByteArray& temporary)
{
    // Format and flags first: an ending with no format writes nothing.
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    int flags = 0;
    if (endsWith(ext, ".jpg") || endsWith(ext, ".jpeg")) {
        format = FIF_JPEG;
        switch (m_qualityType ? m_qualityType->getValue() : 0) {
        case LOW: flags = JPEG_QUALITYNORMAL; break;
        case MIDDLE: flags = JPEG_QUALITYGOOD; break;
        case HIGH: flags = JPEG_QUALITYSUPERB; break;
        default: flags = 0; break;
        }
    } else if (endsWith(ext, ".bmp")) {
        format = FIF_BMP;
    } else if (endsWith(ext, ".png")) {
        format = FIF_PNG;
    } else if (endsWith(ext, ".tif") || endsWith(ext, ".tiff")) {
        format = FIF_TIFF;
    }
    if (format == FIF_UNKNOWN) {
        reportFailure(AE_BAD_VALUE, QStringLiteral("Can not save %1: no picture format has that ending").arg(path));
        return AE_BAD_VALUE;
    }
    if (CPlanarImage::isPlanar(picture) || picture.type() != CV_8UC3) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not save %1: the picture is not 8-bit with three channels").arg(path));
        return AE_UNUSABLE_IMAGE;
    }
    bool sixteen = m_tif16;
    if (sixteen && (format == FIF_JPEG || format == FIF_BMP)) {
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            log->logMessage(QStringLiteral("%1 takes 8 bits a channel: saved with 8 bits").arg(path), LML_WARNING, 0);
        sixteen = false;
    }
    if (format == FIF_TIFF && sixteen)
        flags = TIFF_NONE;

    const int colorSpace = source->getColorSpace();
    const int intent = source->getIntent();
    const QString profileName = colorSpace == 1 ? QStringLiteral("AdobeRGB.icc")
        : colorSpace == 2                      ? QStringLiteral("Prophoto.icc")
                                               : QStringLiteral("sRGB.icc");
    const QString profilePath = QDir::current().filePath(profileName);
    const bool bmp = format == FIF_BMP;

    cmsHTRANSFORM transform = nullptr;
    if (!bmp && (colorSpace == 1 || colorSpace == 2)) {
        const QByteArray srgbBytes = QFile::encodeName(QDir::current().filePath(QStringLiteral("sRGB.icc")));
        const QByteArray targetBytes = QFile::encodeName(profilePath);
        cmsHPROFILE from = cmsOpenProfileFromFile(srgbBytes.constData(), "r");
        cmsHPROFILE to = cmsOpenProfileFromFile(targetBytes.constData(), "r");
        if (from && to)
            // No cache: the rows are transformed in parallel through one
            // transform, with the same output as one thread.
            transform = cmsCreateTransform(from, TYPE_BGR_8, to, sixteen ? TYPE_RGB_16 : TYPE_BGR_8,
                                           static_cast<cmsUInt32Number>(intent), cmsFLAGS_NOCACHE);
        if (from)
            cmsCloseProfile(from);
        if (to)
            cmsCloseProfile(to);
    }

    const int width = picture.cols;
    const int height = picture.rows;
    // The bitmap is a header over our own buffer: FreeImage's own
    // allocation would clear the whole picture before we fill it. Rows are
    // stored bottom-up, as FreeImage reads them.
    const unsigned bpp = sixteen ? 48 : 24;
    const std::size_t pitch = ((std::size_t(width) * bpp + 31) / 32) * 4;
    PixelBuffer pixels(pitch * std::size_t(height));
    Bitmap bitmap(pixels.data() ? FreeImage_ConvertFromRawBitsEx(FALSE, pixels.data(), sixteen ? FIT_RGB16 : FIT_BITMAP,
                                                                 width, height, static_cast<int>(pitch), bpp,
                                                                 sixteen ? 0 : FI_RGBA_RED_MASK,
                                                                 sixteen ? 0 : FI_RGBA_GREEN_MASK,
                                                                 sixteen ? 0 : FI_RGBA_BLUE_MASK, FALSE)
                                : nullptr);
    if (!bitmap) {
        if (transform)
            cmsDeleteTransform(transform);
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not save %1: out of memory").arg(path));
        return AE_OUT_OF_MEMORY;
    }
    FIBITMAP* dib = bitmap.get();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = picture.ptr<unsigned char>(y);
        BYTE* line = FreeImage_GetScanLine(dib, height - 1 - y);
        if (transform) {
            cmsDoTransform(transform, row, line, static_cast<cmsUInt32Number>(width));
        } else if (sixteen) {
            // 257 x v spreads 0..255 over the whole 16-bit range: white is
            // 65535, as the colour transform above makes it too.
            auto* out = reinterpret_cast<FIRGB16*>(line);
            for (int x = 0; x < width; ++x) {
                out[x].red = static_cast<WORD>(row[3 * x + 2] * 257);
                out[x].green = static_cast<WORD>(row[3 * x + 1] * 257);
                out[x].blue = static_cast<WORD>(row[3 * x] * 257);
            }
        } else {
            std::memcpy(line, row, static_cast<std::size_t>(width) * 3);
        }
    }
    if (transform)
        cmsDeleteTransform(transform);

    if (!bmp && QFileInfo::exists(profilePath)) {
        QByteArray profile = readWholeFile(profilePath);
        if (!profile.isEmpty())
            FreeImage_CreateICCProfile(dib, profile.data(), profile.size());
    }

    if (m_saveExif && !m_loadFileName.isEmpty()) {
        const QStringList parts = m_loadFileName.split(QLatin1Char(';'));
        const QByteArray opened = QFile::encodeName(parts.size() > 1 ? parts.at(1) : parts.at(0));
        FREE_IMAGE_FORMAT openedFormat = FreeImage_GetFileType(opened.constData(), 0);
        if (openedFormat == FIF_UNKNOWN)
            openedFormat = FreeImage_GetFIFFromFilename(opened.constData());
        if (openedFormat != FIF_UNKNOWN && FreeImage_FIFSupportsReading(openedFormat)) {
            int loadFlags = openedFormat == FIF_PCD ? PCD_BASEDIV16 : openedFormat == FIF_RAW ? RAW_PREVIEW : 0;
            // Only the metadata is wanted: skip decoding the pixels where the
            // plug-in can.
            if (FreeImage_FIFSupportsNoPixels(openedFormat))
                loadFlags |= FIF_LOAD_NOPIXELS;
            Bitmap from(FreeImage_Load(openedFormat, opened.constData(), loadFlags));
            if (from) {
                if (format == FIF_JPEG) {
                    FreeImage_CloneMetadata(dib, from.get());
                    if (openedFormat == FIF_JPEG || openedFormat == FIF_RAW)
                        resetExifOrientation(dib);
                } else {
                    cloneMetadataWithoutExif(from.get(), dib, format);
                }
            }
        }
    }

    if (!FreeImage_Save(format, dib, temporary.constData(), flags)) {
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not write the picture file %1").arg(path));
        return AE_NOT_WRITTEN;
    }
    return AE_NONE;
}

QString CAlgorithmSave::missingSourceText() const
{
    return QStringLiteral("Can not execute save algorithm with none image source:%1");
}

bool CAlgorithmSave::_setMergeEntityName(IPropertyBase*, const QString&)
{
    return runAfterChange();
}

bool CAlgorithmSave::_setQualityType(IPropertyBase*, const int&)
{
    return runAfterChange();
}

void CAlgorithmSave::setMergeEntityName(QString name)
{
    if (m_secondName)
        m_secondName->setValue(name);
}

QString CAlgorithmSave::getMergeEntityName()
{
    return m_secondName ? m_secondName->getValue() : QString();
}

QString CAlgorithmSave::getSaveImagePath()
{
    return m_savePath ? m_savePath->getValue() : QString();
}

bool CAlgorithmSave::getContextObjectList(QVector<SContextObject>& list)
{
    list.clear();
    appendContextObject(list, SContextObject::Input, m_sourceName, QStringLiteral("input image entity"));
    appendContextObject(list, SContextObject::Input, m_secondName, QStringLiteral("Merge image entity"));
    return false;
}

bool CAlgorithmSave::_setSaveImagePath(IPropertyBase*, const QString& value)
{
    // Stored raw: the relative form is what project files and the run use.
    if (m_savePath)
        m_savePath->setRawValue(QDir::current().relativeFilePath(value));
    return runAfterChange();
}

void CAlgorithmSave::setSaveImagePath(QString path)
{
    if (m_savePath)
        m_savePath->setValue(path);
}

void CAlgorithmSave::setQualityType(ESaveQualityType quality)
{
    setQualityType(static_cast<int>(quality));
}

void CAlgorithmSave::setQualityType(int quality)
{
    if (m_qualityType)
        m_qualityType->setValue(quality);
}

CAlgorithmSave::ESaveQualityType CAlgorithmSave::getQualityType()
{
    return static_cast<ESaveQualityType>(m_qualityType ? m_qualityType->getValue() : 0);
}

void CAlgorithmSave::setIsTif16(bool tif16)
{
    m_tif16 = tif16;
}

void CAlgorithmSave::setLoadFileName(QString names)
{
    m_loadFileName = names;
}

void CAlgorithmSave::setIsSaveExif(bool save)
{
    m_saveExif = save;
}

} // namespace Vesk

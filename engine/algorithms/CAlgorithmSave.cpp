/*
 * Writes an entity's picture to the file named by save_path and chooses the road by the file's
 * ending. The endings .hdr and .exr save the merge entity's planar picture with its luminance
 * table; the others go through writePictureFile with the source entity's 8-bit picture. On both
 * roads beforeReplace can stop the last step, in which the finished file takes its final name. The
 * property change handlers run the node, so a new path, quality or merge name saves again, while
 * the options kept in plain fields wait for the next run.
 */
#include "algorithms/CAlgorithmSave.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/EntityLock.h"
#include "algorithms/PictureFileWriter.h"
#include "algorithms/RadianceWriter.h"
#include "scene/CBase.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"
#include "scene/CImageEntity.h"
#include "scene/CLog.h"
#include "scene/CPlanarImage.h"

#include "TemporaryTargetFile.h"

#include <FreeImage.h>

#include "../../libs/include/Pelmard.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace Vesk {

namespace {

// This mutex and the seam object are function-local statics, built at first use, so they are ready
// even for a call made during static initialisation. The mutex guards the seam in setReplaceSeam
// and beforeReplace.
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

// The test seam stands for a failure of the last step, the rename.
bool beforeReplace(const QString& temporaryPath)
{
    // An empty seam lets the replacement go ahead. The lock is held while the seam runs, so a seam
    // must not call setReplaceSeam: the mutex is not recursive and the thread would wait for
    // itself.
    QMutexLocker locker(&seamLock());
    return !seam() || seam()(temporaryPath);
}

// The comparison is case-sensitive, so process lowers the path first: "Shot.HDR" becomes
// "shot.hdr" and matches ".hdr".
bool endsWith(const QString& ext, const char* suffix)
{
    return ext.endsWith(QLatin1String(suffix));
}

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
    // The merge entity uses the base class's second name and reaches process as entities.second.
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
    // The source entity is required for .hdr and .exr as well, although their picture comes from
    // the merge entity.
    if (!entities.source) {
        reportFailure(AE_MISSING_IMAGE, QStringLiteral("Can not find the image entity to save:%1").arg(sourceName));
        return true;
    }
    const QString ext = path.toLower();
    const bool hdr = endsWith(ext, ".hdr");
    const bool exr = endsWith(ext, ".exr");
    CImageEntity* saved = (hdr || exr) ? entities.second : entities.source;
    // The source was checked above, so this catches a missing merge entity.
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

    if (!hdr && !exr) {
        // The result code is not needed: writeWithFreeImage has already reported its failure, and
        // this road returns true either way.
        writeWithFreeImage(entities.source, picture, path, ext);
        return true;
    }
    // Created before the picture is checked, so a folder that takes no file is reported first.
    Platform::TemporaryTargetFile temporary(path);
    if (!temporary.valid()) {
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not create a file beside %1: %2").arg(path, temporary.errorString()));
        return true;
    }
    tomParam luminance;
    saved->getTomParam(&luminance);
    if (!CPlanarImage::isPlanar(picture) || !luminance.luminance) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not save %1: the picture is not a merge result").arg(path));
        return false;
    }
    // The writers fill the temporary file and use path for their messages. When one fails, commit
    // is skipped and a file already at path stays as it was.
    const int result = hdr ? writeRadiance(picture, luminance.luminance, path, temporary.bytes())
                           : writeOpenExr(picture, luminance.luminance, path, temporary.bytes());
    if (result == AE_NONE && !temporary.commit(beforeReplace))
        reportFailure(AE_NOT_WRITTEN,
                      QStringLiteral("Can not write the picture file %1: %2").arg(path, temporary.errorString()));
    // The HDR roads end the chain here, as the other roads do not.
    return false;
}

int CAlgorithmSave::writeRadiance(const cv::Mat& picture, const float* luminance, const QString& path,
                                  const QByteArray& temporary)
{
    if (!writeRadianceFile(picture, temporary.constData(), luminance)) {
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not write the picture file %1").arg(path));
        return AE_NOT_WRITTEN;
    }
    return AE_NONE;
}

int CAlgorithmSave::writeOpenExr(const cv::Mat& picture, const float* luminance, const QString& path,
                                 const QByteArray& temporary)
{
    const QString libraryName = AlgorithmLibraries::name(OL_PELMARD);
    CDynLibManager* libraries = getBase() ? getBase()->getDynLibManager() : nullptr;
    CDynLib* library = libraries ? libraries->load(libraryName) : nullptr;
    // The entry is looked up at run time, and a gap anywhere on the way (no base, manager, library
    // or symbol) ends as null and in one report. The cast checks nothing: the library's function
    // must really have the WriteEXRFunc signature.
    auto writeExr = library ? reinterpret_cast<WriteEXRFunc>(library->getSymbol(QStringLiteral("writeEXR"))) : nullptr;
    if (!writeExr) {
        reportFailure(AE_MISSING_LIBRARY,
                      QStringLiteral("Can not save %1: %2 or its entry writeEXR is missing").arg(path, libraryName));
        return AE_MISSING_LIBRARY;
    }
    const CPlanarImage planes(picture);
    // A negative answer means failure; zero and above count as success. One width and height
    // describe the three planes and the luminance table alike.
    if (writeExr(temporary.constData(), planes.plane(0), planes.plane(1), planes.plane(2), luminance,
                 planes.width(), planes.height())
        < 0) {
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not write the picture file %1").arg(path));
        return AE_NOT_WRITTEN;
    }
    return AE_NONE;
}

int CAlgorithmSave::writeWithFreeImage(CImageEntity* source, const cv::Mat& picture, const QString& path,
                                       const QString& ext)
{
    PictureFileRequest request;
    request.path = path;
    // Format first: an ending with no format writes nothing.
    request.format = pictureFormatForPath(ext, Qt::CaseSensitive);
    if (request.format == PictureFormat::Unknown) {
        reportFailure(AE_BAD_VALUE, QStringLiteral("Can not save %1: no picture format has that ending").arg(path));
        return AE_BAD_VALUE;
    }
    // Applies to 16-bit output too: such a file also starts from 8-bit pixels.
    if (CPlanarImage::isPlanar(picture) || picture.type() != CV_8UC3) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not save %1: the picture is not 8-bit with three channels").arg(path));
        return AE_UNUSABLE_IMAGE;
    }
    const bool jpeg = request.format == PictureFormat::Jpeg;
    const bool bmp = request.format == PictureFormat::Bmp;
    request.sixteenBit = m_tif16;
    // The fallback changes this request and not m_tif16, so a later save to a TIFF file still gets
    // 16 bits.
    if (request.sixteenBit && (jpeg || bmp)) {
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            log->logMessage(QStringLiteral("%1 takes 8 bits a channel: saved with 8 bits").arg(path), LML_WARNING, 0);
        request.sixteenBit = false;
    }
    // The quality setting affects JPEG files alone. A 16-bit TIFF is written without compression;
    // an 8-bit one and the remaining formats keep the request's initial flags.
    if (jpeg)
        request.flags = jpegQualityFlags(m_qualityType ? m_qualityType->getValue() : 0);
    else if (request.format == PictureFormat::Tiff && request.sixteenBit)
        request.flags = TIFF_NONE;

    // The rendered pixels are sRGB: the other colour spaces convert them
    // into their own profile. A BMP file carries no profile and no
    // conversion.
    const int colorSpace = source->getColorSpace();
    if (!bmp) {
        request.profile = readProfileFile(profileFileName(colorSpace));
        // For 1 and 2 the same profile is both attached and used as the goal of the conversion,
        // with the rendering intent of the source entity. Other values leave the pixels alone and
        // just set the profile.
        if (colorSpace == 1 || colorSpace == 2) {
            request.convertFrom = readProfileFile(QStringLiteral("sRGB.icc"));
            request.convertTo = request.profile;
            request.intent = source->getIntent();
        }
    }
    // With m_saveExif off the request is given no metadata source, though the copy mode below is
    // set in either case.
    if (m_saveExif)
        request.metadataSources = m_loadFileName;
    request.metadata = MetadataCopy::ExifIntoJpegOnly;
    request.beforeReplace = beforeReplace;

    const PictureWriteOutcome outcome = writePictureFile(picture, request);
    switch (outcome.result) {
    case PictureWriteResult::Written:
        // The picture is saved; the user learns what of the source's
        // metadata it could not carry.
        if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
            for (const QString& line : outcome.leftOutMessages(path))
                log->logMessage(line, LML_WARNING, 0);
        return AE_NONE;
    case PictureWriteResult::OutOfMemory:
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not save %1: out of memory").arg(path));
        return AE_OUT_OF_MEMORY;
    case PictureWriteResult::NoTemporaryFile:
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not create a file beside %1").arg(path) + outcome.cause());
        return AE_NOT_WRITTEN;
    // Results not listed above count as a failed write, so a value added to PictureWriteResult
    // later would land here too.
    default:
        reportFailure(AE_NOT_WRITTEN, QStringLiteral("Can not write the picture file %1").arg(path) + outcome.cause());
        return AE_NOT_WRITTEN;
    }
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
    // While the property does not exist the answer is an empty string, and a name given to the
    // setter is dropped.
    return m_secondName ? m_secondName->getValue() : QString();
}

QString CAlgorithmSave::getSaveImagePath()
{
    return m_savePath ? m_savePath->getValue() : QString();
}

bool CAlgorithmSave::getContextObjectList(QVector<SContextObject>& list)
{
    // Earlier entries are dropped, then the two inputs go in, source first. No output is listed,
    // as the result is a file and not an entity.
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
    // The property holds a plain int and the int setter takes any number, so the answer need not
    // be a named enumerator.
    return static_cast<ESaveQualityType>(m_qualityType ? m_qualityType->getValue() : 0);
}

void CAlgorithmSave::setIsTif16(bool tif16)
{
    // Does not run the node. Set it before the path, because a new path starts a run that uses the
    // value this field has at that moment.
    m_tif16 = tif16;
}

void CAlgorithmSave::setLoadFileName(QString names)
{
    // Read by writeWithFreeImage when m_saveExif is on; the .hdr and .exr roads ignore both.
    m_loadFileName = names;
}

void CAlgorithmSave::setIsSaveExif(bool save)
{
    m_saveExif = save;
}

} // namespace Vesk

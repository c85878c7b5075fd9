#include "scene/CImageImporter.h"

#include "core/CBaseObjectFactory.h"
#include "raw/RawDevelopment.h"
#include "scene/CBase.h"
#include "scene/CImageEntity.h"
#include "scene/CImageImporterFactory.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageImportProgress.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <QDir>
#include <QStringList>

#include <opencv2/imgproc.hpp>

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Vesk {

namespace {

// Serialises the imports that are not previews across the process: they share
// the import progress and the record of the raw development in progress.
// Always taken before any entity mutex.
std::mutex& importLock()
{
    static std::mutex lock;
    return lock;
}

// Whether this thread holds the import lock: an import that would start inside
// another one on the same thread is refused instead of waiting for itself.
thread_local bool t_holdsImportLock = false;

template <typename T>
T valueOf(const TProperty<T>* property, const T& fallback)
{
    return property ? property->getValue() : fallback;
}

template <typename T>
void setValueOf(TProperty<T>* property, const T& value)
{
    if (property)
        property->setValue(value);
}

QString canNotLoad(const QString& path)
{
    return QStringLiteral("Can not load image:%1").arg(path);
}

} // namespace

// Marks this node's import as running and, for imports that are not previews,
// holds the process-wide import lock, for the scope's lifetime.
class CImageImporter::ImportScope {
public:
    ImportScope(CImageImporter& importer, bool takeImportLock)
        : m_importer(importer)
    {
        if (takeImportLock) {
            m_lock = std::unique_lock<std::mutex>(importLock());
            t_holdsImportLock = true;
        }
        m_importer.m_importRunning = true;
    }
    ~ImportScope()
    {
        m_importer.m_importRunning = false;
        if (m_lock.owns_lock())
            t_holdsImportLock = false;
    }
    ImportScope(const ImportScope&) = delete;
    ImportScope& operator=(const ImportScope&) = delete;

private:
    CImageImporter& m_importer;
    std::unique_lock<std::mutex> m_lock;
};

CImageImporter::CImageImporter(CBase* base, CBaseObjectFactory* factory)
    : CNode(base, factory)
{
}

CImageImporter::~CImageImporter() = default;

QVariant CImageImporter::onCommand(const QString&, int, const SCommandParam* const, bool*, QVariant)
{
    return QVariant();
}

template <typename T>
bool CImageImporter::_setImportParameter(IPropertyBase*, const T&)
{
    work(true);
    return true;
}

bool CImageImporter::_setSourceImagePath(IPropertyBase*, const QString& value)
{
    // The whole text at once, as the host gives it: a list of paths is made
    // relative as one path, so only its first entry changes form.
    if (m_sourcePath)
        m_sourcePath->setRawValue(QDir::current().relativeFilePath(value));
    work(true);
    return true;
}

void CImageImporter::createProperties(PropertyValueMap& values)
{
    using Self = CImageImporter;
    const auto text = bindPropertySetter<Self, QString, &Self::_setImportParameter<QString>>(this);
    const auto number = bindPropertySetter<Self, int, &Self::_setImportParameter<int>>(this);
    const auto flag = bindPropertySetter<Self, bool, &Self::_setImportParameter<bool>>(this);
    const auto path = bindPropertySetter<Self, QString, &Self::_setSourceImagePath>(this);

    m_sourcePath = createProperty<QString>("source_path", QString(""), path);
    m_sourceWidth = createProperty<int>("source_width", -1, number);
    m_sourceHeight = createProperty<int>("source_height", -1, number);
    m_targetName = createProperty<QString>("target_name", QString(""), text);
    m_adjustTargetSize = createProperty<bool>("adjust_target_size", false, flag);
    m_targetWidth = createProperty<int>("target_width", -1, number);
    m_targetHeight = createProperty<int>("target_height", -1, number);
    m_readPreview = createProperty<bool>("read_preview", false, flag);
    m_read32F = createProperty<bool>("read_32f", false, flag);
    m_alignment = createProperty<bool>("alignment", false, flag);
    m_colorSpace = createProperty<int>("colorspace", 0, number);
    m_intent = createProperty<int>("intent", 0, number);
    m_skip = createProperty<int>("skip", 0, number);
    m_screenWidth = createProperty<int>("screen_Width", 0, number);
    m_screenHeight = createProperty<int>("screen_Height", 0, number);
    CNode::createProperties(values);
}

void CImageImporter::logRoutine(const QString& text) const
{
    if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
        log->logMessage(text, LML_ROUTINE, 0, QString());
}

void CImageImporter::reportError(const QString& text)
{
    setLastErrorMessage(text);
    // The main program's workers keep their engines' routine lines to
    // themselves, and its message box names no reason: the failure goes to
    // standard error and the log file as well.
    if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
        log->logFailure(text, LML_ROUTINE, 0);
    else
        qWarning("%s", qUtf8Printable(text));
}

CImageEntity* CImageImporter::importFiles(bool preview, bool& failed)
{
    const QString sourcePath = getSourceImagePath();
    const QString targetName = getTargetEntityName();
    logRoutine(QStringLiteral("Importing image with param:\n\t target=%1 \n\t source_path=%2 \n\t "
                              "adjust_targetsize=%3 \n\t target_width=%4,target_height=%5")
                   .arg(targetName)
                   .arg(sourcePath)
                   .arg(getAdjustTargetSize() ? 1 : 0)
                   .arg(getTargetWidth())
                   .arg(getTargetHeight()));

    CImageEntity* entity = nullptr;
    if (m_objectManager)
        entity = dynamic_cast<CImageEntity*>(
            m_objectManager->findObject(targetName, CBaseObjectFactory::ImageEntityObjectType));

    if (entity) {
        if (entity->getImageCount() > 0)
            entity->clearImages();
        // Empty parts stay: "a.jpg;" names a second, empty file, which fails.
        const QStringList parts = sourcePath.split(QLatin1Char(';'), Qt::KeepEmptyParts);
        if (!preview) {
            startImportProgress(parts.size());
            if (parts.size() > 1)
                m_multiFile = true;
        }
        const int skip = getSkip();
        // A bracket's files are decoded side by side; they are placed in
        // order, and the first that fails ends the import as before.
        std::vector<ImageFileDecodeResult> decoded;
        if (!preview && parts.size() > 1)
            decoded = decodeSideBySide(parts, decodeOptions());
        for (int i = 0; i < parts.size(); ++i) {
            const bool loaded = decoded.empty() ? LoadMultiImage(entity, parts.at(i), skip)
                                                : placeDecoded(entity, parts.at(i), decoded[size_t(i)]);
            if (!loaded) {
                failed = true;
                break;
            }
        }
    }

    return entity;
}

void CImageImporter::work(bool flag)
{
    if (!canWork())
        return;
    if (m_importRunning || isWorkRunning()) {
        // A chain that came back here: the base class warns and stops it.
        CNode::work(flag);
        return;
    }

    const bool preview = getReadPreview();
    if (!preview && t_holdsImportLock) {
        logWarning(QStringLiteral("%1: an import cannot start inside another import").arg(getName()));
        return;
    }

    bool failed = false;
    CImageEntity* entity = nullptr;
    {
        // Held until the file loop has ended; previews take no lock.
        ImportScope scope(*this, !preview);
        if (!preview) {
            if (auto* factory = dynamic_cast<CImageImporterFactory*>(m_factory))
                factory->makeImportLogCurrent();
        }
        entity = importFiles(preview, failed);
    }

    const QString sourcePath = getSourceImagePath();
    if (failed) {
        if (m_lastErrorCodeProperty)
            m_lastErrorCodeProperty->setValue(-1);
        // Kept by an entity that held at most one picture; one holding two or
        // more refuses it and keeps the files loaded so far.
        entity->createImage(1, 1, CImageEntity::DepthU8, 3, 0);
        CNode::work(flag);
        return;
    }
    if (m_lastErrorCodeProperty)
        m_lastErrorCodeProperty->setValue(0);
    setLastErrorMessage(QStringLiteral("Load image %1 successfully!").arg(sourcePath));
    CNode::work(flag);
}

ImageFileDecodeOptions CImageImporter::decodeOptions() const
{
    ImageFileDecodeOptions options;
    options.preview = getReadPreview();
    options.intent = getIntent();
    options.loadFull = m_loadFull;
    options.multiFile = m_multiFile;
    options.screenWidth = getScreenWidth();
    options.screenHeight = getScreenHeight();
    return options;
}

std::vector<ImageFileDecodeResult> CImageImporter::decodeSideBySide(const QStringList& paths,
                                                                    const ImageFileDecodeOptions& options)
{
    // Each file is opened once, and the decode reads the file that was
    // sorted. Camera raw files share the process-wide development record:
    // they stay one at a time on the importer's own road. The decodes judge
    // their files' types again from what they read, and a file that reads
    // as camera raw there (rewritten meanwhile) is refused, not developed
    // beside the others.
    std::vector<Platform::ReadOnlyFile> files;
    files.reserve(size_t(paths.size()));
    for (const QString& path : paths) {
        if (path.isEmpty())
            return {};
        files.push_back(Platform::ReadOnlyFile::open(path));
        if (ImageFileLoader::contentType(files.back()) == FIF_RAW)
            return {};
    }
    ImageFileDecodeOptions besideOthers = options;
    besideOthers.developRaw = false;
    std::vector<ImageFileDecodeResult> results(size_t(paths.size()));
    std::vector<std::thread> threads;
    threads.reserve(size_t(paths.size()));
    auto decode = [&](int i) {
        try {
            results[size_t(i)] = ImageFileLoader::decodeImageFile(files[size_t(i)], besideOthers);
        } catch (...) {
            results[size_t(i)].image.release();
            results[size_t(i)].fileError = canNotLoad(paths.at(i));
        }
    };
    try {
        for (int i = 1; i < paths.size(); ++i)
            threads.emplace_back(decode, i);
    } catch (const std::system_error&) {
        // No thread to be had: the rest are decoded here.
        for (int i = int(threads.size()) + 1; i < paths.size(); ++i)
            decode(i);
    }
    decode(0);
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

bool CImageImporter::LoadMultiImage(CImageEntity* entity, QString path, int)
{
    if (!entity)
        return false;

    ImageFileDecodeResult decoded;
    try {
        decoded = ImageFileLoader::decodeImageFile(path, decodeOptions());
    } catch (...) {
        // The loader catches its decoders' exceptions itself; this is for
        // whatever is left (a failed allocation of the result).
        decoded.image.release();
        decoded.fileError = canNotLoad(path);
    }
    return placeDecoded(entity, path, decoded);
}

bool CImageImporter::placeDecoded(CImageEntity* entity, const QString&, ImageFileDecodeResult& decoded)
{
    if (!entity)
        return false;
    if (decoded.image.empty()) {
        if (!decoded.fileError.isEmpty())
            reportError(decoded.fileError);
        reportError(canNotLoad(getSourceImagePath()));
        return false;
    }
    try {
        return placeImage(entity, decoded.image);
    } catch (const std::exception&) {
        // A resize that runs out of memory fails this file only.
        reportError(canNotLoad(getSourceImagePath()));
        return false;
    }
}

bool CImageImporter::placeImage(CImageEntity* entity, cv::Mat& image)
{
    enableWork(false);
    setSourceWidth(image.cols);
    setSourceHeight(image.rows);
    enableWork(true);

    const QString differentFormat = QStringLiteral("%1, different format with target image entity:%2")
                                        .arg(getSourceImagePath())
                                        .arg(getTargetEntityName());

    // The entity's lock spans the look at its first picture and the change.
    entity->lock();
    struct Unlock {
        CImageEntity* entity;
        ~Unlock() { entity->unlock(); }
    } unlock{entity};

    if (getAdjustTargetSize()) {
        const cv::Size fit = ImageFileLoader::targetFitSize(image.size(), getTargetWidth(), getTargetHeight());
        if (fit != image.size()) {
            cv::Mat resized;
            cv::resize(image, resized, fit, 0, 0, cv::INTER_AREA);
            image = resized;
        }
        const cv::Mat* first = entity->getImage(0);
        if ((first && !CImageEntity::isImageCompatible(*first, image)) || !entity->addImage(image)) {
            reportError(QStringLiteral("Can not load image:") + differentFormat);
            return false;
        }
        return true;
    }

    // The entity keeps its size: the picture is resized into its first one.
    const cv::Mat* first = entity->getImage(0);
    const bool sameFormat = first && first->dims == 2 &&
                            CImageEntity::depthCode(*first) == CImageEntity::depthCode(image) &&
                            first->channels() == image.channels();
    if (!sameFormat) {
        if (first)
            logRoutine(QStringLiteral("load image:") + differentFormat);
        if (!entity->createImage(entity->getWidth(), entity->getHeight(), CImageEntity::depthCode(image),
                                 image.channels(), 0)) {
            // The entity holds several pictures of another format, or its
            // size properties name no picture.
            reportError(QStringLiteral("Can not load image:") + differentFormat);
            return false;
        }
        first = entity->getImage(0);
    }
    cv::Mat resized;
    cv::resize(image, resized, first->size(), 0, 0, cv::INTER_LINEAR);
    return entity->setImage(resized, 0);
}

int CImageImporter::LoadRaw(const QString& path, const QString& method, int& width, int& height)
{
    return ImageFileLoader::loadRaw(path, method, width, height);
}

void CImageImporter::cancelImporter()
{
    cancelRawDevelopment();
}

void CImageImporter::setLoadFullTag(bool loadFull)
{
    m_loadFull = loadFull;
}

bool CImageImporter::getContextObjectList(QVector<SContextObject>& list)
{
    list.clear();
    if (m_objectManager) {
        CBaseObject* entity =
            m_objectManager->findObject(getTargetEntityName(), CBaseObjectFactory::ImageEntityObjectType);
        if (entity)
            list.append(SContextObject(SContextObject::Output, entity, QStringLiteral("output image entity")));
    }
    return false;
}

bool CImageImporter::load(bool flag)
{
    return CNode::load(flag);
}

bool CImageImporter::unload()
{
    return CNode::unload();
}

// Exported accessors.

QString CImageImporter::getSourceImagePath() const { return valueOf(m_sourcePath, QString()); }
void CImageImporter::setSourceImagePath(const QString& path) { setValueOf(m_sourcePath, path); }
int CImageImporter::getSourceWidth() const { return valueOf(m_sourceWidth, -1); }
void CImageImporter::setSourceWidth(int width) { setValueOf(m_sourceWidth, width); }
int CImageImporter::getSourceHeight() const { return valueOf(m_sourceHeight, -1); }
void CImageImporter::setSourceHeight(int height) { setValueOf(m_sourceHeight, height); }
QString CImageImporter::getTargetEntityName() const { return valueOf(m_targetName, QString()); }
void CImageImporter::setTargetEntityName(const QString& name) { setValueOf(m_targetName, name); }
bool CImageImporter::getAdjustTargetSize() const { return valueOf(m_adjustTargetSize, false); }
void CImageImporter::setAdjustTargetSize(bool adjust) { setValueOf(m_adjustTargetSize, adjust); }
int CImageImporter::getTargetWidth() const { return valueOf(m_targetWidth, -1); }
void CImageImporter::setTargetWidth(int width) { setValueOf(m_targetWidth, width); }
int CImageImporter::getTargetHeight() const { return valueOf(m_targetHeight, -1); }
void CImageImporter::setTargetHeight(int height) { setValueOf(m_targetHeight, height); }
bool CImageImporter::getReadPreview() const { return valueOf(m_readPreview, false); }
void CImageImporter::setReadPreview(bool preview) { setValueOf(m_readPreview, preview); }
bool CImageImporter::getRead32F() const { return valueOf(m_read32F, false); }
void CImageImporter::setRead32F(bool read32f) { setValueOf(m_read32F, read32f); }
bool CImageImporter::getAlignment() const { return valueOf(m_alignment, false); }
void CImageImporter::setAlignment(bool alignment) { setValueOf(m_alignment, alignment); }
int CImageImporter::getColorSpace() const { return valueOf(m_colorSpace, 0); }
void CImageImporter::setColorSpace(int colorSpace) { setValueOf(m_colorSpace, colorSpace); }
int CImageImporter::getIntent() const { return valueOf(m_intent, 0); }
void CImageImporter::setIntent(int intent) { setValueOf(m_intent, intent); }
int CImageImporter::getSkip() const { return valueOf(m_skip, 0); }
void CImageImporter::setSkip(int skip) { setValueOf(m_skip, skip); }
int CImageImporter::getScreenWidth() const { return valueOf(m_screenWidth, 0); }
void CImageImporter::setScreenWidth(int width) { setValueOf(m_screenWidth, width); }
int CImageImporter::getScreenHeight() const { return valueOf(m_screenHeight, 0); }
void CImageImporter::setScreenHeight(int height) { setValueOf(m_screenHeight, height); }

} // namespace Vesk

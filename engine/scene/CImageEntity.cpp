/*
 * Keeps a node's pictures, a luminance table and six texts, and redirects most public calls to the
 * entity at the end of a chain of share links. Such a call resolves that owner, usually takes its
 * recursive mutex, then works on its members. Pictures enter through storeImage, which enforces
 * one size and depth and makes the format properties follow a lone picture. Setting width or
 * height runs back into the pictures through the bound setters, so the mutex has to be re-entrant.
 * Links are kept in both directions under one process-wide lock, so that a dying entity can
 * release its sharers.
 */
#include "scene/CImageEntity.h"

#include "core/CBaseObjectFactory.h"
#include "scene/CBase.h"
#include "scene/CLog.h"
#include "scene/CObjectManager.h"
#include "scene/CPlanarImage.h"

#include <opencv2/imgproc.hpp>

#include <QMutexLocker>
#include <QRecursiveMutex>

#include <cstring>
#include <limits>
#include <new>

namespace Vesk {

namespace {

const QString NotConvertible = QStringLiteral("Image cannot be converted.");

// The table of a luminance description cannot grow past this many floats.
constexpr long long MaxLuminanceTable = 1LL << 30;

// The inverse of depthCode. The failure value has to be negative, because CV_8U is itself 0;
// createImage tests for it with `< 0`.
int cvDepthFor(int depthCode)
{
    switch (depthCode) {
    case CImageEntity::DepthU8: return CV_8U;
    case CImageEntity::DepthU16: return CV_16U;
    case CImageEntity::DepthF32: return CV_32F;
    default: return -1;
    }
}

// Right only for continuous pictures, which storeImage guarantees. A 640 x 480 CV_8UC3 picture
// gives 307200 * 3 = 921600 bytes.
std::size_t byteSize(const cv::Mat& image)
{
    return image.total() * image.elemSize();
}

// The links between entities of every scene of the process: a worker thread
// links its own entities to a client's while other threads link or unlink
// theirs to the same entity, and each link changes the target's sharer set.
// Recursive: a refused or accepted link may pass through the share property's
// setter, which links again.
QRecursiveMutex& shareGraphLock()
{
    // Built at the first call, and C++ guarantees that concurrent first calls construct it once.
    static QRecursiveMutex lock;
    return lock;
}

} // namespace

CImageEntity::CImageEntity(CBase* base, CBaseObjectFactory* factory)
    : CNode(base, factory)
{
}

CImageEntity::~CImageEntity()
{
    // Entities linked here would otherwise point at freed memory.
    QMutexLocker graph(&shareGraphLock());
    // The sharers' links are cleared directly: calling setLink on each would remove it from
    // m_sharers while this loop walks the set. Each sharer then owns itself again, unless it is
    // linked anew, and its own pictures become reachable.
    for (CImageEntity* sharer : qAsConst(m_sharers))
        sharer->m_shareLink = nullptr;
    m_sharers.clear();
    // Takes this entity out of its target's sharer set, which would otherwise keep a pointer to a
    // deleted entity.
    setLink(nullptr);
    delete[] m_tomParam.luminance;
    m_tomParam.luminance = nullptr;
    // Only this entity's own pictures go with it, never an owner's.
}

QVariant CImageEntity::onCommand(const QString&, int, const SCommandParam* const, bool*, QVariant)
{
    return QVariant();
}

// Binds each property to its setter and keeps the typed pointers. These are null until this has
// run, which is why the accessors test them before use.
void CImageEntity::createProperties(PropertyValueMap& values)
{
    m_widthProperty = createProperty<int>("width", 128,
                                        bindPropertySetter<CImageEntity, int, &CImageEntity::_setWidth>(this));
    m_heightProperty = createProperty<int>("height", 128,
                                         bindPropertySetter<CImageEntity, int, &CImageEntity::_setHeight>(this));
    m_floatProperty = createProperty<bool>("float_format", false,
                                         bindPropertySetter<CImageEntity, bool, &CImageEntity::_set32F>(this));
    m_uint16Property = createProperty<bool>("uint16_format", false,
                                          bindPropertySetter<CImageEntity, bool, &CImageEntity::_set16U>(this));
    m_colorSpaceProperty =
        createProperty<int>("colorspace", 0,
                          bindPropertySetter<CImageEntity, int, &CImageEntity::_setColorSpace>(this));
    m_intentProperty = createProperty<int>("intent", 0,
                                         bindPropertySetter<CImageEntity, int, &CImageEntity::_setIntent>(this));
    m_shareProperty =
        createProperty<QString>("share_image_entity", QStringLiteral("NONE"),
                              bindPropertySetter<CImageEntity, QString, &CImageEntity::_setShareImageEntity>(this));
    CNode::createProperties(values);
}

// Owner resolution. Links never form a cycle (closesCycle refuses them), so
// the walk ends.

CImageEntity* CImageEntity::getOwner()
{
    // With links A to B and B to C, both A and B resolve to C; an entity without a link resolves
    // to itself. The pictures of B are skipped, since only the last entity's store counts.
    CImageEntity* owner = this;
    while (owner->m_shareLink)
        owner = owner->m_shareLink;
    return owner;
}

// Walks the chain from the target and looks for this entity. If A already links to B, then linking
// B to A visits A, then B, and is refused. A null target closes nothing.
bool CImageEntity::closesCycle(CImageEntity* target) const
{
    for (const CImageEntity* e = target; e; e = e->m_shareLink) {
        if (e == this)
            return true;
    }
    return false;
}

// Keeps m_shareLink and the target's m_sharers in step, so links must be changed here and not by
// assigning the pointer; the destructor is the one exception. It does not look for cycles: callers
// run closesCycle first, under the same lock, so that no other link can slip in between the test
// and the change.
void CImageEntity::setLink(CImageEntity* target)
{
    QMutexLocker graph(&shareGraphLock());
    if (m_shareLink)
        m_shareLink->m_sharers.remove(this);
    m_shareLink = target;
    if (m_shareLink)
        m_shareLink->m_sharers.insert(this);
}

// Falls back to Qt's warning output when the entity has no base or the base has no log.
void CImageEntity::logError(const QString& text) const
{
    if (CLog* log = getBase() ? getBase()->getLog() : nullptr)
        log->logMessage(text, LML_ERROR, 0, QString());
    else
        qWarning("%s", qPrintable(text));
}

// Picture helpers.

int CImageEntity::imageWidth(const cv::Mat& image)
{
    // OpenCV sets rows and cols to -1 for a matrix of more than two dimensions, so a planar
    // picture's height and width are read from dimensions 1 and 2.
    return CPlanarImage::isPlanar(image) ? image.size[2] : image.cols;
}

int CImageEntity::imageHeight(const cv::Mat& image)
{
    return CPlanarImage::isPlanar(image) ? image.size[1] : image.rows;
}

// 0 stands for both an empty picture and a sample type the store does not take, such as CV_64F;
// storeImage refuses on it.
int CImageEntity::depthCode(const cv::Mat& image)
{
    if (image.empty())
        return 0;
    switch (image.depth()) {
    case CV_8U: return DepthU8;
    case CV_16U: return DepthU16;
    case CV_32F: return DepthF32;
    default: return 0;
    }
}

int CImageEntity::channelCount(const cv::Mat& image)
{
    if (image.empty())
        return 0;
    return CPlanarImage::isPlanar(image) ? CPlanarImage::PlaneCount : image.channels();
}

// A grey and a three-channel picture, both 640 x 480 with 8 bits, are compatible, so one store can
// hold both. Code that needs a given channel count has to check each picture.
bool CImageEntity::isImageCompatible(const cv::Mat& a, const cv::Mat& b)
{
    return imageWidth(a) == imageWidth(b) && imageHeight(a) == imageHeight(b) && depthCode(a) == depthCode(b);
}

// Storing. The store keeps continuous pictures only, so that byte sizes and
// buffers mean what they say.

void CImageEntity::forceFormat(const cv::Mat& image)
{
    // An 800 x 600 picture of 16 bits gives width 800, height 600, float_format false and
    // uint16_format true; an 8-bit picture clears both flags.
    if (m_widthProperty)
        m_widthProperty->forceValue(imageWidth(image));
    if (m_heightProperty)
        m_heightProperty->forceValue(imageHeight(image));
    if (m_floatProperty)
        m_floatProperty->forceValue(depthCode(image) == DepthF32);
    if (m_uint16Property)
        m_uint16Property->forceValue(depthCode(image) == DepthU16);
}

// A negative index appends, any other replaces. With two 640 x 480 pictures held, a 320 x 240 one
// is refused at either index; with only one held it is accepted and the properties change to 320 x
// 240.
bool CImageEntity::storeImage(const cv::Mat& image, int index)
{
    if (image.empty() || depthCode(image) == 0 || (image.dims != 2 && !CPlanarImage::isPlanar(image)))
        return false;
    // A view into a larger picture has gaps between its rows and is copied. A continuous picture
    // shares its pixels with the caller's cv::Mat, so later writes through either one show in
    // both.
    const cv::Mat stored = image.isContinuous() ? image : image.clone();
    if (index < 0) {
        if (!m_images.empty() && !isImageCompatible(*m_images.front(), stored))
            return false;
        m_images.push_back(std::make_unique<cv::Mat>(stored));
    } else {
        if (!validIndex(index))
            return false;
        // A lone picture has no others to agree with, so its replacement may have another size or
        // depth.
        if (m_images.size() != 1 && !isImageCompatible(*m_images[index], stored))
            return false;
        *m_images[index] = stored;
    }
    // Reached after an append to an empty store as well as after replacing the only picture.
    if (m_images.size() == 1)
        forceFormat(stored);
    return true;
}

int CImageEntity::getImageCount()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return static_cast<int>(owner->m_images.size());
}

cv::Mat* CImageEntity::getImage(int index)
{
    CImageEntity* owner = getOwner();
    return owner->validIndex(index) ? owner->m_images[index].get() : nullptr;
}

bool CImageEntity::addImage(const cv::Mat& image)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return owner->storeImage(image, -1);
}

bool CImageEntity::setImage(const cv::Mat& image, int index)
{
    // storeImage would take a negative index as a request to append.
    if (index < 0)
        return false;
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return owner->storeImage(image, index);
}

bool CImageEntity::cloneImage(const cv::Mat& image, int index)
{
    if (image.empty())
        return false;
    cv::Mat copy;
    try {
        copy = image.clone();
    } catch (const cv::Exception&) {
        logError(QStringLiteral("Out of memory copying a %1 x %2 picture into %3")
                     .arg(imageWidth(image)).arg(imageHeight(image)).arg(getName()));
        return false;
    }
    // On an empty store the index is ignored: index 3 still puts the copy at 0. Otherwise the
    // index must name a held picture, so index 2 with two pictures returns false.
    return getImageCount() == 0 ? addImage(copy) : setImage(copy, index);
}

bool CImageEntity::createImage(int width, int height, int depth, int channels, int index)
{
    const int cvDepth = cvDepthFor(depth);
    // The channel limit of 4 is this method's own; storeImage does not check the channel count.
    if (width <= 0 || height <= 0 || cvDepth < 0 || channels < 1 || channels > 4)
        return false;
    cv::Mat image;
    try {
        image = cv::Mat(height, width, CV_MAKETYPE(cvDepth, channels), cv::Scalar::all(0));
    } catch (const cv::Exception&) {
        logError(QStringLiteral("Out of memory creating a %1 x %2 picture in %3").arg(width).arg(height).arg(getName()));
        return false;
    }
    return getImageCount() == 0 ? addImage(image) : setImage(image, index);
}

bool CImageEntity::removeImage(int index)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (!owner->validIndex(index))
        return false;
    // Later pictures move down one index: after removing 0 of three, the former 1 and 2 are found
    // at 0 and 1. The format properties are not touched, even if one picture remains.
    owner->m_images.erase(owner->m_images.begin() + index);
    return true;
}

void CImageEntity::clearImages()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    // The width, height and format properties keep their values. The next picture added may have
    // any size and supported depth, and the properties then follow it.
    owner->m_images.clear();
}

cv::Mat CImageEntity::resizeImage(int width, int height, int index)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (!owner->validIndex(index) || width <= 0 || height <= 0)
        return cv::Mat();
    const cv::Mat& source = *owner->m_images[index];
    // cv::resize works on two-dimensional pictures only.
    if (CPlanarImage::isPlanar(source))
        return cv::Mat();
    cv::Mat resized;
    try {
        cv::resize(source, resized, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    } catch (const cv::Exception&) {
        logError(QStringLiteral("Out of memory resizing a picture of %1 to %2 x %3").arg(getName()).arg(width).arg(height));
        return cv::Mat();
    }
    return resized;
}

// Reads the target size from the owner's properties and replaces the pictures in place, so the
// addresses getImage gave out still hold while their pixel data moves. Pictures already of the
// right size are left alone, which makes a repeated call cheap.
void CImageEntity::fixImageSize()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    const int width = owner->m_widthProperty ? owner->m_widthProperty->getValue() : 0;
    const int height = owner->m_heightProperty ? owner->m_heightProperty->getValue() : 0;
    if (width <= 0 || height <= 0) {
        // An empty store has nothing to resize, so a size that is not positive is logged only when
        // pictures are affected.
        if (!owner->m_images.empty())
            logError(QStringLiteral("%1: pictures not resized to %2 x %3").arg(owner->getName()).arg(width).arg(height));
        return;
    }
    for (auto& image : owner->m_images) {
        if (CPlanarImage::isPlanar(*image))
            break;
        if (image->cols == width && image->rows == height)
            continue;
        // The result gets a buffer of its own, so a caller's cv::Mat that shared the old pixels
        // keeps them at the old size.
        cv::Mat resized;
        try {
            cv::resize(*image, resized, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        } catch (const cv::Exception&) {
            // The pictures keep their sizes from here on; those before are resized.
            logError(QStringLiteral("Out of memory resizing the pictures of %1 to %2 x %3")
                         .arg(owner->getName()).arg(width).arg(height));
            return;
        }
        *image = resized;
    }
}

// Properties of the owner.

int CImageEntity::getWidth()
{
    // Reports the property, not the pictures, so an entity with an empty store still answers with
    // the property's value. 0 means that the properties have not been created.
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return owner->m_widthProperty ? owner->m_widthProperty->getValue() : 0;
}

int CImageEntity::getHeight()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return owner->m_heightProperty ? owner->m_heightProperty->getValue() : 0;
}

// The bound setter calls fixImageSize, which locks the same mutex again on this thread. Going from
// 640 x 480 to 320 x 240 by setWidth and then setHeight resamples twice, passing through 320 x
// 480.
void CImageEntity::setWidth(int width)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (owner->m_widthProperty)
        owner->m_widthProperty->setValue(width);
}

void CImageEntity::setHeight(int height)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (owner->m_heightProperty)
        owner->m_heightProperty->setValue(height);
}

int CImageEntity::getColorSpace()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return owner->m_colorSpaceProperty ? owner->m_colorSpaceProperty->getValue() : 0;
}

int CImageEntity::getIntent()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return owner->m_intentProperty ? owner->m_intentProperty->getValue() : 0;
}

void CImageEntity::setColorSpace(int colorSpace)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (owner->m_colorSpaceProperty)
        owner->m_colorSpaceProperty->setValue(colorSpace);
}

void CImageEntity::setIntent(int intent)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (owner->m_intentProperty)
        owner->m_intentProperty->setValue(intent);
}

int CImageEntity::getDepth()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return owner->m_images.empty() ? 0 : depthCode(*owner->m_images.front());
}

int CImageEntity::getChannelCount()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    return owner->m_images.empty() ? 0 : channelCount(*owner->m_images.front());
}

bool CImageEntity::isLDR()
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (owner->m_images.empty())
        return true;
    const cv::Mat& first = *owner->m_images.front();
    // A planar picture also reports three channels, so it is ruled out separately.
    return owner->m_images.size() == 1 && depthCode(first) == DepthU8 && channelCount(first) == 3
        && !CPlanarImage::isPlanar(first);
}

// Conversions.

QImage* CImageEntity::getQImage(int index)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (!owner->validIndex(index)) {
        owner->m_converted = QImage();
        return &owner->m_converted;
    }
    const cv::Mat& image = *owner->m_images[index];
    // Returns before m_converted is touched, so an earlier conversion stays as it was.
    if (CPlanarImage::isPlanar(image))
        return nullptr;
    if (image.type() != CV_8UC3) {
        logError(NotConvertible);
        owner->m_converted = QImage();
        return &owner->m_converted;
    }
    QImage converted(image.cols, image.rows, QImage::Format_RGB888);
    if (converted.isNull()) {
        logError(QStringLiteral("Out of memory converting a picture of %1").arg(getName()));
        owner->m_converted = QImage();
        return &owner->m_converted;
    }
    // Row by row through both images' own row steps: neither is assumed to
    // pad its rows in any particular way.
    for (int y = 0; y < image.rows; ++y) {
        // QImage aligns each row to 4 bytes while a continuous cv::Mat does not pad: a picture 5
        // pixels wide has rows of 15 bytes here and 16 there. One copy of the whole block would
        // skew the picture.
        const uchar* src = image.ptr<uchar>(y);
        uchar* dst = converted.scanLine(y);
        for (int x = 0; x < image.cols; ++x) {
            // OpenCV's blue-green-red becomes red-green-blue: the bytes 10, 20, 30 are written as
            // 30, 20, 10.
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    owner->m_converted = converted;
    return &owner->m_converted;
}

unsigned char* CImageEntity::getBuffer(int* size, int index)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (!owner->validIndex(index))
        return nullptr;
    cv::Mat& image = *owner->m_images[index];
    const std::size_t bytes = byteSize(image);
    // Any sample depth passes, and so does a planar picture, which counts three channels but is
    // laid out plane after plane. The size is reported as an int, hence the upper bound. When null
    // is returned, `size` has not been written.
    if (channelCount(image) != 3 || bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        logError(NotConvertible);
        return nullptr;
    }
    if (size)
        *size = static_cast<int>(bytes);
    return image.data;
}

bool CImageEntity::setBuffer(const unsigned char* data, int index)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (!data || !owner->validIndex(index))
        return false;
    cv::Mat& image = *owner->m_images[index];
    // Overwrites the pixels in place, so the change also shows in any cv::Mat that shares them,
    // such as the one given to addImage.
    std::memcpy(image.data, data, byteSize(image));
    return true;
}

QByteArray* CImageEntity::getByteArray(int index)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    // Drops the previous view first, so that every failure below returns an empty array and not a
    // view of another picture.
    owner->m_byteView = QByteArray();
    if (!owner->validIndex(index))
        return &owner->m_byteView;
    const cv::Mat& image = *owner->m_images[index];
    const std::size_t bytes = byteSize(image);
    if (image.type() != CV_8UC3 || CPlanarImage::isPlanar(image)
        || bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        logError(NotConvertible);
        return &owner->m_byteView;
    }
    // fromRawData does not copy: the array points at the picture's pixels and does not keep them
    // alive. Replacing, resizing or removing the picture ends its validity. Changing the array
    // through its own methods makes it copy the data first, so such changes do not reach the
    // picture; setByteArray does that.
    owner->m_byteView = QByteArray::fromRawData(reinterpret_cast<const char*>(image.data), static_cast<int>(bytes));
    return &owner->m_byteView;
}

bool CImageEntity::setByteArray(const QByteArray* array, int index)
{
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    if (!array || !owner->validIndex(index))
        return false;
    cv::Mat& image = *owner->m_images[index];
    const std::size_t bytes = byteSize(image);
    // A longer array is accepted and its surplus bytes are ignored.
    if (static_cast<std::size_t>(array->size()) < bytes)
        return false;
    std::memcpy(image.data, array->constData(), bytes);
    return true;
}

// Sharing.

QString CImageEntity::getShareImageEntity()
{
    return m_shareProperty ? m_shareProperty->getValue() : QString();
}

void CImageEntity::setShareImageEntity(const QString& name)
{
    if (m_shareProperty)
        m_shareProperty->setValue(name);
}

void CImageEntity::setShareImageEntity(CImageEntity* entity)
{
    if (entity == this)
        entity = nullptr;
    QMutexLocker graph(&shareGraphLock());
    // Tested before the property is changed, so a refusal leaves both the name and the link as
    // they were.
    if (entity && closesCycle(entity)) {
        logError(QStringLiteral("%1 cannot share %2: %2 already shares %1").arg(getName(), entity->getName()));
        return;
    }
    // The order matters: the property's setter unlinks for an empty name, so clearing the property
    // after setLink would undo the new link. The setter takes the graph lock again on this thread.
    if (m_shareProperty)
        m_shareProperty->setValue(QString());
    setLink(entity);
}

bool CImageEntity::_setShareImageEntity(IPropertyBase*, const QString& value)
{
    CImageEntity* target = nullptr;
    // The cast gives null for an object of another type, so such a name unlinks just as an unknown
    // one does.
    if (m_objectManager && !value.isEmpty())
        target = dynamic_cast<CImageEntity*>(m_objectManager->findObject(value, 0));
    if (target == this)
        target = nullptr;
    QMutexLocker graph(&shareGraphLock());
    if (target && closesCycle(target)) {
        // Refused: the name and the link stay as they were.
        logError(QStringLiteral("%1 cannot share %2: %2 already shares %1").arg(getName(), target->getName()));
        return false;
    }
    setLink(target);
    return true;
}

// Records.

void CImageEntity::getTomParam(tomParam* record)
{
    if (record)
        *record = getOwner()->m_tomParam;
}

// Builds the new table completely before the old one is released. A failed allocation therefore
// changes nothing, and a record filled by getTomParam, whose pointer is the owner's own table, can
// be passed back in.
void CImageEntity::setTomParam(const tomParam* record, int width, int height)
{
    if (!record)
        return;
    CImageEntity* owner = getOwner();
    QMutexLocker locker(&owner->m_mutex);
    // Widened before multiplying, since the product may not fit an int: 65536 x 65536 is
    // 4294967296.
    const long long count = static_cast<long long>(width) * height;
    float* table = nullptr;
    if (record->luminance && width > 0 && height > 0) {
        // The limit itself is refused: 32768 x 32768 is exactly 1 << 30 and leaves the table null,
        // which is handled like a failed allocation. A 4000 x 3000 table takes 12000000 floats, or
        // 48000000 bytes.
        if (count < MaxLuminanceTable)
            table = new (std::nothrow) float[static_cast<std::size_t>(count)];
        if (!table) {
            logError(QStringLiteral("Out of memory keeping a %1 x %2 luminance table in %3")
                         .arg(width).arg(height).arg(getName()));
            return;
        }
        std::memcpy(table, record->luminance, static_cast<std::size_t>(count) * sizeof(float));
    }
    // Without a source table, or with a width or height that is not positive, `table` is null here
    // and the owner ends up with none.
    delete[] owner->m_tomParam.luminance;
    owner->m_tomParam = *record;
    // The assignment above copied the caller's pointer; it is replaced by the owner's copy,
    // because the destructor deletes whatever is stored here.
    owner->m_tomParam.luminance = table;
}

SExifInfo* CImageEntity::getExifInfo()
{
    return &getOwner()->m_exif;
}

void CImageEntity::setExifInfo(const QString& text0, const QString& text1, const QString& text2,
                               const QString& text3, const QString& text4, const QString& text5)
{
    SExifInfo& exif = getOwner()->m_exif;
    exif.texts[0] = text0;
    exif.texts[1] = text1;
    exif.texts[2] = text2;
    exif.texts[3] = text3;
    exif.texts[4] = text4;
    exif.texts[5] = text5;
}

// The owner is looked up afresh by lock and by unlock, so the links must not change in between, or
// unlock would reach another entity's mutex. The mutex is recursive: each lock needs its own
// unlock.
void CImageEntity::lock()
{
    getOwner()->m_mutex.lock();
}

void CImageEntity::unlock()
{
    getOwner()->m_mutex.unlock();
}

// Succeeds at once for a thread that already holds the mutex; each success has to be matched by an
// unlock.
bool CImageEntity::tryLock()
{
    return getOwner()->m_mutex.tryLock();
}

// Life with the scene.

bool CImageEntity::load(bool flag)
{
    return CNode::load(flag);
}

bool CImageEntity::unload()
{
    // A node that is not loaded leaves the pictures alone.
    if (isLoaded())
        clearImages();
    return CNode::unload();
}

void CImageEntity::save(QString, int) {}

// Owner setters.

bool CImageEntity::_setWidth(IPropertyBase*, const int&)
{
    // fixImageSize takes the size from the properties and not from this setter's argument.
    fixImageSize();
    work(true);
    return true;
}

bool CImageEntity::_setHeight(IPropertyBase*, const int&)
{
    fixImageSize();
    work(true);
    return true;
}

// Shared by the two format setters; `other` is the flag that must give way. Clearing a flag leaves
// the pictures as they are. Setting float_format while 8-bit pictures are held finds 8 != 32 and
// reloads the node, while setting it over float pictures keeps them. No samples are converted in
// any case.
bool CImageEntity::setFormatFlag(bool value, int depth, TProperty<bool>* other)
{
    if (!m_images.empty()) {
        if (!value) {
            work(true);
            return true;
        }
        // Unloading empties the store and loading makes no pictures: an
        // entity switched to another depth waits for new pictures.
        if (depthCode(*m_images.front()) != depth) {
            unload();
            load(true);
        }
    }
    // At most one of the two flags is set.
    if (value && other && other->getValue())
        other->forceValue(false);
    work(true);
    return true;
}

bool CImageEntity::_set32F(IPropertyBase*, const bool& value)
{
    return setFormatFlag(value, DepthF32, m_uint16Property);
}

bool CImageEntity::_set16U(IPropertyBase*, const bool& value)
{
    return setFormatFlag(value, DepthU16, m_floatProperty);
}

// Only the value changes; this setter does not convert the stored pixels.
bool CImageEntity::_setColorSpace(IPropertyBase*, const int&)
{
    work(true);
    return true;
}

bool CImageEntity::_setIntent(IPropertyBase*, const int&)
{
    work(true);
    return true;
}

} // namespace Vesk

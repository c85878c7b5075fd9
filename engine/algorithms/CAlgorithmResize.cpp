/*
 * Scales the source picture with bilinear interpolation to the size the target entity has, or to a
 * size fitted inside it when the aspect ratio is kept. process works out the size first and then
 * takes one of two roads: ordinary pictures are scaled and copied into the target's own pixels,
 * and planar ones go through resizePlanar, which scales each plane and the luminance table. A
 * source without a picture returns false; failures after that are reported and return true.
 */
#include "algorithms/CAlgorithmResize.h"

#include "scene/CImageEntity.h"
#include "scene/CPlanarImage.h"
#include "scene/tomParam.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Vesk {

CAlgorithmResize::CAlgorithmResize(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmResize::~CAlgorithmResize() = default;

void CAlgorithmResize::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    // Off by default: the picture is then stretched to the target's exact size, whatever its own
    // proportions.
    m_keepRatio = createProperty<bool>(
        "keep_ratio", false, bindPropertySetter<CAlgorithmResize, bool, &CAlgorithmResize::_setKeepAspectRatio>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmResize::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmResize::process(const SEntities& entities)
{
    CImageEntity* sourceEntity = entities.source;
    CImageEntity* targetEntity = entities.target;
    const cv::Mat* source = sourceEntity->getImage(0);
    if (!source) {
        reportMissingSource();
        return false;
    }
    const int sourceWidth = CImageEntity::imageWidth(*source);
    const int sourceHeight = CImageEntity::imageHeight(*source);
    int wantedWidth = targetEntity->getWidth();
    int wantedHeight = targetEntity->getHeight();
    // The source size is tested too, because it is the divisor of the ratio below.
    if (wantedWidth <= 0 || wantedHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
        reportFailure(AE_BAD_VALUE, ZeroSizeText.arg(getTargetEntityName()).arg(wantedWidth).arg(wantedHeight));
        return true;
    }
    if (m_keepRatio && m_keepRatio->getValue()) {
        // Both sides of the target must be larger: a 640 x 480 source for a 1000 x 800 target
        // stays 640 x 480. Otherwise at least one side gives a ratio of 1 or less, and the smaller
        // ratio taken below can not enlarge either.
        if (static_cast<float>(wantedWidth) > static_cast<float>(sourceWidth)
            && static_cast<float>(wantedHeight) > static_cast<float>(sourceHeight)) {
            // No enlarging.
            wantedWidth = sourceWidth;
            wantedHeight = sourceHeight;
        } else {
            // The picture's own size: the entity's properties follow its
            // first picture, and cannot be 0 here.
            const float ratio = std::min(static_cast<float>(wantedHeight) / static_cast<float>(sourceHeight),
                                         static_cast<float>(wantedWidth) / static_cast<float>(sourceWidth));
            // Adding 0.5 rounds to the nearest pixel: 1600 x 900 into 800 x 800 has the ratios
            // 0.889 and 0.5, takes 0.5 and gives 800 x 450. The lower bound matters for thin
            // pictures: 1000 x 1 into 100 x 100 would round to a height of 0 and gets 1.
            wantedWidth = std::max(1, static_cast<int>(static_cast<float>(sourceWidth) * ratio + 0.5f));
            wantedHeight = std::max(1, static_cast<int>(static_cast<float>(sourceHeight) * ratio + 0.5f));
        }
    }

    const bool planar = CPlanarImage::isPlanar(*source);
    try {
        if (planar)
            return resizePlanar(sourceEntity, targetEntity, *source, wantedWidth, wantedHeight);

        const int depth = CImageEntity::depthCode(*source);
        const int channels = CImageEntity::channelCount(*source);
        const cv::Mat* current = targetEntity->getImage(0);
        const bool fits = current && current->dims == 2 && current->cols == wantedWidth
            && current->rows == wantedHeight && current->type() == source->type();
        if (!fits) {
            // A target without a picture gets its first one silently; replacing an existing one is
            // logged.
            if (current)
                logSizeMismatch();
            if (!targetEntity->createImage(wantedWidth, wantedHeight, depth, channels, 0)) {
                reportFailure(AE_UNUSABLE_IMAGE, StoreText.arg(getTargetEntityName()));
                return true;
            }
        }
        cv::Mat* target = targetEntity->getImage(0);
        cv::Mat scaled;
        cv::resize(*source, scaled, cv::Size(wantedWidth, wantedHeight), 0, 0, cv::INTER_LINEAR);
        // Into the target's own pixels (source and target may be one entity).
        scaled.copyTo(*target);
    } catch (const cv::Exception&) {
        reportFailure(AE_OUT_OF_MEMORY, StoreText.arg(getTargetEntityName()));
    }
    return true;
}

// Called inside the try block of process, so an OpenCV exception from here is reported there.
// Width and height are already positive.
bool CAlgorithmResize::resizePlanar(CImageEntity* sourceEntity, CImageEntity* targetEntity, const cv::Mat& source,
                                    int width, int height)
{
    const CPlanarImage planes(source);
    CPlanarImage scaled(width, height);
    for (int index = 0; index < CPlanarImage::PlaneCount; ++index) {
        // This must be a view of the plane with exactly the requested size: cv::resize then writes
        // in place. With another size it would allocate a separate picture and leave the plane
        // unfilled.
        cv::Mat into = scaled.planeMat(index);
        cv::resize(planes.planeMat(index), into, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    }

    // The luminance table has the source picture's size and follows it.
    tomParam record;
    // Read and scaled before anything is stored in the target, since both pointers may mean the
    // same entity.
    sourceEntity->getTomParam(&record);
    cv::Mat table;
    if (record.luminance) {
        // Wraps the source's table without copying it, taking one float for each pixel of a plane.
        const cv::Mat original(planes.height(), planes.width(), CV_32FC1, record.luminance);
        cv::resize(original, table, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        // The record now points into table, which is declared outside this block so that its
        // memory lasts until setTomParam has run.
        record.luminance = table.ptr<float>();
    }

    const bool stored = targetEntity->getImageCount() == 0 ? targetEntity->addImage(scaled.mat())
                                                            : targetEntity->setImage(scaled.mat(), 0);
    if (!stored) {
        reportFailure(AE_UNUSABLE_IMAGE, StoreText.arg(getTargetEntityName()));
        return true;
    }
    // Comes after the picture is stored, so a target that refused the picture does not get a table
    // of the wrong size. The size goes along because the bare float pointer carries none.
    targetEntity->setTomParam(&record, width, height);
    return true;
}

QString CAlgorithmResize::missingSourceText() const
{
    return QStringLiteral("Can not execute resize algorithm with none image source:%1");
}

const char* CAlgorithmResize::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm", "Unmatching w/h or depth or channels when resize! this will result in Degradation Of Performance");
}

bool CAlgorithmResize::_setKeepAspectRatio(IPropertyBase*, const bool&)
{
    // The new value is not needed here, as process reads the property itself.
    return runAfterChange();
}

const QString CAlgorithmResize::ZeroSizeText =
    QStringLiteral("Can not resize into %1 of %2 x %3: the target size must be positive");
const QString CAlgorithmResize::StoreText = QStringLiteral("Can not store the resized image in %1");

} // namespace Vesk

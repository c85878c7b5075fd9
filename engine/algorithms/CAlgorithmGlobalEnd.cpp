/*
 * Closes a global adjustment run by applying the collected color map to the source picture and
 * writing the result into the target. The process method locks both entities, checks the picture
 * and the context, makes a fitting target if needed, and then runs one pass over the pixels. The
 * save flag and the view window are stored beforehand by their setters and are only read during
 * that pass.
 */
#include "algorithms/CAlgorithmGlobalEnd.h"

#include "algorithms/AdjustmentTarget.h"
#include "algorithms/EntityLock.h"
#include "algorithms/ApplyAlgColorMap.h"
#include "algorithms/SAlgColorMap.h"
#include "algorithms/TransformParam.h"
#include "scene/CImageEntity.h"
#include "scene/CObjectManager.h"

namespace Vesk {

namespace {

// Up to this size the preview shows the whole picture: no view window.
constexpr int WholePictureWidth = 512;
constexpr int WholePictureHeight = 340;

} // namespace

CAlgorithmGlobalEnd::CAlgorithmGlobalEnd(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

// Defaulted here and not in the header, because unique_ptr needs the complete TransformParam to
// delete it and the header only declares that type.
CAlgorithmGlobalEnd::~CAlgorithmGlobalEnd() = default;

void CAlgorithmGlobalEnd::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmGlobalEnd::neededEntities() const
{
    // Both are required since process dereferences the two entities without a null check.
    return NeedSource | NeedTarget;
}

// Returns false only when the source has no picture; a refused format, a target that cannot be
// made and a failed pass are reported and still return true.
bool CAlgorithmGlobalEnd::process(const SEntities& entities)
{
    // The source's lock, then the target's, for the whole pass; the source's
    // is released first.
    auto sourceLock = std::make_unique<EntityLock>(entities.source);
    const cv::Mat* picture = entities.source->getImage(0);
    if (!picture) {
        reportMissingSource();
        return false;
    }
    EntityLock targetLock(entities.target);

    // Without an object manager the context is null, and the run ends with the same message as an
    // unsupported picture.
    const auto* context = m_objectManager ? static_cast<const SAlgColorMap*>(m_objectManager->getAlgColorMap()) : nullptr;
    // What the pass refuses is found before the target is touched.
    const bool usable = context && picture->dims == 2 && (picture->type() == CV_8UC3 || picture->type() == CV_16UC3)
        && picture->cols <= TransformParam::MaxCoordinate && picture->rows <= TransformParam::MaxCoordinate;
    if (!usable) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not apply global algorithms to the image of %1: it is not a three-channel "
                                     "picture of 8-bit or 16-bit samples up to 65535 pixels wide and high")
                          .arg(getSourceEntityName()));
        // Locals are destroyed in reverse order, which would release the target first; the
        // explicit reset keeps the source first.
        sourceLock.reset();
        return true;
    }
    const int width = picture->cols;
    const int height = picture->rows;

    // A header that keeps the source's pixels alive: when source and target
    // are one entity, making the target replaces the source's picture.
    const cv::Mat from = *picture;
    const cv::Mat* current = entities.target->getImage(0);
    if (!AdjustmentTarget::fits(current, width, height)) {
        if (AdjustmentTarget::hasOtherSize(current, width, height))
            logSizeMismatch();
        int code = AE_NONE;
        QString message;
        if (!AdjustmentTarget::make(entities.target, width, height, &code, &message)) {
            reportFailure(code, message);
            sourceLock.reset();
            return true;
        }
    }
    // Fetched again because making the target may have replaced the picture that current pointed
    // to.
    cv::Mat* out = entities.target->getImage(0);

    // Both limits must hold: 512 x 340 is processed whole, while 512 x 341 uses the window if one
    // is set and this is no save run.
    const bool wholePicture = width <= WholePictureWidth && height <= WholePictureHeight;
    const TransformParam* window = (wholePicture || m_isSavethread) ? nullptr : m_transform.get();
    const bool ran = out && applyAlgColorMap(window, from, nullptr, *out, *context);
    sourceLock.reset();
    if (!ran) {
        reportFailure(AE_UNUSABLE_IMAGE,
                      QStringLiteral("Can not apply global algorithms to the image of %1").arg(getSourceEntityName()));
    }
    return true;
}

QString CAlgorithmGlobalEnd::missingSourceText() const
{
    return QStringLiteral("Can not execute algorithm with none image source:%1");
}

const char* CAlgorithmGlobalEnd::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm",
        "Unmatching width or height when apply global algorithms! this will result in Degradation Of Performance");
}

void CAlgorithmGlobalEnd::setIsSavethread(bool save)
{
    m_isSavethread = save;
}

void CAlgorithmGlobalEnd::createTransformParam(int left, int top, int fullWidth, int fullHeight)
{
    // Only stores the record; it takes effect the next time process runs.
    m_transform = TransformParam::make(left, top, fullWidth, fullHeight);
}

} // namespace Vesk

#include "algorithms/CAlgorithmGlobalBegin.h"

#include "algorithms/AdjustmentTarget.h"
#include "scene/CImageEntity.h"
#include "scene/CObjectManager.h"

namespace Vesk {

CAlgorithmGlobalBegin::CAlgorithmGlobalBegin(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmGlobalBegin::~CAlgorithmGlobalBegin() = default;

void CAlgorithmGlobalBegin::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmGlobalBegin::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmGlobalBegin::process(const SEntities& entities)
{
    const cv::Mat* picture = entities.source->getImage(0);
    // A picture one pixel wide or high has nothing to adjust across.
    const int width = picture ? CImageEntity::imageWidth(*picture) : 0;
    const int height = picture ? CImageEntity::imageHeight(*picture) : 0;
    if (width <= 1 || height <= 1) {
        reportMissingSource();
        return false;
    }

    // The pass writes 8-bit pictures whatever the source's depth: a target of
    // the source's depth would leave a 16-bit run unfilled.
    // A run in place (one owner for both) keeps the source as it is: the end
    // node reads it before it writes the 8-bit picture.
    const bool inPlace = entities.source->getOwner() == entities.target->getOwner();
    const cv::Mat* current = entities.target->getImage(0);
    if (!inPlace && !AdjustmentTarget::fits(current, width, height)) {
        if (AdjustmentTarget::hasOtherSize(current, width, height))
            logSizeMismatch();
        int code = AE_NONE;
        QString message;
        if (!AdjustmentTarget::make(entities.target, width, height, &code, &message)) {
            reportFailure(code, message);
            return false;
        }
    }

    if (m_objectManager)
        m_objectManager->prepareAlgColorMap();
    return true;
}

QString CAlgorithmGlobalBegin::missingSourceText() const
{
    return QStringLiteral("Can not execute algorithm with none image source:%1");
}

const char* CAlgorithmGlobalBegin::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm",
        "Unmatching width or height when beginning global algorithms! this will result in Degradation Of Performance");
}

} // namespace Vesk

#include "algorithms/CAlgorithmGlobalConvertGray.h"

#include "algorithms/EntityLock.h"
#include "scene/CImageEntity.h"

#include <opencv2/imgproc.hpp>

namespace Vesk {

CAlgorithmGlobalConvertGray::CAlgorithmGlobalConvertGray(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmGlobalConvertGray::~CAlgorithmGlobalConvertGray() = default;

void CAlgorithmGlobalConvertGray::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmGlobalConvertGray::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmGlobalConvertGray::process(const SEntities& entities)
{
    EntityLock locks(entities.source, entities.target);
    const cv::Mat* source = entities.source->getImage(0);
    if (!source) {
        // The chain still runs: later nodes may not need this picture.
        reportMissingSource();
        return true;
    }
    // cv::cvtColor converts interleaved 8- and 16-bit BGR; a planar merge
    // result or another layout has no grey form here.
    const int depth = CImageEntity::depthCode(*source);
    if (CImageEntity::channelCount(*source) != 3 || (depth != CImageEntity::DepthU8 && depth != CImageEntity::DepthU16)
        || source->dims != 2) {
        reportFailure(AE_UNUSABLE_IMAGE, UnusableText.arg(getSourceEntityName()));
        return true;
    }
    if (!prepareTarget(entities.source, entities.target))
        return true;
    cv::Mat* target = entities.target->getImage(0);
    if (target && target->type() != source->type()) {
        // Same size, another format: made anew with the source's depth.
        if (!entities.target->createImage(source->cols, source->rows, depth, 3, 0)) {
            reportFailure(AE_UNUSABLE_IMAGE, UnusableText.arg(getTargetEntityName()));
            return true;
        }
        target = entities.target->getImage(0);
    }
    if (!target || target->type() != source->type()) {
        reportFailure(AE_UNUSABLE_IMAGE, UnusableText.arg(getTargetEntityName()));
        return true;
    }
    try {
        cv::Mat grey;
        cv::cvtColor(*source, grey, cv::COLOR_BGR2GRAY);
        // Writes into the target's own pixels: same size and type, so
        // cvtColor does not reallocate.
        cv::cvtColor(grey, *target, cv::COLOR_GRAY2BGR);
    } catch (const cv::Exception&) {
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not convert %1 to gray").arg(getSourceEntityName()));
    }
    return true;
}

const char* CAlgorithmGlobalConvertGray::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm",
        "Unmatching width or height when converting to gray! this will result in Degradation Of Performance");
}

const QString CAlgorithmGlobalConvertGray::UnusableText =
    QStringLiteral("Can only convert 8bit or 16bit 3 channels image to gray:%1");

} // namespace Vesk

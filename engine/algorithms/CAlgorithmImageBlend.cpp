#include "algorithms/CAlgorithmImageBlend.h"

#include "algorithms/ApplyAlgColorMap.h"
#include "algorithms/EntityLock.h"
#include "algorithms/SAlgColorMap.h"
#include "scene/CImageEntity.h"

#include <algorithm>
#include <memory>

namespace Vesk {

CAlgorithmImageBlend::CAlgorithmImageBlend(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmImageBlend::~CAlgorithmImageBlend() = default;

void CAlgorithmImageBlend::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createSecondNameProperty(
        "blend_name",
        bindPropertySetter<CAlgorithmImageBlend, QString, &CAlgorithmImageBlend::_setEnhanceResultEntityName>(this));
    createTargetNameProperty();
    m_blend = createProperty<int>(
        "blend_value", -1, bindPropertySetter<CAlgorithmImageBlend, int, &CAlgorithmImageBlend::_setBlendValue>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmImageBlend::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmImageBlend::process(const SEntities& entities)
{
    // Inputs before the output: the source, the picture to mix in, the target.
    EntityLock locks(entities.source, entities.second, entities.target);
    const cv::Mat* source = entities.source->getImage(0);
    if (!source) {
        reportMissingSource();
        return false;
    }
    // The pass and the copy below both work on interleaved 8-bit BGR; a
    // byte copy of any other layout would overrun the 8-bit target.
    if (source->dims != 2 || source->type() != CV_8UC3) {
        reportFailure(AE_UNUSABLE_IMAGE, UnusableText.arg(getSourceEntityName()));
        return true;
    }
    cv::Mat* target = prepareBlendTarget(entities.source, entities.target);
    if (!target)
        return true;

    const int value = getValue();
    if (value <= 0) {
        if (target->data != source->data)
            source->copyTo(*target);
        return true;
    }

    const cv::Mat* blend = entities.second ? entities.second->getImage(0) : nullptr;
    if (!blend) {
        reportMissingImage(MissingBlendImageText, getEnhanceResultEntityName());
        return false;
    }

    std::unique_ptr<SAlgColorMap, void (*)(SAlgColorMap*)> context(createAlgColorMap(), &releaseAlgColorMap);
    context->stageFlags |= SAlgColorMap::TwoImageBlend;
    context->blendWeight = std::clamp(value, 1, 100);
    // The blend picture is the pass's first picture: blendWeight is its share.
    bool blended = false;
    if (blend->dims == 2 && blend->type() == source->type() && blend->cols == source->cols
        && blend->rows == source->rows)
        blended = applyAlgColorMap(nullptr, *blend, source, *target, *context);
    if (!blended) {
        // Nothing to mix in: the picture goes on as it came, as for a share
        // of 0, rather than leaving the target stale or black.
        if (target->data != source->data)
            source->copyTo(*target);
        reportFailure(AE_UNUSABLE_IMAGE, BlendMismatchText.arg(getEnhanceResultEntityName(), getSourceEntityName()));
    }
    return true;
}

cv::Mat* CAlgorithmImageBlend::prepareBlendTarget(CImageEntity* source, CImageEntity* target)
{
    const cv::Mat* from = source->getImage(0);
    cv::Mat* picture = target->getImage(0);
    const bool sameSize = picture && picture->dims == 2 && picture->cols == from->cols && picture->rows == from->rows;
    if (sameSize && picture->type() == CV_8UC3)
        return picture;
    // A missing picture or one of another size is made silently; one of the
    // right size but another format is worth the warning line.
    if (sameSize)
        logSizeMismatch();
    if (target->createImage(from->cols, from->rows, CImageEntity::DepthU8, 3, 0)) {
        picture = target->getImage(0);
        if (picture && picture->type() == CV_8UC3)
            return picture;
    }
    // An entity keeps its pictures of one size and format: the first of
    // several cannot change alone.
    const int code = target->getImageCount() > 1 ? AE_UNUSABLE_IMAGE : AE_OUT_OF_MEMORY;
    reportFailure(code, QStringLiteral("Can not make the blend target %1 an 8bit 3 channels image of %2 x %3")
                            .arg(getTargetEntityName())
                            .arg(from->cols)
                            .arg(from->rows));
    return nullptr;
}

QString CAlgorithmImageBlend::missingSourceText() const
{
    return QStringLiteral("Can not execute blend  algorithm with none image source:%1");
}

const char* CAlgorithmImageBlend::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm", "Unmatching width or height when blend image! this will result in Degradation Of Performance");
}

bool CAlgorithmImageBlend::_setEnhanceResultEntityName(IPropertyBase*, const QString&)
{
    return runAfterChange();
}

bool CAlgorithmImageBlend::_setBlendValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_blend, value);
}

void CAlgorithmImageBlend::setEnhanceResultEntityName(QString name)
{
    if (m_secondName)
        m_secondName->setValue(name);
}

QString CAlgorithmImageBlend::getEnhanceResultEntityName()
{
    return m_secondName ? m_secondName->getValue() : QString();
}

void CAlgorithmImageBlend::setValue(int value)
{
    if (m_blend)
        m_blend->setValue(value);
}

int CAlgorithmImageBlend::getValue() const
{
    return m_blend ? m_blend->getValue() : 0;
}

const QString CAlgorithmImageBlend::MissingBlendImageText
    = QStringLiteral("Can not execute blend  algorithm with none enhanceimage source:%1");
const QString CAlgorithmImageBlend::UnusableText
    = QStringLiteral("Can only execute blend algorithm on an 8bit 3 channels image:%1");
const QString CAlgorithmImageBlend::BlendMismatchText
    = QStringLiteral("Can not blend %1 into %2: another width, height or format; the source was passed on unchanged");

} // namespace Vesk

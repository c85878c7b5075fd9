/*
 * Turns picture 0 of the source by a right angle and stores the result as picture 0 of the target.
 * process() accepts only two-dimensional 8-bit pictures, turns into a temporary and hands that to
 * the target last, so a failed turn leaves the target untouched. A new angle passes through
 * forceAndRun and so leads back to process().
 */
#include "algorithms/CRotate.h"

#include "scene/CImageEntity.h"

#include <opencv2/core.hpp>

namespace Vesk {

CRotate::CRotate(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CRotate::~CRotate() = default;

void CRotate::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_angle = createProperty<int>("angle_value", 0, bindPropertySetter<CRotate, int, &CRotate::_setAngleValue>(this));
    CAlgorithmNode::createProperties(values);
}

int CRotate::neededEntities() const
{
    // process() uses both entities without a null test.
    return NeedSource | NeedTarget;
}

bool CRotate::process(const SEntities& entities)
{
    const cv::Mat* source = entities.source->getImage(0);
    if (!source) {
        reportMissingSource();
        return false;
    }
    // A planar merge result is float, so it is refused here too.
    if (CImageEntity::depthCode(*source) != CImageEntity::DepthU8 || source->dims != 2) {
        reportFailure(AE_UNUSABLE_IMAGE, NotEightBitText.arg(getSourceEntityName()));
        return false;
    }
    const int angle = getValue();
    // A buffer apart from the source, so the target may be the same entity.
    cv::Mat turned;
    try {
        switch (angle) {
        case 0:
            turned = source->clone();
            break;
        case 90:
            // Angles count counterclockwise, which is why 270 below is a clockwise quarter turn. A
            // 640 x 480 picture comes out as 480 x 640. Angles are not normalised: -90 and 360
            // both reach the default case.
            cv::rotate(*source, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
        case 180:
            cv::rotate(*source, turned, cv::ROTATE_180);
            break;
        case 270:
            cv::rotate(*source, turned, cv::ROTATE_90_CLOCKWISE);
            break;
        default:
            // Only right angles turn; the target stays as it is.
            return true;
        }
    } catch (const cv::Exception&) {
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not rotate %1").arg(getSourceEntityName()));
        return true;
    }
    // An empty target has no picture 0 to replace, so the first one is added.
    const bool stored = entities.target->getImageCount() == 0 ? entities.target->addImage(turned)
                                                               : entities.target->setImage(turned, 0);
    if (!stored) {
        // The target's other pictures keep another size or depth.
        reportFailure(AE_UNUSABLE_IMAGE, QStringLiteral("Can not store the rotated image in %1").arg(getTargetEntityName()));
    }
    return true;
}

QString CRotate::missingSourceText() const
{
    return QStringLiteral("Can not execute totate algorithm with none image source:%1");
}

bool CRotate::_setAngleValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_angle, value);
}

void CRotate::setValue(int value)
{
    if (m_angle)
        m_angle->setValue(value);
}

int CRotate::getValue() const
{
    // Without a property the angle is 0, which process() treats as a plain copy.
    return m_angle ? m_angle->getValue() : 0;
}

const QString CRotate::NotEightBitText = QStringLiteral("Can only execute rotate algorithm on 8bit image source:%1");

} // namespace Vesk

/*
 * Measures the colour of the light in the source picture and keeps the result as a temperature and
 * a tint for the host to read. process locks the source entity, looks up its picture, runs the
 * grey estimate and converts kelvin and green factor to the control scales. The two members are
 * written only after a successful estimate, so the getters give the last good pair.
 */
#include "algorithms/CAlgorithmAutoWhiteBalance.h"

#include "algorithms/EntityLock.h"
#include "algorithms/WhiteBalance.h"
#include "scene/CImageEntity.h"

namespace Vesk {

CAlgorithmAutoWhiteBalance::CAlgorithmAutoWhiteBalance(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmAutoWhiteBalance::~CAlgorithmAutoWhiteBalance() = default;

void CAlgorithmAutoWhiteBalance::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    // Creating the properties also discards an earlier estimate, so the getters return 0 until the
    // next successful run.
    m_estimatedTemp = 0;
    m_estimatedTint = 0;
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmAutoWhiteBalance::neededEntities() const
{
    // process dereferences entities.source without a check and relies on this request for it.
    return NeedSource;
}

bool CAlgorithmAutoWhiteBalance::process(const SEntities& entities)
{
    // The entity may share another engine instance's pixels: its owner's
    // lock for the look and the estimate.
    EntityLock lock(entities.source);
    const cv::Mat* picture = entities.source->getImage(0);
    if (!picture) {
        reportMissingSource();
        return true;
    }
    SLightEstimate estimate;
    // Both failure cases return before the members are assigned, which keeps temperature and tint
    // a matching pair from one picture. They return true so that the work chain goes on.
    switch (estimateGreyWhiteBalance(*picture, &estimate)) {
    case EGreyEstimate::Estimated:
        break;
    case EGreyEstimate::UnusableImage:
        reportFailure(AE_UNUSABLE_IMAGE, QStringLiteral("Can not estimate the white balance of %1: %2-bit image with "
                                                        "%3 channels, 8-bit or 16-bit with 3 channels is needed")
                                             .arg(getSourceEntityName())
                                             .arg(CImageEntity::depthCode(*picture))
                                             .arg(CImageEntity::channelCount(*picture)));
        return true;
    case EGreyEstimate::NothingCounted:
        reportFailure(AE_OPERATION_FAILED,
                      QStringLiteral("Can not estimate the white balance of %1: no pixel below the clipping level "
                                     "shows the colour of the light")
                          .arg(getSourceEntityName()));
        return true;
    }
    // On the control scales, rounded half up (toward zero below 0.5). A
    // light below 3000 K gives a negative temperature; the colour node
    // clamps it when it comes back as a setting.
    m_estimatedTemp = static_cast<int>(kelvinToTemperature(estimate.kelvin) + 0.5);
    // The cast cuts toward zero: 549.6 + 0.5 = 550.1 is stored as 550, and -3.8 + 0.5 = -3.3 as
    // -3.
    m_estimatedTint = static_cast<int>(greenFactorToTint(estimate.greenFactor) + 0.5);
    return true;
}

QString CAlgorithmAutoWhiteBalance::missingSourceText() const
{
    // The text is returned with its %1 still open, so a new wording has to keep the placeholder.
    return QStringLiteral("Can not execute algorithm with none image source:%1");
}

int CAlgorithmAutoWhiteBalance::getTempValue() const
{
    return m_estimatedTemp;
}

int CAlgorithmAutoWhiteBalance::getTintValue() const
{
    return m_estimatedTint;
}

} // namespace Vesk

/*
 * Runs an unsharp mask over an 8-bit BGR picture, sharpening or smoothing it into the target
 * entity. Three integer properties hold radius, amount and threshold; the public setters go
 * through setValue, and the change handlers pass the new value to forceAndRun. The work is done in
 * process, which locks both entities, checks the source, fits the target, brings the property
 * values into their working ranges and calls unsharpMask. The size from setOrgSize must be stored
 * before a run that is to scale its radius.
 */
#include "algorithms/CAlgorithmSmoothAndSharp.h"

#include "algorithms/EntityLock.h"
#include "algorithms/UnsharpMask.h"
#include "scene/CImageEntity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vesk {

CAlgorithmSmoothAndSharp::CAlgorithmSmoothAndSharp(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmSmoothAndSharp::~CAlgorithmSmoothAndSharp() = default;

void CAlgorithmSmoothAndSharp::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    // The same strings, odd spelling included, stand in the factory's definitions, so both places
    // have to change together. The default of 150 means 1.5 pixels at scale 1.
    m_radius = createProperty<int>(
        "smoomthsp_radius_value", 150,
        bindPropertySetter<CAlgorithmSmoothAndSharp, int, &CAlgorithmSmoothAndSharp::_setRadiusValue>(this));
    m_amount = createProperty<int>(
        "smoomthsp_amont_value", 0,
        bindPropertySetter<CAlgorithmSmoothAndSharp, int, &CAlgorithmSmoothAndSharp::_setAmountValue>(this));
    m_threshold = createProperty<int>(
        "smoomthsp_threshold_value", 0,
        bindPropertySetter<CAlgorithmSmoothAndSharp, int, &CAlgorithmSmoothAndSharp::_setThresholdValue>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmSmoothAndSharp::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmSmoothAndSharp::process(const SEntities& entities)
{
    EntityLock locks(entities.source, entities.target);
    const cv::Mat* source = entities.source->getImage(0);
    if (!source) {
        // Only a missing source picture ends the run with false; the failures further down are
        // reported and still return true.
        reportMissingSource();
        return false;
    }
    // The blur and the combination read and write bytes of BGR pixels.
    if (source->dims != 2 || source->type() != CV_8UC3) {
        reportFailure(AE_UNUSABLE_IMAGE, UnusableText.arg(getSourceEntityName()));
        return true;
    }
    if (!prepareTarget(entities.source, entities.target))
        return true;
    cv::Mat* target = entities.target->getImage(0);
    if (!target || target->dims != 2 || target->type() != CV_8UC3) {
        // The source's size but another format: made anew like the source.
        if (!entities.target->createImage(source->cols, source->rows, CImageEntity::DepthU8, 3, 0)
            || !(target = entities.target->getImage(0)) || target->type() != CV_8UC3) {
            reportFailure(AE_UNUSABLE_IMAGE, UnusableText.arg(getTargetEntityName()));
            return true;
        }
    }

    // A radius chosen for the full-size picture acts alike on a smaller one.
    float scale = 1.0f;
    // Taking the smaller ratio keeps the radius from growing too large when the proportions differ
    // slightly. For a 4000 x 3000 original worked on at 1000 x 750 the scale is 0.25, so a stored
    // 150 gives 1.5 * 0.25 = 0.375 pixels.
    if (m_orgWidth != 0 && m_orgHeight != 0)
        scale = std::min(static_cast<float>(source->cols) / static_cast<float>(m_orgWidth),
                         static_cast<float>(source->rows) / static_cast<float>(m_orgHeight));
    const int radiusValue = m_radius ? m_radius->getValue() : 0;
    // The limit applies after scaling: a stored 2000 is cut to 10 pixels at scale 1 but stays 5 at
    // scale 0.25.
    double radius = std::clamp(radiusValue / 100.0 * scale, 0.0, 10.0);
    const int amount = std::clamp(getAmountValue(), -100, 100);
    const int threshold = std::clamp(getThresholdValue(), 0, 100);
    // Because this follows the clamp, the radius on the small preview is at most about 1 pixel.
    if (source->cols == SmallPreviewWidth)
        radius *= static_cast<double>(0.1f);

    if (!unsharpMask(*source, *target, amount, radius, threshold))
        reportFailure(AE_OUT_OF_MEMORY, QStringLiteral("Can not sharpen %1 into %2")
                                            .arg(getSourceEntityName(), getTargetEntityName()));
    return true;
}

QString CAlgorithmSmoothAndSharp::missingSourceText() const
{
    return QStringLiteral("Can not execute algorithm with none image source:%1");
}

const char* CAlgorithmSmoothAndSharp::mismatchText() const
{
    // The macro only marks the text for Qt's translation tools, under the context "Algorithm"; the
    // string returned here is still the untranslated one.
    return QT_TRANSLATE_NOOP(
        "Algorithm",
        "Unmatching width or height when changing brightness! this will result in Degradation Of Performance");
}

bool CAlgorithmSmoothAndSharp::_setRadiusValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_radius, value);
}

bool CAlgorithmSmoothAndSharp::_setAmountValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_amount, value);
}

bool CAlgorithmSmoothAndSharp::_setThresholdValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_threshold, value);
}

void CAlgorithmSmoothAndSharp::setAmountValue(int value)
{
    if (m_amount)
        m_amount->setValue(value);
}

int CAlgorithmSmoothAndSharp::getAmountValue() const
{
    return m_amount ? m_amount->getValue() : 0;
}

void CAlgorithmSmoothAndSharp::setThresholdValue(int value)
{
    if (m_threshold)
        m_threshold->setValue(value);
}

int CAlgorithmSmoothAndSharp::getThresholdValue() const
{
    return m_threshold ? m_threshold->getValue() : 0;
}

void CAlgorithmSmoothAndSharp::setRadiusValue(double radius)
{
    // Converting a NaN or an out-of-range double to int is undefined: NaN
    // counts as no radius, and the rest is held to the int range.
    if (std::isnan(radius))
        radius = 0.0;
    // Both int limits are exact as doubles, so the cast below stays in range: 149.9 is stored as
    // 149 and 1e12 as 2147483647.
    const double limited = std::max(static_cast<double>(std::numeric_limits<int>::min()),
                                    std::min(radius, static_cast<double>(std::numeric_limits<int>::max())));
    if (m_radius)
        m_radius->setValue(static_cast<int>(limited));
}

double CAlgorithmSmoothAndSharp::getRadiusValue() const
{
    // Gives back the stored hundredths, not pixels: 150 is returned as 150.0.
    return m_radius ? static_cast<double>(m_radius->getValue()) : 0.0;
}

void CAlgorithmSmoothAndSharp::setSacle(int scale)
{
    m_previewScale = scale;
}

void CAlgorithmSmoothAndSharp::setOrgSize(int width, int height)
{
    m_orgWidth = width;
    m_orgHeight = height;
}

const QString CAlgorithmSmoothAndSharp::UnusableText =
    QStringLiteral("Can only sharpen or smooth an 8bit 3 channels image:%1");

} // namespace Vesk

#include "algorithms/CAlgorithmSmoothAndSharp.h"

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

bool CAlgorithmSmoothAndSharp::process(const SEntities&)
{
    // The sharpening comes here.
    return true;
}

QString CAlgorithmSmoothAndSharp::missingSourceText() const
{
    return QStringLiteral("Can not execute algorithm with none image source:%1");
}

const char* CAlgorithmSmoothAndSharp::mismatchText() const
{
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
    // Converting a NaN or an out-of-range double to int is undefined.
    if (!std::isfinite(radius)) {
        logWarning(QStringLiteral("%1: radius %2 refused").arg(getName()).arg(radius));
        return;
    }
    const double limited = std::max(static_cast<double>(std::numeric_limits<int>::min()),
                                    std::min(radius, static_cast<double>(std::numeric_limits<int>::max())));
    if (m_radius)
        m_radius->setValue(static_cast<int>(limited));
}

double CAlgorithmSmoothAndSharp::getRadiusValue() const
{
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

} // namespace Vesk

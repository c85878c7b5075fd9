#include "algorithms/CAlgorithmNoise.h"

namespace Vesk {

CAlgorithmNoise::CAlgorithmNoise(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmNoise::~CAlgorithmNoise() = default;

void CAlgorithmNoise::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_strength = createProperty<int>(
        "strenth_value", -1, bindPropertySetter<CAlgorithmNoise, int, &CAlgorithmNoise::_setStrenthValue>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmNoise::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmNoise::process(const SEntities&)
{
    // The noise reduction comes here.
    return true;
}

QString CAlgorithmNoise::missingSourceText() const
{
    return QStringLiteral("Can not execute noise algorithm with none image source:%1");
}

const char* CAlgorithmNoise::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm", "Unmatching width or height when doing noise! this will result in Degradation Of Performance");
}

bool CAlgorithmNoise::_setStrenthValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_strength, value);
}

void CAlgorithmNoise::setValue(int value)
{
    if (m_strength)
        m_strength->setValue(value);
}

int CAlgorithmNoise::getValue() const
{
    return m_strength ? m_strength->getValue() : 0;
}

void CAlgorithmNoise::setScaleValue(float) { }

float CAlgorithmNoise::getScaleValue()
{
    return 1.0f;
}

} // namespace Vesk

#include "algorithms/CAlgorithmImageEnhance.h"

namespace Vesk {

CAlgorithmImageEnhance::CAlgorithmImageEnhance(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmImageEnhance::~CAlgorithmImageEnhance() = default;

void CAlgorithmImageEnhance::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_strength = createProperty<int>(
        "strenth_value", 0,
        bindPropertySetter<CAlgorithmImageEnhance, int, &CAlgorithmImageEnhance::_setStrenthValue>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmImageEnhance::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmImageEnhance::process(const SEntities&)
{
    // The enhancement comes here.
    return true;
}

QString CAlgorithmImageEnhance::missingSourceText() const
{
    return QStringLiteral("Can not execute IE algorithm with none image source:%1");
}

const char* CAlgorithmImageEnhance::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm", "Unmatching width or height when do ImageEnhance! this will result in Degradation Of Performance");
}

bool CAlgorithmImageEnhance::_setStrenthValue(IPropertyBase*, const int& value)
{
    return forceAndRun(m_strength, value);
}

void CAlgorithmImageEnhance::setValue(int value)
{
    if (m_strength)
        m_strength->setValue(value);
}

int CAlgorithmImageEnhance::getValue() const
{
    return m_strength ? m_strength->getValue() : 0;
}

} // namespace Vesk

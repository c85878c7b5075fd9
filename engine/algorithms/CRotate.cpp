#include "algorithms/CRotate.h"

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
    return NeedSource | NeedTarget;
}

bool CRotate::process(const SEntities&)
{
    // The rotation comes here.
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
    return m_angle ? m_angle->getValue() : 0;
}

const QString CRotate::NotEightBitText = QStringLiteral("Can only execute rotate algorithm on 8bit image source:%1");

} // namespace Vesk

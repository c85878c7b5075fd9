#include "algorithms/CAlgorithmImageBlend.h"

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

bool CAlgorithmImageBlend::process(const SEntities&)
{
    // The blend comes here.
    return true;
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

} // namespace Vesk

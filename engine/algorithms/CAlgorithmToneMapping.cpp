#include "algorithms/CAlgorithmToneMapping.h"

namespace Vesk {

CAlgorithmToneMapping::CAlgorithmToneMapping(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmToneMapping::~CAlgorithmToneMapping() = default;

void CAlgorithmToneMapping::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createSecondNameProperty(
        "merge_result_name",
        bindPropertySetter<CAlgorithmToneMapping, QString, &CAlgorithmToneMapping::_setMergeResultEntityName>(this));
    createTargetNameProperty();
    m_tomType = createProperty<int>(
        "tom_type", 0, bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setTOMType>(this));
    m_ltbStrength = createProperty<int>(
        "ltb_strength_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setLTBStrengthValue>(this));
    m_lteStrength = createProperty<int>(
        "lte_strength_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setLTEStrengthValue>(this));
    m_ftcStrength = createProperty<int>(
        "ftc_strength_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setFTCStrengthValue>(this));
    m_ltbLocalLighting = createProperty<int>(
        "ltb_locallighting_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setLTBLocalLightingValue>(this));
    m_lteFillLight = createProperty<int>(
        "lte_filllight_value", 0,
        bindPropertySetter<CAlgorithmToneMapping, int, &CAlgorithmToneMapping::_setLTEFillLightValue>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmToneMapping::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmToneMapping::process(const SEntities&)
{
    // The tone mapping comes here.
    return true;
}

QString CAlgorithmToneMapping::missingSourceText() const
{
    return QStringLiteral("Can not execute tone mapping algorithm with none image source:%1");
}

bool CAlgorithmToneMapping::_setMergeResultEntityName(IPropertyBase*, const QString&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setTOMType(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setLTBStrengthValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setLTEStrengthValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setFTCStrengthValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setLTBLocalLightingValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

bool CAlgorithmToneMapping::_setLTEFillLightValue(IPropertyBase*, const int&)
{
    return runAfterChange();
}

void CAlgorithmToneMapping::setMergeResultEntityName(QString name)
{
    if (m_secondName)
        m_secondName->setValue(name);
}

QString CAlgorithmToneMapping::getMergeResultEntityName()
{
    return m_secondName ? m_secondName->getValue() : QString();
}

void CAlgorithmToneMapping::setLTBStrengthValue(int value)
{
    if (m_ltbStrength)
        m_ltbStrength->setValue(value);
}

int CAlgorithmToneMapping::getLTBStrengthValue() const
{
    return m_ltbStrength ? m_ltbStrength->getValue() : 0;
}

void CAlgorithmToneMapping::setLTEStrengthValue(int value)
{
    if (m_lteStrength)
        m_lteStrength->setValue(value);
}

int CAlgorithmToneMapping::getLTEStrengthValue() const
{
    return m_lteStrength ? m_lteStrength->getValue() : 0;
}

void CAlgorithmToneMapping::setFTCStrengthValue(int value)
{
    if (m_ftcStrength)
        m_ftcStrength->setValue(value);
}

int CAlgorithmToneMapping::getFTCStrengthValue() const
{
    return m_ftcStrength ? m_ftcStrength->getValue() : 0;
}

void CAlgorithmToneMapping::setLTBLocalLightingValue(int value)
{
    if (m_ltbLocalLighting)
        m_ltbLocalLighting->setValue(value);
}

int CAlgorithmToneMapping::getLTBLocalLightingValue() const
{
    return m_ltbLocalLighting ? m_ltbLocalLighting->getValue() : 0;
}

void CAlgorithmToneMapping::setLTEFillLightValue(int value)
{
    if (m_lteFillLight)
        m_lteFillLight->setValue(value);
}

int CAlgorithmToneMapping::getLTEFillLightValue() const
{
    return m_lteFillLight ? m_lteFillLight->getValue() : 0;
}

void CAlgorithmToneMapping::setTMOType(EToneMappingType type)
{
    if (m_tomType)
        m_tomType->setValue(static_cast<int>(type));
}

CAlgorithmToneMapping::EToneMappingType CAlgorithmToneMapping::getTOMType()
{
    return static_cast<EToneMappingType>(m_tomType ? m_tomType->getValue() : 0);
}

void CAlgorithmToneMapping::setSourceFileName(QString name)
{
    m_sourceFileName = name;
}

QString CAlgorithmToneMapping::getSourceFileName()
{
    return m_sourceFileName;
}

void CAlgorithmToneMapping::setResizeMerge(bool resize)
{
    m_resizeMerge = resize;
}

void CAlgorithmToneMapping::setResizeNone(bool resize)
{
    m_resizeNone = resize;
}

} // namespace Vesk

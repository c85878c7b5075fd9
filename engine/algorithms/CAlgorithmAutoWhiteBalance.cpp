#include "algorithms/CAlgorithmAutoWhiteBalance.h"

namespace Vesk {

CAlgorithmAutoWhiteBalance::CAlgorithmAutoWhiteBalance(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmAutoWhiteBalance::~CAlgorithmAutoWhiteBalance() = default;

void CAlgorithmAutoWhiteBalance::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    m_estimatedTemp = 0;
    m_estimatedTint = 0;
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmAutoWhiteBalance::neededEntities() const
{
    return NeedSource;
}

bool CAlgorithmAutoWhiteBalance::process(const SEntities&)
{
    // The estimate comes here.
    return true;
}

QString CAlgorithmAutoWhiteBalance::missingSourceText() const
{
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

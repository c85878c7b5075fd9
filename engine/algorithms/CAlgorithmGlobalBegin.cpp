#include "algorithms/CAlgorithmGlobalBegin.h"

namespace Vesk {

CAlgorithmGlobalBegin::CAlgorithmGlobalBegin(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmGlobalBegin::~CAlgorithmGlobalBegin() = default;

void CAlgorithmGlobalBegin::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmGlobalBegin::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmGlobalBegin::process(const SEntities&)
{
    // The reset of the adjustment context comes here.
    return true;
}

QString CAlgorithmGlobalBegin::missingSourceText() const
{
    return QStringLiteral("Can not execute algorithm with none image source:%1");
}

const char* CAlgorithmGlobalBegin::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm",
        "Unmatching width or height when beginning global algorithms! this will result in Degradation Of Performance");
}

} // namespace Vesk

#include "algorithms/CAlgorithmGlobalConvertGray.h"

namespace Vesk {

CAlgorithmGlobalConvertGray::CAlgorithmGlobalConvertGray(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmGlobalConvertGray::~CAlgorithmGlobalConvertGray() = default;

void CAlgorithmGlobalConvertGray::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmGlobalConvertGray::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmGlobalConvertGray::process(const SEntities&)
{
    // The grey conversion comes here.
    return true;
}

const char* CAlgorithmGlobalConvertGray::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm",
        "Unmatching width or height when converting to gray! this will result in Degradation Of Performance");
}

} // namespace Vesk

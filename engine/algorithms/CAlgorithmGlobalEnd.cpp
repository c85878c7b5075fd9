#include "algorithms/CAlgorithmGlobalEnd.h"

namespace Vesk {

CAlgorithmGlobalEnd::CAlgorithmGlobalEnd(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmGlobalEnd::~CAlgorithmGlobalEnd() = default;

void CAlgorithmGlobalEnd::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmGlobalEnd::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmGlobalEnd::process(const SEntities&)
{
    // The one-pass apply comes here.
    return true;
}

QString CAlgorithmGlobalEnd::missingSourceText() const
{
    return QStringLiteral("Can not execute algorithm with none image source:%1");
}

const char* CAlgorithmGlobalEnd::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm",
        "Unmatching width or height when apply global algorithms! this will result in Degradation Of Performance");
}

void CAlgorithmGlobalEnd::setIsSavethread(bool save)
{
    m_isSavethread = save;
}

} // namespace Vesk

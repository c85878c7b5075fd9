#include "algorithms/CAlgorithmMerge.h"

namespace Vesk {

CAlgorithmMerge::CAlgorithmMerge(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmMerge::~CAlgorithmMerge() = default;

void CAlgorithmMerge::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmMerge::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmMerge::process(const SEntities&)
{
    // The merge comes here.
    return true;
}

QString CAlgorithmMerge::missingSourceText() const
{
    return QStringLiteral("Can not execute merge algorithm with none image source:%1");
}

void CAlgorithmMerge::setAlignment(bool alignment)
{
    m_alignment = alignment;
}

void CAlgorithmMerge::setAntiGhost(bool antiGhost)
{
    m_antiGhost = antiGhost;
}

void CAlgorithmMerge::setIsSaveHDR(bool save)
{
    m_saveHDR = save;
}

} // namespace Vesk

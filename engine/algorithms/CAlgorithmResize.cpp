#include "algorithms/CAlgorithmResize.h"

namespace Vesk {

CAlgorithmResize::CAlgorithmResize(CBase* base, CBaseObjectFactory* factory)
    : CAlgorithmNode(base, factory)
{
}

CAlgorithmResize::~CAlgorithmResize() = default;

void CAlgorithmResize::createProperties(PropertyValueMap& values)
{
    createSourceNameProperty();
    createTargetNameProperty();
    m_keepRatio = createProperty<bool>(
        "keep_ratio", false, bindPropertySetter<CAlgorithmResize, bool, &CAlgorithmResize::_setKeepAspectRatio>(this));
    CAlgorithmNode::createProperties(values);
}

int CAlgorithmResize::neededEntities() const
{
    return NeedSource | NeedTarget;
}

bool CAlgorithmResize::process(const SEntities&)
{
    // The resize comes here.
    return true;
}

QString CAlgorithmResize::missingSourceText() const
{
    return QStringLiteral("Can not execute resize algorithm with none image source:%1");
}

const char* CAlgorithmResize::mismatchText() const
{
    return QT_TRANSLATE_NOOP(
        "Algorithm", "Unmatching w/h or depth or channels when resize! this will result in Degradation Of Performance");
}

bool CAlgorithmResize::_setKeepAspectRatio(IPropertyBase*, const bool&)
{
    return runAfterChange();
}

} // namespace Vesk

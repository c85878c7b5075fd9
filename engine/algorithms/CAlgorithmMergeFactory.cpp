/*
 * Describes the merge node type to the engine and makes its nodes: a static slot supplies the
 * function that builds this factory, and createObject passes each node to the shared set-up.
 */
#include "algorithms/CAlgorithmMergeFactory.h"

#include "algorithms/CAlgorithmMerge.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmMergeSlot(BFS_ALGORITHM_MERGE, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmMergeFactory(base, nullptr);
});

} // namespace

CAlgorithmMergeFactory::CAlgorithmMergeFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmMerge"), QStringLiteral("Merge"), 29,
                            QStringLiteral("images/billboardset.svg"), QStringLiteral("AlgorithmMerge"))
{
    // Two definitions suffice, as alignment and ghost reduction are plain members of the node, not
    // properties.
    addTargetNameDefinition();
    addSourceNameDefinition();
}

CAlgorithmMergeFactory::~CAlgorithmMergeFactory() = default;

CBaseObjectFactory* CAlgorithmMergeFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmMergeFactory(getBase(), param);
    // Carried over by hand, because the constructor takes no type id.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmMergeFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmMerge(getBase(), this), parent, values);
}

} // namespace Vesk

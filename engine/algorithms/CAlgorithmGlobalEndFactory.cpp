/*
 * Provides the engine with nodes that finish a global adjustment run, created by a factory that a
 * static slot produces on demand.
 */
#include "algorithms/CAlgorithmGlobalEndFactory.h"

#include "algorithms/CAlgorithmGlobalEnd.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmGlobalEndSlot(BFS_ALGORITHM_GLOBAL_END, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmGlobalEndFactory(base, nullptr);
});

} // namespace

CAlgorithmGlobalEndFactory::CAlgorithmGlobalEndFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmGlobalEnd"), QStringLiteral("AGEnd"), 40,
                            QStringLiteral("images/uparrow.svg"), QStringLiteral("AlgorithmGlobalEnd"))
{
    // Both entities are declared because the end node reads the source and writes the target.
    addTargetNameDefinition();
    addSourceNameDefinition();
}

CAlgorithmGlobalEndFactory::~CAlgorithmGlobalEndFactory() = default;

CBaseObjectFactory* CAlgorithmGlobalEndFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmGlobalEndFactory(getBase(), param);
    // Set after construction, as the constructor has no parameter for the type id.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmGlobalEndFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    // Passes this factory to the node, whose protected constructor is open to it as a friend.
    return setUpAlgorithmNode(new CAlgorithmGlobalEnd(getBase(), this), parent, values);
}

} // namespace Vesk

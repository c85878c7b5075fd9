/*
 * Makes the node that opens a global adjustment run available to the engine: a static slot holds a
 * creator function for the factory, and the factory builds and sets up each node on request.
 */
#include "algorithms/CAlgorithmGlobalBeginFactory.h"

#include "algorithms/CAlgorithmGlobalBegin.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

// Constructed during static initialization; the lambda captures nothing and creates the factory
// only when it is called with a base.
const CBuiltinFactories::Slot algorithmGlobalBeginSlot(BFS_ALGORITHM_GLOBAL_BEGIN, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmGlobalBeginFactory(base, nullptr);
});

} // namespace

CAlgorithmGlobalBeginFactory::CAlgorithmGlobalBeginFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmGlobalBegin"), QStringLiteral("AGBegin"), 39,
                            QStringLiteral("images/downarrow.svg"), QStringLiteral("AlgorithmGlobalBegin"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
}

CAlgorithmGlobalBeginFactory::~CAlgorithmGlobalBeginFactory() = default;

CBaseObjectFactory* CAlgorithmGlobalBeginFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmGlobalBeginFactory(getBase(), param);
    // The constructor takes no type id, so the copy gets it here.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmGlobalBeginFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmGlobalBegin(getBase(), this), parent, values);
}

} // namespace Vesk

/*
 * Makes the saturation nodes and describes their properties. A static slot offers the engine a way
 * to build the factory, the constructor declares the keys, and createObject passes each new node
 * through the set-up inherited from CAlgorithmNodeFactory.
 */
#include "algorithms/CAlgorithmGlobalSaturationFactory.h"

#include "algorithms/CAlgorithmGlobalSaturation.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

// The lambda needs a CBase only when it is called, so this static object can be built without one.
const CBuiltinFactories::Slot algorithmGlobalSaturationSlot(BFS_ALGORITHM_GLOBAL_SATURATION, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmGlobalSaturationFactory(base, nullptr);
});

} // namespace

CAlgorithmGlobalSaturationFactory::CAlgorithmGlobalSaturationFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmGlobalSaturation"), QStringLiteral("AGSaturation"),
                            31, QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmGlobal_Saturation"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    addPropertyDefinition(QStringLiteral("saturation_value"), QStringLiteral("Saturation"),
                          QStringLiteral("saturation value"), PT_INT, true, true, true);
}

CAlgorithmGlobalSaturationFactory::~CAlgorithmGlobalSaturationFactory() = default;

CBaseObjectFactory* CAlgorithmGlobalSaturationFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmGlobalSaturationFactory(getBase(), param);
    // The constructor call above does not pass on the id, so it is copied here.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmGlobalSaturationFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmGlobalSaturation(getBase(), this), parent, values);
}

} // namespace Vesk

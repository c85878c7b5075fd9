/*
 * Makes the noise node type available to the engine. A file-level slot object ties
 * BFS_ALGORITHM_NOISE to a function that creates the factory, whose constructor passes the type
 * settings up and adds the property definitions; createObject then makes a node and lets
 * setUpAlgorithmNode complete it.
 */
#include "algorithms/CAlgorithmNoiseFactory.h"

#include "algorithms/CAlgorithmNoise.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmNoiseSlot(BFS_ALGORITHM_NOISE, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmNoiseFactory(base, nullptr);
});

} // namespace

CAlgorithmNoiseFactory::CAlgorithmNoiseFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmNoise"), QStringLiteral("Noise"), 28,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("Algorithm_Noise"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // Spelled exactly as in CAlgorithmNoise::createProperties; a change on one side alone would
    // part the definition from its property.
    addPropertyDefinition(QStringLiteral("strenth_value"), QStringLiteral("Strenth Value"),
                          QStringLiteral("noise strenth value"), PT_INT, true, true, true);
}

CAlgorithmNoiseFactory::~CAlgorithmNoiseFactory() = default;

CBaseObjectFactory* CAlgorithmNoiseFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmNoiseFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmNoiseFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmNoise(getBase(), this), parent, values);
}

} // namespace Vesk

/*
 * Offers brightness nodes to the engine: the static slot creates the factory, whose constructor
 * declares the node's editable properties and whose createObject builds nodes that carry them.
 */
#include "algorithms/CAlgorithmGlobalBrightnessFactory.h"

#include "algorithms/CAlgorithmGlobalBrightness.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmGlobalBrightnessSlot(BFS_ALGORITHM_GLOBAL_BRIGHTNESS, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmGlobalBrightnessFactory(base, nullptr);
});

} // namespace

CAlgorithmGlobalBrightnessFactory::CAlgorithmGlobalBrightnessFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmGlobalBrightness"), QStringLiteral("AGBrightness"),
                            18, QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmGlobal_Brightness"))
{
    // Target is defined before source here, while the node creates source_name first.
    addTargetNameDefinition();
    addSourceNameDefinition();
    // The name and PT_INT must agree with the createProperty<int> call for "brightness_value" in
    // the node.
    addPropertyDefinition(QStringLiteral("brightness_value"), QStringLiteral("Brightness"),
                          QStringLiteral("brightness value"), PT_INT, true, true, true);
}

CAlgorithmGlobalBrightnessFactory::~CAlgorithmGlobalBrightnessFactory() = default;

CBaseObjectFactory* CAlgorithmGlobalBrightnessFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmGlobalBrightnessFactory(getBase(), param);
    // The constructor arguments do not include the type id, so a duplicate needs it set
    // separately.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmGlobalBrightnessFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmGlobalBrightness(getBase(), this), parent, values);
}

} // namespace Vesk

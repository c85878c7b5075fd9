/*
 * Describes the light and dark node type to the engine and makes its nodes. A static slot gives
 * CBuiltinFactories a function that builds this factory for an engine instance; createObject then
 * hands each new node to the set-up shared by the algorithm factories.
 */
#include "algorithms/CAlgorithmLightDarkFactory.h"

#include "algorithms/CAlgorithmLightDark.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmLightDarkSlot(BFS_ALGORITHM_LIGHT_DARK, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmLightDarkFactory(base, nullptr);
});

} // namespace

CAlgorithmLightDarkFactory::CAlgorithmLightDarkFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmLightDark"), QStringLiteral("ALightDark"), 34,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmGlobal_LightDark"))
{
    // A node can create only properties defined here: its property makers return null for a name
    // without a definition.
    addTargetNameDefinition();
    addSourceNameDefinition();
    addPropertyDefinition(QStringLiteral("light_value"), QStringLiteral("Light"), QStringLiteral("light value"), PT_INT,
                          true, true, true);
    addPropertyDefinition(QStringLiteral("dark_value"), QStringLiteral("Dark"), QStringLiteral("dark value"), PT_INT,
                          true, true, true);
}

CAlgorithmLightDarkFactory::~CAlgorithmLightDarkFactory() = default;

CBaseObjectFactory* CAlgorithmLightDarkFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmLightDarkFactory(getBase(), param);
    // The constructor takes no type id, so the copy has to be given this factory's id by hand.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmLightDarkFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmLightDark(getBase(), this), parent, values);
}

} // namespace Vesk

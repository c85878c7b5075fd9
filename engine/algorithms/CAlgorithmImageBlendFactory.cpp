/*
 * Makes the blend nodes and declares the entity names and the blend share they work with.
 * Duplicates go through the same constructor, so a property added there reaches them as well.
 */
#include "algorithms/CAlgorithmImageBlendFactory.h"

#include "algorithms/CAlgorithmImageBlend.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmImageBlendSlot(BFS_ALGORITHM_IMAGE_BLEND, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmImageBlendFactory(base, nullptr);
});

} // namespace

CAlgorithmImageBlendFactory::CAlgorithmImageBlendFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmImageBlend"), QStringLiteral("AGBlend"), 32,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmImage_Blend"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // The key must stay the one CAlgorithmImageBlend::createProperties uses for its second entity
    // name.
    addEntityNameDefinition(QStringLiteral("blend_name"), QStringLiteral("Blend Name"),
                            QStringLiteral("Blend image entity name"));
    // The node creates this property with -1, which its process treats like 0: the source is
    // copied and no blend picture is needed.
    addPropertyDefinition(QStringLiteral("blend_value"), QStringLiteral("Blend"), QStringLiteral("blend value"), PT_INT,
                          true, true, true);
}

CAlgorithmImageBlendFactory::~CAlgorithmImageBlendFactory() = default;

CBaseObjectFactory* CAlgorithmImageBlendFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmImageBlendFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmImageBlendFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmImageBlend(getBase(), this), parent, values);
}

} // namespace Vesk

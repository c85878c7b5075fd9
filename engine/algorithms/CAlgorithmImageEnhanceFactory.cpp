/*
 * Makes the enhancement nodes. The properties declared in the constructor describe what
 * CAlgorithmImageEnhance::createProperties gives each node, so the two lists have to change
 * together.
 */
#include "algorithms/CAlgorithmImageEnhanceFactory.h"

#include "algorithms/CAlgorithmImageEnhance.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmImageEnhanceSlot(BFS_ALGORITHM_IMAGE_ENHANCE, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmImageEnhanceFactory(base, nullptr);
});

} // namespace

CAlgorithmImageEnhanceFactory::CAlgorithmImageEnhanceFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmImageEnhance"), QStringLiteral("ImageEnhance"), 27,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("Algorithm_ImageEnhance"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // The spelling strenth_value is the key itself and matches the node's own; changing it here
    // alone would leave the two with different names.
    addPropertyDefinition(QStringLiteral("strenth_value"), QStringLiteral("Strenth Value"),
                          QStringLiteral("Image Enhance strenth value"), PT_INT, true, true, true);
}

CAlgorithmImageEnhanceFactory::~CAlgorithmImageEnhanceFactory() = default;

CBaseObjectFactory* CAlgorithmImageEnhanceFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmImageEnhanceFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmImageEnhanceFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    // The node's constructor is protected; this factory reaches it as a declared friend.
    return setUpAlgorithmNode(new CAlgorithmImageEnhance(getBase(), this), parent, values);
}

} // namespace Vesk

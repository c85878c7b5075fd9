/*
 * Registers the contrast node with the engine through a static slot; the factory declares the
 * node's properties once and passes itself to each node it creates.
 */
#include "algorithms/CAlgorithmGlobalContrastFactory.h"

#include "algorithms/CAlgorithmGlobalContrast.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmGlobalContrastSlot(BFS_ALGORITHM_GLOBAL_CONTRAST, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmGlobalContrastFactory(base, nullptr);
});

} // namespace

CAlgorithmGlobalContrastFactory::CAlgorithmGlobalContrastFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmGlobalContrast"), QStringLiteral("AGContrast"), 30,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmGlobal_Contrast"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // The string ties this definition to the property the node creates under the same name; rename
    // both together, and keep PT_INT in step with the node's int property.
    addPropertyDefinition(QStringLiteral("contrast_value"), QStringLiteral("Contrast"),
                          QStringLiteral("contrast value"), PT_INT, true, true, true);
}

CAlgorithmGlobalContrastFactory::~CAlgorithmGlobalContrastFactory() = default;

CBaseObjectFactory* CAlgorithmGlobalContrastFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmGlobalContrastFactory(getBase(), param);
    // Carries over the id of this factory, which the constructor cannot receive.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmGlobalContrastFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    // The node's constructor is protected; the factory reaches it as a friend.
    return setUpAlgorithmNode(new CAlgorithmGlobalContrast(getBase(), this), parent, values);
}

} // namespace Vesk

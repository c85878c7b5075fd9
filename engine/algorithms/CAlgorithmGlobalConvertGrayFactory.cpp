/*
 * Lets the engine create gray conversion nodes by way of a static slot and a factory that
 * duplicates itself for another param and builds the nodes.
 */
#include "algorithms/CAlgorithmGlobalConvertGrayFactory.h"

#include "algorithms/CAlgorithmGlobalConvertGray.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

// The slot runs its constructor at static initialization, while the factory itself waits until the
// lambda is called.
const CBuiltinFactories::Slot algorithmGlobalConvertGraySlot(BFS_ALGORITHM_GLOBAL_CONVERT_GRAY, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmGlobalConvertGrayFactory(base, nullptr);
});

} // namespace

CAlgorithmGlobalConvertGrayFactory::CAlgorithmGlobalConvertGrayFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmGlobalConvertGray"), QStringLiteral("AGConvertGray"),
                            17, QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmGlobal_ConvertGray"))
{
    // These two names are the whole set, matching the node's own createProperties, which adds no
    // value property.
    addTargetNameDefinition();
    addSourceNameDefinition();
}

CAlgorithmGlobalConvertGrayFactory::~CAlgorithmGlobalConvertGrayFactory() = default;

CBaseObjectFactory* CAlgorithmGlobalConvertGrayFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmGlobalConvertGrayFactory(getBase(), param);
    // Without this the copy would keep whatever id its constructor left.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmGlobalConvertGrayFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmGlobalConvertGray(getBase(), this), parent, values);
}

} // namespace Vesk

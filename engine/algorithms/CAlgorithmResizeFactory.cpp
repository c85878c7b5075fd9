/*
 * Makes the resize node type available to the engine. The slot object links BFS_ALGORITHM_RESIZE
 * to a function that creates the factory; the constructor supplies the type settings and property
 * definitions, and createObject leaves the naming and the parent of each new node to
 * setUpAlgorithmNode.
 */
#include "algorithms/CAlgorithmResizeFactory.h"

#include "algorithms/CAlgorithmResize.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmResizeSlot(BFS_ALGORITHM_RESIZE, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmResizeFactory(base, nullptr);
});

} // namespace

CAlgorithmResizeFactory::CAlgorithmResizeFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmResize"), QStringLiteral("AGResize"), 18,
                            QStringLiteral("images/sendtoback.png"), QStringLiteral("AlgorithmResize"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    addPropertyDefinition(QStringLiteral("keep_ratio"), QStringLiteral("Keep Aspect Ratio"),
                          QStringLiteral("keep source aspect ratio"), PT_BOOL, true, true, true);
}

CAlgorithmResizeFactory::~CAlgorithmResizeFactory() = default;

CBaseObjectFactory* CAlgorithmResizeFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmResizeFactory(getBase(), param);
    // The constructor builds the settings and definitions anew, but it does not know the type ID,
    // which has to be carried over.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmResizeFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmResize(getBase(), this), parent, values);
}

} // namespace Vesk

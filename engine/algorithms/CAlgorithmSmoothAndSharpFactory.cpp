/*
 * Creates the sharpen-and-smooth nodes and defines the properties an editor can show for them. A
 * namespace-scope slot offers a creator function for the built-in factories, and createObject
 * passes a new node to setUpAlgorithmNode.
 */
#include "algorithms/CAlgorithmSmoothAndSharpFactory.h"

#include "algorithms/CAlgorithmSmoothAndSharp.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmSmoothAndSharpSlot(BFS_ALGORITHM_SMOOTH_AND_SHARP, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmSmoothAndSharpFactory(base, nullptr);
});

} // namespace

CAlgorithmSmoothAndSharpFactory::CAlgorithmSmoothAndSharpFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmSmoothAndSharp"), QStringLiteral("Smooth and Sharp"),
                            20, QStringLiteral("images/scenelogic.svg"), QStringLiteral("Algorithm_SmoonthSharp"))
{
    // The target is defined before the source here, while the node creates its source property
    // first.
    addTargetNameDefinition();
    addSourceNameDefinition();
    // This name and the two below are spelled as in the node's createProperties, so a renamed
    // property has to change in both files.
    addPropertyDefinition(QStringLiteral("smoomthsp_radius_value"), QStringLiteral("radiusvalue"),
                          QStringLiteral("radius value"), PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("smoomthsp_amont_value"), QStringLiteral("amontvalue"),
                          QStringLiteral("amont value"), PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("smoomthsp_threshold_value"), QStringLiteral("thresholdvalue"),
                          QStringLiteral("threshold value"), PT_INT, true, true, true);
}

CAlgorithmSmoothAndSharpFactory::~CAlgorithmSmoothAndSharpFactory() = default;

CBaseObjectFactory* CAlgorithmSmoothAndSharpFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmSmoothAndSharpFactory(getBase(), param);
    // The constructor has no parameter for the type id; without this line the copy would not carry
    // the id of its origin.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmSmoothAndSharpFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmSmoothAndSharp(getBase(), this), parent, values);
}

} // namespace Vesk

/*
 * Provides the tone-curve node type through a built-in slot, from the type's description to the
 * creation of each node.
 */
#include "algorithms/CAlgorithmCurveFactory.h"

#include "algorithms/CAlgorithmCurve.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmCurveSlot(BFS_ALGORITHM_CURVE, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmCurveFactory(base, nullptr);
});

} // namespace

CAlgorithmCurveFactory::CAlgorithmCurveFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmCurve"), QStringLiteral("ACurve"), 37,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmGlobal_Curve"))
{
    // Only the two entity names are defined. The control points are a plain member of the node, so
    // they have no definition here and must be set on the node with setCurveValue.
    addTargetNameDefinition();
    addSourceNameDefinition();
}

CAlgorithmCurveFactory::~CAlgorithmCurveFactory() = default;

CBaseObjectFactory* CAlgorithmCurveFactory::duplicate(void* param)
{
    // The copy shares the engine instance but takes the caller's param, not this factory's.
    auto* copy = new CAlgorithmCurveFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmCurveFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmCurve(getBase(), this), parent, values);
}

} // namespace Vesk

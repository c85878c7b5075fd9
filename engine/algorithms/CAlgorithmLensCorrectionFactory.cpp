/*
 * Makes the vignette correction nodes, from the static slot through the factory to the node. The
 * factory holds the description of the properties; the node holds their values and limits them
 * when it runs.
 */
#include "algorithms/CAlgorithmLensCorrectionFactory.h"

#include "algorithms/CAlgorithmLensCorrection.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmLensCorrectionSlot(BFS_ALGORITHM_LENS_CORRECTION, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmLensCorrectionFactory(base, nullptr);
});

} // namespace

CAlgorithmLensCorrectionFactory::CAlgorithmLensCorrectionFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmLensCorrection"), QStringLiteral("AGLensCorrection"),
                            38, QStringLiteral("images/scenelogic.svg"), QStringLiteral("Algorithm_LensCorrection"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // No range is given here; the node's process limits this value to -100..100 and the midpoint
    // to -150..150.
    addPropertyDefinition(QStringLiteral("amount_value"), QStringLiteral("LensCorrection"),
                          QStringLiteral("amount value"), PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("midpoint_value"), QStringLiteral("LensCorrection"),
                          QStringLiteral("midpoint value"), PT_INT, true, true, true);
}

CAlgorithmLensCorrectionFactory::~CAlgorithmLensCorrectionFactory() = default;

CBaseObjectFactory* CAlgorithmLensCorrectionFactory::duplicate(void* param)
{
    // The copy shares this factory's CBase but takes its own param, and gets the type id
    // separately below.
    auto* copy = new CAlgorithmLensCorrectionFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmLensCorrectionFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmLensCorrection(getBase(), this), parent, values);
}

} // namespace Vesk

/*
 * Supplies the exposure node type to each engine instance that asks its built-in slot for a
 * factory. The factory carries the type's description and property definitions, and hands each new
 * node to the shared setup together with the parent and the initial values.
 */
#include "algorithms/CAlgorithmExposureFactory.h"

#include "algorithms/CAlgorithmExposure.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmExposureSlot(BFS_ALGORITHM_EXPOSURE, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmExposureFactory(base, nullptr);
});

} // namespace

CAlgorithmExposureFactory::CAlgorithmExposureFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmExposure"), QStringLiteral("AExposure"), 33,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmGlobal_Exposure"))
{
    // Target is defined before source, the reverse of the order in which the node creates these
    // properties.
    addTargetNameDefinition();
    addSourceNameDefinition();
    addPropertyDefinition(QStringLiteral("exposure_value"), QStringLiteral("Exposure"),
                          QStringLiteral("exposure value"), PT_INT, true, true, true);
}

CAlgorithmExposureFactory::~CAlgorithmExposureFactory() = default;

CBaseObjectFactory* CAlgorithmExposureFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmExposureFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmExposureFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    // Passing this ties the new node to the factory that made it, a duplicate included.
    return setUpAlgorithmNode(new CAlgorithmExposure(getBase(), this), parent, values);
}

} // namespace Vesk

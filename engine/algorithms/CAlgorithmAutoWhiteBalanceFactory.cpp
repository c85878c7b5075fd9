/*
 * Offers the white-balance estimator as a built-in node type: the slot's function makes a factory
 * per engine instance, and that factory describes the type and creates its nodes.
 */
#include "algorithms/CAlgorithmAutoWhiteBalanceFactory.h"

#include "algorithms/CAlgorithmAutoWhiteBalance.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmAutoWhiteBalanceSlot(BFS_ALGORITHM_AUTO_WHITE_BALANCE, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmAutoWhiteBalanceFactory(base, nullptr);
});

} // namespace

CAlgorithmAutoWhiteBalanceFactory::CAlgorithmAutoWhiteBalanceFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmAutoWhiteBalance"), QStringLiteral("AAWhiteBalance"),
                            18, QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmAuto_WhiteBalance"))
{
    // The only definition added here, matching the single property the node creates itself; the
    // estimate is not a property.
    addSourceNameDefinition();
}

CAlgorithmAutoWhiteBalanceFactory::~CAlgorithmAutoWhiteBalanceFactory() = default;

CBaseObjectFactory* CAlgorithmAutoWhiteBalanceFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmAutoWhiteBalanceFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmAutoWhiteBalanceFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    // The sibling factories leave out the last argument, so this call cannot be swapped with
    // theirs unchanged.
    return setUpAlgorithmNode(new CAlgorithmAutoWhiteBalance(getBase(), this), parent, values, false);
}

} // namespace Vesk

/*
 * Describes the white and black point node to the engine and creates its instances. A registration
 * constant supplies the function that makes the factory for a given base, the constructor adds the
 * property definitions, and createObject() passes each new node through the shared set-up.
 */
#include "algorithms/CAlgorithmWhiteBlackPointFactory.h"

#include "algorithms/CAlgorithmWhiteBlackPoint.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmWhiteBlackPointSlot(BFS_ALGORITHM_WHITE_BLACK_POINT, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmWhiteBlackPointFactory(base, nullptr);
});

} // namespace

// The first string is the node type and the last one the stem of new nodes' names; here they
// differ, so one cannot stand in for the other.
CAlgorithmWhiteBlackPointFactory::CAlgorithmWhiteBlackPointFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmWhiteBlackPoint"), QStringLiteral("AWhiteBlackPoint"),
                            35, QStringLiteral("images/scenelogic.svg"),
                            QStringLiteral("AlgorithmGlobal_WhiteBlackPoint"))
{
    // The target is defined before the source, while the node creates its source property first.
    addTargetNameDefinition();
    addSourceNameDefinition();
    addPropertyDefinition(QStringLiteral("white_value"), QStringLiteral("White"), QStringLiteral("white value"), PT_INT,
                          true, true, true);
    addPropertyDefinition(QStringLiteral("black_value"), QStringLiteral("Black"), QStringLiteral("black value"), PT_INT,
                          true, true, true);
}

CAlgorithmWhiteBlackPointFactory::~CAlgorithmWhiteBlackPointFactory() = default;

CBaseObjectFactory* CAlgorithmWhiteBlackPointFactory::duplicate(void* param)
{
    // Definitions are rebuilt by the constructor; the type id has to be carried over by hand.
    auto* copy = new CAlgorithmWhiteBlackPointFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmWhiteBlackPointFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmWhiteBlackPoint(getBase(), this), parent, values);
}

} // namespace Vesk

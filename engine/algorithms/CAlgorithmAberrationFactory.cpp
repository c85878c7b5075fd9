/*
 * Makes aberration nodes available to an engine instance through a built-in factory slot. The
 * slot's function creates a factory for the instance it is given, the constructor describes the
 * node type and its properties, and createObject builds nodes and passes them to the shared setup.
 */
#include "algorithms/CAlgorithmAberrationFactory.h"

#include "algorithms/CAlgorithmAberration.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmAberrationSlot(BFS_ALGORITHM_ABERRATION, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmAberrationFactory(base, nullptr);
});

} // namespace

CAlgorithmAberrationFactory::CAlgorithmAberrationFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmAberration"), QStringLiteral("Aberration"), 19,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("Algorithm_Aberration"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // The first string is the key that CAlgorithmAberration::createProperties uses as well; rename
    // it in both places or definition and property no longer match.
    addPropertyDefinition(QStringLiteral("aberration_red_value"), QStringLiteral("redvalue"),
                          QStringLiteral("read value"), PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("aberration_blue_value"), QStringLiteral("bluevalue"),
                          QStringLiteral("blue value"), PT_INT, true, true, true);
}

CAlgorithmAberrationFactory::~CAlgorithmAberrationFactory() = default;

CBaseObjectFactory* CAlgorithmAberrationFactory::duplicate(void* param)
{
    // The constructor has no parameter for the type id, so this factory's id is copied over
    // separately.
    auto* copy = new CAlgorithmAberrationFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmAberrationFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmAberration(getBase(), this), parent, values);
}

} // namespace Vesk

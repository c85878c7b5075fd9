/*
 * Registers a builder for this factory under BFS_ROTATE, describes the properties its nodes carry,
 * and builds the nodes through the shared setUpAlgorithmNode.
 */
#include "algorithms/CRotateFactory.h"

#include "algorithms/CRotate.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

// Constructed during static initialisation; it only hands over a function, and the factory itself
// is made when that function is called.
const CBuiltinFactories::Slot rotateSlot(BFS_ROTATE, [](CBase* base) -> CBaseObjectFactory* {
    return new CRotateFactory(base, nullptr);
});

} // namespace

CRotateFactory::CRotateFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("Rotate"), QStringLiteral("AGRotate"), 36,
                            QStringLiteral("images/rotate.svg"), QStringLiteral("Rotate"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // The name and the integer type must match the property made in CRotate::createProperties().
    addPropertyDefinition(QStringLiteral("angle_value"), QStringLiteral("Angle"), QStringLiteral("angle value"), PT_INT,
                          true, true, true);
}

CRotateFactory::~CRotateFactory() = default;

CBaseObjectFactory* CRotateFactory::duplicate(void* param)
{
    auto* copy = new CRotateFactory(getBase(), param);
    // The constructor does not take the type ID, so the copy receives it here.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CRotateFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CRotate(getBase(), this), parent, values);
}

} // namespace Vesk

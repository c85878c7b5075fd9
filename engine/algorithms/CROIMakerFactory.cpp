/*
 * Registers a builder for this factory under BFS_ROI_MAKER, describes the properties its nodes
 * carry, and builds the nodes through the shared setUpAlgorithmNode.
 */
#include "algorithms/CROIMakerFactory.h"

#include "algorithms/CROIMaker.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

// Constructed during static initialisation; the lambda captures nothing, so a factory exists only
// once the slot's function is called with an engine base.
const CBuiltinFactories::Slot roiMakerSlot(BFS_ROI_MAKER, [](CBase* base) -> CBaseObjectFactory* {
    return new CROIMakerFactory(base, nullptr);
});

} // namespace

CROIMakerFactory::CROIMakerFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("ROIMaker"), QStringLiteral("ROIMaker"), 22,
                            QStringLiteral("images/cut.svg"), QStringLiteral("ROIMaker"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // The name must stay equal to the one CROIMaker::createProperties() uses.
    addPropertyDefinition(QStringLiteral("roi"), QStringLiteral("ROI"), QStringLiteral("region of interest"),
                          PT_VECTOR4, true, true, true);
}

CROIMakerFactory::~CROIMakerFactory() = default;

CBaseObjectFactory* CROIMakerFactory::duplicate(void* param)
{
    auto* copy = new CROIMakerFactory(getBase(), param);
    // The constructor does not take the type ID, so the copy receives it here.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CROIMakerFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CROIMaker(getBase(), this), parent, values);
}

} // namespace Vesk

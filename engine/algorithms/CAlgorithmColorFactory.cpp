/*
 * Registers the temperature and tint node type in its built-in slot and creates its nodes. The
 * constructor declares the type and four properties, and duplicate makes a second factory on the
 * same engine instance with its own param.
 */
#include "algorithms/CAlgorithmColorFactory.h"

#include "algorithms/CAlgorithmColor.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

// The lambda captures nothing; the engine instance arrives as its argument, so each call gives a
// new factory bound to that instance.
const CBuiltinFactories::Slot algorithmColorSlot(BFS_ALGORITHM_COLOR, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmColorFactory(base, nullptr);
});

} // namespace

CAlgorithmColorFactory::CAlgorithmColorFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmColor"), QStringLiteral("AColor"), 23,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("AlgorithmColor"))
{
    addTargetNameDefinition();
    addSourceNameDefinition();
    // This key and the next must equal the names given to createProperty in CAlgorithmColor.
    addPropertyDefinition(QStringLiteral("temp_value"), QStringLiteral("Temp"), QStringLiteral("temp value"), PT_INT,
                          true, true, true);
    addPropertyDefinition(QStringLiteral("tint_value"), QStringLiteral("Tint"), QStringLiteral("tint value"), PT_INT,
                          true, true, true);
}

CAlgorithmColorFactory::~CAlgorithmColorFactory() = default;

CBaseObjectFactory* CAlgorithmColorFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmColorFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmColorFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmColor(getBase(), this), parent, values);
}

} // namespace Vesk

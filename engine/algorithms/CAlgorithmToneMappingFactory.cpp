#include "algorithms/CAlgorithmToneMappingFactory.h"

#include "algorithms/CAlgorithmToneMapping.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot factorySlot(BFS_ALGORITHM_TONE_MAPPING, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmToneMappingFactory(base, nullptr);
});

} // namespace

CAlgorithmToneMappingFactory::CAlgorithmToneMappingFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmToneMapping"), QStringLiteral("AGTOM"), 26,
                            QStringLiteral("images/tsm.svg"), QStringLiteral("AlgorithmToneMapping"))
{
    addTargetNameDefinition();
    addSourceNameDefinition(QStringLiteral("source(origional) image entity name"));
    addEntityNameDefinition(QStringLiteral("merge_result_name"), QStringLiteral("Merge Result Name"),
                            QStringLiteral("merge result image entity name"));
    addPropertyDefinition(QStringLiteral("tom_type"), QStringLiteral("TOM Type"), QStringLiteral("tone mapping type"),
                          PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("ltb_strength_value"), QStringLiteral("LTB Strenth Value"),
                          QStringLiteral("Image Tmo strength value"), PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("lte_strength_value"), QStringLiteral("LTE Strenth Value"),
                          QStringLiteral("Image Tmo strength value"), PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("ftc_strength_value"), QStringLiteral("FTC Strenth Value"),
                          QStringLiteral("Image Tmo strength value"), PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("ltb_locallighting_value"), QStringLiteral("LTB Local Lighting"),
                          QStringLiteral("LTB local lighting value"), PT_INT, true, true, true);
    addPropertyDefinition(QStringLiteral("lte_filllight_value"), QStringLiteral("LTE Fill Light"),
                          QStringLiteral("LTE fill light value"), PT_INT, true, true, true);
    m_typeOptions = {SPropertyOption(QStringLiteral("NONE"), CAny(0)), SPropertyOption(QStringLiteral("LTB"), CAny(1)),
                     SPropertyOption(QStringLiteral("LTE"), CAny(2)), SPropertyOption(QStringLiteral("FTC"), CAny(3))};
    if (CPropertyDef* type = findPropertyDefinition(QStringLiteral("tom_type")))
        type->setOptions(&m_typeOptions);
}

CAlgorithmToneMappingFactory::~CAlgorithmToneMappingFactory() = default;

CBaseObjectFactory* CAlgorithmToneMappingFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmToneMappingFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmToneMappingFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmToneMapping(getBase(), this), parent, values);
}

} // namespace Vesk

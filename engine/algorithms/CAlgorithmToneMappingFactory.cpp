/*
 * Describes the tone-mapping node to the engine, builds its instances and holds the library
 * entries they call. The constructor works in a fixed order: property definitions, the option list
 * of tom_type, then the library load and the lookup of its entries. duplicate() runs the same
 * constructor again, so several factories can hold one library wrapper, and the destructor checks
 * for that before it unloads.
 */
#include "algorithms/CAlgorithmToneMappingFactory.h"

#include "algorithms/AlgorithmLibraries.h"
#include "algorithms/CAlgorithmToneMapping.h"
#include "scene/CBase.h"
#include "scene/CBuiltinFactories.h"
#include "scene/CDynLib.h"
#include "scene/CDynLibManager.h"

#include "TMOParamBlock.h"

#include <type_traits>

namespace Vesk {

namespace {

// Nothing here refers to this constant by name: its construction during static initialisation is
// what registers the factory, so it is not dead code.
const CBuiltinFactories::Slot algorithmToneMappingSlot(BFS_ALGORITHM_TONE_MAPPING, [](CBase* base) -> CBaseObjectFactory* {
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
    // The numbers must stay equal to CAlgorithmToneMapping::EToneMappingType, since tom_type is a
    // plain int; LTE, for instance, is 2 in both.
    m_typeOptions = {SPropertyOption(QStringLiteral("NONE"), CAny(0)), SPropertyOption(QStringLiteral("LTB"), CAny(1)),
                     SPropertyOption(QStringLiteral("LTE"), CAny(2)), SPropertyOption(QStringLiteral("FTC"), CAny(3))};
    // The definition is given the address of the member, so the list must live as long as the
    // definition does. Each duplicate fills and points at its own list.
    if (CPropertyDef* type = findPropertyDefinition(QStringLiteral("tom_type")))
        type->setOptions(&m_typeOptions);

    // The reinterpret_casts below accept any signature, so without these checks a mismatch with
    // the library's header would show only when an entry is called.
    static_assert(std::is_same<TMOFunc, TMOXDllFunc>::value, "XDll's signature");
    static_assert(std::is_same<BestGuessOffsetFunc, TMOBestGuessOffsetFunc>::value, "bestGuessOffset's signature");
    // Without a base or a manager both entries keep their null initial values, while the
    // definitions above are complete all the same.
    CDynLibManager* libraries = base ? base->getDynLibManager() : nullptr;
    if (libraries) {
        m_libraryName = AlgorithmLibraries::name(OL_QUILLET);
        m_library = libraries->load(m_libraryName);
        if (m_library) {
            m_tmo = reinterpret_cast<TMOFunc>(m_library->getSymbol(QStringLiteral("XDll")));
            m_bestGuessOffset
                = reinterpret_cast<BestGuessOffsetFunc>(m_library->getSymbol(QStringLiteral("bestGuessOffset")));
        }
    }
}

CAlgorithmToneMappingFactory::~CAlgorithmToneMappingFactory()
{
    // A duplicate shares the manager's wrapper: only the wrapper still
    // recorded under the name is unloaded, and only once. The module itself
    // stays in the process, so entries handed out stay callable.
    CDynLibManager* libraries = getBase() ? getBase()->getDynLibManager() : nullptr;
    // The test of m_library has to stay: a name that is not recorded yields a null pointer, which
    // would equal a null m_library.
    if (libraries && m_library && libraries->getLibraries().value(m_libraryName) == m_library)
        libraries->unload(m_library);
}

CBaseObjectFactory* CAlgorithmToneMappingFactory::duplicate(void* param)
{
    // The constructor is not given the type id, so it is copied afterwards.
    auto* copy = new CAlgorithmToneMappingFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmToneMappingFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    // The node's constructor is protected and open to this class as a friend. Passing this factory
    // along gives the node its way to the library entries.
    return setUpAlgorithmNode(new CAlgorithmToneMapping(getBase(), this), parent, values);
}

} // namespace Vesk

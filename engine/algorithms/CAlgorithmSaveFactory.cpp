/*
 * Creates the nodes that save a picture and describes their editable properties. A namespace-scope
 * slot offers a creator function for the built-in factories; the constructor then defines the two
 * entity names, the path and the quality with its choices, and createObject passes a new node to
 * setUpAlgorithmNode.
 */
#include "algorithms/CAlgorithmSaveFactory.h"

#include "algorithms/CAlgorithmSave.h"
#include "scene/CBuiltinFactories.h"

namespace Vesk {

namespace {

const CBuiltinFactories::Slot algorithmSaveSlot(BFS_ALGORITHM_SAVE_IMAGE, [](CBase* base) -> CBaseObjectFactory* {
    return new CAlgorithmSaveFactory(base, nullptr);
});

} // namespace

CAlgorithmSaveFactory::CAlgorithmSaveFactory(CBase* base, void* param)
    : CAlgorithmNodeFactory(base, param, QStringLiteral("AlgorithmSaveImage"), QStringLiteral("AGSave"), 41,
                            QStringLiteral("images/scenelogic.svg"), QStringLiteral("Algorithm_Save"))
{
    addSourceNameDefinition();
    addEntityNameDefinition(QStringLiteral("merge_name"), QStringLiteral("Merge Name"),
                            QStringLiteral("merge image entity name"));
    addPropertyDefinition(QStringLiteral("save_path"), QStringLiteral("Save Path"), QStringLiteral("save image path"),
                          PT_STRING, true, true, true);
    addPropertyDefinition(QStringLiteral("quality_type"), QStringLiteral("Quality Type"),
                          QStringLiteral("Save quality type"), PT_INT, true, true, true);
    m_qualityOptions
        = {SPropertyOption(QStringLiteral("HIGH"), CAny(2)), SPropertyOption(QStringLiteral("MIDDLE"), CAny(1)),
           SPropertyOption(QStringLiteral("LOW"), CAny(0))};
    // The definition receives the address of m_qualityOptions, not a list of its own, so the
    // member has to live as long as the definition is used.
    if (CPropertyDef* quality = findPropertyDefinition(QStringLiteral("quality_type")))
        quality->setOptions(&m_qualityOptions);
}

CAlgorithmSaveFactory::~CAlgorithmSaveFactory() = default;

CBaseObjectFactory* CAlgorithmSaveFactory::duplicate(void* param)
{
    auto* copy = new CAlgorithmSaveFactory(getBase(), param);
    // The constructor takes no type id, so the copy is given this factory's id here.
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CAlgorithmSaveFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    return setUpAlgorithmNode(new CAlgorithmSave(getBase(), this), parent, values, false);
}

} // namespace Vesk

/*
 * Gives the pipeline node factories one way to fill in their type settings, declare their
 * entity-name properties and finish a newly made node. A derived constructor passes the settings
 * up and then adds its definitions. Its createObject makes the node and hands it to
 * setUpAlgorithmNode, which edits the caller's value map before the node reads it, then records
 * the parent and counts the instance.
 */
#include "algorithms/CAlgorithmNodeFactory.h"

#include "algorithms/CAlgorithmNode.h"

namespace Vesk {

CAlgorithmNodeFactory::CAlgorithmNodeFactory(CBase* base, void* param, const QString& typeName,
                                             const QString& displayName, unsigned int objectType, const QString& icon,
                                             const QString& namePrefix)
    : CNodeFactory(base, param)
    , m_namePrefix(namePrefix)
{
    m_typeName = typeName;
    m_typeDisplayName = displayName;
    m_objectType = objectType;
    m_icon = icon;
    m_addToObjectList = true;
    m_requirePlacement = true;
    m_capabilities = AlgorithmCapabilities;
    // The node factory hides the layer; pipeline nodes show it again.
    if (CPropertyDef* layer = findPropertyDefinition(QStringLiteral("layer")))
        layer->setAccess(true, true);
}

CAlgorithmNodeFactory::~CAlgorithmNodeFactory() = default;

CPropertyDef* CAlgorithmNodeFactory::addEntityNameDefinition(const QString& name, const QString& displayName,
                                                             const QString& description)
{
    CPropertyDef* def = addPropertyDefinition(name, displayName, description, PT_STRING, true, true, true);
    // The options come from getEntityNameOptions, which setUpAlgorithmNode also asks for the
    // default names, so a default is one of the entries on offer.
    def->setOptions(getEntityNameOptions());
    return def;
}

CPropertyDef* CAlgorithmNodeFactory::addTargetNameDefinition()
{
    return addEntityNameDefinition(QStringLiteral("target_name"), QStringLiteral("Target Name"),
                                   QStringLiteral("target image entity name"));
}

CPropertyDef* CAlgorithmNodeFactory::addSourceNameDefinition(const QString& description)
{
    return addEntityNameDefinition(QStringLiteral("source_name"), QStringLiteral("Source Name"), description);
}

CBaseObject* CAlgorithmNodeFactory::setUpAlgorithmNode(CAlgorithmNode* node, CBaseObject** parent,
                                                       PropertyValueMap& values, bool initTarget)
{
    // The key's presence is what counts; its value is not read. Without it the map reaches the
    // node as the caller filled it.
    if (values.contains(QStringLiteral("init"))) {
        values.insert(QStringLiteral("name"), SPropertyValue(PT_STRING, CAny(createUniqueID(m_namePrefix, 0))));
        const QVector<SPropertyOption>& entities = *getEntityNameOptions();
        if (!entities.isEmpty()) {
            // The list is sorted with "NONE" in its place, so this is "NONE"
            // unless an entity name sorts before it. A key the node has no
            // property for is skipped by initValueMap.
            const SPropertyValue first(PT_STRING, CAny(entities.constFirst().text));
            if (initTarget)
                values.insert(QStringLiteral("target_name"), first);
            values.insert(QStringLiteral("source_name"), first);
        }
        values.remove(QStringLiteral("init"));
    }
    // The node reads the map here, so the generated name and the entity defaults must be in it,
    // and "init" out of it, by now.
    node->createProperties(values);
    storeParent(node, parent ? *parent : nullptr);
    ++m_instanceCount;
    return node;
}

} // namespace Vesk

/*
 * Describes the plain node type and supplies the steps that follow the construction of a node.
 * createObject constructs the node, hands it to setUpNode for name, properties, parent and count,
 * and then registers it if there is a registry.
 */
#include "core/CNodeFactory.h"

#include "core/CNode.h"
#include "core/IObjectRegistry.h"

namespace Vesk {

CNodeFactory::CNodeFactory(CBase* base, void* param)
    : CBaseObjectFactory(base, param)
{
    m_typeName = QStringLiteral("Node");
    m_typeDisplayName = QStringLiteral("Node");
    m_objectType = 13;
    m_addToObjectList = true;
    m_requirePlacement = true;
    m_icon = QStringLiteral("images/node.svg");
    m_capabilities = 7103;
    // Hidden from property views.
    if (CPropertyDef* layer = findPropertyDefinition(QStringLiteral("layer")))
        layer->setAccess(false, false);
}

CNodeFactory::~CNodeFactory() = default;

CBaseObjectFactory* CNodeFactory::duplicate(void* param)
{
    auto* copy = new CNodeFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CNodeFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    auto* node = new CNode(getBase(), this);
    // Comes before the registration, so the registry receives a node that already has its
    // properties and parent.
    setUpNode(node, parent, values, QStringLiteral("Node"));
    // Plain nodes take part in the update that follows a scene load.
    if (m_registry)
        m_registry->registerForPostSceneUpdates(node);
    return node;
}

QString CNodeFactory::getPlaceHolderName()
{
    return QStringLiteral("scbLight_Omni.mesh");
}

bool CNodeFactory::applyInitName(PropertyValueMap& values, const QString& prefix)
{
    if (!values.contains(QStringLiteral("init")))
        return false;
    // Replaces a name already in the map. With the prefix "Node" and "Node#0" taken, the result is
    // "Node#1".
    values.insert(QStringLiteral("name"), SPropertyValue(PT_STRING, CAny(createUniqueID(prefix, 0))));
    // Without the marker, a second pass over the same map keeps the name just made.
    values.remove(QStringLiteral("init"));
    return true;
}

CBaseObject* CNodeFactory::setUpNode(CBaseObject* object, CBaseObject** parent, PropertyValueMap& values,
                                     const QString& prefix)
{
    // The name must be in the map before createProperties receives it.
    applyInitName(values, prefix);
    object->createProperties(values);
    storeParent(object, parent ? *parent : nullptr);
    ++m_instanceCount;
    return object;
}

} // namespace Vesk

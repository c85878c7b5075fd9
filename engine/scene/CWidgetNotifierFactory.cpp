/*
 * Describes the notifier type and builds its instances. The constructor defines two properties
 * that CWidgetNotifier::createProperties looks up by the same strings, so a name changed only here
 * would leave notifiers without that property.
 */
#include "scene/CWidgetNotifierFactory.h"

#include "scene/CWidgetNotifier.h"

namespace Vesk {

CWidgetNotifierFactory::CWidgetNotifierFactory(CBase* base, void* param)
    : CNodeFactory(base, param)
{
    m_typeName = QStringLiteral("WidgetNotifier");
    m_typeDisplayName = QStringLiteral("Widget Notifier");
    m_objectType = 16;
    m_addToObjectList = true;
    m_requirePlacement = true;
    m_icon = QStringLiteral("images/particle.svg");
    m_capabilities = 0xFFF;

    CPropertyDef* entity = addPropertyDefinition(QStringLiteral("entity_name"), QStringLiteral("Entity Name"),
                                                 QStringLiteral("notify updated image entity name"), PT_STRING,
                                                 true, true, true);
    // The options are passed by address from a member of this factory; createObject reads its
    // default name from the same list.
    entity->setOptions(&m_entityNameOptions);
    addPropertyDefinition(QStringLiteral("update_flag"), QStringLiteral("Update Flag"),
                          QStringLiteral("notify update flag"), PT_INT, true, true, true);
    if (CPropertyDef* layer = findPropertyDefinition(QStringLiteral("layer")))
        layer->setAccess(true, true);
}

CWidgetNotifierFactory::~CWidgetNotifierFactory() = default;

CBaseObjectFactory* CWidgetNotifierFactory::duplicate(void* param)
{
    // The constructor rebuilds the definitions, but the type ID is not one of its arguments and
    // has to be carried over separately.
    auto* copy = new CWidgetNotifierFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CWidgetNotifierFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    auto* notifier = new CWidgetNotifier(getBase(), this);
    // The empty test protects first(), which needs at least one element. The default goes into the
    // caller's own map, before setUpNode receives it.
    if (applyInitName(values, QStringLiteral("Widget Notifier")) && !m_entityNameOptions.isEmpty())
        values.insert(QStringLiteral("entity_name"), SPropertyValue(PT_STRING, CAny(m_entityNameOptions.first().text)));
    // Neither loaded nor registered for the post-scene update here.
    return setUpNode(notifier, parent, values, QString());
}

} // namespace Vesk

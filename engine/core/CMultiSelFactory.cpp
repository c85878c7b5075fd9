/*
 * Describes the selection type to the engine and builds its objects. The constructor fills in the
 * type settings and narrows access to two property definitions; createObject picks the name, links
 * the parent and counts the instance.
 */
#include "core/CMultiSelFactory.h"

#include "core/CMultiSel.h"

namespace Vesk {

CMultiSelFactory::CMultiSelFactory(CBase* base, void* param)
    : CBaseObjectFactory(base, param)
{
    m_typeName = QStringLiteral("Multi Selection");
    m_typeDisplayName = QStringLiteral("Multi Objects");
    m_objectType = 1;
    m_icon = QStringLiteral("icons/multisel.svg");
    m_capabilities = 191;
    if (CPropertyDef* layer = findPropertyDefinition(QStringLiteral("layer")))
        layer->setAccess(false, false);
    // The name stays readable but is closed to writing, unlike the layer, which is closed to both.
    if (CPropertyDef* name = findPropertyDefinition(QStringLiteral("name")))
        name->setAccess(true, false);
}

CMultiSelFactory::~CMultiSelFactory() = default;

CBaseObjectFactory* CMultiSelFactory::duplicate(void* param)
{
    auto* copy = new CMultiSelFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CMultiSelFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    QString name;
    const auto it = values.constFind(QStringLiteral("name"));
    if (it != values.constEnd()) {
        // An entry of another type leaves the name empty, and the selection then picks its own.
        if (const QString* text = any_cast<QString>(&it->value))
            name = *text;
    }
    auto* selection = new CMultiSel(getBase(), this, name);
    storeParent(selection, parent ? *parent : nullptr);
    ++m_instanceCount;
    return selection;
}

} // namespace Vesk

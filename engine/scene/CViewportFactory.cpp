#include "scene/CViewportFactory.h"

#include "scene/CObjectManager.h"
#include "scene/CViewport.h"

namespace Vesk {

CViewportFactory::CViewportFactory(CBase* base, void* param)
    : CBaseObjectFactory(base, param)
{
    m_typeName = QStringLiteral("Viewport");
    m_typeDisplayName = QStringLiteral("View port");
    m_objectType = 12;
    m_icon = QStringLiteral("images/viewport.svg");
    m_capabilities = CapabilityDeletable;
    // A viewport has no layer in the property view or the project file.
    if (CPropertyDef* layer = findPropertyDefinition(QStringLiteral("layer")))
        layer->setAccess(false, false);
}

CViewportFactory::~CViewportFactory() = default;

void CViewportFactory::init() {}

CBaseObjectFactory* CViewportFactory::duplicate(void* param)
{
    auto* copy = new CViewportFactory(getBase(), param);
    copy->setTypeID(m_typeId);
    return copy;
}

CBaseObject* CViewportFactory::createObject(CBaseObject** parent, PropertyValueMap& values)
{
    auto* viewport = new CViewport(getBase(), this);
    CBaseObject* root = nullptr;
    if (m_objectManager) {
        m_objectManager->setActiveViewport(viewport);
        root = m_objectManager->getRootObject();
    }
    // A viewport always hangs under the root.
    if (parent)
        *parent = root;
    viewport->createProperties(values);
    storeParent(viewport, root);
    viewport->load(true);
    if (m_objectManager)
        m_objectManager->registerForPostSceneUpdates(viewport);
    ++m_instanceCount;
    return viewport;
}

void CViewportFactory::destroyObject(CBaseObject* object)
{
    if (!object)
        return;
    // Never leave the manager pointing at a dead viewport, even for one its
    // registry never knew.
    if (m_objectManager && m_objectManager->getViewport() == object)
        m_objectManager->setActiveViewport(nullptr);
    // Children first; the base then unloads, unregisters the name, deletes
    // and counts down.
    object->destroyAllChildren();
    CBaseObjectFactory::destroyObject(object);
}

} // namespace Vesk

/*
 * Handles a viewport's load state, its renaming and the delete command for the manager's
 * selection. Loading goes up to the parent first, while unloading goes down to the children first.
 * Deleting passes through the capability test and the host's answer before the selection is
 * touched.
 */
#include "scene/CViewport.h"

#include "core/CBaseObjectFactory.h"
#include "core/CMultiSel.h"
#include "scene/CObjectManager.h"
#include "scene/CShellSystem.h"

namespace Vesk {

CViewport::CViewport(CBase* base, CBaseObjectFactory* factory)
    : CBaseObject(base, factory)
{
}

CViewport::~CViewport() = default;

void CViewport::createProperties(PropertyValueMap& values)
{
    m_properties.initValueMap(values);
}

bool CViewport::load(bool flag)
{
    if (isLoaded())
        return true;
    // A parent that fails to load leaves this object unloaded, so a later call tries again.
    if (CBaseObject* parent = getParent()) {
        if (!parent->load(flag))
            return false;
    }
    setLoaded(true);
    return true;
}

bool CViewport::unload()
{
    if (isLoaded()) {
        unloadAllChildren();
        setLoaded(false);
    }
    return true;
}

bool CViewport::getPropertyContextMenu(QString, QVector<QString>& entries)
{
    entries.clear();
    return true;
}

void CViewport::onPropertyContextMenu(QString, int) {}
void CViewport::prepareBeforePresentProperties() {}
void CViewport::focusSelectedObject() {}
void CViewport::onObjectDestroyed(CBaseObject*) {}

bool CViewport::setNameImpl(QString name)
{
    // The name is tested before the tree is touched, so a refused name leaves the item's text as
    // it was.
    if (m_objectManager && m_objectManager->findObject(name, 0))
        return false;
    if (m_shellSystem)
        m_shellSystem->setTreeItemText(this, name);
    return true;
}

void CViewport::deleteSelectedObject(bool silent, bool)
{
    CMultiSel* selection = m_objectManager ? m_objectManager->getSelection() : nullptr;
    if (!selection || selection->isEmpty())
        return;
    CBaseObject* target = selection->getAsSingle();
    if (!target || !target->supports(CBaseObjectFactory::CapabilityDeletable))
        return;
    // A silent call skips the question and therefore works without a host too.
    if (!silent) {
        const QString question = selection->isSingle()
            ? QStringLiteral("Are you sure you want to delete %s?").replace(QLatin1String("%s"), target->getName())
            : QStringLiteral("Are you sure you want to delete all selected objects?");
        // The manager cannot be null here, since the selection came from it.
        CShellSystem* shell = m_objectManager->getShellSystem();
        // Without a host nobody can say yes.
        if (!shell || shell->displayMessageDialog(question, DT_YES_NO) != DR_YES)
            return;
    }
    selection->deleteObjects();
}

} // namespace Vesk

/*
 * Implements loading, unloading and the lock menu of a node. Loading climbs the parent chain
 * before this node is marked, unloading starts with the children, and the menu and its handler
 * share fixed entry positions.
 */
#include "core/CNode.h"

namespace Vesk {

CNode::CNode(CBase* base, CBaseObjectFactory* factory)
    : CBaseObject(base, factory)
{
}

CNode::~CNode() = default;

bool CNode::load(bool flag)
{
    if (isLoaded())
        return true;
    if (CBaseObject* parent = getParent()) {
        if (!parent->load(flag))
            return false;
    }
    // Through setValue, so the host's tree shows the loaded colour.
    setLoaded(true);
    return true;
}

bool CNode::unload()
{
    if (isLoaded()) {
        // The children go while this node still counts as loaded.
        unloadAllChildren();
        setLoaded(false);
    }
    return true;
}

bool CNode::getObjectContextMenu(QVector<QString>& entries)
{
    entries.clear();
    if (CBaseObject* parent = getParent()) {
        if (parent->getLocked())
            return false;
    }
    if (getLocked()) {
        // The empty entry takes place 0, so that Unlock lands on 1, the number onObjectContextMenu
        // expects.
        entries.append(QString());
        entries.append(QStringLiteral("Unlock;:/images/unlock.svg"));
    } else {
        entries.append(QStringLiteral("Lock;:/images/lock.svg"));
        entries.append(QString());
    }
    return true;
}

void CNode::onObjectContextMenu(int entry)
{
    // Through setValue, so the lock reaches every descendant.
    if (entry == 0)
        setLocked(true);
    else if (entry == 1)
        setLocked(false);
}

} // namespace Vesk

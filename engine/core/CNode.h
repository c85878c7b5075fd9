#pragma once

// The base of every pipeline object (image entities, the image importer, the
// widget notifier and the algorithm nodes). A node loads its ancestors before
// itself, unloads only when loaded, and offers a host a lock / unlock menu.
// Made and destroyed only by its factory (CNodeFactory or a derived one).
// Not thread-safe: used by the one thread that uses its engine instance.

#include "core/CBaseObject.h"
#include "core/VeskExport.h"

namespace Vesk {

class CNodeFactory;

class VESK_EXPORT CNode : public CBaseObject {
    friend class CNodeFactory;

public:
    // Loads the chain of ancestors first; false, and this node stays
    // unloaded, when an ancestor refuses. A node without a parent counts its
    // missing parent as loaded.
    bool load(bool flag) override;
    // Unloads the children, then itself; only when loaded. Always true.
    bool unload() override;
    // Entry 0 is always the lock command and entry 1 the unlock command (one
    // of them empty). No menu under a locked parent: a node cannot be
    // unlocked on its own there.
    bool getObjectContextMenu(QVector<QString>& entries) override;
    void onObjectContextMenu(int entry) override;

protected:
    CNode(CBase* base, CBaseObjectFactory* factory);
    ~CNode() override;
};

} // namespace Vesk

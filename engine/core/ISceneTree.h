#pragma once

// What the object model tells the host's views: the text, colour and place of
// an object's tree item, the selected item, and which object the property
// and related-object views present. The engine's host (CShellSystem, whose
// defaults do nothing) implements it; objects reach it through their object
// registry.
//
// Not owned by the objects: the host creates it before the engine instance
// starts and deletes it after the instance is released. Called from the
// thread that uses its engine instance.

#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

class CBaseObject;

class VESK_EXPORT ISceneTree {
public:
    virtual void setTreeItemText(CBaseObject* object, QString text) = 0;
    // Colour as 0xBBGGRR (CBaseObject's Colour constants).
    virtual void setTreeItemColour(CBaseObject* object, unsigned int colour) = 0;
    // Moves the tree item `item` under `parentItem` (null: the top level);
    // both are the host's own handles. The object model ignores the answer.
    virtual void* moveTreeItem(void* parentItem, void* item) = 0;
    virtual void moveLayerTreeItem(int layer, CBaseObject* object) = 0;
    virtual void selectTreeItem(CBaseObject* object) = 0;
    // Null when nothing is selected.
    virtual void presentPropertiesView(CBaseObject* object) = 0;
    virtual void presentContextObjectView(CBaseObject* object) = 0;

protected:
    // Never deleted through this interface.
    virtual ~ISceneTree();
};

} // namespace Vesk

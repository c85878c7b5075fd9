#pragma once

// The factory of plain nodes (type "Node") and the base of every node
// factory. Besides the type settings it gives new objects their "init" name
// (the type's prefix, "#" and the first free number) and registers plain
// nodes for the update that follows a scene load.
//
// A derived factory's createObject usually reads:
//     auto* node = new CMyNode(getBase(), this);
//     return setUpNode(node, parent, values, QStringLiteral("MyPrefix"));
// Not thread-safe: a factory belongs to one engine instance.

#include "core/CBaseObjectFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class CNode;

class VESK_EXPORT CNodeFactory : public CBaseObjectFactory {
public:
    CNodeFactory(CBase* base, void* param);
    ~CNodeFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
    // The same for every node type.
    QString getPlaceHolderName() override;

protected:
    // When `values` holds "init": replaces any "name" entry with prefix, "#"
    // and the first free number from 0, and removes "init". Without "init"
    // the name comes from the map unchanged. Returns whether "init" was there.
    bool applyInitName(PropertyValueMap& values, const QString& prefix);
    // The common steps after construction: the "init" name, createProperties,
    // the raw parent link to the object `parent` points at, the instance
    // count. Returns `object`.
    CBaseObject* setUpNode(CBaseObject* object, CBaseObject** parent, PropertyValueMap& values,
                           const QString& prefix);
};

} // namespace Vesk

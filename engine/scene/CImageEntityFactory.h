#pragma once

// The factory of image entities (type "ImageEntity", object type 14): the
// seven picture properties and the "init" name ImageEntity#n.
// Not thread-safe: a factory belongs to one engine instance.

#include "core/CNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CImageEntityFactory : public CNodeFactory {
public:
    static constexpr unsigned int ObjectType = 14;

    CImageEntityFactory(CBase* base, void* param);
    ~CImageEntityFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

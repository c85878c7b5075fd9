#pragma once

// Makes the selection object of an object manager (type "Multi Selection").
// It applies nothing from the creation values but the name.
// Not thread-safe: a factory belongs to one engine instance.

#include "core/CBaseObjectFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CMultiSelFactory : public CBaseObjectFactory {
public:
    CMultiSelFactory(CBase* base, void* param);
    ~CMultiSelFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

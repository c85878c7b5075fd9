#pragma once

// Makes viewports (type "Viewport"). A new viewport becomes the object
// manager's current viewport, hangs under the scene root whatever parent was
// asked for, and is loaded at once.
// Not thread-safe: a factory belongs to one engine instance.

#include "core/CBaseObjectFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CViewportFactory : public CBaseObjectFactory {
public:
    CViewportFactory(CBase* base, void* param);
    ~CViewportFactory() override;

    void init() override;
    CBaseObjectFactory* duplicate(void* param) override;
    // Overwrites *parent with the scene root.
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
    void destroyObject(CBaseObject* object) override;
};

} // namespace Vesk

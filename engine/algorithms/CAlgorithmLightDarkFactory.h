#pragma once

// The factory of CAlgorithmLightDark nodes: type "AlgorithmLightDark", display name "ALightDark",
// object type 34, icon "images/scenelogic.svg"; new nodes are named AlgorithmGlobal_LightDark#n.
// Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmLightDarkFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmLightDarkFactory(CBase* base, void* param);
    ~CAlgorithmLightDarkFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

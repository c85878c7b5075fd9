#pragma once

// The factory of CAlgorithmGlobalSaturation nodes: type "AlgorithmGlobalSaturation", display name
// "AGSaturation", object type 31, icon "images/scenelogic.svg"; new nodes are named
// AlgorithmGlobal_Saturation#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmGlobalSaturationFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmGlobalSaturationFactory(CBase* base, void* param);
    ~CAlgorithmGlobalSaturationFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

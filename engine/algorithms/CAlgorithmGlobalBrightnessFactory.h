#pragma once

// The factory of CAlgorithmGlobalBrightness nodes: type "AlgorithmGlobalBrightness", display name
// "AGBrightness", object type 18, icon "images/scenelogic.svg"; new nodes are named
// AlgorithmGlobal_Brightness#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmGlobalBrightnessFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmGlobalBrightnessFactory(CBase* base, void* param);
    ~CAlgorithmGlobalBrightnessFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

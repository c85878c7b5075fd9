#pragma once

// The factory of CAlgorithmGlobalContrast nodes: type "AlgorithmGlobalContrast", display name
// "AGContrast", object type 30, icon "images/scenelogic.svg"; new nodes are named
// AlgorithmGlobal_Contrast#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmGlobalContrastFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmGlobalContrastFactory(CBase* base, void* param);
    ~CAlgorithmGlobalContrastFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

#pragma once

// The factory of CAlgorithmImageBlend nodes: type "AlgorithmImageBlend", display name "AGBlend",
// object type 32, icon "images/scenelogic.svg"; new nodes are named AlgorithmImage_Blend#n. Not
// thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmImageBlendFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmImageBlendFactory(CBase* base, void* param);
    ~CAlgorithmImageBlendFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

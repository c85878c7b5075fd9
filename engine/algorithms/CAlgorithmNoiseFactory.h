#pragma once

// The factory of CAlgorithmNoise nodes: type "AlgorithmNoise", display name "Noise", object type
// 28, icon "images/scenelogic.svg"; new nodes are named Algorithm_Noise#n. Not thread-safe: a
// factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmNoiseFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmNoiseFactory(CBase* base, void* param);
    ~CAlgorithmNoiseFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

#pragma once

// The factory of CAlgorithmLensCorrection nodes: type "AlgorithmLensCorrection", display name
// "AGLensCorrection", object type 38, icon "images/scenelogic.svg"; new nodes are named
// Algorithm_LensCorrection#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmLensCorrectionFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmLensCorrectionFactory(CBase* base, void* param);
    ~CAlgorithmLensCorrectionFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

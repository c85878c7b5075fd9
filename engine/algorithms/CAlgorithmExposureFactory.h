#pragma once

// The factory of CAlgorithmExposure nodes: type "AlgorithmExposure", display name "AExposure",
// object type 33, icon "images/scenelogic.svg"; new nodes are named AlgorithmGlobal_Exposure#n. Not
// thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmExposureFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmExposureFactory(CBase* base, void* param);
    ~CAlgorithmExposureFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

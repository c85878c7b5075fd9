#pragma once

// The factory of CAlgorithmWhiteBlackPoint nodes: type "AlgorithmWhiteBlackPoint", display name
// "AWhiteBlackPoint", object type 35, icon "images/scenelogic.svg"; new nodes are named
// AlgorithmGlobal_WhiteBlackPoint#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmWhiteBlackPointFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmWhiteBlackPointFactory(CBase* base, void* param);
    ~CAlgorithmWhiteBlackPointFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

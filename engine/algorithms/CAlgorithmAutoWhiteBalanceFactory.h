#pragma once

// The factory of CAlgorithmAutoWhiteBalance nodes: type "AlgorithmAutoWhiteBalance", display name
// "AAWhiteBalance", object type 18, icon "images/scenelogic.svg"; new nodes are named
// AlgorithmAuto_WhiteBalance#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmAutoWhiteBalanceFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmAutoWhiteBalanceFactory(CBase* base, void* param);
    ~CAlgorithmAutoWhiteBalanceFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

#pragma once

// The factory of CAlgorithmColor nodes: type "AlgorithmColor", display name "AColor", object type
// 23, icon "images/scenelogic.svg"; new nodes are named AlgorithmColor#n. Not thread-safe: a
// factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmColorFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmColorFactory(CBase* base, void* param);
    ~CAlgorithmColorFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

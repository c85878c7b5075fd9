#pragma once

// The factory of CAlgorithmGlobalBegin nodes: type "AlgorithmGlobalBegin", display name "AGBegin",
// object type 39, icon "images/downarrow.svg"; new nodes are named AlgorithmGlobalBegin#n. Not
// thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmGlobalBeginFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmGlobalBeginFactory(CBase* base, void* param);
    ~CAlgorithmGlobalBeginFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

#pragma once

// The factory of CAlgorithmGlobalEnd nodes: type "AlgorithmGlobalEnd", display name "AGEnd", object
// type 40, icon "images/uparrow.svg"; new nodes are named AlgorithmGlobalEnd#n. Not thread-safe: a
// factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmGlobalEndFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmGlobalEndFactory(CBase* base, void* param);
    ~CAlgorithmGlobalEndFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

#pragma once

// The factory of CAlgorithmMerge nodes: type "AlgorithmMerge", display name "Merge", object type
// 29, icon "images/billboardset.svg"; new nodes are named AlgorithmMerge#n. Not thread-safe: a
// factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmMergeFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmMergeFactory(CBase* base, void* param);
    ~CAlgorithmMergeFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

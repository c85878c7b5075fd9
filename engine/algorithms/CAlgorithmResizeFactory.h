#pragma once

// The factory of CAlgorithmResize nodes: type "AlgorithmResize", display name "AGResize", object
// type 18, icon "images/sendtoback.png"; new nodes are named AlgorithmResize#n. Not thread-safe: a
// factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmResizeFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmResizeFactory(CBase* base, void* param);
    ~CAlgorithmResizeFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

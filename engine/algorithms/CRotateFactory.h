#pragma once

// The factory of CRotate nodes: type "Rotate", display name "AGRotate", object type 36, icon
// "images/rotate.svg"; new nodes are named Rotate#n. Not thread-safe: a factory belongs to one
// engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CRotateFactory : public CAlgorithmNodeFactory {
public:
    CRotateFactory(CBase* base, void* param);
    ~CRotateFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

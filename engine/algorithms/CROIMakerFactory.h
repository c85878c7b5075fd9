#pragma once

// The factory of CROIMaker nodes: type "ROIMaker", display name "ROIMaker", object type 22, icon
// "images/cut.svg"; new nodes are named ROIMaker#n. Not thread-safe: a factory belongs to one
// engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CROIMakerFactory : public CAlgorithmNodeFactory {
public:
    CROIMakerFactory(CBase* base, void* param);
    ~CROIMakerFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

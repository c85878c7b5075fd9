#pragma once

// The factory of CAlgorithmAberration nodes: type "AlgorithmAberration", display name "Aberration",
// object type 19, icon "images/scenelogic.svg"; new nodes are named Algorithm_Aberration#n. Not
// thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmAberrationFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmAberrationFactory(CBase* base, void* param);
    ~CAlgorithmAberrationFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

#pragma once

// The factory of CAlgorithmSmoothAndSharp nodes: type "AlgorithmSmoothAndSharp", display name
// "Smooth and Sharp", object type 20, icon "images/scenelogic.svg"; new nodes are named
// Algorithm_SmoonthSharp#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmSmoothAndSharpFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmSmoothAndSharpFactory(CBase* base, void* param);
    ~CAlgorithmSmoothAndSharpFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

#pragma once

// The factory of CAlgorithmImageEnhance nodes: type "AlgorithmImageEnhance", display name
// "ImageEnhance", object type 27, icon "images/scenelogic.svg"; new nodes are named
// Algorithm_ImageEnhance#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmImageEnhanceFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmImageEnhanceFactory(CBase* base, void* param);
    ~CAlgorithmImageEnhanceFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

#pragma once

// The factory of CAlgorithmGlobalConvertGray nodes: type "AlgorithmGlobalConvertGray", display name
// "AGConvertGray", object type 17, icon "images/scenelogic.svg"; new nodes are named
// AlgorithmGlobal_ConvertGray#n. Not thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmGlobalConvertGrayFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmGlobalConvertGrayFactory(CBase* base, void* param);
    ~CAlgorithmGlobalConvertGrayFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

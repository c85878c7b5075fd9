#pragma once

// The factory of CAlgorithmCurve nodes: type "AlgorithmCurve", display name "ACurve", object type
// 37, icon "images/scenelogic.svg"; new nodes are named AlgorithmGlobal_Curve#n. Not thread-safe: a
// factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmCurveFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmCurveFactory(CBase* base, void* param);
    ~CAlgorithmCurveFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;
};

} // namespace Vesk

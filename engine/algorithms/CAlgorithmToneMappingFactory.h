#pragma once

// The factory of CAlgorithmToneMapping nodes: type "AlgorithmToneMapping", display name "AGTOM",
// object type 26, icon "images/tsm.svg"; new nodes are named AlgorithmToneMapping#n. Not
// thread-safe: a factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmToneMappingFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmToneMappingFactory(CBase* base, void* param);
    ~CAlgorithmToneMappingFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;

    // The options of tom_type: "NONE" 0, "LTB" 1, "LTE" 2, "FTC" 3.
    const QVector<SPropertyOption>& getToneMappingTypeOptions() const { return m_typeOptions; }

private:
    QVector<SPropertyOption> m_typeOptions; // the tom_type definition points here
};

} // namespace Vesk

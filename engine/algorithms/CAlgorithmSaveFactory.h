#pragma once

// The factory of CAlgorithmSave nodes: type "AlgorithmSaveImage", display name "AGSave", object
// type 41, icon "images/scenelogic.svg"; new nodes are named Algorithm_Save#n. Not thread-safe: a
// factory belongs to one engine instance.

#include "algorithms/CAlgorithmNodeFactory.h"
#include "core/VeskExport.h"

namespace Vesk {

class VESK_EXPORT CAlgorithmSaveFactory : public CAlgorithmNodeFactory {
public:
    CAlgorithmSaveFactory(CBase* base, void* param);
    ~CAlgorithmSaveFactory() override;

    CBaseObjectFactory* duplicate(void* param) override;
    CBaseObject* createObject(CBaseObject** parent, PropertyValueMap& values) override;

    // The options of quality_type: "HIGH" 2, "MIDDLE" 1, "LOW" 0.
    const QVector<SPropertyOption>& getQualityTypeOptions() const { return m_qualityOptions; }

private:
    QVector<SPropertyOption> m_qualityOptions; // the quality_type definition points here
};

} // namespace Vesk

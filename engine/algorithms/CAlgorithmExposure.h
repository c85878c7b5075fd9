#pragma once

// Records an exposure curve in the adjustment context; reads no picture. Node type
// "AlgorithmExposure" (object type 33); new nodes are named AlgorithmGlobal_Exposure#n.
// Properties, in this order: source_name, target_name, exposure_value. The frame, the error
// convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmExposureFactory;

class VESK_EXPORT CAlgorithmExposure : public CAlgorithmNode {
    friend class CAlgorithmExposureFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `exposure_value`, through setValue: a changed value runs the node.
    void setExposureValue(int value);
    int getExposureValue() const;

protected:
    CAlgorithmExposure(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmExposure() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setExposureValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_exposure = nullptr; // owned by the property set
};

} // namespace Vesk

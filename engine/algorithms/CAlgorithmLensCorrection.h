#pragma once

// Records the vignette correction in the adjustment context; reads no picture. Node type
// "AlgorithmLensCorrection" (object type 38); new nodes are named Algorithm_LensCorrection#n.
// Properties, in this order: source_name, target_name, amount_value, midpoint_value. The frame, the
// error convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmLensCorrectionFactory;

class VESK_EXPORT CAlgorithmLensCorrection : public CAlgorithmNode {
    friend class CAlgorithmLensCorrectionFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `amount_value`, through setValue: a changed value runs the node.
    void setAmountValue(int value);
    int getAmountValue() const;
    // `midpoint_value`, through setValue: a changed value runs the node.
    void setMidpointValue(int value);
    int getMidpointValue() const;

protected:
    CAlgorithmLensCorrection(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmLensCorrection() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setAmountValue(IPropertyBase* property, const int& value);
    bool _setMidpointValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_amount = nullptr; // owned by the property set
    TProperty<int>* m_midpoint = nullptr;
};

} // namespace Vesk

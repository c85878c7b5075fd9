#pragma once

// Records the saturation gain in the adjustment context; reads no picture. Node type
// "AlgorithmGlobalSaturation" (object type 31); new nodes are named AlgorithmGlobal_Saturation#n.
// Properties, in this order: source_name, target_name, saturation_value. The frame, the error
// convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmGlobalSaturationFactory;

class VESK_EXPORT CAlgorithmGlobalSaturation : public CAlgorithmNode {
    friend class CAlgorithmGlobalSaturationFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `saturation_value`, through setValue: a changed value runs the node.
    void setValue(int value);
    int getValue() const;

protected:
    CAlgorithmGlobalSaturation(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmGlobalSaturation() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setSaturationValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_saturation = nullptr; // owned by the property set
};

} // namespace Vesk

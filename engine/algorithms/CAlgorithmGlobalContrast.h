#pragma once

// Records a contrast curve in the adjustment context; reads no picture. Node type
// "AlgorithmGlobalContrast" (object type 30); new nodes are named AlgorithmGlobal_Contrast#n.
// Properties, in this order: source_name, target_name, contrast_value. The frame, the error
// convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmGlobalContrastFactory;

class VESK_EXPORT CAlgorithmGlobalContrast : public CAlgorithmNode {
    friend class CAlgorithmGlobalContrastFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `contrast_value`, through setValue: a changed value runs the node.
    void setValue(int value);
    int getValue() const;

protected:
    CAlgorithmGlobalContrast(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmGlobalContrast() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setContrastValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_contrast = nullptr; // owned by the property set
};

} // namespace Vesk

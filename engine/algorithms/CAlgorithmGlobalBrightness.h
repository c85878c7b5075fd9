#pragma once

// Records a brightness curve in the adjustment context; reads no picture. Node type
// "AlgorithmGlobalBrightness" (object type 18); new nodes are named AlgorithmGlobal_Brightness#n.
// Properties, in this order: source_name, target_name, brightness_value. The frame, the error
// convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmGlobalBrightnessFactory;

class VESK_EXPORT CAlgorithmGlobalBrightness : public CAlgorithmNode {
    friend class CAlgorithmGlobalBrightnessFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `brightness_value`, through setValue: a changed value runs the node.
    void setValue(int value);
    int getValue() const;

protected:
    CAlgorithmGlobalBrightness(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmGlobalBrightness() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setBrightnessValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_brightness = nullptr; // owned by the property set
};

} // namespace Vesk

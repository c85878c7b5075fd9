#pragma once

// Records the chromatic-aberration shifts in the adjustment context; reads no picture. Node type
// "AlgorithmAberration" (object type 19); new nodes are named Algorithm_Aberration#n.
// Properties, in this order: source_name, target_name, aberration_red_value, aberration_blue_value.
// The frame, the error convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmAberrationFactory;

class VESK_EXPORT CAlgorithmAberration : public CAlgorithmNode {
    friend class CAlgorithmAberrationFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `aberration_red_value`, through setValue: a changed value runs the node.
    void setRedValue(int value);
    int getRedValue() const;
    // `aberration_blue_value`, through setValue: a changed value runs the node.
    void setBlueValue(int value);
    int getBlueValue() const;

protected:
    CAlgorithmAberration(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmAberration() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setRedValue(IPropertyBase* property, const int& value);
    bool _setBlueValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_red = nullptr; // owned by the property set
    TProperty<int>* m_blue = nullptr;
};

} // namespace Vesk

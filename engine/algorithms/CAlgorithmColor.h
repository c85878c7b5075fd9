#pragma once

// Records white-balance gains from a temperature and a tint in the adjustment context; reads no
// picture. Node type "AlgorithmColor" (object type 23); new nodes are named AlgorithmColor#n.
// Temperature and tint are clamped to the panel's ranges (0..9000 and 0..1100) before they are
// converted, so every gain is positive and bounded; the neutral pair (4500, 550) records nothing.
// The formulas: WhiteBalance.h.
// Properties, in this order: source_name, target_name, temp_value, tint_value. The frame, the error
// convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmColorFactory;

class VESK_EXPORT CAlgorithmColor : public CAlgorithmNode {
    friend class CAlgorithmColorFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `temp_value`, through setValue: a changed value runs the node.
    void setTempValue(int value);
    int getTempValue() const;
    // `tint_value`, through setValue: a changed value runs the node.
    void setTintValue(int value);
    int getTintValue() const;

protected:
    CAlgorithmColor(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmColor() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setTempValue(IPropertyBase* property, const int& value);
    bool _setTintValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_temp = nullptr; // owned by the property set
    TProperty<int>* m_tint = nullptr;
};

} // namespace Vesk

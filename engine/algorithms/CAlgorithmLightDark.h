#pragma once

// Records a shadows and highlights curve in the adjustment context; reads no picture. Node type
// "AlgorithmLightDark" (object type 34); new nodes are named AlgorithmGlobal_LightDark#n.
// Properties, in this order: source_name, target_name, light_value, dark_value. The frame, the
// error convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmLightDarkFactory;

class VESK_EXPORT CAlgorithmLightDark : public CAlgorithmNode {
    friend class CAlgorithmLightDarkFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `light_value`, through setValue: a changed value runs the node.
    void setLightValue(int value);
    int getLightValue() const;
    // `dark_value`, through setValue: a changed value runs the node.
    void setDarkValue(int value);
    int getDarkValue() const;

protected:
    CAlgorithmLightDark(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmLightDark() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setLightValue(IPropertyBase* property, const int& value);
    bool _setDarkValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_light = nullptr; // owned by the property set
    TProperty<int>* m_dark = nullptr;
};

} // namespace Vesk

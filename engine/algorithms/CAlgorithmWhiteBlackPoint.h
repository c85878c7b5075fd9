#pragma once

// Records a levels curve from a white and a black point in the adjustment context; reads no
// picture. Node type "AlgorithmWhiteBlackPoint" (object type 35); new nodes are named
// AlgorithmGlobal_WhiteBlackPoint#n.
// Properties, in this order: source_name, target_name, white_value, black_value. The frame, the
// error convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmWhiteBlackPointFactory;

class VESK_EXPORT CAlgorithmWhiteBlackPoint : public CAlgorithmNode {
    friend class CAlgorithmWhiteBlackPointFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `white_value`, through setValue: a changed value runs the node.
    void setWhiteValue(int value);
    int getWhiteValue() const;
    // `black_value`, through setValue: a changed value runs the node.
    void setBlackValue(int value);
    int getBlackValue() const;

protected:
    CAlgorithmWhiteBlackPoint(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmWhiteBlackPoint() override;

    bool process(const SEntities& entities) override;

    // Change handlers.
    bool _setWhiteValue(IPropertyBase* property, const int& value);
    bool _setBlackValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_white = nullptr; // owned by the property set
    TProperty<int>* m_black = nullptr;
};

} // namespace Vesk

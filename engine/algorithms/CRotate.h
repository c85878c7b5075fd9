#pragma once

// Rotates the source picture into the target entity. Node type "Rotate" (object type 36); new nodes
// are named Rotate#n.
// Properties, in this order: source_name, target_name, angle_value. The frame, the error convention
// and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CRotateFactory;

class VESK_EXPORT CRotate : public CAlgorithmNode {
    friend class CRotateFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `angle_value`, through setValue: a changed value runs the node.
    void setValue(int value);
    int getValue() const;

    // The text of a source picture that is not 8-bit, with %1 for source_name.
    static const QString NotEightBitText;

protected:
    CRotate(CBase* base, CBaseObjectFactory* factory);
    ~CRotate() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;

    // Change handlers.
    bool _setAngleValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_angle = nullptr; // owned by the property set
};

} // namespace Vesk

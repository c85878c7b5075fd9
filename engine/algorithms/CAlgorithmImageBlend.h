#pragma once

// Mixes the blend entity's picture into the source picture and writes the target entity. Node type
// "AlgorithmImageBlend" (object type 32); new nodes are named AlgorithmImage_Blend#n.
// Properties, in this order: source_name, blend_name, target_name, blend_value. The frame, the
// error convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmImageBlendFactory;

class VESK_EXPORT CAlgorithmImageBlend : public CAlgorithmNode {
    friend class CAlgorithmImageBlendFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `blend_name`, through setValue: a changed name runs the node.
    void setEnhanceResultEntityName(QString name);
    QString getEnhanceResultEntityName();

    // `blend_value`, through setValue: a changed value runs the node.
    void setValue(int value);
    int getValue() const;

    // The text of a missing blend picture, with %1 for blend_name.
    static const QString MissingBlendImageText;

protected:
    CAlgorithmImageBlend(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmImageBlend() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;

    // Change handlers.
    bool _setEnhanceResultEntityName(IPropertyBase* property, const QString& value);
    bool _setBlendValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_blend = nullptr; // owned by the property set
};

} // namespace Vesk

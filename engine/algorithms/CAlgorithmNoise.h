#pragma once

// Reduces the noise of the source picture into the target entity. Node type "AlgorithmNoise"
// (object type 28); new nodes are named Algorithm_Noise#n.
// Properties, in this order: source_name, target_name, strenth_value. The frame, the error
// convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmNoiseFactory;

class VESK_EXPORT CAlgorithmNoise : public CAlgorithmNode {
    friend class CAlgorithmNoiseFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `strenth_value`, through setValue: a changed value runs the node.
    void setValue(int value);
    int getValue() const;

    // The node keeps no scale: setting it has no effect, and the getter
    // answers the neutral scale 1.
    void setScaleValue(float scale);
    float getScaleValue();

    // Failure texts, %1 the entity name: a source that is not one 8-bit
    // picture; a filtered picture the target cannot hold.
    static const QString UnusableText;
    static const QString StoreText;
    // The log channel of noise reduction (an empty line marks each filter run).
    static constexpr int NoiseLogChannel = 4;

protected:
    CAlgorithmNoise(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmNoise() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;

    // Change handlers.
    bool _setStrenthValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_strength = nullptr; // owned by the property set
};

} // namespace Vesk

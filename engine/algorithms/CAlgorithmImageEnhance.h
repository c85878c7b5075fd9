#pragma once

// Enhances the source picture through the outside library Sarnowe into the target entity. Node type
// "AlgorithmImageEnhance" (object type 27); new nodes are named Algorithm_ImageEnhance#n.
// Properties, in this order: source_name, target_name, strenth_value. The frame, the error
// convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmImageEnhanceFactory;

class VESK_EXPORT CAlgorithmImageEnhance : public CAlgorithmNode {
    friend class CAlgorithmImageEnhanceFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `strenth_value`, through setValue: a changed value runs the node.
    void setValue(int value);
    int getValue() const;

    // The log channel of the enhancement's progress.
    static constexpr int EnhanceProgressChannel = 5;
    // Handed to LDRTMO: logs the percentage on channel 5 through the running
    // thread's progress log (ProgressLog), nothing outside a run.
    static void enhanceProgressCallback(int percent);
    // strenth_value as LDRTMO takes it: clamped to 0..100.
    static double clampedStrength(int value);

protected:
    CAlgorithmImageEnhance(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmImageEnhance() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;

    // Change handlers.
    bool _setStrenthValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_strength = nullptr; // owned by the property set
};

} // namespace Vesk

#pragma once

// Sharpens or smooths the source picture into the target entity. Node type
// "AlgorithmSmoothAndSharp" (object type 20); new nodes are named Algorithm_SmoonthSharp#n.
// Properties, in this order: source_name, target_name, smoomthsp_radius_value,
// smoomthsp_amont_value, smoomthsp_threshold_value. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmSmoothAndSharpFactory;

class VESK_EXPORT CAlgorithmSmoothAndSharp : public CAlgorithmNode {
    friend class CAlgorithmSmoothAndSharpFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `smoomthsp_amont_value`, through setValue: a changed value runs the node.
    void setAmountValue(int value);
    int getAmountValue() const;
    // `smoomthsp_threshold_value`, through setValue: a changed value runs the node.
    void setThresholdValue(int value);
    int getThresholdValue() const;

    // `smoomthsp_radius_value` (hundredths of a pixel): the argument truncated
    // toward zero. A value that is not finite is refused with a warning and
    // one beyond the int range is clamped to it.
    void setRadiusValue(double radius);
    double getRadiusValue() const;

    // Plain members: storing them runs nothing.
    void setSacle(int scale);
    int getSacle() const { return m_previewScale; }
    // The size of the full-size picture, from which the radius is scaled to
    // the working size; 0 means not set.
    void setOrgSize(int width, int height);
    int getOrgWidth() const { return m_orgWidth; }
    int getOrgHeight() const { return m_orgHeight; }

protected:
    CAlgorithmSmoothAndSharp(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmSmoothAndSharp() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;

    // Change handlers.
    bool _setRadiusValue(IPropertyBase* property, const int& value);
    bool _setAmountValue(IPropertyBase* property, const int& value);
    bool _setThresholdValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_radius = nullptr; // owned by the property set
    TProperty<int>* m_amount = nullptr;
    TProperty<int>* m_threshold = nullptr;
    int m_previewScale = 1;
    int m_orgWidth = 0;
    int m_orgHeight = 0;
};

} // namespace Vesk

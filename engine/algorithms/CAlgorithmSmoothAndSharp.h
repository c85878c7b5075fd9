#pragma once

// Sharpens or smooths the source picture into the target entity. Node type
// "AlgorithmSmoothAndSharp" (object type 20); new nodes are named Algorithm_SmoonthSharp#n.
// Properties, in this order: source_name, target_name, smoomthsp_radius_value,
// smoomthsp_amont_value, smoomthsp_threshold_value. The frame, the error convention and the
// threads: CAlgorithmNode.
//
// The run: the source's first picture, which must be 8-bit BGR (else
// AE_UNUSABLE_IMAGE), is masked (UnsharpMask.h) into the target's first
// picture, made 8-bit BGR of the source's size. The radius in pixels is
// smoomthsp_radius_value / 100, scaled by the working size against
// setOrgSize's full size (the smaller of the two ratios), held to 0..10,
// and a tenth of that on a source exactly 128 pixels wide; the amount counts
// within -100..100, the threshold within 0..100. The source's bytes are the
// base, so a separate target receives the masked source. The source and the
// target are locked in that order for the run.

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
    // toward zero. NaN counts as 0; a value beyond the int range (an
    // infinity too) is clamped to it.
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

    // A source that is not an 8-bit 3-channel picture, with %1 for its entity
    // name (AE_UNUSABLE_IMAGE).
    static const QString UnusableText;
    // The width of the small preview, on which the radius counts a tenth.
    static constexpr int SmallPreviewWidth = 128;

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

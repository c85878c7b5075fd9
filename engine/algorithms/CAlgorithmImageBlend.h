#pragma once

// Mixes the blend entity's picture into the source picture and writes the target entity. Node type
// "AlgorithmImageBlend" (object type 32); new nodes are named AlgorithmImage_Blend#n.
// Properties, in this order: source_name, blend_name, target_name, blend_value. The frame, the
// error convention and the threads: CAlgorithmNode.
//
// The run: the source's first picture, which must be 8-bit BGR (else
// AE_UNUSABLE_IMAGE), goes into the target's first picture, made 8-bit BGR
// of the source's size. A blend_value of 0 or less copies it unchanged;
// above 0 (counting as 1..100) the blend picture carries that share through
// the one-pass apply (ApplyAlgColorMap.h) with a private context, so a byte
// becomes ((256 - Wb) * source + Wb * blend) >> 8, Wb = value * 256 / 100.
// A blend picture of another size or format leaves the source unchanged in
// the target and reports AE_UNUSABLE_IMAGE. The source, the blend picture
// and the target are locked in that order for the run.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

#include <opencv2/core.hpp>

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
    // A source or target that is not an 8-bit 3-channel picture, with %1 for
    // its entity name (AE_UNUSABLE_IMAGE).
    static const QString UnusableText;
    // A blend picture of another size or format than the source's, with %1
    // for blend_name and %2 for source_name (AE_UNUSABLE_IMAGE; the target
    // then holds the source unchanged).
    static const QString BlendMismatchText;

protected:
    CAlgorithmImageBlend(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmImageBlend() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;

    // The target's first picture, made an 8-bit 3-channel picture of the
    // source's size when it is not one; null, with the failure reported,
    // when it cannot be made.
    cv::Mat* prepareBlendTarget(CImageEntity* source, CImageEntity* target);

    // Change handlers.
    bool _setEnhanceResultEntityName(IPropertyBase* property, const QString& value);
    bool _setBlendValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_blend = nullptr; // owned by the property set
};

} // namespace Vesk

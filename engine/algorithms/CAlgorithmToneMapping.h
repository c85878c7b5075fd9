#pragma once

// Tone-maps the merge result through the outside library Quillet into the target entity. Node type
// "AlgorithmToneMapping" (object type 26); new nodes are named AlgorithmToneMapping#n.
// Properties, in this order: source_name, merge_result_name, target_name, tom_type,
// ltb_strength_value, lte_strength_value, ftc_strength_value, ltb_locallighting_value,
// lte_filllight_value. The frame, the error convention and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmToneMappingFactory;

class VESK_EXPORT CAlgorithmToneMapping : public CAlgorithmNode {
    friend class CAlgorithmToneMappingFactory;

public:
    // The operator; the values are those of the tom_type options.
    enum EToneMappingType { NONE = 0, LTB = 1, LTE = 2, FTC = 3 };

    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // `merge_result_name`, through setValue: a changed name runs the node.
    void setMergeResultEntityName(QString name);
    QString getMergeResultEntityName();

    // `ltb_strength_value`, through setValue: a changed value runs the node.
    void setLTBStrengthValue(int value);
    int getLTBStrengthValue() const;
    // `lte_strength_value`, through setValue: a changed value runs the node.
    void setLTEStrengthValue(int value);
    int getLTEStrengthValue() const;
    // `ftc_strength_value`, through setValue: a changed value runs the node.
    void setFTCStrengthValue(int value);
    int getFTCStrengthValue() const;
    // `ltb_locallighting_value`, through setValue: a changed value runs the node.
    void setLTBLocalLightingValue(int value);
    int getLTBLocalLightingValue() const;
    // `lte_filllight_value`, through setValue: a changed value runs the node.
    void setLTEFillLightValue(int value);
    int getLTEFillLightValue() const;

    // `tom_type`, through setValue (a changed type runs the node).
    void setTMOType(EToneMappingType type);
    EToneMappingType getTOMType();

    // Plain members: storing them runs nothing.
    // The source paths, used to find a camera raw file's embedded preview.
    void setSourceFileName(QString name);
    QString getSourceFileName();
    // Shrink the merge result to fit 1800 x 1800 before the operator.
    void setResizeMerge(bool resize);
    bool isResizeMerge() const { return m_resizeMerge; }
    // Without an operator, shrink the result to fit 1800 x 1800.
    void setResizeNone(bool resize);
    bool isResizeNone() const { return m_resizeNone; }

protected:
    CAlgorithmToneMapping(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmToneMapping() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;

    // Change handlers.
    bool _setMergeResultEntityName(IPropertyBase* property, const QString& value);
    bool _setTOMType(IPropertyBase* property, const int& value);
    bool _setLTBStrengthValue(IPropertyBase* property, const int& value);
    bool _setLTEStrengthValue(IPropertyBase* property, const int& value);
    bool _setFTCStrengthValue(IPropertyBase* property, const int& value);
    bool _setLTBLocalLightingValue(IPropertyBase* property, const int& value);
    bool _setLTEFillLightValue(IPropertyBase* property, const int& value);

    TProperty<int>* m_tomType = nullptr; // owned by the property set
    TProperty<int>* m_ltbStrength = nullptr;
    TProperty<int>* m_lteStrength = nullptr;
    TProperty<int>* m_ftcStrength = nullptr;
    TProperty<int>* m_ltbLocalLighting = nullptr;
    TProperty<int>* m_lteFillLight = nullptr;
    QString m_sourceFileName;
    bool m_resizeMerge = false;
    bool m_resizeNone = false;
};

} // namespace Vesk

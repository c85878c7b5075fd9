#pragma once

// Tone-maps the merge result through the outside library Quillet into the target entity. Node type
// "AlgorithmToneMapping" (object type 26); new nodes are named AlgorithmToneMapping#n.
// Properties, in this order: source_name, merge_result_name, target_name, tom_type,
// ltb_strength_value, lte_strength_value, ftc_strength_value, ltb_locallighting_value,
// lte_filllight_value. The frame, the error convention and the threads: CAlgorithmNode.
//
// The run reads three image entities, locked in this order for its length: the source (the
// pictures as loaded, or the merge node's 1x1 placeholders), the merge result (the planar float
// picture with its luminance record) and the target, which receives an 8-bit B, G, R picture.
// With an operator (LTB Balancer, LTE Enhancer, FTC Compressor) Quillet's XDll maps the merge
// result; without one a single 8-bit source is copied and a single 16-bit one (a developed raw
// picture) is matched to its file's embedded preview and brought to 8 bits.
//
// Failures (AlgorithmErrors.h): a missing picture -1; a merge result that is not planar float
// with a luminance table, or a source picture the road cannot read, -2; tom_type outside 0..3
// -3; a missing library or entry -4; XDll's negative result -5. None runs the base work.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Vesk {

class CAlgorithmToneMappingFactory;
class CPlanarImage;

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

    // The log channel of the operators' progress.
    static constexpr int ToneMappingProgressChannel = 3;
    // Handed to XDll: logs the percentage on channel 3 through the running
    // thread's progress log (ProgressLog), nothing outside a run.
    static void toneMappingProgressCallback(int percent);

    // The longest side resize-merge and resize-none allow.
    static constexpr int FitLimit = 1800;
    // The size that fits FitLimit x FitLimit (unchanged when both sides are
    // below the limit), rounded to the nearest pixel.
    static cv::Size fitSize(int width, int height);
    // A strength, local-lighting or fill-light value as the block takes it:
    // clamped to 0..100, over 100.
    static float clampedFraction(int value);

    // The merge result shrunk to the fit size: each plane and the W x H
    // luminance table scaled bilinearly. The new table goes to `resized` and
    // `luminance` is pointed at it (the old table stays its owner's).
    // An empty picture when `image` is empty or cannot be scaled.
    static CPlanarImage resizeMergeImage(const CPlanarImage& image, const float*& luminance,
                                         std::vector<float>& resized);

protected:
    CAlgorithmToneMapping(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmToneMapping() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;

    // The luminance offset of the Enhancer and the Compressor: Quillet's
    // bestGuessOffset for a key at 22 % of white, scaled (tmoScaleOffset).
    // 0 without the entry.
    float getLumoffset(int width, int height, float maximum, float minimum, float* luminance);

    // The two roads of process(), with the entities locked.
    bool runOperator(int type, CImageEntity* mergeResult, CImageEntity* target);
    bool runWithoutOperator(CImageEntity* source, CImageEntity* target);
    // The 16-bit road: matched to the raw file's preview (or plainly scaled
    // without one) into the target's 8-bit picture.
    bool matchToPreview(const cv::Mat& picture, CImageEntity* target);
    // Puts `picture` (already the target's kind) in the target's place 0.
    bool storeTarget(CImageEntity* target, const cv::Mat& picture);
    CAlgorithmToneMappingFactory* toneMappingFactory() const;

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

#pragma once

// Resizes the source picture to the target entity's size. Node type "AlgorithmResize" (object type
// 18); new nodes are named AlgorithmResize#n.
// Properties, in this order: source_name, target_name, keep_ratio. The frame, the error convention
// and the threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace cv {
class Mat;
}

namespace Vesk {

class CAlgorithmResizeFactory;

class VESK_EXPORT CAlgorithmResize : public CAlgorithmNode {
    friend class CAlgorithmResizeFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // The text of a target entity whose width or height is not positive,
    // with %1 for its name, %2 and %3 for the size.
    static const QString ZeroSizeText;
    // The text of a scaled picture the target cannot hold, with %1 for its name.
    static const QString StoreText;

protected:
    CAlgorithmResize(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmResize() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;

    // Scales a planar merge result and its luminance table into the target.
    bool resizePlanar(CImageEntity* sourceEntity, CImageEntity* targetEntity, const cv::Mat& source, int width,
                      int height);

    // Change handlers.
    bool _setKeepAspectRatio(IPropertyBase* property, const bool& value);

    TProperty<bool>* m_keepRatio = nullptr; // owned by the property set
};

} // namespace Vesk

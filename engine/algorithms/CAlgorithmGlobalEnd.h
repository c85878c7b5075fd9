#pragma once

// Ends a run of global adjustments: applies the adjustment context in one pass. Node type
// "AlgorithmGlobalEnd" (object type 40); new nodes are named AlgorithmGlobalEnd#n.
// Properties, in this order: source_name, target_name. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

#include <memory>

namespace Vesk {

class CAlgorithmGlobalEndFactory;
struct TransformParam;

class VESK_EXPORT CAlgorithmGlobalEnd : public CAlgorithmNode {
    friend class CAlgorithmGlobalEndFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // Marks a full-size save run, which never uses the view window. A plain
    // member: setting it runs nothing. False at construction.
    void setIsSavethread(bool save);
    bool isSavethread() const { return m_isSavethread; }

    // The view window of a zoomed preview, all four values at the scale of
    // the processed picture. Removes the record when left >= fullWidth, top
    // >= fullHeight or a value lies outside -65535..65535; otherwise replaces
    // it. Sources no larger than 512 x 340, and save runs, ignore it.
    void createTransformParam(int left, int top, int fullWidth, int fullHeight);
    // The node's record; null when there is none.
    const TransformParam* getTransformParam() const { return m_transform.get(); }

protected:
    CAlgorithmGlobalEnd(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmGlobalEnd() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;

    bool m_isSavethread = false;
    std::unique_ptr<TransformParam> m_transform;
};

} // namespace Vesk

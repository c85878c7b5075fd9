#pragma once

// Ends a run of global adjustments: applies the adjustment context in one pass. Node type
// "AlgorithmGlobalEnd" (object type 40); new nodes are named AlgorithmGlobalEnd#n.
// Properties, in this order: source_name, target_name. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmGlobalEndFactory;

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

protected:
    CAlgorithmGlobalEnd(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmGlobalEnd() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;

    bool m_isSavethread = false;
};

} // namespace Vesk

#pragma once

// Starts a run of global adjustments: resets the adjustment context. Node type
// "AlgorithmGlobalBegin" (object type 39); new nodes are named AlgorithmGlobalBegin#n.
// Properties, in this order: source_name, target_name. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmGlobalBeginFactory;

class VESK_EXPORT CAlgorithmGlobalBegin : public CAlgorithmNode {
    friend class CAlgorithmGlobalBeginFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

protected:
    CAlgorithmGlobalBegin(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmGlobalBegin() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;
    const char* mismatchText() const override;
};

} // namespace Vesk

#pragma once

// Turns the source picture grey into the target entity. Node type "AlgorithmGlobalConvertGray"
// (object type 17); new nodes are named AlgorithmGlobal_ConvertGray#n.
// Properties, in this order: source_name, target_name. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmGlobalConvertGrayFactory;

class VESK_EXPORT CAlgorithmGlobalConvertGray : public CAlgorithmNode {
    friend class CAlgorithmGlobalConvertGrayFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // The text of a picture that is not 8- or 16-bit three-channel
    // interleaved, with %1 for the entity name.
    static const QString UnusableText;

protected:
    CAlgorithmGlobalConvertGray(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmGlobalConvertGray() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    const char* mismatchText() const override;
};

} // namespace Vesk

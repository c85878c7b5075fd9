#pragma once

// Merges the source entity's exposures into one planar HDR picture in the target entity. Node type
// "AlgorithmMerge" (object type 29); new nodes are named AlgorithmMerge#n.
// Properties, in this order: source_name, target_name. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

namespace Vesk {

class CAlgorithmMergeFactory;

class VESK_EXPORT CAlgorithmMerge : public CAlgorithmNode {
    friend class CAlgorithmMergeFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // Plain members: storing them runs nothing.
    // Align the exposures before merging.
    void setAlignment(bool alignment);
    bool isAlignment() const { return m_alignment; }
    // Reduce ghosts before merging.
    void setAntiGhost(bool antiGhost);
    bool isAntiGhost() const { return m_antiGhost; }
    // Set by the program's save worker; the work never reads it.
    void setIsSaveHDR(bool save);
    bool isSaveHDR() const { return m_saveHDR; }

protected:
    CAlgorithmMerge(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmMerge() override;

    int neededEntities() const override;
    bool process(const SEntities& entities) override;
    QString missingSourceText() const override;

    bool m_alignment = false;
    bool m_antiGhost = false;
    bool m_saveHDR = false;
};

} // namespace Vesk

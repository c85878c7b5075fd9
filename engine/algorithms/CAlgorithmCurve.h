#pragma once

// Records a tone curve from control points in the adjustment context; reads no picture. Node type
// "AlgorithmCurve" (object type 37); new nodes are named AlgorithmGlobal_Curve#n.
// Properties, in this order: source_name, target_name. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

#include <QPolygon>

namespace Vesk {

class CAlgorithmCurveFactory;

class VESK_EXPORT CAlgorithmCurve : public CAlgorithmNode {
    friend class CAlgorithmCurveFactory;

public:
    void createProperties(PropertyValueMap& values) override;

    // `target_name`, through setValue: a changed name runs the node.
    using CAlgorithmNode::getTargetEntityName;
    using CAlgorithmNode::setTargetEntityName;

    // The control points, the last element holding the editor's reference
    // size. A plain member: neither a property nor stored in project files;
    // setting it runs nothing. The straight diagonal at construction.
    void setCurveValue(QPolygon points);
    QPolygon getCurveValue();

protected:
    CAlgorithmCurve(CBase* base, CBaseObjectFactory* factory);
    ~CAlgorithmCurve() override;

    bool process(const SEntities& entities) override;

    QPolygon m_curve;
};

} // namespace Vesk

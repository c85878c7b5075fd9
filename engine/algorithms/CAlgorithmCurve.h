#pragma once

// Records a tone curve from control points in the adjustment context; reads no picture. Node type
// "AlgorithmCurve" (object type 37); new nodes are named AlgorithmGlobal_Curve#n.
// Every usable list composes a curve (the diagonal too, which switches the curve stage on). A list
// it cannot use records nothing and reports AE_BAD_VALUE; the work chain runs on, so the other
// adjustments of the run still reach the picture.
// Properties, in this order: source_name, target_name. The frame, the error convention and the
// threads: CAlgorithmNode.

#include "algorithms/CAlgorithmNode.h"
#include "core/VeskExport.h"

#include <QPolygon>
#include <QPolygonF>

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

    // Samples the natural cubic spline through `points` (normalised to 0..1,
    // x strictly increasing, at least two) into `table`, 1024 levels; flat
    // beyond the first and the last point. Reads nothing outside the list.
    static void ptDrawCurve(QPolygonF& points, unsigned int* table);
    // A level from a sample: above 1023 gives 1023, below 0 (or not a
    // number) gives 0, anything else is truncated toward zero.
    static double clip_curve(double value);

    // A list that records nothing and is reported instead (AE_BAD_VALUE), or
    // empty when the list is usable: at least two control points after the
    // reference size's element, x strictly increasing, a reference width and
    // height above 0.
    static QString listProblem(const QPolygon& list);

    bool process(const SEntities& entities) override;

    QPolygon m_curve;
};

} // namespace Vesk

#pragma once

// One `param` element of a batch job, as the reader hands it to the node
// setters: the parameter id (AlgorithmParameterId), its integer value, and
// for the tone curve (id 17) the control points.

#include <QPoint>
#include <QVector>

namespace Vesk {

struct BatchAlgorithmParam {
    int id = 0;
    int value = 0;
    QVector<QPoint> points; // id 17 only
};

} // namespace Vesk

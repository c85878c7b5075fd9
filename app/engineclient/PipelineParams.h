#pragma once

// The value part of one post-process command (CPostProcessThread). A plain
// value type: copy it freely between threads under the owner's lock.

#include <QPolygon>
#include <QString>
#include <QVector>

namespace Vesk {

struct PipelineParams {
    int value = -1; // -1: no value (the keep-value commands use it)
    QVector<int> ints;
    QVector<double> doubles;
    QPolygon points;
    QString text;
    bool flag = false;
};

// Doubles compare with exact floating-point equality on purpose: a request is
// skipped only when it repeats the previous one bit for bit.
inline bool operator==(const PipelineParams& a, const PipelineParams& b)
{
    return a.value == b.value && a.ints == b.ints && a.doubles == b.doubles && a.points == b.points
        && a.text == b.text && a.flag == b.flag;
}

inline bool operator!=(const PipelineParams& a, const PipelineParams& b) { return !(a == b); }

} // namespace Vesk

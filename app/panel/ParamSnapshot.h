#pragma once

#include <QObject>
#include <QPolygon>
#include <QPolygonF>
#include <QVector>

#include <array>

// The values one entry of the adjustment history records. Which fields an
// entry uses depends on its type (0 slider, 1 group reset, 2 tone curve,
// 3 rotation, 4 white balance, 5 tone-mapping mode, 6 whole parameter set,
// 7 crop); the others keep their initial values. A plain value: copies are
// independent.
struct ParamSnapshot
{
    // A slider position, a tone-mapping mode number or a rotation in degrees.
    int value = 0;
    // The slider group (0 to 7), 0 for mode entries, 8 for whole sets, -1 else.
    int paramGroup = -1;
    bool resetEnabled = false;
    bool groupResetEnabled = false;
    QPolygonF curvePoints;
    std::array<int, 37> values{};
    QPolygon setCurve;
    QVector<double> cropState;
    QVector<int> colorValues;
};

// One recorded change: its type, the control that changed (not owned; null
// for rotations, crops and whole sets) and its snapshot.
struct AdjustmentHistoryEntry
{
    int entryType = -1;
    QObject* sender = nullptr;
    ParamSnapshot snapshot;
};

#pragma once

// Curve point lists as the tone-curve editor hands them in and out: the
// control points in widget pixels followed by one more point holding the
// reference size (the editor's width and height when the list was made).

#include <QPolygonF>

// Brings a handed-in curve point list into a form the editor and the spline
// can take: finite points clamped into the reference rectangle, ordered by
// x with no two equal x (the later point of the list wins), the first at
// x = 0 and the last at the reference width. `clean` gets the control points
// only. Returns false when no curve can be made of the list (fewer than two
// control points, or a reference size that is not positive and finite).
bool cleanCurveList(const QPolygonF& list, QPolygonF& clean, double& refW, double& refH);

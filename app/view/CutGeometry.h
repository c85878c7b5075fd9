#pragma once

// Plain geometry of the crop view: rounding, zoom levels, rotations and the
// largest rectangle of a given aspect inside a turned picture. No widgets;
// safe from any thread.

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

namespace CutGeometry {

// Nearest integer, halves going up (2.5 -> 3, -2.5 -> -2).
double roundHalfUp(double x);

// A side typed in the crop dialog and the side that follows it by a ratio
// (other = typed * factor), both in picture pixels. The following side is a
// whole number of pixels no longer than otherLimit, the allowed region's
// length in whole pixels (0 = no limit known yet). When the limit cuts it,
// the typed side shrinks, if need be, to the whole length nearest the ratio
// for that side, so the rectangle keeps its ratio as closely as whole
// pixels allow and stays inside the picture.
struct TypedSides {
    double typed = 0;
    double other = 0;
};
TypedSides followTypedSide(double typed, double factor, double otherLimit);

// The display scale one zoom step above v (fit: the fit scale).
double zoomStep(double v, double fit);
// The fit scale followed by every step up to and including 2.0.
QList<double> zoomLevels(double fit);

// v turned by `degrees`, clockwise on a screen whose y grows downward
// (QTransform::rotate).
QPointF rotated(const QPointF& v, double degrees);

// A.x + B.y + C = 0 through an edge; for the edges of a picture turned by
// less than 90 degrees, side() is negative on the picture's side.
struct EdgeLine {
    double a = 0, b = 0, c = 0;
    double side(const QPointF& p) const { return a * p.x() + b * p.y() + c; }
};
EdgeLine edgeLine(const QPointF& from, const QPointF& to);
// Where the line through `centre` with slope `slope` (y down) meets `edge`.
QPointF crossing(const EdgeLine& edge, const QPointF& centre, double slope);

// The largest rectangle of aspect k (height / width) inside the picture
// polygon P0..P3 (top-left, top-right, bottom-right, bottom-left after the
// turn), balanced between the picture's sides. `edges` receives the four
// edge lines (top, right, bottom, left).
QRectF inscribedRect(const QPolygonF& picture, double k, bool landscape, double angle, EdgeLine edges[4]);

} // namespace CutGeometry

/*
 * Stateless arithmetic for zooming and for cropping a turned picture. zoomLevels builds its ladder
 * by feeding each level back into zoomStep until it reaches 2.0. inscribedRect turns the picture's
 * outline into lines with edgeLine, cuts them with the wanted rectangle's diagonals through
 * crossing, and also hands the lines to the caller. followTypedSide keeps two linked sizes in
 * proportion, rounding with roundHalfUp.
 */
#include "CutGeometry.h"

#include <algorithm>
#include <cmath>

namespace CutGeometry {

// Halves go towards positive infinity, so -2.5 gives -2 where std::round gives -3.
double roundHalfUp(double x)
{
    return std::floor(x + 0.5);
}

// Works in percent, with steps that grow with the zoom: 0.5 is 50, takes the +6 branch and gives
// 0.56.
double zoomStep(double v, double fit)
{
    double p = std::max(100.0 * v, 1.0);
    if (p < 14)
        p += 1;
    else if (p < 22)
        p += 2;
    else if (p < 28)
        p += 3;
    else if (p < 40)
        p += 4;
    else if (p < 50)
        p += 5;
    else if (p < 56)
        p += 6;
    else if (p < 63)
        p += 7;
    else if (p < 71)
        p += 8;
    else if (p < 80)
        p += 9;
    else if (p <= 100)
        p += 10;
    else
        p += p / 10;
    // Capping at exactly 2.0 lets the loop in zoomLevels end: 1.9 steps to 209 percent and returns
    // 2.0.
    p = std::max({p, 1.0, 100.0 * fit});
    return p > 200 ? 2.0 : p / 100.0;
}

QList<double> zoomLevels(double fit)
{
    QList<double> levels{fit};
    // A fit scale above 2 never happens (it is at most 1); the bound keeps
    // a bad one from looping.
    while (levels.last() < 2.0 && levels.size() < 1000)
        levels.append(zoomStep(levels.last(), fit));
    return levels;
}

QPointF rotated(const QPointF& v, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return QPointF(v.x() * c - v.y() * s, v.x() * s + v.y() * c);
}

EdgeLine edgeLine(const QPointF& from, const QPointF& to)
{
    const double x1 = from.x(), y1 = from.y(), x2 = to.x(), y2 = to.y();
    // This form ignores the direction of the edge: walked upwards, its signs are the reverse of
    // the general form's.
    if (x1 == x2)
        return {1, 0, -x1};
    return {y2 - y1, x1 - x2, y1 * (x2 - x1) + x1 * (y1 - y2)};
}

QPointF crossing(const EdgeLine& e, const QPointF& centre, double slope)
{
    // y = cy + slope * (x - cx) put into a x + b y + c = 0.
    const double denom = e.a + e.b * slope;
    // The two lines are parallel, so there is no single crossing to divide out.
    if (denom == 0)
        return centre;
    const double x = (-e.c - e.b * centre.y() + e.b * slope * centre.x()) / denom;
    return QPointF(x, centre.y() + slope * (x - centre.x()));
}

// Corners run clockwise from the top left; k is height over width. Opposite corners lie on a
// diagonal through the centre, which fixes the proportions. One pair of edges is tried first, and
// if a remaining corner falls outside, the other pair limits the size. An upright 100 x 50 picture
// with k 0.25 gives 100 x 25 at y 12.5.
QRectF inscribedRect(const QPolygonF& pic, double k, bool landscape, double angle, EdgeLine edges[4])
{
    const QPointF P0 = pic.at(0), P1 = pic.at(1), P2 = pic.at(2), P3 = pic.at(3);
    const EdgeLine top = edgeLine(P0, P1), right = edgeLine(P1, P2), bottom = edgeLine(P2, P3),
                   left = edgeLine(P3, P0);
    edges[0] = top;
    edges[1] = right;
    edges[2] = bottom;
    edges[3] = left;
    const QPointF centre = (P0 + P2) / 2;

    double l, t, r, b;
    if (landscape && angle <= 0) {
        const QPointF A = crossing(top, centre, k), B = crossing(bottom, centre, k);
        if (right.side(QPointF(B.x(), A.y())) < 0) {
            l = A.x(), t = A.y(), r = B.x(), b = B.y();
        } else {
            const QPointF Q1 = crossing(left, centre, -k), Q2 = crossing(right, centre, -k);
            l = Q1.x(), t = Q2.y(), r = Q2.x(), b = Q1.y();
        }
    } else if (landscape) {
        const QPointF A = crossing(top, centre, -k), B = crossing(bottom, centre, -k);
        if (!(left.side(QPointF(B.x(), A.y())) > 0)) {
            l = B.x(), t = A.y(), r = A.x(), b = B.y();
        } else {
            const QPointF Q1 = crossing(left, centre, k), Q2 = crossing(right, centre, k);
            l = Q1.x(), t = Q1.y(), r = Q2.x(), b = Q2.y();
        }
    } else if (angle < 0) {
        const QPointF Q1 = crossing(left, centre, -k), Q2 = crossing(right, centre, -k);
        if (!(top.side(QPointF(Q1.x(), Q2.y())) > 0)) {
            l = Q1.x(), t = Q2.y(), r = Q2.x(), b = Q1.y();
        } else {
            const QPointF A = crossing(top, centre, k), B = crossing(bottom, centre, k);
            l = A.x(), t = A.y(), r = B.x(), b = B.y();
        }
    } else {
        const QPointF Q1 = crossing(left, centre, k), Q2 = crossing(right, centre, k);
        if (top.side(QPointF(Q2.x(), Q1.y())) < 0) {
            l = Q1.x(), t = Q1.y(), r = Q2.x(), b = Q2.y();
        } else {
            const QPointF A = crossing(top, centre, -k), B = crossing(bottom, centre, -k);
            l = B.x(), t = A.y(), r = A.x(), b = B.y();
        }
    }
    // Shifts the rectangle by half the difference of its gaps, leaving its size alone.
    const double hx = std::abs(r - P2.x()) - std::abs(l - P0.x());
    const double hy = std::abs(b - P3.y()) - std::abs(t - P1.y());
    return QRectF(QPointF(l + hx / 2, t + hy / 2), QPointF(r + hx / 2, b + hy / 2));
}

TypedSides followTypedSide(double typed, double factor, double otherLimit)
{
    TypedSides sides{typed, roundHalfUp(typed * factor)};
    if (otherLimit > 0 && sides.other > otherLimit) {
        sides.other = otherLimit;
        // Typed 300 with factor 1.5 and limit 400 becomes 267 and 400; the min stops rounding from
        // raising the typed value.
        sides.typed = std::min(typed, roundHalfUp(otherLimit / factor));
    }
    return sides;
}

} // namespace CutGeometry

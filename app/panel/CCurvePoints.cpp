/*
 * Lets the user edit control points drawn over a host widget and turns those points into a sampled
 * spline. An event filter on the widget drives it: a left press picks or adds a point and stores
 * its index, mouse moves drag that index, and a release clears it. Points are held in widget
 * pixels with y growing downward, so the filter rescales them to the widget's current size before
 * handling an event. A lock word is kept beside each point, which is why inserts and removals
 * touch both lists. Changes are signalled with false during an edit and true at the release.
 */
#include "CCurvePoints.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The widget is also the QObject parent, so it deletes this object when it is destroyed.
CCurvePoints::CCurvePoints(QWidget* w, int shape)
    : QObject(w), widget(w), markerShape(shape)
{
    widget->installEventFilter(this);
    widget->setAttribute(Qt::WA_AcceptTouchEvents);
    markerPen = QPen(QColor(183, 9, 9), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    markerBrush = QBrush(QColor(183, 9, 9, 127), Qt::SolidPattern);
    linkPen = QPen(QColor(183, 9, 9), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    // The empty overload picks the update() without arguments; the signal's record flag is
    // dropped, and a change of either kind schedules a repaint.
    connect(this, &CCurvePoints::pointsChanged, widget, qOverload<>(&QWidget::update));
}

void CCurvePoints::setEnabled(bool enabled)
{
    editingEnabled = enabled;
}

void CCurvePoints::setDisabled(bool disabled)
{
    setEnabled(!disabled);
}

void CCurvePoints::setPointLock(int index, uint32_t flags)
{
    if (index >= 0 && static_cast<size_t>(index) < lockFlags.size())
        lockFlags[static_cast<size_t>(index)] = flags;
}

QRectF CCurvePoints::editBounds() const
{
    return QRectF(0, 0, widget->width(), widget->height());
}

QRectF CCurvePoints::markerRect(int index) const
{
    const QPointF& p = controlPoints.at(index);
    return QRectF(p.x() - markerSize.width() / 2, p.y() - markerSize.height() / 2,
                  markerSize.width(), markerSize.height());
}

// Takes coordinates as fractions of the widget's size: (0.5, 1) on a 200 by 100 widget becomes
// (100, 100), on the bottom edge. Locks are rebuilt from scratch, so setPointLock() has to come
// after this call.
void CCurvePoints::setPoints(const QPolygonF& normalised)
{
    const double w = widget->width();
    const double h = widget->height();
    lastWidth = w;
    lastHeight = h;
    controlPoints.clear();
    bool ordinary = false;
    for (const QPointF& p : normalised)
        controlPoints.append(boundPoint(QPointF(p.x() * w, p.y() * h), 0, ordinary));
    lockFlags.assign(static_cast<size_t>(controlPoints.size()), 0);
    if (!lockFlags.empty()) {
        // These locks take effect when a point next passes through boundPoint() with its flags;
        // nothing moves here. With a single point, front and back are the same entry and PinRight
        // is what remains.
        lockFlags.front() = PinLeft | PinBottom;
        lockFlags.back() = PinRight;
    }
}

// Divides by the size the points were scaled to and lets setPoints() multiply by the new one: x =
// 50 at width 100 is 0.5, then 100 at width 200. Because it goes through setPoints(), the locks
// return to their defaults too.
void CCurvePoints::followWidgetSize()
{
    if (widget->width() == lastWidth && widget->height() == lastHeight)
        return;
    // A size of zero cannot be divided by; the points were never scaled to
    // it, so they are taken as they stand.
    const double sx = lastWidth > 0 ? lastWidth : 1;
    const double sy = lastHeight > 0 ? lastHeight : 1;
    QPolygonF normalised;
    normalised.reserve(controlPoints.size());
    for (const QPointF& p : controlPoints)
        normalised.append(QPointF(p.x() / sx, p.y() / sy));
    setPoints(normalised);
}

// Clamps a point to the widget and applies its locks. With endMode set on entry, the left and
// right locks are ignored so the caller can learn whether an end point is being pulled inward;
// endMode is also the answer on return.
QPointF CCurvePoints::boundPoint(const QPointF& point, uint32_t flags, bool& endMode) const
{
    const QRectF r = editBounds();
    const double left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    QPointF p = point;
    if (endMode) {
        if (p.x() < left)
            p.setX(left);
        else if (p.x() > right)
            p.setX(right);
    } else {
        // PinLeft is tested first and wins over PinRight. The extra comparison sends a point
        // locked with PinRight alone to the right edge even when it is dragged past the left one.
        if ((flags & PinLeft) || (p.x() < left && flags != PinRight))
            p.setX(left);
        else if (p.x() > right || (flags & PinRight))
            p.setX(right);
    }
    if (flags & PinBottom)
        p.setY(bottom);
    else if (p.y() < top || (flags & PinTop))
        p.setY(top);
    else if (p.y() > bottom)
        p.setY(bottom);

    // At width 200, a drag to x = -5 is clamped to 0 and clears endMode, so the end point itself
    // moves. A drag to (30, -5) is clamped in y only, and endMode stays set because x is strictly
    // inside.
    if (endMode && p != point)
        endMode = p.x() > left && p.x() < right;
    return p;
}

void CCurvePoints::notifyPointsChanged(bool record)
{
    if (sortMode != SortNone) {
        const bool tracked = currentIndex >= 0 && currentIndex < controlPoints.size();
        // Sorting can change the dragged point's index, so its coordinates are remembered and
        // looked up again afterwards; otherwise the next mouse move would drag a different point.
        const QPointF kept = tracked ? controlPoints.at(currentIndex) : QPointF();
        const bool byX = sortMode == SortByX;
        std::stable_sort(controlPoints.begin(), controlPoints.end(), [byX](const QPointF& a, const QPointF& b) {
            return byX ? a.x() < b.x() : a.y() < b.y();
        });
        if (tracked) {
            for (int i = 0; i < controlPoints.size(); ++i) {
                const QPointF& p = controlPoints.at(i);
                if (std::abs(p.x() - kept.x()) < 1e-12 && std::abs(p.y() - kept.y()) < 1e-12) {
                    currentIndex = i;
                    break;
                }
            }
        }
    }
    emit pointsChanged(record);
}

void CCurvePoints::dragPoint(int index, const QPointF& position)
{
    const int last = controlPoints.size() - 1;
    bool endMode = index == 0 || index == last;
    const uint32_t flags = lockFlags[static_cast<size_t>(index)];
    // Called only for its answer in endMode; the bounded point is discarded and computed again
    // below with the flags that apply.
    boundPoint(position, flags, endMode);
    if (endMode) {
        // An end point pulled inward stays at its edge and a new point
        // takes over the drag.
        const int e = static_cast<int>(position.x());
        // Finds the first pair of neighbours whose whole-pixel columns enclose the mouse. If there
        // is none, nothing is inserted and the end point stays put.
        for (int k = 1; k < controlPoints.size(); ++k) {
            if (static_cast<int>(controlPoints.at(k - 1).x()) <= e && e <= static_cast<int>(controlPoints.at(k).x())) {
                // Bounded (the mouse may be above or below the widget while
                // x is inside), so that no point ever leaves the widget.
                bool ordinary = false;
                controlPoints.insert(k, boundPoint(position, 0, ordinary));
                lockFlags.insert(lockFlags.begin() + k, 0u);
                currentIndex = k;
                break;
            }
        }
    } else {
        bool ordinary = false;
        controlPoints[index] = boundPoint(position, flags, ordinary);
    }

    // Two points may not share an x, so a point dragged into another's column merges with it. The
    // other entry takes the dragged position but keeps its own lock, except that the first point
    // also keeps its position.
    const int c = currentIndex;
    if (c >= 0 && c < controlPoints.size()) {
        for (int j = 0; j < controlPoints.size(); ++j) {
            if (j == c || controlPoints.at(j).x() != controlPoints.at(c).x())
                continue;
            if (j != 0)
                controlPoints[j] = controlPoints.at(c);
            controlPoints.remove(c);
            lockFlags.erase(lockFlags.begin() + c);
            // Removing entry c shifts later entries down: dragging 2 onto 3 leaves the merged
            // point at 2, dragging 2 onto 1 leaves it at 1.
            currentIndex = j > c ? j - 1 : j;
            break;
        }
    }
    notifyPointsChanged(false);
}

// Returns true when the press was used, which keeps it from the widget. Where markers overlap, the
// one with the lowest index is hit.
bool CCurvePoints::handlePress(QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    const QPointF click = me->localPos();
    int hit = -1;
    for (int i = 0; i < controlPoints.size() && hit < 0; ++i) {
        const QRectF r = markerRect(i);
        if (markerShape == 0) {
            QPainterPath ellipse;
            ellipse.addEllipse(r);
            if (ellipse.contains(click))
                hit = i;
        } else if (r.contains(click)) {
            hit = i;
        }
    }

    if (me->button() == Qt::LeftButton) {
        if (hit >= 0) {
            // Picking a marker only starts a drag; no change is signalled until the mouse moves or
            // the button is released.
            currentIndex = hit;
            return true;
        }
        int at = 0;
        bool moved = false;
        if (sortMode == SortByX) {
            for (int i = 0; i < controlPoints.size(); ++i) {
                // The first point right of the click gives the insert position: with points at x =
                // 0, 50 and 100, a click at 60 goes in at index 2.
                if (controlPoints.at(i).x() > click.x()) {
                    at = i;
                    break;
                }
                if (controlPoints.at(i).x() == click.x()) {
                    // A click in a point's column moves that point.
                    bool ordinary = false;
                    controlPoints[i] = boundPoint(click, lockFlags[static_cast<size_t>(i)], ordinary);
                    currentIndex = i;
                    moved = true;
                    break;
                }
            }
        } else if (sortMode == SortByY) {
            for (int i = 0; i < controlPoints.size(); ++i) {
                if (controlPoints.at(i).y() > click.y()) {
                    at = i;
                    break;
                }
            }
        }
        if (!moved) {
            controlPoints.insert(at, click);
            lockFlags.insert(lockFlags.begin() + at, 0u);
            currentIndex = at;
        }
        notifyPointsChanged(false);
        return true;
    }
    if (me->button() == Qt::RightButton) {
        if (hit < 0)
            return false;
        // Only unlocked points can be deleted, so the end points survive with their default locks.
        // The press is consumed and signalled either way.
        if (lockFlags[static_cast<size_t>(hit)] == 0) {
            controlPoints.remove(hit);
            lockFlags.erase(lockFlags.begin() + hit);
        }
        notifyPointsChanged(false);
        return true;
    }
    return false;
}

bool CCurvePoints::eventFilter(QObject* object, QEvent* event)
{
    if (widget == nullptr || object != widget)
        return false;
    followWidgetSize();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return editingEnabled && handlePress(event);
    case QEvent::MouseButtonRelease:
        if (editingEnabled) {
            // Ends the drag, so later moves are ignored until a press sets an index again. The
            // signal goes out even if nothing moved.
            currentIndex = -1;
            emit pointsChanged(true);
        }
        return false;
    case QEvent::MouseMove:
        if (editingEnabled && currentIndex >= 0)
            dragPoint(currentIndex, static_cast<QMouseEvent*>(event)->localPos());
        return false;
    case QEvent::Paint: {
        // The widget paints its background first; with `widget` cleared
        // this filter lets that event through.
        QWidget* w = widget;
        widget = nullptr;
        // This re-enters the filter, which returns at its first test while the pointer is null.
        // The pointer must be back before drawCurve(), which paints on the widget, and returning
        // true stops a second delivery of the same paint event.
        QCoreApplication::sendEvent(w, event);
        widget = w;
        drawCurve();
        return true;
    }
    default:
        return false;
    }
}

double CCurvePoints::clampToHeight(double y) const
{
    const double h = widget->height();
    if (y > h)
        return h;
    if (y < 0)
        return 0;
    return y;
}

// Fills v with the curve's y at x = 0, 1, 2 and so on, using a natural cubic spline: the second
// derivative is zero at both ends. One point gives a constant, two give a straight line.
void CCurvePoints::splineValues(const QPolygonF& given, std::vector<double>& v) const
{
    v.assign(kSamples, 0.0);
    // Points whose x does not grow would divide by zero; the later of two
    // such points wins, as it does when lists are taken in.
    std::vector<double> x, y;
    x.reserve(static_cast<size_t>(given.size()));
    y.reserve(static_cast<size_t>(given.size()));
    for (const QPointF& p : given) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        // One new point can drop several earlier ones: x values of 10, 20, 30, 15 leave 10 and 15.
        while (!x.empty() && !(p.x() > x.back())) {
            x.pop_back();
            y.pop_back();
        }
        x.push_back(p.x());
        y.push_back(p.y());
    }
    const int n = static_cast<int>(x.size());
    if (n == 0) {
        for (double& value : v)
            value = clampToHeight(widget->height());
        return;
    }

    // Forward pass of the tridiagonal solve. Until the backward loop runs, s and u hold
    // elimination coefficients; after it, s holds the second derivative at each point. The zeros
    // at index 0 are the left end condition.
    std::vector<double> s(static_cast<size_t>(n), 0.0), u(static_cast<size_t>(n), 0.0);
    for (int i = 1; i < n - 1; ++i) {
        const double g = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = g * s[i - 1] + 2;
        s[i] = (g - 1) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6 * u[i] / (x[i + 1] - x[i - 1]) - g * u[i - 1]) / p;
    }
    s[n - 1] = 0;
    for (int k = n - 2; k >= 0; --k)
        s[k] = s[k] * s[k + 1] + u[k];

    // lo and hi bracket X and only move forward, since X grows, so the points are walked once for
    // all samples. Left of the first point and right of the last the curve is flat.
    int lo = -1, hi = 0;
    for (int X = 0; X < kSamples; ++X) {
        while (hi < n && x[hi] < X) {
            lo = hi;
            ++hi;
        }
        double value;
        if (hi == n) {
            value = y[n - 1];
        } else if (lo == -1) {
            value = y[0];
        } else {
            const double h = x[hi] - x[lo];
            const double a = (x[hi] - X) / h;
            const double b = (X - x[lo]) / h;
            // a and b are weights that add up to 1; the cubic terms vanish at the points
            // themselves. Between (0, 100) and (10, 0) with zero second derivatives, X = 4 gives
            // 0.6 * 100 + 0.4 * 0 = 60.
            value = a * y[lo] + b * y[hi] + ((a * a * a - a) * s[lo] + (b * b * b - b) * s[hi]) * h * h / 6;
        }
        // A spline can overshoot between its points even when they all lie inside the widget,
        // hence the clamp on each sample.
        v[static_cast<size_t>(X)] = clampToHeight(value);
    }
}

// Works on a copy, scaling x so that the last point falls on the last sample; y stays in pixels. A
// point halfway to the last one lands halfway along the table.
QPolygonF CCurvePoints::stretchToTable() const
{
    QPolygonF pts = controlPoints;
    if (pts.isEmpty())
        return pts;
    const double lastX = pts.last().x();
    const double f = lastX > 0 ? (kSamples - 1) / lastX : 1.0;
    for (int i = 0; i < pts.size() - 1; ++i)
        pts[i].setX(pts[i].x() * f);
    // Set directly rather than multiplied, so rounding cannot leave it beside the last sample.
    pts.last().setX(kSamples - 1);
    return pts;
}

// The values are pixel heights measured from the top, between 0 and the widget's height, so they
// depend on its current size.
void CCurvePoints::tableValues(std::vector<double>& values) const
{
    splineValues(stretchToTable(), values);
}

void CCurvePoints::drawCurve()
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    if (linkPen.style() != Qt::NoPen && linkMode != LinkNone && !controlPoints.isEmpty()) {
        painter.setPen(linkPen);
        if (linkMode == LinkSpline) {
            std::vector<double> v;
            // Uses the points unstretched, unlike tableValues(), so that sample k belongs to pixel
            // column k and the line passes through the markers.
            splineValues(controlPoints, v);
            QPainterPath path(controlPoints.first());
            for (int k = 0; k < kSamples; ++k)
                path.lineTo(k, v[static_cast<size_t>(k)]);
            painter.drawPath(path);
        } else {
            painter.drawPolyline(controlPoints);
        }
    }
    // Markers come after the line so that they lie on top of it.
    painter.setPen(markerPen);
    painter.setBrush(markerBrush);
    for (int i = 0; i < controlPoints.size(); ++i) {
        if (markerShape == 0)
            painter.drawEllipse(markerRect(i));
        else
            painter.drawRect(markerRect(i));
    }
}

/*
 * Keeps the curve as control points in an editor object and paints only the background, grid and
 * crosshair. Incoming lists are checked, divided by their reference size and handed to the editor,
 * which scales them to the widget's present size. The editor must exist before setPoints runs, and
 * its change signal is passed on as this widget's own.
 */
#include "CCurveWidget.h"

#include "CCurvePoints.h"
#include "CurveList.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

CCurveWidget::CCurveWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(100, 150);
    setMaximumSize(200, 200);
    // Without tracking, moves arrive only while a button is held and the crosshair would not
    // follow a free pointer.
    setMouseTracking(true);
    const QPolygonF defaults = defaultPoints();
    editor = new CCurvePoints(this, 0);
    setPoints(defaults);
    editor->setSortMode(CCurvePoints::SortByX);
    connect(editor, &CCurvePoints::pointsChanged, this, &CCurveWidget::curveChanged);
}

QPolygonF CCurveWidget::defaultPoints() const
{
    const double w = width(), h = height();
    // At 200 by 200 this gives (0, 200) and (200, 0), a rising line since y grows downwards, then
    // the reference size (200, 200).
    return QPolygonF({QPointF(0, h), QPointF(w, 0), QPointF(w, h)});
}

void CCurveWidget::setPoints(QPolygonF list)
{
    QPolygonF clean;
    double refW = 0, refH = 0;
    if (!cleanCurveList(list, clean, refW, refH)) {
        // The default list is always valid at a widget size that is not
        // empty, and the widget's minimum size keeps it so.
        list = defaultPoints();
        cleanCurveList(list, clean, refW, refH);
    }
    QPolygonF normalised;
    normalised.reserve(clean.size());
    // With a reference size of 200 by 200, the point (50, 150) becomes (0.25, 0.75).
    for (const QPointF& p : clean)
        normalised.append(QPointF(p.x() / refW, p.y() / refH));
    editor->setPoints(normalised);
    editor->setPointLock(0, CCurvePoints::PinLeft | CCurvePoints::PinBottom);
    editor->setPointLock(normalised.size() - 1, CCurvePoints::PinRight);
    update();
}

QPolygonF CCurveWidget::points() const
{
    return editor->points();
}

void CCurveWidget::resetPoints()
{
    setPoints(defaultPoints());
    update();
}

void CCurveWidget::curveTable(std::vector<float>& table) const
{
    std::vector<double> values;
    editor->tableValues(values);
    table.resize(values.size());
    std::transform(values.begin(), values.end(), table.begin(), [](double v) { return static_cast<float>(v); });
}

void CCurveWidget::setEditingEnabled(bool enabled)
{
    editor->setEnabled(enabled);
}

void CCurveWidget::paintEvent(QPaintEvent*)
{
    const int w = width(), h = height();
    QPainter painter(this);
    painter.fillRect(rect(), QColor(30, 30, 30));
    QPen grid(QColor(100, 100, 100), 0, Qt::DotLine);
    painter.setPen(grid);
    for (int q = 1; q < 4; ++q) {
        painter.drawLine(q * w / 4, 0, q * w / 4, h);
        painter.drawLine(0, q * h / 4, w, q * h / 4);
    }
    painter.drawLine(0, h, w, 0);
    painter.setPen(QPen(QColor(100, 100, 100), 0, Qt::SolidLine));
    painter.drawRect(0, 0, w - 1, h - 1);
    // The strict tests against 0 let leaveEvent hide the crosshair by zeroing both coordinates.
    if (mouseX > 0 && mouseX < w && mouseY > 0 && mouseY < h) {
        grid.setStyle(Qt::SolidLine);
        painter.setPen(grid);
        painter.drawLine(mouseX, 0, mouseX, h);
        painter.drawLine(0, mouseY, w, mouseY);
    }
}

void CCurveWidget::mouseMoveEvent(QMouseEvent* event)
{
    mouseX = event->x();
    mouseY = event->y();
    update();
}

void CCurveWidget::leaveEvent(QEvent*)
{
    mouseX = 0;
    mouseY = 0;
    update();
}

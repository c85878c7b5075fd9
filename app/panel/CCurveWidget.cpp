#include "CCurveWidget.h"

#include "CCurvePoints.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Brings a handed-in curve point list into a form the editor and the spline
// can take: finite points clamped into the reference rectangle, ordered by
// x with no two equal x (the later point of the list wins), the first at
// x = 0 and the last at the reference width. Returns false when no curve
// can be made of the list.
bool cleanCurveList(const QPolygonF& list, QPolygonF& clean, double& refW, double& refH)
{
    if (list.size() < 3)
        return false;
    refW = list.last().x();
    refH = list.last().y();
    if (!std::isfinite(refW) || !std::isfinite(refH) || refW <= 0 || refH <= 0)
        return false;

    struct Entry {
        QPointF p;
        int order;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < list.size() - 1; ++i) {
        const QPointF& p = list.at(i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        entries.push_back({QPointF(std::clamp(p.x(), 0.0, refW), std::clamp(p.y(), 0.0, refH)), i});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.p.x() < b.p.x(); });
    clean.clear();
    for (size_t i = 0; i < entries.size();) {
        size_t j = i;
        size_t latest = i;
        while (j < entries.size() && entries[j].p.x() == entries[i].p.x()) {
            if (entries[j].order > entries[latest].order)
                latest = j;
            ++j;
        }
        clean.append(entries[latest].p);
        i = j;
    }
    if (clean.size() < 2)
        return false;
    clean.first().setX(0);
    clean.last().setX(refW);
    return true;
}

} // namespace

CCurveWidget::CCurveWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(100, 150);
    setMaximumSize(200, 200);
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

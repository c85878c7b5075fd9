#pragma once

// The tone-curve widget: paints grid, diagonal, border and crosshair, owns
// the point editor and hands the curve point list in and out. A curve point
// list is the control points in widget pixels followed by the reference size
// (the widget's width and height when the list was made). GUI thread only.

#include <QPolygonF>
#include <QWidget>

#include <vector>

class CCurvePoints;

class CCurveWidget : public QWidget {
    Q_OBJECT
public:
    explicit CCurveWidget(QWidget* parent = nullptr);

    // Takes any curve point list and always leaves a valid curve: a list
    // that cannot describe one gives the default curve. No notice.
    void setPoints(QPolygonF list);
    QPolygonF points() const;
    void resetPoints();
    QPolygonF defaultPoints() const;
    // 1024 samples of the curve across its own x range, in widget pixels.
    void curveTable(std::vector<float>& table) const;
    void setEditingEnabled(bool enabled);

    CCurvePoints* pointEditor() const { return editor; }

signals:
    void curveChanged(bool record);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CCurvePoints* editor = nullptr;
    int mouseX = 0;
    int mouseY = 0;
};

#pragma once

// The tone-curve editor's point model: control points in pixels of the edited
// widget with their lock flags, the mouse gestures that edit them (it is the
// widget's event filter), the natural cubic spline through them and the
// painting of the curve and its markers over the widget. GUI thread only.

#include <QObject>
#include <QPen>
#include <QPolygonF>
#include <QSizeF>

#include <cstdint>
#include <vector>

class QWidget;
class QEvent;

class CCurvePoints : public QObject {
    Q_OBJECT
public:
    enum SortMode { SortNone = 0, SortByX = 1, SortByY = 2 };
    enum LinkMode { LinkNone = 0, LinkPolyline = 1, LinkSpline = 2 };
    enum LockFlag : uint32_t { PinLeft = 1, PinRight = 2, PinTop = 4, PinBottom = 8 };

    // Number of spline samples, at x = 0 .. kSamples - 1 widget pixels.
    static constexpr int kSamples = 1024;

    // markerShape 0 draws circular markers, anything else square ones.
    CCurvePoints(QWidget* widget, int markerShape);

    bool eventFilter(QObject* object, QEvent* event) override;

    // Takes points normalised to 0..1 and scales them to the widget's
    // current size; every point is bounded into the widget, the first gets
    // flags PinLeft|PinBottom and the last PinRight. No notice.
    void setPoints(const QPolygonF& normalised);
    QPolygonF points() const { return controlPoints; }
    void setPointLock(int index, uint32_t flags);
    void setSortMode(int mode) { sortMode = mode; }
    uint32_t pointLock(int index) const { return lockFlags.at(static_cast<size_t>(index)); }

    // kSamples y values (widget pixels, clamped to [0, height]) of the
    // natural cubic spline through `pts`, sampled at x = 0 .. 1023.
    void splineValues(const QPolygonF& pts, std::vector<double>& values) const;
    // The spline through the points stretched so the last lies at x = 1023.
    void tableValues(std::vector<double>& values) const;

signals:
    // record: false while a mouse gesture goes on, true on release.
    void pointsChanged(bool record);

public slots:
    void setEnabled(bool enabled);
    void setDisabled(bool disabled);

private:
    QPointF boundPoint(const QPointF& point, uint32_t flags, bool& endMode) const;
    QRectF markerRect(int index) const;
    QRectF editBounds() const;
    void notifyPointsChanged(bool record);
    void dragPoint(int index, const QPointF& position);
    void drawCurve();
    void followWidgetSize();
    QPolygonF stretchToTable() const;
    double clampToHeight(double y) const;
    bool handlePress(QEvent* event);

    QWidget* widget;
    QPolygonF controlPoints;
    double lastWidth = 0;
    double lastHeight = 0;
    int markerShape;
    int sortMode = SortNone;
    int linkMode = LinkSpline;
    std::vector<uint32_t> lockFlags; // one per control point, same order
    QSizeF markerSize{5, 5};
    int currentIndex = -1;
    bool editingEnabled = true;
    QPen markerPen;
    QBrush markerBrush;
    QPen linkPen;
};

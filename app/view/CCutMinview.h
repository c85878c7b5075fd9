#pragma once

// The crop dialog's navigator: a thumbnail of the crop view's current
// picture with the part the crop view shows framed and the rest darkened.
// Pressing or dragging on the thumbnail pans the crop view, the wheel zooms
// it. It knows neither the dialog nor the crop view: the dialog connects it
// to the crop view. GUI thread only.

#include "ui_cutMinview.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class CCutMinview : public QWidget, public Ui::cutMinview
{
    Q_OBJECT

public:
    explicit CCutMinview(QWidget* parent = nullptr);

    // Read-only views of the state, for the dialog and for tests.
    QImage thumbnail() const { return m_thumbnail; }
    QRectF frame() const { return m_frame; }
    QPointF frameCentre() const { return m_frameCentre; }
    QPointF moveVector() const { return m_moveVector; }
    bool isDragging() const { return m_dragging; }
    // Top-left corner of the thumbnail, centred in the widget.
    QPoint thumbnailOrigin() const;

signals:
    void sigPositonChanged(QPointF movePoint);
    void sigWheelEvt(int steps, QPointF pos);

public slots:
    void initCutMinView(QImage img, int angle);
    void onUpdateMinView(QRectF minRect);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_thumbnail;
    QRectF m_frame;         // the crop view's visible part, widget pixels, as drawn
    QPointF m_frameCentre;  // its centre with fractions
    QPointF m_moveVector;   // the last vector sent
    bool m_dragging = false;
};

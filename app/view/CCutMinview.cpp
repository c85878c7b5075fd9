#include "CCutMinview.h"

#include "CutGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

CCutMinview::CCutMinview(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
}

QPoint CCutMinview::thumbnailOrigin() const
{
    // Integer halvings that truncate, as the frame's arithmetic expects.
    return QPoint((width() - m_thumbnail.width()) / 2, (height() - m_thumbnail.height()) / 2);
}

void CCutMinview::initCutMinView(QImage img, int /*angle*/)
{
    // The thumbnail is drawn as it comes: the crop view has already turned
    // and scaled it.
    m_thumbnail = img;
    update();
}

void CCutMinview::onUpdateMinView(QRectF minRect)
{
    const QPoint o = thumbnailOrigin();
    const double a = minRect.x() + o.x();
    const double b = minRect.y() + o.y();
    m_frame = QRectF(CutGeometry::roundHalfUp(a), CutGeometry::roundHalfUp(b), std::floor(minRect.width()),
                     std::floor(minRect.height()));
    m_frameCentre = QPointF(a + minRect.width() * 0.5, b + minRect.height() * 0.5);
    update();
}

void CCutMinview::paintEvent(QPaintEvent* /*event*/)
{
    if (m_thumbnail.isNull())
        return;
    const QPoint o = thumbnailOrigin();
    const double left = o.x() - 0.5, top = o.y() - 0.5;
    const double right = left + m_thumbnail.width() + 1, bottom = top + m_thumbnail.height() + 1;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(o, m_thumbnail);

    painter.setPen(QPen(QColor(240, 240, 240, 255), 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_frame);

    // The frame and the outline together, odd-even: only the ring between
    // them is darkened, and with it the outline's outer half.
    QPainterPath path;
    path.addRect(m_frame);
    path.addPolygon(QPolygonF({{left, top}, {right, top}, {right, bottom}, {left, bottom}}));
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawPath(path);
}

void CCutMinview::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->localPos();
    const QPoint o = thumbnailOrigin();
    if (!QRectF(o, m_thumbnail.size()).contains(p))
        return;
    m_dragging = true;
    m_moveVector = m_frameCentre - p;
    emit sigPositonChanged(m_moveVector);
}

void CCutMinview::mouseMoveEvent(QMouseEvent* event)
{
    // Tracking is on, so moves without a button arrive too. A drag goes on
    // outside the thumbnail: the crop view stops its picture at the edges.
    if (!m_dragging)
        return;
    m_moveVector = m_frameCentre - event->localPos();
    emit sigPositonChanged(m_moveVector);
}

void CCutMinview::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    m_dragging = false;
}

void CCutMinview::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    // Whole notches only: a fine-grained wheel's part of a notch is 0.
    const int steps = int(event->angleDelta().y() / 15 * 0.125);
    emit sigWheelEvt(steps, event->position());
}

// Painting of the crop view: the picture (zoomed, panned and turned), its
// outline, the shading outside the crop rectangle, the frame with its grid
// of thirds and corner handles, and the crop size.

#include "CCutView.h"

#include "CutViewHost.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using CutGeometry::roundHalfUp;

// The input is picture pixels shifted by paintImage's origin, so scale * p equals z times a base
// point, and without pan the view centre stays fixed while zooming and turning. The pan is applied
// before the rotation, so it moves the picture along its own turned axes.
QTransform CCutView::paintTransform() const
{
    const double z = (scale - fit) / fit + 1;
    const QPointF C(width() / 2.0, height() / 2.0);
    // p -> C + Rot(angle) (scale p + pan - z C); QTransform applies the
    // last call first.
    QTransform t;
    t.translate(C.x(), C.y());
    t.rotate(angle);
    t.translate(pan.x() - z * C.x(), pan.y() - z * C.y());
    t.scale(scale, scale);
    return t;
}

// Bounds the pan on each axis to about half the zoomed picture plus a margin of 25 * zoom, less
// half the view. With a view 589 wide, fitW 539 and zoom 2, curW is 1078 and limX is 539 + 50 -
// 269 - 25 - 0 = 295; at zoom 1 it is 0. It reads zoom, so paintImage must refresh that first.
void CCutView::limitPan()
{
    const double pw = currentPicture.width(), ph = currentPicture.height();
    const int fitW = int(roundHalfUp(pw * fit)), fitH = int(roundHalfUp(ph * fit));
    const int curW = int(roundHalfUp(pw * scale)), curH = int(roundHalfUp(ph * scale));
    const int Wv = width(), Hv = height();
    int limX = int(roundHalfUp(curW / 2 + 25 * zoom - fitW / 2 - 25 - (Wv - fitW - 50) / 2));
    int limY = int(roundHalfUp(curH / 2 + 25 * zoom - fitH / 2 - 25 - (Hv - fitH - 50) / 2));
    // The limit comes out negative while the zoomed picture and its margin are narrower than the
    // view; zero then keeps the picture centred.
    limX = std::max(limX, 0);
    limY = std::max(limY, 0);
    if (std::abs(pan.x()) > limX)
        pan.setX(pan.x() > 0 ? limX : -limX);
    if (std::abs(pan.y()) > limY)
        pan.setY(pan.y() > 0 ? limY : -limY);
}

void CCutView::paintImage(QPainter* painter, QImage& picture)
{
    if (picture.isNull())
        return;
    const double pw = picture.width(), ph = picture.height();
    const int fitW = int(roundHalfUp(pw * fit)), fitH = int(roundHalfUp(ph * fit));
    zoom = (scale - fit) / fit + 1;
    limitPan();
    lastPan = pan;

    const QTransform T = paintTransform();
    // The gap is halved in whole view pixels, then divided by fit because the transform multiplies
    // by scale. onCut halves it the same way, so its origin matches the painted one.
    const QPointF origin(((width() - fitW) / 2) / fit, ((height() - fitH) / 2) / fit);
    painter->setTransform(T);
    painter->drawImage(origin, picture);

    // The upright bounding rectangle of the turned picture; polygon below keeps the real corners,
    // which differ from it once angle is not 0.
    const QRectF box = T.mapRect(QRectF(origin, QSizeF(pw, ph)));
    boxLeft = box.x();
    boxRight = box.x() + box.width();
    boxTop = box.y();
    boxBottom = box.y() + box.height();
    const QPolygonF corners({origin, origin + QPointF(pw, 0), origin + QPointF(pw, ph), origin + QPointF(0, ph)});
    polygon = T.map(corners);
    QPainterPath outline;
    outline.addPolygon(corners);
    outline.closeSubpath();
    outline = T.map(outline);

    // The outline is already in view coordinates, so its pen stays 3 view pixels wide whatever the
    // zoom; paintEvent also relies on this reset for its own drawing.
    painter->resetTransform();
    painter->setPen(QPen(QColor(114, 115, 118, 255), 3));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(outline);
    painter->setPen(QPen());

    updateImageExtent();

    // Navigator pixels per view pixel. With navScale 0.1 and scale 0.5, k is 0.2, so a picture
    // reaching 100 pixels past the view's left edge gives a visible area starting at 20.
    const double k = navScale / scale;
    const QRectF vis = QRectF(0, 0, width(), height()).intersected(box);
    emit sigUpdateMinView(QRectF((vis.x() - boxLeft) * k, (vis.y() - boxTop) * k, vis.width() * k, vis.height() * k));
}

void CCutView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Has to run first: it refreshes zoom, limits pan and sets polygon, which the conversions and
    // the shading below use.
    paintImage(&painter, currentPicture);
    // Before the first picture there is nothing to crop: no frame, no
    // handles, no size and no cut button over the empty background.
    if (currentPicture.isNull()) {
        sizeLabel->hide();
        pbtCut->hide();
        return;
    }
    sizeLabel->show();

    const double z = zoom;
    const QPointF C(width() / 2.0, height() / 2.0);
    auto V = [&](double bx, double by) { return C + z * (QPointF(bx, by) - C) + QPointF(pan); };

    // Runs after polygon is current and before the crop rectangle is converted, so a change to
    // that rectangle already shows in this paint.
    if (straightenPending) {
        straightenPending = false;
        fitInscribedRect();
    }

    // The shown values leave out the running drag; dx and dy are added only to the local rectangle
    // below. onCut later reads shownW and shownH from the last paint.
    const QPointF cropTopLeft = V(cropX, cropY), cropBottomRight = V(cropX + cropW, cropY + cropH);
    shownLeft = cropTopLeft.x();
    shownTop = cropTopLeft.y();
    shownRight = cropBottomRight.x();
    shownBottom = cropBottomRight.y();
    shownW = shownRight - shownLeft;
    shownH = shownBottom - shownTop;
    const QPointF regTopLeft = V(regLeft, regTop), regBottomRight = V(regRight, regBottom);
    shownRegLeft = regTopLeft.x();
    shownRegTop = regTopLeft.y();
    shownRegRight = regBottomRight.x();
    shownRegBottom = regBottomRight.y();
    shownRegW = shownRegRight - shownRegLeft;
    shownRegH = shownRegBottom - shownRegTop;

    QPen framePen(QColor(240, 240, 240, 255), 2);
    painter.setPen(framePen);
    painter.setBrush(Qt::NoBrush);

    const double left = shownLeft, top = shownTop, W = shownW, H = shownH;
    auto r = [](double v) { return roundHalfUp(v); };
    QRectF shown;
    bool topLeftPen = true; // the grid reuses the frame pen for these modes
    // Edge modes share a corner's formula, so a displacement on the other axis resizes that side
    // too.
    switch (mode) {
    case DragTopLeft:
    case DragLeft:
    case DragTop:
        // Comparing rounded values tolerates overshoot below a pixel: with the region at 50 and
        // left at 60, dx = -10.4 passes and dx = -11 fails. One failed test clears both members,
        // so the rectangle returns to its undragged place.
        if (r(left + dx) < r(shownRegLeft) || r(top + dy) < r(shownRegTop) || r(shownRegW) < r(W - dx)
            || r(shownRegH) < r(H - dy))
            dx = dy = 0;
        shown = QRectF(left + dx, top + dy, W - dx, H - dy);
        break;
    case DragTopRight:
        if (r(top + dy) < r(shownRegTop) || r(shownRegW) < r(W + dx) || r(shownRegH) < r(H - dy))
            dx = dy = 0;
        shown = QRectF(left, top + dy, W + dx, H - dy);
        topLeftPen = false;
        break;
    case DragBottomLeft:
        if (r(left + dx) < r(shownRegLeft) || r(shownRegW) < r(W - dx) || r(shownRegH) < r(H + dy))
            dx = dy = 0;
        shown = QRectF(left + dx, top, W - dx, H + dy);
        topLeftPen = false;
        break;
    case DragBottomRight:
    case DragRight:
    case DragBottom:
        if (r(shownRegW) < r(W + dx) || r(shownRegH) < r(H + dy))
            dx = dy = 0;
        shown = QRectF(left, top, W + dx, H + dy);
        topLeftPen = false;
        break;
    default:
        shown = QRectF(left + dx, top + dy, W, H);
        break;
    }
    const bool plain = mode == DragNone || mode == DragMove;
    // The 2 pixel pen is centred on its line, so insetting by 1 keeps the stroke inside the
    // rectangle, clear of the shading.
    painter.drawRect(plain ? shown.adjusted(1, 1, -1, -1) : shown);

    const double rx = shown.x(), ry = shown.y(), rw = shown.width(), rh = shown.height();
    QPen gridPen = framePen;
    if (topLeftPen) {
        framePen.setWidth(1);
        framePen.setStyle(Qt::DotLine);
        gridPen = framePen;
    } else {
        gridPen = QPen(QColor(255, 255, 255, 255), 1, Qt::DotLine);
    }
    painter.setPen(gridPen);
    const double inset = plain ? 1 : 0;
    for (int i = 1; i <= 2; ++i) {
        const int x = int(rx + i * rw / 3), y = int(ry + i * rh / 3);
        painter.drawLine(x, int(ry + inset), x, int(ry + rh - inset));
        painter.drawLine(int(rx + inset), y, int(rx + rw - inset), y);
    }

    // Under the odd-even rule the area inside both shapes counts twice and stays clear, while the
    // rest of the picture darkens. This changes the painter's pen and brush, so set them again
    // afterwards.
    auto shade = [&] {
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        path.addRect(shown);
        path.setFillRule(Qt::OddEvenFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 160));
        painter.drawPath(path);
    };
    if (plain) {
        // Shading comes before the handles because they reach 1 pixel outside the rectangle and
        // would be darkened.
        shade();
        painter.setBrush(QColor(255, 255, 255, 255));
        QPen handlePen(QColor(240, 240, 240, 255), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(handlePen);
        const double x0 = rx, y0 = ry, w = rw, h = rh;
        const QPolygonF handles[4] = {
            QPolygonF({{x0 - 1, y0 - 1}, {x0 + 19, y0 - 1}, {x0 + 19, y0}, {x0, y0}, {x0, y0 + 19}, {x0 - 1, y0 + 19}}),
            QPolygonF({{x0 + w + 1, y0 - 1}, {x0 + w + 1, y0 + 19}, {x0 + w, y0 + 19}, {x0 + w, y0},
                       {x0 + w - 19, y0}, {x0 + w - 19, y0 - 1}}),
            QPolygonF({{x0 - 1, y0 + h + 1}, {x0 - 1, y0 + h - 19}, {x0, y0 + h - 19}, {x0, y0 + h},
                       {x0 + 19, y0 + h}, {x0 + 19, y0 + h + 1}}),
            QPolygonF({{x0 + w + 1, y0 + h + 1}, {x0 + w - 19, y0 + h + 1}, {x0 + w - 19, y0 + h}, {x0 + w, y0 + h},
                       {x0 + w, y0 + h - 19}, {x0 + w + 1, y0 + h - 19}})};
        for (const QPolygonF& handle : handles)
            painter.drawConvexPolygon(handle);
    }

    // Back to picture pixels: 200 view pixels at fit 0.25 and zoom 2 give 400.
    const int sizeW = int(roundHalfUp(rw / fit / z));
    const int sizeH = int(roundHalfUp(rh / fit / z));
    if (pressed) {
        emit sigCutSizeChange(sizeW, sizeH);
    } else if (dialog) {
        QLineEdit* we = dialog->widthEdit();
        QLineEdit* he = dialog->heightEdit();
        // Writing only on a difference keeps the cursor and selection while someone types; empty
        // text reads as 0 and is refilled.
        if (we && we->text().toInt() != sizeW)
            we->setText(QString("%1").arg(sizeW));
        if (he && he->text().toInt() != sizeH)
            he->setText(QString("%1").arg(sizeH));
    }
    sizeLabel->setText(tr("%1*%2").arg(sizeW).arg(sizeH));
    // Resize before the move below, which uses the label's height to place it above the frame.
    sizeLabel->adjustSize();

    if (!plain && mode != DragNone)
        shade();

    sizeLabel->move(int(rx - 2), int(ry - sizeLabel->height() - 2));
    pbtCut->show();
    pbtCut->move(int(rx + rw - pbtCut->width() + 2), int(ry + rh + 3));
}

// The crop view's cuts and their history: every step is a CropState that
// says where its picture lies in the initial picture, so undo, redo and
// reset rebuild the current picture from the initial one.

#include "CCutView.h"

#include "TurnedCrop.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

using CutGeometry::roundHalfUp;
using CutGeometry::rotated;

namespace {

// The pixel rectangle a box (x, y, width, height) stands for.
QRect boxRect(const QVector<double>& box)
{
    return QRect(int(roundHalfUp(box.value(0))), int(roundHalfUp(box.value(1))), int(roundHalfUp(box.value(2))),
                 int(roundHalfUp(box.value(3))));
}

} // namespace

QImage CCutView::cropImage(const QVector<double>& box, const QImage& picture) const
{
    const QRect r = boxRect(box);
    // The whole picture is shared, not copied: undoing back to the start
    // would otherwise copy a full-size picture.
    if (r == picture.rect())
        return picture;
    return picture.copy(r);
}

void CCutView::clearHistory()
{
    undoHistory.clear();
    redoHistory.clear();
}

void CCutView::replaceImage(const QImage& picture)
{
    resetState();
    takePicture(picture, Qt::SmoothTransformation);
    emit sigUpdateUndo(!undoHistory.isEmpty(), !redoHistory.isEmpty());
    emit sigUpdateReset(!undoHistory.isEmpty());
    emit sigInitCutDlg();
}

void CCutView::onCut()
{
    if (currentPicture.isNull())
        return;
    const double pw = currentPicture.width(), ph = currentPicture.height();
    const double z = zoom;
    if (roundHalfUp(shownW / fit / z) == pw && roundHalfUp(shownH / fit / z) == ph)
        return;
    // A box with a side below one pixel would give an empty picture.
    if (roundHalfUp(cropW / fit) < 1 || roundHalfUp(cropH / fit) < 1)
        return;

    // The picture's corners at the fit level without pan, turned by the
    // pending angle: base coordinates, whatever zoom the last paint had.
    const int fitW = int(roundHalfUp(pw * fit)), fitH = int(roundHalfUp(ph * fit));
    const QPointF origin((width() - fitW) / 2, (height() - fitH) / 2);
    const QPointF C(width() / 2.0, height() / 2.0);
    auto corner = [&](double x, double y) { return C + rotated(origin + QPointF(x, y) * fit - C, angle); };
    const QPointF P0 = corner(0, 0), P1 = corner(pw, 0), P3 = corner(0, ph);
    const QPointF cropCorner(cropX, cropY);

    QVector<double> box;
    QImage piece;
    QPointF s;
    const int theta = angle;
    if (theta == 0) {
        // Measured from the picture's corner: after a straightening the
        // allowed region is smaller than the picture.
        box = {(cropX - origin.x()) / fit, (cropY - origin.y()) / fit, cropW / fit, cropH / fit};
        piece = cropImage(box, currentPicture);
        s = QPointF(box[0], box[1]);
        if (accAngle != 0)
            s = rotated(cropCorner - P0, -accAngle) / fit;
    } else {
        const double x = theta > 0 ? cropX - P3.x() : cropX - P0.x();
        const double y = theta > 0 ? cropY - P0.y() : cropY - P1.y();
        piece = turnedCrop(currentPicture, QTransform().rotate(theta), boxRect({x / fit, y / fit, cropW / fit, cropH / fit}));
        double phi;
        if (accAngle == 0)
            phi = -theta;
        else if ((accAngle > 0) == (theta > 0))
            phi = -theta - accAngle;
        else
            phi = -accAngle;
        s = rotated(cropCorner - P0, phi) / fit;
        box = {s.x(), s.y(), 0, 0};
    }
    if (piece.isNull())
        return;
    box[2] = piece.width();
    box[3] = piece.height();
    accOffset += s;
    if (theta != 0)
        accAngle += theta;

    redoHistory.clear();
    undoHistory.append(state);
    state = CropState{box, accOffset, accAngle};
    initialised = false;
    replaceImage(piece);
    if (theta != 0)
        emit sigInitRotateSlider();
    repaint();
}

void CCutView::rebuildFromState()
{
    const double iw = initialPicture.width(), ih = initialPicture.height();
    QImage piece;
    if (state.angle == 0) {
        // Upright: a plain copy, never a transformation of the whole picture.
        piece = cropImage({state.offset.x(), state.offset.y(), state.box.value(2), state.box.value(3)}, initialPicture);
    } else {
        QTransform t;
        t.translate(iw / 2, ih / 2);
        t.rotate(state.angle);
        t.translate(-iw / 2, -ih / 2);
        const QPointF o = t.map(state.offset);
        const QRectF bounds = t.mapRect(QRectF(0, 0, iw, ih));
        piece = turnedCrop(initialPicture, t,
                           boxRect({o.x() - bounds.left(), o.y() - bounds.top(), state.box.value(2), state.box.value(3)}));
    }
    accAngle = state.angle;
    accOffset = state.offset;
    initialised = false;
    replaceImage(piece);
    repaint();
}

void CCutView::onUndo()
{
    if (undoHistory.isEmpty())
        return;
    redoHistory.append(state);
    state = undoHistory.takeLast();
    rebuildFromState();
}

void CCutView::onRedo()
{
    if (redoHistory.isEmpty())
        return;
    undoHistory.append(state);
    state = redoHistory.takeLast();
    rebuildFromState();
}

void CCutView::onReset()
{
    if (initialPicture.isNull())
        return;
    clearHistory();
    accOffset = QPointF();
    accAngle = 0;
    state = CropState{{0, 0, double(initialPicture.width()), double(initialPicture.height())}, QPointF(), 0};
    replaceImage(initialPicture);
    repaint();
}

#include "TurnedCrop.h"

#include <QPainter>

QImage turnedCrop(const QImage& picture, const QTransform& turn, const QRect& box)
{
    if (picture.isNull() || box.width() <= 0 || box.height() <= 0)
        return QImage();
    // QImage::transformed picks its result format from the source format and
    // the kind of transformation, not from the size: ask it on a tiny copy.
    const QImage::Format format =
        picture.copy(0, 0, 2, 2).transformed(turn, Qt::SmoothTransformation).format();
    QImage piece(box.size(), format);
    if (piece.isNull())
        return piece;
    piece.fill(0); // what transformed() and copy() leave outside the picture
    // transformed() draws with its true matrix (the turned picture's bounds
    // moved to whole pixels at the origin); the box moves it further.
    const QTransform m = QImage::trueMatrix(turn, picture.width(), picture.height())
                         * QTransform::fromTranslate(-box.x(), -box.y());
    QPainter p(&piece);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(m);
    p.drawImage(QPoint(0, 0), picture);
    return piece;
}

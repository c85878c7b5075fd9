/*
 * Draws the channel counts of an image into a stored picture that painting merely copies to the
 * widget.
 */
#include "CHistogram.h"

#include "HistogramCounts.h"
#include "HistogramRender.h"

#include <QPainter>

CHistogram::CHistogram(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(100, 98);
}

CHistogram::~CHistogram() = default;

void CHistogram::setImage(QImage image)
{
    // Later calls reuse this picture, so the fill below has to wipe the previous histogram.
    if (!picture)
        picture = std::make_unique<QImage>(width(), height(), QImage::Format_RGB888);
    picture->fill(QColor(20, 20, 20));
    if (image.width() > 0 && image.height() > 0) {
        // Counting reads three bytes a pixel; other layouts would be
        // misread or read past their rows.
        if (image.format() != QImage::Format_RGB888)
            image = image.convertToFormat(QImage::Format_RGB888);
        // A conversion that fails gives a null image; the widget then shows the plain background.
        if (!image.isNull())
            renderHistogram(*picture, countChannels(image));
    }
    update();
}

void CHistogram::paintEvent(QPaintEvent*)
{
    if (!picture)
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, *picture);
}

#pragma once

#include "PictureTable.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

// Draws one picture of the table. The look is one flat dark theme: panels in
// greys, light words (rgb 220), the accent #587FF0 for pressed and checked
// states and a clearly dimmer disabled state.
class PicturePainter
{
public:
    // Smallest pixel size words may shrink to; smaller means the picture is too
    // small for its words and the table must change.
    static constexpr int kMinPixelSize = 8;
    static const QColor& accent();

    explicit PicturePainter(const QString& fontFamily);

    // Draws row into *image (size and alpha as the row says). On failure
    // returns false with the reason in *error (without the table line).
    bool paint(const PictureRow& row, QImage* image, QString* error) const;

private:
    QFont font(int pixelSize, bool bold) const;
    // Largest font from startPx down to kMinPixelSize in which text fits on one
    // line of maxWidth x maxHeight; pixel size 0 when none does.
    QFont fitLine(const QString& text, double maxWidth, double maxHeight, int startPx, bool bold) const;
    // The same for text wrapped at word boundaries inside rect.
    QFont fitWrapped(const QString& text, const QSizeF& box, int startPx, bool bold) const;

    bool paintButton(const PictureRow& row, QImage& img, QString* error) const;
    bool paintToggle(const PictureRow& row, QImage& img, QString* error) const;
    bool paintMessage(const PictureRow& row, QImage& img, QString* error) const;
    bool paintBackground(const PictureRow& row, QImage& img, QString* error) const;
    bool paintField(const PictureRow& row, QImage& img, QString* error) const;
    bool paintCaption(const PictureRow& row, QImage& img, QString* error) const;
    bool paintGlyph(const PictureRow& row, QImage& img, QString* error) const;
    bool paintEmblem(const PictureRow& row, QImage& img, QString* error) const;
    bool paintSlider(const PictureRow& row, QImage& img, QString* error) const;
    bool paintScrollBar(const PictureRow& row, QImage& img, QString* error) const;
    bool paintProgress(const PictureRow& row, QImage& img, QString* error) const;
    bool paintFrame(const PictureRow& row, QImage& img, QString* error) const;
    bool paintCursor(const PictureRow& row, QImage& img, QString* error) const;

    QString m_family;
};

#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Draws the small line icons of the program (tool-bar, menu, slider rows,
// cursors) into a square. Every glyph is built from a few strokes on a unit
// square so that it stays crisp from 15 to 48 pixels.
class GlyphPainter
{
public:
    static const QStringList& names();
    static bool known(const QString& name);

    // Draws glyph name centred in rect (the largest square inside it) in colour.
    // Returns false for an unknown name. "ratio:W:H" draws a W:H frame.
    static bool draw(QPainter& p, const QString& name, const QRectF& rect, const QColor& colour);
};

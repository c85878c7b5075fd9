/*
 * Draws a named glyph with strokes and fills given as fractions of a square, so one description
 * serves every size. draw() checks the name, fits the largest centred square into the caller's
 * rectangle and wraps it with painter and colour in a Unit, whose helpers turn fractions into
 * pixels. One long chain of name tests then picks the shapes. Within a branch, pen() and fill()
 * switch the painter between outline and solid mode, so their order relative to the shapes decides
 * the look. The caller's painter state is saved before and restored after.
 */
#include "GlyphPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// A painter whose coordinates are a unit square mapped onto the glyph's square.
struct Unit
{
    // Held by reference: every pen, brush and shape goes straight to the caller's painter, so a
    // Unit must not outlive it.
    QPainter& p;
    QRectF box;
    QColor c;
    // Side of the square in pixels; multiplying a fraction by it gives a length.
    double s;

    QPointF pt(double x, double y) const { return QPointF(box.left() + x * s, box.top() + y * s); }
    QRectF rc(double x, double y, double w, double h) const { return QRectF(pt(x, y), QSizeF(w * s, h * s)); }
    // Never thinner than 1.2 pixels, or strokes would fade at small sizes: 0.07 of a 15-pixel
    // glyph is 1.05 and becomes 1.2.
    double lw(double units = 0.09) const { return qMax(1.2, units * s); }

    // Outline mode: it also clears the brush, so a branch that wants both outline and filling sets
    // its brush after this call. An invalid colour, the default, stands for the glyph's own
    // colour.
    void pen(double units = 0.09, const QColor& col = QColor()) const
    {
        QPen pn(col.isValid() ? col : c, lw(units));
        pn.setCapStyle(Qt::RoundCap);
        pn.setJoinStyle(Qt::RoundJoin);
        p.setPen(pn);
        p.setBrush(Qt::NoBrush);
    }
    // Solid mode: it removes the pen, so pen() has to be called again before the next line.
    void fill(const QColor& col = QColor()) const
    {
        p.setPen(Qt::NoPen);
        p.setBrush(col.isValid() ? col : c);
    }
    void line(double x1, double y1, double x2, double y2) const { p.drawLine(pt(x1, y1), pt(x2, y2)); }
    // Takes x, y pairs, so the list must hold an even number of values. A closed shape is filled
    // with the current brush; an open one is only stroked.
    void poly(std::initializer_list<double> xy, bool closed) const
    {
        QPolygonF pg;
        for (auto it = xy.begin(); it != xy.end(); it += 2)
            pg << pt(*it, *(it + 1));
        if (closed)
            p.drawPolygon(pg);
        else
            p.drawPolyline(pg);
    }
    void arrowHead(double x, double y, double angleDeg, double len = 0.22) const
    {
        // The angle is where the tip points, with y downwards: 0 is right, 90 down, 180 left. The
        // barbs lie 150 degrees to either side; at angle 0 and length 0.22 they end about 0.19
        // behind the tip and 0.11 above and below it.
        const double a = qDegreesToRadians(angleDeg);
        const double a1 = a + qDegreesToRadians(150.0), a2 = a - qDegreesToRadians(150.0);
        poly({x + len * qCos(a1), y + len * qSin(a1), x, y, x + len * qCos(a2), y + len * qSin(a2)}, false);
    }
    // Arc of a circle centred at (cx, cy) with radius r from a0 to a1 degrees
    // (counter-clockwise, y up as QPainter::drawArc), with an arrow at its end.
    void arcArrow(double cx, double cy, double r, double a0, double span) const
    {
        const QRectF rr = rc(cx - r, cy - r, 2 * r, 2 * r);
        // QPainter counts arc angles in sixteenths of a degree.
        p.drawArc(rr, int(a0 * 16), int(span * 16));
        // span is added to the start and its sign gives the direction: 200 with -250 runs
        // clockwise and ends at -50.
        const double end = qDegreesToRadians(a0 + span);
        const double ex = cx + r * qCos(end), ey = cy - r * qSin(end);
        // Tangent direction in screen coordinates (y down).
        const double dir = span > 0 ? -(a0 + span) - 90.0 : -(a0 + span) + 90.0;
        // For a start of -20 and a span of 250 the arc ends at 230, lower left, and the direction
        // is -320, the same as 40: right and down, onward along the circle.
        arrowHead(ex, ey, dir, 0.2);
    }
};


} // namespace

const QStringList& GlyphPainter::names()
{
    // A name must be listed here as well as have a branch in draw(): unlisted names are refused,
    // and a listed one without a branch would draw nothing yet report success.
    static const QStringList n = {
        "merge", "open", "folder", "batch", "save", "saveas", "share", "help", "crop", "rotl", "rotr",
        "fit", "actual", "undo", "redo", "zoomin", "zoomout", "grip", "exit", "about", "update",
        "refresh", "switch", "prev", "next", "flickr", "facebook", "twitter", "arrowdown", "arrowup",
        "arrowright", "close", "check", "picker", "pen", "bulb", "stackplus", "brightness", "contrast",
        "saturation", "whitepoint", "blackpoint", "temperature", "tint", "red", "green", "blue",
        "strength", "light", "noise", "compressor", "balancer", "enhancer", "none", "download",
        "settings", "reset", "warning", "tick", "cross", "auto",
    };
    return n;
}

bool GlyphPainter::known(const QString& name)
{
    // Only the number of parts is checked, "ratio:4:3" giving three. Whether W and H are usable
    // numbers is decided in draw().
    if (name.startsWith(QLatin1String("ratio:")))
        return name.split(QLatin1Char(':')).size() == 3;
    return names().contains(name);
}

bool GlyphPainter::draw(QPainter& p, const QString& name, const QRectF& rect, const QColor& colour)
{
    // Tested before save(), so a refused name leaves the painter untouched.
    if (!known(name))
        return false;
    // A 40 x 20 rectangle gives a side of 20, with the square starting 10 pixels in from the left.
    const double side = qMin(rect.width(), rect.height());
    Unit u{p, QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side), colour, side};
    // Paired with the restore() at the end; a branch that returned early would leave the caller
    // with this glyph's pen, brush and font.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The same colour at 60% of its opacity: alpha 255 becomes 153.
    const QColor dim = QColor(colour.red(), colour.green(), colour.blue(), colour.alpha() * 6 / 10);

    if (name.startsWith(QLatin1String("ratio:"))) {
        const QStringList parts = name.split(QLatin1Char(':'));
        const double rw = parts.at(1).toDouble(), rh = parts.at(2).toDouble();
        double w = 0.9, h = 0.9;
        if (rw > 0 && rh > 0) {
            // The longer side stays at 0.9 and the other shrinks: 16:9 gives 0.9 by about 0.51,
            // 2:3 gives 0.6 by 0.9.
            if (rw >= rh) h = 0.9 * rh / rw; else w = 0.9 * rw / rh;
            u.pen(0.08);
            p.drawRect(u.rc(0.5 - w / 2, 0.5 - h / 2, w, h));
        } else { // free: dashed corners
            u.pen(0.08);
            u.poly({0.05, 0.3, 0.05, 0.05, 0.3, 0.05}, false);
            u.poly({0.7, 0.95, 0.95, 0.95, 0.95, 0.7}, false);
            u.poly({0.7, 0.05, 0.95, 0.05, 0.95, 0.3}, false);
            u.poly({0.05, 0.7, 0.05, 0.95, 0.3, 0.95}, false);
        }
    } else if (name == "merge") {
        u.pen();
        p.drawRect(u.rc(0.08, 0.08, 0.52, 0.42));
        p.drawRect(u.rc(0.24, 0.28, 0.52, 0.42));
        // The solid front sheet is what sets this glyph apart from "batch", which has three
        // outlines.
        u.fill();
        p.drawRect(u.rc(0.4, 0.48, 0.52, 0.42));
    } else if (name == "open" || name == "folder") {
        u.pen();
        u.poly({0.08, 0.22, 0.38, 0.22, 0.46, 0.32, 0.92, 0.32, 0.92, 0.82, 0.08, 0.82}, true);
        if (name == "open") {
            // "open" is the folder with a half-strength front flap laid over its outline.
            u.fill(dim);
            u.poly({0.08, 0.82, 0.22, 0.48, 1.0, 0.48, 0.92, 0.82}, true);
        }
    } else if (name == "batch") {
        u.pen();
        p.drawRect(u.rc(0.08, 0.08, 0.6, 0.44));
        p.drawRect(u.rc(0.2, 0.26, 0.6, 0.44));
        p.drawRect(u.rc(0.32, 0.44, 0.6, 0.44));
    } else if (name == "save" || name == "saveas") {
        u.pen();
        u.poly({0.12, 0.1, 0.76, 0.1, 0.9, 0.24, 0.9, 0.9, 0.12, 0.9}, true);
        p.drawRect(u.rc(0.28, 0.1, 0.4, 0.24));
        p.drawRect(u.rc(0.26, 0.56, 0.5, 0.34));
        if (name == "saveas") {
            u.pen(0.13);
            u.line(0.6, 0.98, 0.98, 0.6);
        }
    } else if (name == "share") {
        u.fill();
        // This form of drawEllipse() takes its radii in pixels, so they are scaled by side here
        // instead of by a Unit helper.
        p.drawEllipse(u.pt(0.78, 0.2), 0.12 * side, 0.12 * side);
        p.drawEllipse(u.pt(0.22, 0.5), 0.12 * side, 0.12 * side);
        p.drawEllipse(u.pt(0.78, 0.8), 0.12 * side, 0.12 * side);
        u.pen(0.08);
        u.line(0.22, 0.5, 0.78, 0.2);
        u.line(0.22, 0.5, 0.78, 0.8);
    } else if (name == "help" || name == "about") {
        u.pen();
        p.drawEllipse(u.rc(0.06, 0.06, 0.88, 0.88));
        // The letter uses the family of the font already set on the caller's painter; only weight
        // and size are replaced. The floor of 6 pixels keeps it from vanishing in tiny glyphs.
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(qMax(6, int(side * 0.62)));
        p.setFont(f);
        p.setPen(colour);
        p.drawText(u.rc(0.06, 0.06, 0.88, 0.88), Qt::AlignCenter, name == "help" ? QStringLiteral("?") : QStringLiteral("i"));
    } else if (name == "crop") {
        u.pen();
        u.poly({0.25, 0.05, 0.25, 0.75, 0.95, 0.75}, false);
        u.poly({0.05, 0.25, 0.75, 0.25, 0.75, 0.95}, false);
    } else if (name == "rotl" || name == "rotr" || name == "undo" || name == "redo" || name == "update" || name == "refresh" || name == "reset") {
        u.pen();
        // The two rotations mirror each other: one runs from 200 to -50, the other from -20 to
        // 230.
        if (name == "rotr") u.arcArrow(0.5, 0.55, 0.36, 200, -250);
        else if (name == "rotl") u.arcArrow(0.5, 0.55, 0.36, -20, 250);
        else if (name == "undo") {
            // The right half of an ellipse, drawn clockwise from its top at x 0.55; the two lines
            // carry on to the left from its ends. "redo" is the same figure mirrored.
            p.drawArc(u.rc(0.2, 0.3, 0.7, 0.56), 90 * 16, -180 * 16);
            u.line(0.55, 0.3, 0.2, 0.3);
            u.arrowHead(0.15, 0.3, 180, 0.2);
            u.line(0.55, 0.86, 0.3, 0.86);
        } else if (name == "redo") {
            p.drawArc(u.rc(0.1, 0.3, 0.7, 0.56), 90 * 16, 180 * 16);
            u.line(0.45, 0.3, 0.8, 0.3);
            u.arrowHead(0.85, 0.3, 0, 0.2);
            u.line(0.45, 0.86, 0.7, 0.86);
        } else {
            // Two arcs of 150 degrees starting 180 apart, which leaves a gap of 30 degrees before
            // each: 100 to 250 and 280 to 70. "update", "refresh" and "reset" share this shape.
            u.arcArrow(0.5, 0.5, 0.36, 100, 150);
            u.arcArrow(0.5, 0.5, 0.36, 280, 150);
        }
    } else if (name == "fit") {
        u.pen();
        u.poly({0.06, 0.32, 0.06, 0.06, 0.32, 0.06}, false);
        u.poly({0.68, 0.06, 0.94, 0.06, 0.94, 0.32}, false);
        u.poly({0.94, 0.68, 0.94, 0.94, 0.68, 0.94}, false);
        u.poly({0.32, 0.94, 0.06, 0.94, 0.06, 0.68}, false);
        p.drawRect(u.rc(0.3, 0.3, 0.4, 0.4));
    } else if (name == "actual") {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(qMax(6, int(side * 0.5)));
        p.setFont(f);
        p.setPen(colour);
        u.pen(0.07);
        p.drawRect(u.rc(0.04, 0.14, 0.92, 0.72));
        p.setPen(colour);
        p.drawText(u.rc(0.04, 0.14, 0.92, 0.72), Qt::AlignCenter, QStringLiteral("1:1"));
    } else if (name == "zoomin" || name == "zoomout") {
        u.pen(0.1);
        p.drawEllipse(u.rc(0.08, 0.08, 0.56, 0.56));
        u.line(0.58, 0.58, 0.92, 0.92);
        u.line(0.22, 0.36, 0.5, 0.36);
        if (name == "zoomin")
            u.line(0.36, 0.22, 0.36, 0.5);
    } else if (name == "grip") {
        u.fill(dim);
        // Six squares in a staircase: one in the top row, two in the next, three in the last, all
        // aligned at the right.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                p.drawRect(u.rc(0.72 - j * 0.3, 0.12 + i * 0.3, 0.16, 0.16));
    } else if (name == "exit") {
        u.pen();
        u.poly({0.55, 0.2, 0.55, 0.08, 0.1, 0.08, 0.1, 0.92, 0.55, 0.92, 0.55, 0.8}, false);
        u.line(0.35, 0.5, 0.92, 0.5);
        u.arrowHead(0.92, 0.5, 0, 0.22);
    } else if (name == "switch") {
        u.pen();
        p.drawRect(u.rc(0.06, 0.14, 0.88, 0.72));
        u.line(0.5, 0.06, 0.5, 0.94);
        u.fill(dim);
        p.drawRect(u.rc(0.5, 0.14, 0.44, 0.72));
    } else if (name == "prev" || name == "arrowleft") {
        u.pen(0.12);
        u.poly({0.65, 0.15, 0.3, 0.5, 0.65, 0.85}, false);
    } else if (name == "next" || name == "arrowright") {
        u.fill();
        u.poly({0.3, 0.15, 0.78, 0.5, 0.3, 0.85}, true);
    } else if (name == "arrowdown") {
        u.fill();
        u.poly({0.18, 0.32, 0.82, 0.32, 0.5, 0.72}, true);
    } else if (name == "arrowup") {
        u.fill();
        u.poly({0.18, 0.68, 0.82, 0.68, 0.5, 0.28}, true);
    } else if (name == "flickr") {
        // Fixed colours: the caller's colour has no effect here, so a disabled look has to come
        // from the painter's opacity.
        u.fill(QColor(0x00, 0x63, 0xdc));
        p.drawEllipse(u.rc(0.04, 0.3, 0.42, 0.42));
        u.fill(QColor(0xff, 0x00, 0x84));
        p.drawEllipse(u.rc(0.54, 0.3, 0.42, 0.42));
    } else if (name == "facebook" || name == "twitter") {
        u.fill(name == "facebook" ? QColor(0x3b, 0x59, 0x98) : QColor(0x1d, 0xa1, 0xf2));
        p.drawRoundedRect(u.rc(0.06, 0.06, 0.88, 0.88), 0.15 * side, 0.15 * side);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(qMax(6, int(side * 0.7)));
        p.setFont(f);
        p.setPen(Qt::white);
        // The text box sits 0.04 lower than the tile, which moves the letter down a little.
        p.drawText(u.rc(0.06, 0.1, 0.88, 0.88), Qt::AlignCenter, name == "facebook" ? QStringLiteral("f") : QStringLiteral("t"));
    } else if (name == "close" || name == "cross") {
        u.pen(name == "cross" ? 0.14 : 0.1);
        u.line(0.22, 0.22, 0.78, 0.78);
        u.line(0.78, 0.22, 0.22, 0.78);
    } else if (name == "check" || name == "tick") {
        u.pen(name == "tick" ? 0.14 : 0.12);
        u.poly({0.16, 0.52, 0.4, 0.76, 0.86, 0.24}, false);
    } else if (name == "picker" || name == "pen") {
        // A pipette; the pen cursor has its tip at the top left corner.
        u.pen(0.08);
        // Both shapes thicken from a thin tip to a broad shaft and a round end. The tip is at the
        // top left for the pen and at the bottom left for the picker.
        if (name == "pen") {
            u.line(0.06, 0.06, 0.2, 0.2);
            u.pen(0.16);
            u.line(0.2, 0.2, 0.62, 0.62);
            u.fill();
            p.drawEllipse(u.rc(0.58, 0.58, 0.3, 0.3));
        } else {
            u.line(0.14, 0.86, 0.3, 0.7);
            u.pen(0.14);
            u.line(0.3, 0.7, 0.66, 0.34);
            u.fill();
            p.drawEllipse(u.rc(0.58, 0.1, 0.32, 0.32));
        }
    } else if (name == "bulb") {
        u.pen(0.09);
        p.drawEllipse(u.rc(0.2, 0.06, 0.6, 0.58));
        u.line(0.38, 0.76, 0.62, 0.76);
        u.line(0.4, 0.9, 0.6, 0.9);
    } else if (name == "stackplus") {
        u.pen(0.07);
        p.drawRect(u.rc(0.08, 0.08, 0.5, 0.4));
        p.drawRect(u.rc(0.2, 0.2, 0.5, 0.4));
        u.pen(0.1);
        u.line(0.76, 0.58, 0.76, 0.94);
        u.line(0.58, 0.76, 0.94, 0.76);
    } else if (name == "brightness") {
        u.fill();
        p.drawEllipse(u.rc(0.3, 0.3, 0.4, 0.4));
        u.pen(0.08);
        // Eight rays, 45 degrees apart, from radius 0.3 to 0.46; the disc has radius 0.2, so a gap
        // of 0.1 stays between them.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            u.line(0.5 + 0.3 * qCos(a), 0.5 + 0.3 * qSin(a), 0.5 + 0.46 * qCos(a), 0.5 + 0.46 * qSin(a));
        }
    } else if (name == "contrast") {
        u.pen(0.08);
        p.drawEllipse(u.rc(0.08, 0.08, 0.84, 0.84));
        u.fill();
        // From the top counter-clockwise through 180 degrees: the left half is filled.
        p.drawPie(u.rc(0.08, 0.08, 0.84, 0.84), 90 * 16, 180 * 16);
    } else if (name == "saturation" || name == "tint") {
        QPainterPath drop;
        drop.moveTo(u.pt(0.5, 0.06));
        // The first control point equals the start, which keeps the tip of the drop pointed.
        drop.cubicTo(u.pt(0.5, 0.06), u.pt(0.14, 0.5), u.pt(0.14, 0.64));
        // Unlike drawArc(), arcTo() takes whole degrees: from the left side through the bottom to
        // the right.
        drop.arcTo(u.rc(0.14, 0.3, 0.72, 0.64), 180, 180);
        drop.cubicTo(u.pt(0.86, 0.5), u.pt(0.5, 0.06), u.pt(0.5, 0.06));
        if (name == "tint") {
            QLinearGradient g(u.pt(0.1, 0), u.pt(0.9, 0));
            g.setColorAt(0, QColor(80, 200, 90));
            g.setColorAt(1, QColor(220, 80, 200));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
        } else {
            QLinearGradient g(u.pt(0, 0.1), u.pt(0, 0.9));
            g.setColorAt(0, QColor(240, 90, 80));
            g.setColorAt(1, QColor(80, 120, 240));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
        }
        p.drawPath(drop);
    } else if (name == "whitepoint" || name == "blackpoint") {
        u.pen(0.08, colour);
        // Set after pen(), which has just cleared the brush.
        p.setBrush(name == "whitepoint" ? QColor(245, 245, 245) : QColor(15, 15, 15));
        p.drawEllipse(u.rc(0.12, 0.12, 0.76, 0.76));
    } else if (name == "temperature") {
        u.pen(0.08);
        p.drawRoundedRect(u.rc(0.38, 0.04, 0.24, 0.62), 0.12 * side, 0.12 * side);
        u.fill(QColor(240, 110, 60));
        p.drawEllipse(u.rc(0.28, 0.56, 0.44, 0.4));
        p.drawRect(u.rc(0.45, 0.3, 0.1, 0.36));
    } else if (name == "red" || name == "green" || name == "blue") {
        const QColor col = name == "red" ? QColor(230, 60, 60) : name == "green" ? QColor(70, 200, 80) : QColor(70, 120, 240);
        u.fill(col);
        p.drawEllipse(u.rc(0.12, 0.12, 0.76, 0.76));
    } else if (name == "strength") {
        u.fill();
        p.drawRect(u.rc(0.08, 0.6, 0.2, 0.32));
        p.drawRect(u.rc(0.4, 0.36, 0.2, 0.56));
        p.drawRect(u.rc(0.72, 0.08, 0.2, 0.84));
    } else if (name == "light") {
        u.fill();
        p.drawPie(u.rc(0.1, 0.1, 0.8, 0.8), 0, 180 * 16);
        u.pen(0.08);
        u.line(0.1, 0.72, 0.9, 0.72);
        u.line(0.3, 0.9, 0.7, 0.9);
    } else if (name == "noise") {
        u.fill();
        // Fixed positions, so the picture comes out the same on each run.
        const double dots[][2] = {{0.15, 0.2}, {0.55, 0.12}, {0.82, 0.4}, {0.35, 0.5}, {0.1, 0.78}, {0.6, 0.7}, {0.85, 0.88}, {0.4, 0.9}};
        for (const auto& d : dots)
            p.drawEllipse(u.pt(d[0], d[1]), 0.08 * side, 0.08 * side);
    } else if (name == "compressor" || name == "balancer" || name == "enhancer" || name == "none") {
        // Tone-mapping modes: a tone curve over a frame.
        u.pen(0.05, dim);
        p.drawRect(u.rc(0.08, 0.08, 0.84, 0.84));
        u.pen(0.07);
        QPainterPath c;
        c.moveTo(u.pt(0.08, 0.92));
        // All the curves start at the bottom left. "compressor" climbs early and flattens,
        // "balancer" is an S, "enhancer" rises fast, levels and rises again, and "none" is the
        // straight diagonal.
        if (name == "compressor")
            c.cubicTo(u.pt(0.3, 0.3), u.pt(0.5, 0.2), u.pt(0.92, 0.14));
        else if (name == "balancer")
            c.cubicTo(u.pt(0.45, 0.92), u.pt(0.55, 0.08), u.pt(0.92, 0.08));
        else if (name == "enhancer")
            c.cubicTo(u.pt(0.2, 0.45), u.pt(0.5, 0.5), u.pt(0.92, 0.3));
        else
            c.lineTo(u.pt(0.92, 0.08));
        if (name == "none") {
            // Copies the pen in use, so colour and width stay and only the dashes are new.
            QPen dashed = p.pen();
            dashed.setStyle(Qt::DashLine);
            p.setPen(dashed);
        }
        p.drawPath(c);
        if (name == "enhancer") {
            // A four-pointed sparkle: local detail brought out.
            u.fill();
            QPainterPath star;
            // Long points reach 0.17 from the centre; the notches between them lie 0.045 out in x
            // and y.
            const double cx = 0.7, cy = 0.72, a = 0.17, b = 0.045;
            star.moveTo(u.pt(cx, cy - a));
            star.lineTo(u.pt(cx + b, cy - b));
            star.lineTo(u.pt(cx + a, cy));
            star.lineTo(u.pt(cx + b, cy + b));
            star.lineTo(u.pt(cx, cy + a));
            star.lineTo(u.pt(cx - b, cy + b));
            star.lineTo(u.pt(cx - a, cy));
            star.lineTo(u.pt(cx - b, cy - b));
            star.closeSubpath();
            p.drawPath(star);
        }
    } else if (name == "download") {
        u.fill(QColor(70, 190, 90));
        p.drawEllipse(u.rc(0.04, 0.04, 0.92, 0.92));
        u.pen(0.11, Qt::white);
        u.line(0.5, 0.22, 0.5, 0.72);
        u.poly({0.3, 0.52, 0.5, 0.74, 0.7, 0.52}, false);
    } else if (name == "settings") {
        u.pen(0.09);
        for (int i = 0; i < 3; ++i) {
            const double y = 0.2 + i * 0.3;
            u.line(0.08, y, 0.92, y);
            u.fill();
            p.drawEllipse(u.pt(i == 1 ? 0.68 : 0.32, y), 0.1 * side, 0.1 * side);
            // fill() for the knob took the pen away; without this the next line would not show.
            u.pen(0.09);
        }
    } else if (name == "warning") {
        // Triangle and mark have fixed colours, so the colour passed in does not matter.
        u.fill(QColor(0xf0, 0xa0, 0x30));
        u.poly({0.5, 0.06, 0.96, 0.9, 0.04, 0.9}, true);
        u.pen(0.1, QColor(40, 30, 10));
        u.line(0.5, 0.36, 0.5, 0.62);
        u.fill(QColor(40, 30, 10));
        p.drawEllipse(u.pt(0.5, 0.76), 0.055 * side, 0.055 * side);
    } else if (name == "auto") {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(qMax(6, int(side * 0.6)));
        p.setFont(f);
        p.setPen(colour);
        p.drawText(u.rc(0, 0, 1, 1), Qt::AlignCenter, QStringLiteral("A"));
    }
    p.restore();
    return true;
}

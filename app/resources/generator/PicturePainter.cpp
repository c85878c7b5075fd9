/*
 * Paints one picture from a row of data: paint() makes a canvas of the row's size, picks the
 * painter for its kind and hands over the result. The kind painters read the row's options and
 * words, open their own QPainter on the canvas, and answer false with a message in error when
 * something is malformed or does not fit. They may stop half painted, since paint() then leaves
 * the caller's image as it was. Words are measured by fitLine() or fitWrapped(), which shrink the
 * font and mark failure with a size below kMinPixelSize, so that must be tested before drawing.
 * Glyphs come from GlyphPainter.
 */
#include <cmath>
#include "PicturePainter.h"

#include "GlyphPainter.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor kText(220, 220, 220);

// The full-size message's columns: its 44-pixel sign from x 22, its words
// 18 pixels after the sign.
constexpr double kMessageSignCentre = 22 + 44 / 2.0;
constexpr double kMessageWordsLeft = 22 + 44 + 18;
const QColor kTextHover(255, 255, 255);
const QColor kTextDisabled(110, 110, 110);

// Parses "N" (grey) or "r,g,b"; "none" is transparent.
bool parseColour(const QString& s, QColor* out)
{
    if (s == QLatin1String("none")) {
        *out = QColor(0, 0, 0, 0);
        return true;
    }
    const QStringList parts = s.split(QLatin1Char(','));
    bool ok = true;
    if (parts.size() == 1) {
        // toInt() gives 0 and clears ok on bad text. The colour is stored before the range test
        // below, so out means something only when the result is true: "300" is written and then
        // refused.
        const int g = parts.at(0).toInt(&ok);
        *out = QColor(g, g, g);
        return ok && g >= 0 && g <= 255;
    }
    if (parts.size() != 3)
        return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = parts.at(i).toInt(&ok);
        if (!ok || v[i] < 0 || v[i] > 255)
            return false;
    }
    *out = QColor(v[0], v[1], v[2]);
    return true;
}

// Reads a colour option with a default for when it is absent. An option that is present but
// malformed is an error and does not fall back, so a typing mistake in a row is reported.
bool colourOption(const PictureRow& row, const QString& key, const QColor& fallback, QColor* out, QString* error)
{
    if (!row.has(key)) {
        *out = fallback;
        return true;
    }
    if (!parseColour(row.option(key), out)) {
        *error = QStringLiteral("malformed colour %1=%2").arg(key, row.option(key));
        return false;
    }
    return true;
}

// The three colours a button needs in one state: its face, its outline and its words. faceOf()
// fills it.
struct Face
{
    QColor fill, border, text;
};

// Button faces by state; "flat" buttons (tool bars) show no frame until hovered.
Face faceOf(const QString& state, bool flat, const QColor& base)
{
    // Hover and pressed ignore flat, which is how a tool-bar button gets its frame only then.
    if (state == QLatin1String("hover"))
        return {QColor(88, 88, 92), QColor(135, 135, 140), kTextHover};
    if (state == QLatin1String("pressed"))
        return {PicturePainter::accent(), PicturePainter::accent().darker(135), kTextHover};
    if (state == QLatin1String("disabled"))
        return {flat ? base : QColor(54, 54, 54), flat ? base : QColor(66, 66, 66), kTextDisabled};
    // Reached by the default state and by any state not named above. A flat button takes the
    // background's colour for face and outline, so neither shows.
    return {flat ? base : QColor(70, 70, 72), flat ? base : QColor(100, 100, 104), kText};
}

QImage newImage(const PictureRow& row)
{
    // Premultiplied alpha is the format QPainter blends in; paint() converts it at the end. Opaque
    // canvases start in the dark grey that most painters use as their default fill.
    QImage img(row.width, row.height, row.alpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    img.fill(row.alpha() ? Qt::transparent : QColor(50, 50, 50));
    return img;
}

// Paints a message's sign into the largest centred square of r. Any name but "warning" and "tick"
// becomes the red cross, so the caller must keep "none" away.
void drawSign(QPainter& p, const QString& sign, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = qMin(r.width(), r.height());
    const QRectF box(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    if (sign == QLatin1String("warning")) {
        // The warning glyph brings its own triangle, so it gets no disc and the full square.
        GlyphPainter::draw(p, QStringLiteral("warning"), box, QColor(40, 30, 10));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(sign == QLatin1String("tick") ? QColor(60, 180, 90) : QColor(215, 60, 60));
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        // Inset by 18% on each side, the mark takes 64% of the sign: about 28 of 44 pixels.
        GlyphPainter::draw(p, sign == QLatin1String("tick") ? QStringLiteral("tick") : QStringLiteral("cross"),
                           box.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18), Qt::white);
    }
    p.restore();
}

} // namespace

const QColor& PicturePainter::accent()
{
    // A local static is built on first use, so the colour is ready whenever it is asked for.
    static const QColor a(0x58, 0x7f, 0xf0);
    return a;
}

PicturePainter::PicturePainter(const QString& fontFamily)
    : m_family(fontFamily)
{
}

QFont PicturePainter::font(int pixelSize, bool bold) const
{
    QFont f(m_family);
    // Sizes are in pixels, not points, so that the words come out alike whatever the screen's
    // resolution.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QFont PicturePainter::fitLine(const QString& text, double maxWidth, double maxHeight, int startPx, bool bold) const
{
    // Tries whole sizes downwards and returns the first that fits. A start below kMinPixelSize,
    // such as the 0 that toInt() makes of a bad font option, skips the loop and counts as "does
    // not fit".
    for (int px = startPx; px >= kMinPixelSize; --px) {
        const QFont f = font(px, bold);
        const QFontMetricsF fm(f);
        if (fm.horizontalAdvance(text) <= maxWidth && fm.ascent() + fm.descent() <= maxHeight + 1)
            return f;
    }
    QFont none = font(kMinPixelSize, bold);
    none.setPixelSize(1); // marks "does not fit"
    return none;
}

QFont PicturePainter::fitWrapped(const QString& text, const QSizeF& box, int startPx, bool bold) const
{
    // Wrapping breaks between words, so a single word wider than the box could never fit; each
    // word is therefore measured by itself as well.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int px = startPx; px >= kMinPixelSize; --px) {
        const QFont f = font(px, bold);
        const QFontMetricsF fm(f);
        bool wordsFit = true;
        for (const QString& w : words)
            wordsFit = wordsFit && fm.horizontalAdvance(w) <= box.width();
        // The height of 10000 is practically no limit: only the width shapes the lines, and the
        // height they need is compared below.
        const QRectF br = fm.boundingRect(QRectF(QPointF(0, 0), QSizeF(box.width(), 10000)), Qt::TextWordWrap, text);
        if (wordsFit && br.width() <= box.width() && br.height() <= box.height())
            return f;
    }
    QFont none = font(kMinPixelSize, bold);
    none.setPixelSize(1);
    return none;
}

bool PicturePainter::paint(const PictureRow& row, QImage* image, QString* error) const
{
    // The painters work on this local image, and error must point to a string, as every failing
    // path writes to it.
    QImage img = newImage(row);
    bool ok = false;
    const QString& k = row.kind;
    if (k == QLatin1String("button")) ok = paintButton(row, img, error);
    else if (k == QLatin1String("toggle")) ok = paintToggle(row, img, error);
    else if (k == QLatin1String("message")) ok = paintMessage(row, img, error);
    else if (k == QLatin1String("background")) ok = paintBackground(row, img, error);
    else if (k == QLatin1String("field")) ok = paintField(row, img, error);
    else if (k == QLatin1String("caption")) ok = paintCaption(row, img, error);
    else if (k == QLatin1String("glyph")) ok = paintGlyph(row, img, error);
    else if (k == QLatin1String("emblem") || k == QLatin1String("icon")) ok = paintEmblem(row, img, error);
    else if (k == QLatin1String("slider")) ok = paintSlider(row, img, error);
    else if (k == QLatin1String("scrollbar")) ok = paintScrollBar(row, img, error);
    else if (k == QLatin1String("progress")) ok = paintProgress(row, img, error);
    else if (k == QLatin1String("frame")) ok = paintFrame(row, img, error);
    else if (k == QLatin1String("cursor")) ok = paintCursor(row, img, error);
    else *error = QStringLiteral("unknown kind \"%1\"").arg(k);
    if (!ok)
        return false;
    // Hands over ordinary, not premultiplied, alpha, or no alpha at all for opaque rows.
    if (row.alpha())
        *image = img.convertToFormat(QImage::Format_ARGB32);
    else
        *image = img.convertToFormat(QImage::Format_RGB32);
    return true;
}

// Paints a button in one of five arrangements, tested in this order: glyph alone, glyph above
// words ("stack"), group title, wrapped words, and glyph beside words on one line. The face is the
// same for all of them and is painted first.
bool PicturePainter::paintButton(const PictureRow& row, QImage& img, QString* error) const
{
    QColor base;
    if (!colourOption(row, QStringLiteral("fill"), QColor(50, 50, 50), &base, error))
        return false;
    const bool flat = row.has(QStringLiteral("flat"));
    const Face face = faceOf(row.state, flat, base);
    const QString glyph = row.option(QStringLiteral("glyph"));
    // Checked here because the calls below ignore what GlyphPainter::draw() returns.
    if (!glyph.isEmpty() && !GlyphPainter::known(glyph)) {
        *error = QStringLiteral("unknown glyph \"%1\"").arg(glyph);
        return false;
    }
    if (glyph.isEmpty() && row.words.isEmpty()) {
        *error = QStringLiteral("a button needs words or a glyph");
        return false;
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The face has rounded corners; this gives the pixels outside them the colour of the
    // surroundings.
    p.fillRect(img.rect(), base);
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the outline on whole
    // pixels and keeps it sharp.
    const QRectF r = QRectF(img.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A quarter of the height, at most 4: a 13-pixel button gives 3.
    const double radius = qMin(4.0, r.height() / 4);
    p.setPen(QPen(face.border, 1));
    p.setBrush(face.fill);
    p.drawRoundedRect(r, radius, radius);
    if (row.state == QLatin1String("hover") || (row.state == QLatin1String("default") && !flat)) {
        // A faint top highlight gives the flat face a little depth.
        p.setPen(QPen(QColor(255, 255, 255, row.state == QLatin1String("hover") ? 40 : 22), 1));
        p.drawLine(QPointF(r.left() + radius, r.top() + 1), QPointF(r.right() - radius, r.top() + 1));
    }
    const QColor glyphColour = row.state == QLatin1String("disabled") ? kTextDisabled : face.text;
    const bool stack = row.option(QStringLiteral("layout")) == QLatin1String("stack");
    const int w = img.width(), h = img.height();
    if (row.words.isEmpty()) {
        // In a 40 x 30 button the glyph is 18 pixels, or 24 with "big".
        const double gs = qMin(w, h) * (row.has(QStringLiteral("big")) ? 0.8 : 0.6);
        GlyphPainter::draw(p, glyph, QRectF((w - gs) / 2, (h - gs) / 2, gs, gs), glyphColour);
        return true;
    }
    const bool bold = row.has(QStringLiteral("bold"));
    if (stack) {
        // The heights are shares of the button: at 50 pixels the glyph takes y 5 to 28 and the
        // words have y 30 to 48.
        const double gs = h * 0.46;
        const QFont f = fitLine(row.words, w - 4, h * 0.34, row.option(QStringLiteral("font"), QStringLiteral("10")).toInt(), bold);
        if (f.pixelSize() < kMinPixelSize) {
            *error = QStringLiteral("words \"%1\" do not fit in %2x%3").arg(row.words).arg(w).arg(h);
            return false;
        }
        if (!glyph.isEmpty())
            GlyphPainter::draw(p, glyph, QRectF((w - gs) / 2, h * 0.1, gs, gs), glyphColour);
        p.setFont(f);
        p.setPen(face.text);
        p.drawText(QRectF(0, h * 0.6, w, h * 0.36), Qt::AlignHCenter | Qt::AlignVCenter, row.words);
        return true;
    }
    if (row.option(QStringLiteral("layout")) == QLatin1String("title")) {
        // Group title bars: an arrow that points right, down while open
        // (checked), then the words, left-aligned.
        const double gs = qMin(h * 0.34, 12.0);
        GlyphPainter::draw(p, row.state == QLatin1String("pressed") ? QStringLiteral("arrowdown") : QStringLiteral("arrowright"),
                           QRectF(12, (h - gs) / 2, gs, gs), glyphColour);
        // For a 30-pixel bar the arrow is 10.2 wide, so the words begin at 12 + 10.2 + 10 = 32.2.
        const double x = 12 + gs + 10;
        // Titles are bold whether or not the row says so.
        const QFont f = fitLine(row.words, w - x - 8, h - 4, row.option(QStringLiteral("font"), QStringLiteral("14")).toInt(), true);
        if (f.pixelSize() < kMinPixelSize) {
            *error = QStringLiteral("words \"%1\" do not fit in %2x%3").arg(row.words).arg(w).arg(h);
            return false;
        }
        p.setFont(f);
        p.setPen(face.text);
        p.drawText(QRectF(x, 0, w - x, h), Qt::AlignLeft | Qt::AlignVCenter, row.words);
        return true;
    }
    // Side margin of 8% of the width, at most 8: a 60-pixel button keeps 4.8.
    const double pad = qMin(8.0, w * 0.08);
    // "wrap" counts only without a glyph; a button with both takes the one-line path below.
    if (row.has(QStringLiteral("wrap")) && glyph.isEmpty()) {
        // Words too long for one legible line of a small, tall button go on
        // two, centred.
        const QSizeF box(w - 2 * pad, h - 4);
        // Unless the row gives a font size, the search starts at half the height and at most 13: a
        // 20-pixel button starts at 10.
        const int startPx = row.option(QStringLiteral("font"), QString::number(qMin(13, int(h * 0.5)))).toInt();
        const QFont f = fitWrapped(row.words, box, startPx, bold);
        if (f.pixelSize() < kMinPixelSize) {
            *error = QStringLiteral("words \"%1\" do not fit in %2x%3").arg(row.words).arg(w).arg(h);
            return false;
        }
        p.setFont(f);
        p.setPen(face.text);
        p.drawText(QRectF(pad, 2, box.width(), box.height()), Qt::AlignCenter | Qt::TextWordWrap, row.words);
        return true;
    }
    // Both are zero without a glyph, so the formulas below serve either case. A 100 x 24 button
    // with a glyph has 13.92 for it and leaves 100 - 16 - 13.92 - 5 = 65.08 for the words.
    const double gs = glyph.isEmpty() ? 0 : qMin(h * 0.58, 18.0);
    const double gap = glyph.isEmpty() ? 0 : 5;
    const int startPx = row.option(QStringLiteral("font"), QString::number(qMin(13, int(h * 0.5)))).toInt();
    const QFont f = fitLine(row.words, w - 2 * pad - gs - gap, h - 4, startPx, bold);
    if (f.pixelSize() < kMinPixelSize) {
        *error = QStringLiteral("words \"%1\" do not fit in %2x%3").arg(row.words).arg(w).arg(h);
        return false;
    }
    const QFontMetricsF fm(f);
    const double tw = fm.horizontalAdvance(row.words);
    const double total = gs + gap + tw;
    // Glyph, gap and words are centred as one block: with words 40 wide in that button the block
    // is 58.92 and starts at 20.54.
    const double x0 = (w - total) / 2;
    if (!glyph.isEmpty()) {
        // Coloured glyphs (service logos) keep their colours: dim them instead.
        if (row.state == QLatin1String("disabled"))
            p.setOpacity(0.45);
        GlyphPainter::draw(p, glyph, QRectF(x0, (h - gs) / 2, gs, gs), glyphColour);
        // Only the glyph is dimmed this way; the words already have their disabled colour and
        // would fade twice.
        p.setOpacity(1.0);
    }
    p.setFont(f);
    p.setPen(face.text);
    // The 2 extra pixels keep rounding from clipping the last letter.
    p.drawText(QRectF(x0 + gs + gap, 0, tw + 2, h), Qt::AlignLeft | Qt::AlignVCenter, row.words);
    return true;
}

bool PicturePainter::paintToggle(const PictureRow& row, QImage& img, QString* error) const
{
    QColor base;
    if (!colourOption(row, QStringLiteral("fill"), QColor(50, 50, 50), &base, error))
        return false;
    // A pressed toggle looks switched on even without "on", so the picture shows the coming state
    // while the mouse is held.
    const bool on = row.has(QStringLiteral("on")) || row.state == QLatin1String("pressed");
    const bool hover = row.state == QLatin1String("hover");
    const bool disabled = row.state == QLatin1String("disabled");
    const QString shape = row.option(QStringLiteral("shape"), QStringLiteral("check"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // With alpha the surroundings stay transparent and the fill is not used.
    if (!row.alpha())
        p.fillRect(img.rect(), base);
    const int w = img.width(), h = img.height();

    if (shape == QLatin1String("tile")) {
        // Glyph tiles (tone-mapping modes, colour picker): the whole picture is the face.
        const QString glyph = row.option(QStringLiteral("glyph"));
        if (!GlyphPainter::known(glyph)) {
            *error = QStringLiteral("unknown glyph \"%1\"").arg(glyph);
            return false;
        }
        const QRectF r = QRectF(img.rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // On wins over hover, and disabled, applied afterwards, wins over both: a disabled tile
        // looks the same on or off.
        QColor fill = on ? accent() : hover ? QColor(80, 80, 84) : QColor(62, 62, 64);
        QColor border = on ? accent().lighter(125) : hover ? QColor(140, 140, 145) : QColor(92, 92, 96);
        QColor ink = on || hover ? kTextHover : kText;
        if (disabled) {
            fill = QColor(54, 54, 54);
            border = QColor(64, 64, 64);
            ink = kTextDisabled;
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, 5, 5);
        const double gs = qMin(w, h) * 0.62;
        GlyphPainter::draw(p, glyph, QRectF((w - gs) / 2, (h - gs) / 2, gs, gs), ink);
        return true;
    }

    // The mark is at most 14 pixels and keeps a pixel free on each side: 14 in a 20-pixel picture,
    // 10 in a 12-pixel one.
    const double s = qMin<double>(qMin(w, h) - 2, 14);
    // A radio button without words is centred. Everything else starts 2 pixels from the left, or
    // less where a narrow picture would otherwise have the box off centre: a 16-pixel one starts
    // at 1.
    const QRectF box(shape == QLatin1String("radio") && row.words.isEmpty() ? (w - s) / 2 : qMin<double>(2, (w - s) / 2),
                     (h - s) / 2, s, s);
    QColor border = hover ? QColor(210, 210, 210) : QColor(150, 150, 150);
    QColor fill = hover ? QColor(60, 60, 62) : QColor(36, 36, 38);
    if (on) {
        // Checked and pressed again (mouse held on a checked box): darker.
        fill = hover ? accent().lighter(115)
                     : row.state == QLatin1String("pressed") && row.has(QStringLiteral("on")) ? accent().darker(130) : accent();
        border = accent().lighter(140);
    }
    // Comes last so that it replaces the colours chosen for on and hover.
    if (disabled) {
        border = QColor(80, 80, 80);
        fill = QColor(44, 44, 44);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    if (shape == QLatin1String("radio")) {
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(box.center(), s * 0.2, s * 0.2);
        }
    } else if (shape == QLatin1String("check")) {
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        if (on)
            GlyphPainter::draw(p, QStringLiteral("check"), box.adjusted(1, 1, -1, -1), Qt::white);
    } else {
        *error = QStringLiteral("unknown toggle shape \"%1\"").arg(shape);
        return false;
    }
    if (!row.words.isEmpty()) {
        // In a 100 x 20 picture the box spans 2 to 16, so the words start at 22 and have 77
        // pixels.
        const double x = box.right() + 6;
        const QFont f = fitLine(row.words, w - x - 1, h, row.option(QStringLiteral("font"), QStringLiteral("12")).toInt(), false);
        if (f.pixelSize() < kMinPixelSize) {
            *error = QStringLiteral("words \"%1\" do not fit in %2x%3").arg(row.words).arg(w).arg(h);
            return false;
        }
        p.setFont(f);
        p.setPen(disabled ? kTextDisabled : hover ? kTextHover : kText);
        p.drawText(QRectF(x, 0, w - x, h), Qt::AlignLeft | Qt::AlignVCenter, row.words);
    }
    return true;
}

bool PicturePainter::paintMessage(const PictureRow& row, QImage& img, QString* error) const
{
    // Without this check drawSign() would turn a misspelt sign into a cross.
    const QString sign = row.option(QStringLiteral("sign"), QStringLiteral("none"));
    if (sign != QLatin1String("warning") && sign != QLatin1String("tick") && sign != QLatin1String("cross")
        && sign != QLatin1String("none")) {
        *error = QStringLiteral("unknown sign \"%1\"").arg(sign);
        return false;
    }
    if (row.words.isEmpty()) {
        *error = QStringLiteral("a message needs words");
        return false;
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = img.width(), h = img.height();
    QRectF area(0, 0, w, h);
    if (row.has(QStringLiteral("frame"))) {
        // A complete small dialog: a soft shadow instead of transparent corners.
        img.fill(QColor(0, 0, 0, 70));
        p.setPen(QPen(QColor(120, 120, 124), 1));
        p.setBrush(QColor(50, 50, 50));
        p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 7, 7);
        area = QRectF(4, 4, w - 8, h - 8);
    } else {
        p.fillRect(img.rect(), QColor(50, 50, 50));
    }
    // A one-line message is shown at the left of the message box's full-size
    // area: its sign and words take the full-size messages' columns (sign
    // centred at 44, words from 84), so every message of the box lines up.
    const bool small = area.height() < 60;
    // In a low area the sign leaves 3 pixels above and below and stops at 31: 24 pixels for a
    // height of 30, 31 for a height of 40.
    const double signSize = sign == QLatin1String("none") ? 0 : small ? qMin(area.height() - 6, 31.0) : 44;
    double left = area.left() + (sign == QLatin1String("none") ? 14 : 22);
    // A full-size message has its words at 22 + 44 + 18 = 84 beside a sign, and at 14 without one.
    double tx = left + signSize + (signSize > 0 ? 18 : 0);
    // Replaces both positions: a 31-pixel sign starts at 44 - 15.5 = 28.5, and the words start at
    // 84 even when there is no sign.
    if (small) {
        left = area.left() + kMessageSignCentre - signSize / 2;
        tx = area.left() + kMessageWordsLeft;
    }
    if (signSize > 0)
        drawSign(p, sign, QRectF(left, area.center().y() - signSize / 2, signSize, signSize));
    // The message box's frame runs round the whole box: a picture that covers
    // part of it carries those edges itself ("edges=ltr": left, top, right).
    const QString edges = row.option(QStringLiteral("edges"));
    // Painted before the words and after the area's fill, which would otherwise cover the lines.
    if (!edges.isEmpty()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        const QColor frame(105, 105, 110);
        if (edges.contains(QLatin1Char('l')))
            p.fillRect(QRect(0, 0, 1, h), frame);
        if (edges.contains(QLatin1Char('t')))
            p.fillRect(QRect(0, 0, w, 1), frame);
        if (edges.contains(QLatin1Char('r')))
            p.fillRect(QRect(w - 1, 0, 1, h), frame);
        if (edges.contains(QLatin1Char('b')))
            p.fillRect(QRect(0, h - 1, w, 1), frame);
        p.restore();
    }
    // Keeps 12 pixels free at the right: a 300-pixel picture with words from 84 leaves 204. If
    // nothing is left, the fitting fails and the row is reported.
    const QSizeF box(area.right() - 12 - tx, area.height() - 8);
    const int startPx = row.option(QStringLiteral("font"), QString::number(small ? 14 : 15)).toInt();
    // Low messages must fit on one line; taller ones may wrap.
    const QFont f = small ? fitLine(row.words, box.width(), box.height(), startPx, false)
                          : fitWrapped(row.words, box, startPx, false);
    if (f.pixelSize() < kMinPixelSize) {
        *error = QStringLiteral("words \"%1\" do not fit in %2x%3").arg(row.words).arg(w).arg(h);
        return false;
    }
    p.setFont(f);
    p.setPen(QColor(230, 230, 230));
    p.drawText(QRectF(tx, area.center().y() - box.height() / 2, box.width(), box.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, row.words);
    return true;
}

// Builds a window background from optional parts. They are painted in the order of the tests
// below, so a later part lies over an earlier one, and the captions come last, on top of
// everything.
bool PicturePainter::paintBackground(const PictureRow& row, QImage& img, QString* error) const
{
    QColor fill;
    if (!colourOption(row, QStringLiteral("fill"), QColor(50, 50, 50), &fill, error))
        return false;
    // An opaque image cannot hold transparent pixels, so this combination is refused.
    if (fill.alpha() == 0 && !row.alpha()) {
        *error = QStringLiteral("fill=none needs alpha");
        return false;
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = img.width(), h = img.height();
    if (fill.alpha() > 0)
        p.fillRect(img.rect(), fill);
    if (row.has(QStringLiteral("bar"))) {
        // A title strip across the top.
        const int bh = row.option(QStringLiteral("bar")).toInt();
        // The strip covers rows 0 to bh - 1, followed by a dark and a faint light row that look
        // like a groove: for bar=24 these are rows 24 and 25.
        p.fillRect(QRect(0, 0, w, bh), fill.lighter(125));
        p.fillRect(QRect(0, bh, w, 1), QColor(30, 30, 30));
        p.fillRect(QRect(0, bh + 1, w, 1), QColor(255, 255, 255, 18));
    }
    if (row.has(QStringLiteral("lines"))) {
        p.fillRect(QRect(8, 6, w - 16, 1), QColor(95, 95, 98));
        // Mirrors the upper line: six rows stay free above that one and below this one.
        p.fillRect(QRect(8, h - 7, w - 16, 1), QColor(95, 95, 98));
    }
    if (row.has(QStringLiteral("hlines"))) {
        for (const QString& y : row.option(QStringLiteral("hlines")).split(QLatin1Char(','))) {
            // Each listed y gets a dark row and a faint light one under it, so "40,80" uses rows
            // 40, 41, 80 and 81.
            p.fillRect(QRect(10, y.toInt(), w - 20, 1), QColor(30, 30, 30));
            p.fillRect(QRect(10, y.toInt() + 1, w - 20, 1), QColor(255, 255, 255, 22));
        }
    }
    if (row.has(QStringLiteral("boxes"))) {
        for (const QString& b : row.option(QStringLiteral("boxes")).split(QLatin1Char('/'))) {
            const QStringList v = b.split(QLatin1Char(','));
            if (v.size() != 4) {
                *error = QStringLiteral("malformed box \"%1\"").arg(b);
                return false;
            }
            p.setPen(QPen(QColor(80, 80, 84), 1));
            p.setBrush(Qt::NoBrush);
            // x, y, width and height name the pixels covered: the half-pixel shift and the 1 taken
            // off make "10,10,50,20" run from column 10 to 59.
            p.drawRect(QRectF(v[0].toInt() + 0.5, v[1].toInt() + 0.5, v[2].toInt() - 1, v[3].toInt() - 1));
        }
    }
    if (row.has(QStringLiteral("edge"))) {
        p.fillRect(QRect(w - 1, 0, 1, h), QColor(28, 28, 28));
        p.fillRect(QRect(w - 2, 0, 1, h), QColor(255, 255, 255, 14));
    }
    if (row.has(QStringLiteral("border"))) {
        p.setPen(QPen(QColor(105, 105, 110), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    }
    if (row.has(QStringLiteral("corner"))) {
        // Rounded corners for a window shaped by its background. The outline
        // is drawn without smoothing: a window mask is one bit deep, and a
        // half-transparent edge pixel would show the desktop's colour.
        const int r = row.option(QStringLiteral("corner")).toInt();
        // Twice the radius may not exceed the shorter side, or neighbouring corners would overlap.
        if (!row.alpha() || r < 2 || 2 * r > qMin(w, h)) {
            *error = QStringLiteral("corner=R needs alpha and 2 <= R <= half the shorter side");
            return false;
        }
        // The loop below writes pixels straight into the image, so the painter has to let go of it
        // first.
        p.end();
        const QColor border(105, 105, 110);
        const bool bordered = row.has(QStringLiteral("border"));
        for (int cy = 0; cy < r; ++cy) {
            for (int cx = 0; cx < r; ++cx) {
                // Distance of the pixel's centre from the corner circle's centre.
                const double dx = r - (cx + 0.5), dy = r - (cy + 0.5);
                const double d = std::sqrt(dx * dx + dy * dy);
                // Pixels well inside the circle keep what is painted. With R = 8 and a border,
                // pixel (2,2) is 7.78 from the centre and is cleared, (3,3) at 6.36 gets the
                // border colour, and (4,4) at 4.95 is left alone.
                if (d <= r - 1.0 && !(bordered && d > r - 2.0))
                    continue;
                const QRgb colour = d > r - 1.0 ? qRgba(0, 0, 0, 0) : border.rgba();
                // One pixel of the top left corner is mirrored into the other three: in a
                // 100-pixel width column 3 pairs with 96.
                const int xs[2] = {cx, w - 1 - cx}, ys[2] = {cy, h - 1 - cy};
                for (int x : xs)
                    for (int y : ys)
                        img.setPixel(x, y, colour);
            }
        }
        p.begin(&img);
        // begin() starts with fresh settings, so smoothing has to be switched on again.
        p.setRenderHint(QPainter::Antialiasing);
    }
    if (row.has(QStringLiteral("emblem"))) {
        // Three numbers: left, top and side length.
        const QStringList v = row.option(QStringLiteral("emblem")).split(QLatin1Char(','));
        if (v.size() != 3) {
            *error = QStringLiteral("malformed emblem option");
            return false;
        }
        // A row made up here goes through paint() once more to get a separate picture. Its alpha
        // lets the background show around the cards, and as its kind is "emblem" the call does not
        // come back to this method.
        PictureRow e;
        e.width = e.height = v[2].toInt();
        e.kind = QStringLiteral("emblem");
        e.options.insert(QStringLiteral("alpha"), QStringLiteral("1"));
        QImage em;
        if (!paint(e, &em, error))
            return false;
        p.drawImage(v[0].toInt(), v[1].toInt(), em);
    }
    // Captions: "text@x,y[,size][flags]" separated by ';' (flags: b bold,
    // c centred on x, r right-aligned at x, d dimmer, a accent, t title size).
    if (row.words.isEmpty())
        return true;
    for (const QString& item : row.words.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The last "@" is the separator, so the text itself may contain one; a ";" cannot appear
        // in it, as it ends the caption. An "@" in first place means there is no text and is
        // refused.
        const int at = item.lastIndexOf(QLatin1Char('@'));
        if (at <= 0) {
            *error = QStringLiteral("malformed caption \"%1\" (text@x,y[,size])").arg(item.trimmed());
            return false;
        }
        const QString text = item.left(at).trimmed();
        const QStringList geo = item.mid(at + 1).trimmed().split(QLatin1Char(','));
        if (geo.size() < 2 || geo.size() > 3) {
            *error = QStringLiteral("malformed caption \"%1\"").arg(item.trimmed());
            return false;
        }
        bool okX = false, okY = false;
        const int x = geo[0].toInt(&okX), y = geo[1].toInt(&okY);
        int size = 12;
        QString flags;
        if (geo.size() == 3) {
            QString s = geo[2];
            // Letters are taken off the end until digits remain: "14bc" becomes size 14 with the
            // flags b and c. Flags therefore need a size before them; "b" alone leaves nothing to
            // convert and is malformed.
            while (!s.isEmpty() && s.back().isLetter()) {
                flags += s.back();
                s.chop(1);
            }
            bool okS = false;
            size = s.toInt(&okS);
            if (!okS)
                okX = false;
        }
        if (!okX || !okY) {
            *error = QStringLiteral("malformed caption \"%1\"").arg(item.trimmed());
            return false;
        }
        const bool centred = flags.contains(QLatin1Char('c')), right = flags.contains(QLatin1Char('r'));
        // The width the text may take before it leaves the picture. At x 30 of 200 a centred
        // caption has 2 * 30 = 60, a right-aligned one 30 and a left-aligned one 170.
        const double room = centred ? 2 * qMin(x, w - x) : right ? x : w - x;
        const QFont f = fitLine(text, room, h - y, size, flags.contains(QLatin1Char('b')));
        if (f.pixelSize() < kMinPixelSize) {
            *error = QStringLiteral("caption \"%1\" does not fit in %2x%3 at %4,%5").arg(text).arg(w).arg(h).arg(x).arg(y);
            return false;
        }
        const QFontMetricsF fm(f);
        const double tw = fm.horizontalAdvance(text);
        const double left = centred ? x - tw / 2 : right ? x - tw : x;
        p.setFont(f);
        // The accent wins when both a and d are given.
        p.setPen(flags.contains(QLatin1Char('a')) ? accent().lighter(120)
                 : flags.contains(QLatin1Char('d')) ? QColor(165, 165, 165) : kText);
        // y in the row is the top of the text, while drawText() at a point expects the baseline;
        // the ascent makes up the difference.
        p.drawText(QPointF(left, y + fm.ascent()), text);
    }
    return true;
}

bool PicturePainter::paintField(const PictureRow& row, QImage& img, QString* error) const
{
    QColor fill;
    if (!colourOption(row, QStringLiteral("fill"), QColor(34, 34, 36), &fill, error))
        return false;
    QPainter p(&img);
    const int w = img.width(), h = img.height();
    const bool disabled = row.state == QLatin1String("disabled");
    // A disabled field has its own grey and ignores the row's fill.
    p.fillRect(img.rect(), disabled ? QColor(46, 46, 46) : fill);
    p.setPen(QPen(disabled ? QColor(62, 62, 62) : QColor(88, 88, 92), 1));
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    // Tiny fields skip the shadow line, which would take up much of their inside.
    if (!disabled && h > 4 && w > 4) {
        p.fillRect(QRect(1, 1, w - 2, 1), QColor(0, 0, 0, 60)); // inset shadow
    }
    if (row.has(QStringLiteral("glyph"))) {
        // Combo-box bodies carry their drop-down arrow at the right.
        const QString glyph = row.option(QStringLiteral("glyph"));
        if (!GlyphPainter::known(glyph)) {
            *error = QStringLiteral("unknown glyph \"%1\"").arg(glyph);
            return false;
        }
        // The arrow keeps the same distance from the right as from top and bottom: in a 24-pixel
        // field it is 14 wide, with 5 pixels on each of those sides.
        const double gs = qMin(h * 0.6, 14.0);
        GlyphPainter::draw(p, glyph, QRectF(w - gs - (h - gs) / 2, (h - gs) / 2, gs, gs),
                           disabled ? kTextDisabled : QColor(190, 190, 190));
    }
    return true;
}

bool PicturePainter::paintCaption(const PictureRow& row, QImage& img, QString* error) const
{
    QColor fill, ink;
    if (!colourOption(row, QStringLiteral("fill"), QColor(50, 50, 50), &fill, error)
        || !colourOption(row, QStringLiteral("color"), kText, &ink, error))
        return false;
    if (row.words.isEmpty()) {
        *error = QStringLiteral("a caption needs words");
        return false;
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = img.width(), h = img.height();
    if (!row.alpha())
        p.fillRect(img.rect(), fill);
    const bool centre = row.has(QStringLiteral("center"));
    const QString glyph = row.option(QStringLiteral("glyph"));
    // Centred words have the whole width; left-aligned ones start 4 pixels in.
    double x = centre ? 0 : 4;
    if (!glyph.isEmpty()) {
        const double gs = row.option(QStringLiteral("glyphsize"), QString::number(qMin(h * 0.55, 16.0))).toDouble();
        // Here the return value of draw() serves as the check of the name.
        if (!GlyphPainter::draw(p, glyph, QRectF(x + 4, (h - gs) / 2, gs, gs), accent().lighter(125))) {
            *error = QStringLiteral("unknown glyph \"%1\"").arg(glyph);
            return false;
        }
        // A left-aligned caption with a 16-pixel glyph has it at 8 to 24 and its words from 32.
        x += gs + 12;
    }
    // The default start is 65% of the height, at most 14: 13 for a 20-pixel caption.
    const int startPx = row.option(QStringLiteral("font"), QString::number(qMin(14, int(h * 0.65)))).toInt();
    const QFont f = fitLine(row.words, w - x - 4, h, startPx, row.has(QStringLiteral("bold")));
    if (f.pixelSize() < kMinPixelSize) {
        *error = QStringLiteral("words \"%1\" do not fit in %2x%3").arg(row.words).arg(w).arg(h);
        return false;
    }
    p.setFont(f);
    p.setPen(ink);
    // The rectangle starts after the glyph, so centred words are centred in what the glyph leaves,
    // not in the whole picture.
    p.drawText(QRectF(x, 0, w - x - (centre ? 0 : 4), h), (centre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, row.words);
    if (row.has(QStringLiteral("underline"))) {
        p.fillRect(QRect(4, h - 2, w - 8, 1), QColor(90, 90, 94));
    }
    return true;
}

bool PicturePainter::paintGlyph(const PictureRow& row, QImage& img, QString* error) const
{
    QColor fill, ink;
    // The default fill is transparent, which suits pictures with alpha; the next test makes opaque
    // ones name a colour.
    if (!colourOption(row, QStringLiteral("fill"), QColor(0, 0, 0, 0), &fill, error)
        || !colourOption(row, QStringLiteral("color"), kText, &ink, error))
        return false;
    if (!row.alpha() && fill.alpha() == 0) {
        *error = QStringLiteral("an opaque glyph needs fill=");
        return false;
    }
    const QString glyph = row.option(QStringLiteral("glyph"));
    if (row.state == QLatin1String("disabled"))
        ink = kTextDisabled;
    else if (row.state == QLatin1String("pressed"))
        ink = row.has(QStringLiteral("fill")) ? ink.darker(130) : accent().lighter(120);
    else if (row.state == QLatin1String("hover"))
        ink = ink.lighter(130);
    QPainter p(&img);
    if (fill.alpha() > 0)
        p.fillRect(img.rect(), fill);
    // A margin of 8% but at least one pixel, so that strokes do not touch the edge: 1.28 for 16
    // pixels, 1 for 10.
    const double pad = qMax(1.0, qMin(img.width(), img.height()) * 0.08);
    if (!GlyphPainter::draw(p, glyph, QRectF(img.rect()).adjusted(pad, pad, -pad, -pad), ink)) {
        *error = QStringLiteral("unknown glyph \"%1\"").arg(glyph);
        return false;
    }
    return true;
}

bool PicturePainter::paintEmblem(const PictureRow& row, QImage& img, QString* error) const
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = img.width(), h = img.height();
    double side = qMin(w, h);
    double textH = 0;
    if (!row.words.isEmpty()) {
        // Words take the lowest fifth and the emblem shrinks to make room: 100 x 100 leaves it 100
        // - 20 - 4 = 76.
        textH = h * 0.2;
        side = qMin<double>(w, h - textH - 4);
    }
    // Without words the square is centred; with them it moves to the top.
    const QRectF sq((w - side) / 2, 0 + (row.words.isEmpty() ? (h - side) / 2 : 0), side, side);
    // Three exposures of one scene fanned out, the brightest in front: the
    // program's emblem.
    const double r = side * 0.12;
    const QColor tones[3] = {QColor(55, 70, 120), QColor(70, 105, 200), accent().lighter(118)};
    for (int i = 0; i < 3; ++i) {
        // Each card is shifted by 0.16 of the side, so the three start at 0.04, 0.20 and 0.36, and
        // the last ends at 0.96, inside the square.
        const double o = i * side * 0.16;
        QRectF card(sq.left() + side * 0.04 + o, sq.top() + side * 0.04 + o, side * 0.6, side * 0.6);
        p.setPen(QPen(QColor(20, 20, 30), qMax(1.0, side * 0.02)));
        p.setBrush(tones[i]);
        p.drawRoundedRect(card, r, r);
    }
    // The same rectangle as the third card; it must follow if the shift or the card size changes,
    // or sun and hills slip off the card.
    const QRectF front(sq.left() + side * 0.36, sq.top() + side * 0.36, side * 0.6, side * 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 205, 90));
    p.drawEllipse(QPointF(front.left() + front.width() * 0.7, front.top() + front.height() * 0.3), side * 0.07, side * 0.07);
    QPainterPath hills;
    hills.moveTo(front.left() + r * 0.3, front.bottom() - r * 0.4);
    hills.lineTo(front.left() + front.width() * 0.35, front.top() + front.height() * 0.5);
    hills.lineTo(front.left() + front.width() * 0.6, front.top() + front.height() * 0.72);
    hills.lineTo(front.left() + front.width() * 0.78, front.top() + front.height() * 0.58);
    hills.lineTo(front.right() - r * 0.3, front.bottom() - r * 0.4);
    hills.closeSubpath();
    p.setBrush(QColor(240, 244, 255, 230));
    p.drawPath(hills);
    if (!row.words.isEmpty()) {
        // The label is bold and starts at its strip's height, at most 22 pixels.
        const QFont f = fitLine(row.words, w - 2, textH + 2, qMin(22, int(textH)), true);
        if (f.pixelSize() < kMinPixelSize) {
            *error = QStringLiteral("words \"%1\" do not fit in %2x%3").arg(row.words).arg(w).arg(h);
            return false;
        }
        p.setFont(f);
        p.setPen(kText);
        p.drawText(QRectF(0, h - textH - 2, w, textH + 2), Qt::AlignCenter, row.words);
    }
    return true;
}

bool PicturePainter::paintSlider(const PictureRow& row, QImage& img, QString* error) const
{
    QColor fill;
    if (!colourOption(row, QStringLiteral("fill"), QColor(45, 45, 45), &fill, error))
        return false;
    const QString part = row.option(QStringLiteral("part"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = img.width(), h = img.height();
    // Both parts are painted over the row's fill, so the handle's corners show that colour.
    p.fillRect(img.rect(), fill);
    const bool disabled = row.state == QLatin1String("disabled");
    if (part == QLatin1String("groove")) {
        // Seamless left to right: the groove repeats when the slider is wider.
        const double th = 4;
        p.fillRect(QRectF(0, (h - th) / 2, w, th), disabled ? QColor(40, 40, 40) : QColor(24, 24, 26));
        // A darker row at the top and a lighter one just below the groove make it look sunk in.
        p.fillRect(QRectF(0, (h - th) / 2, w, 1), disabled ? QColor(48, 48, 48) : QColor(12, 12, 12));
        p.fillRect(QRectF(0, (h + th) / 2, w, 1), disabled ? QColor(56, 56, 56) : QColor(85, 85, 88));
        return true;
    }
    if (part != QLatin1String("handle")) {
        *error = QStringLiteral("slider part is handle or groove");
        return false;
    }
    // Colours of the normal handle; the states below replace them, and only the disabled one
    // changes the outline as well.
    QColor c = QColor(196, 196, 200), border = QColor(30, 30, 30);
    if (row.state == QLatin1String("hover")) c = QColor(245, 245, 250);
    else if (row.state == QLatin1String("pressed")) c = accent();
    else if (disabled) { c = QColor(88, 88, 88); border = QColor(40, 40, 40); }
    p.setPen(QPen(border, 1));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(1.5, 0.5, w - 3, h - 1), 2.5, 2.5);
    p.setPen(QPen(c.darker(140), 1));
    // A short line down the middle marks the handle's centre, 4 pixels short of top and bottom.
    p.drawLine(QPointF(w / 2.0, 4), QPointF(w / 2.0, h - 4));
    return true;
}

bool PicturePainter::paintScrollBar(const PictureRow& row, QImage& img, QString* error) const
{
    const QString part = row.option(QStringLiteral("part"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = img.width(), h = img.height();
    // Ground and left edge are the same for all the parts, so handle and arrows match the track
    // beside them; "track" is nothing more than this.
    p.fillRect(img.rect(), QColor(40, 40, 42));
    p.fillRect(QRect(0, 0, 1, h), QColor(30, 30, 30));
    if (part == QLatin1String("track"))
        return true;
    if (part == QLatin1String("handle")) {
        // The outline has the track's colour, so it separates the handle without showing as a
        // frame.
        p.setPen(QPen(QColor(40, 40, 42), 1));
        p.setBrush(row.state == QLatin1String("hover") ? QColor(130, 130, 135) : QColor(100, 100, 104));
        p.drawRoundedRect(QRectF(3.5, 1.5, w - 7, h - 3), 4, 4);
        return true;
    }
    if (part == QLatin1String("up") || part == QLatin1String("down")) {
        // Sized from the width alone: 9.8 pixels on a 14-pixel bar.
        const double gs = w * 0.7;
        GlyphPainter::draw(p, part == QLatin1String("up") ? QStringLiteral("arrowup") : QStringLiteral("arrowdown"),
                           QRectF((w - gs) / 2, (h - gs) / 2, gs, gs), QColor(170, 170, 175));
        return true;
    }
    *error = QStringLiteral("scroll-bar part is track, handle, up or down");
    return false;
}

bool PicturePainter::paintProgress(const PictureRow& row, QImage& img, QString* error) const
{
    const QString part = row.option(QStringLiteral("part"));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = img.width(), h = img.height();
    p.fillRect(img.rect(), QColor(50, 50, 50));
    // The track runs from y 3 to h-3; the filled bar sits 2 pixels inside it.
    const QRectF track(0.5, 3.5, w - 1, h - 7);
    // For a height of 20 the track covers y 3 to 17 and the bar 5 to 15.
    const QRectF bar(0, 5, w, h - 10);
    // The gradient runs only from top to bottom, so caps and middle meet without a visible joint.
    QLinearGradient g(0, bar.top(), 0, bar.bottom());
    g.setColorAt(0, accent().lighter(125));
    g.setColorAt(1, accent().darker(110));
    if (part == QLatin1String("bg")) {
        p.setPen(QPen(QColor(90, 90, 94), 1));
        p.setBrush(QColor(28, 28, 30));
        p.drawRoundedRect(track, 5, 5);
        return true;
    }
    if (part == QLatin1String("middle")) {
        // Plain strips from edge to edge, with no rounded ends, so the piece can be repeated. Rows
        // 3 and h - 4 are where the outline of the "bg" track runs.
        p.fillRect(QRectF(0, 3, w, h - 6), QColor(28, 28, 30));
        p.fillRect(QRectF(0, 3, w, 1), QColor(90, 90, 94));
        p.fillRect(QRectF(0, h - 4, w, 1), QColor(90, 90, 94));
        p.fillRect(bar, g);
        return true;
    }
    if (part == QLatin1String("left") || part == QLatin1String("right")) {
        const bool left = part == QLatin1String("left");
        // The cap repeats the background's end so that it lies seamlessly on it.
        p.setPen(QPen(QColor(90, 90, 94), 1));
        p.setBrush(QColor(28, 28, 30));
        // The rectangle reaches 10 pixels past the side that joins the middle, so the rounding
        // there is cut off and only the outer end shows.
        p.drawRoundedRect(left ? QRectF(0.5, 3.5, w + 10, h - 7) : QRectF(-10, 3.5, w + 9.5, h - 7), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // Keeps 2 pixels from the outer end, as above and below; on the inner side it also runs
        // past the picture.
        p.drawRoundedRect(left ? QRectF(2, 5, w + 8, h - 10) : QRectF(-8, 5, w + 6, h - 10), 3.5, 3.5);
        return true;
    }
    *error = QStringLiteral("progress part is bg, left, middle or right");
    return false;
}

bool PicturePainter::paintFrame(const PictureRow& row, QImage& img, QString* error) const
{
    bool okI = false, okN = false;
    // The frame number is the picture's name ("3.png") unless index= says it.
    const int index = row.option(QStringLiteral("index"), QFileInfo(row.path).completeBaseName()).toInt(&okI);
    const int count = row.option(QStringLiteral("count")).toInt(&okN);
    // A missing or unreadable number is refused here too, and count must be at least 2 before it
    // is used as a divisor below.
    if (!okI || !okN || count < 2 || index < 1 || index > count) {
        *error = QStringLiteral("a frame needs index=1..count and count=N");
        return false;
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything is measured from the width, the centre included, so the ring sits in the middle
    // only of a square picture.
    const double c = img.width() / 2.0, rr = img.width() * 0.36, dot = img.width() * 0.085;
    for (int i = 0; i < count; ++i) {
        // The bright head moves clockwise one step per frame; the tail fades.
        const int age = (index - 1 - i + count) % count;
        // Dot 0 is at the top, and as y grows downwards a rising angle moves clockwise.
        const double a = -M_PI / 2 + i * 2 * M_PI / count;
        // Each step of age costs 40 of opacity, down to 40. In frame 3 of 8, dot 2 is the head,
        // dot 1 has 180, dot 0 has 140, and dot 3, the oldest with age 7, has 40.
        QColor col = age == 0 ? accent().lighter(130) : QColor(220, 220, 220, qMax(40, 220 - age * 40));
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(QPointF(c + rr * qCos(a), c + rr * qSin(a)), dot * (age == 0 ? 1.25 : 1.0), dot * (age == 0 ? 1.25 : 1.0));
    }
    return true;
}

bool PicturePainter::paintCursor(const PictureRow& row, QImage& img, QString* error) const
{
    const QString glyph = row.option(QStringLiteral("glyph"));
    // The name is checked once here, as the results of the repeated draw() calls are not looked
    // at.
    if (!GlyphPainter::known(glyph)) {
        *error = QStringLiteral("unknown glyph \"%1\"").arg(glyph);
        return false;
    }
    // No smoothing is set on this painter because GlyphPainter switches it on for itself.
    QPainter p(&img);
    // Cursors with their hot spot in the middle ("centre") fill the picture;
    // the others keep their tip at the top left corner.
    const QRectF r = row.has(QStringLiteral("centre")) ? QRectF(img.rect()).adjusted(3, 3, -3, -3)
                                                       : QRectF(1, 1, img.width() * 0.7, img.height() * 0.7);
    // A dark outline keeps the cursor visible on light pictures.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy)
                GlyphPainter::draw(p, glyph, r.translated(dx, dy), QColor(0, 0, 0, 200));
    // Drawn last, over the eight shifted dark copies, which then show only as a rim of about one
    // pixel.
    GlyphPainter::draw(p, glyph, r, Qt::white);
    return true;
}

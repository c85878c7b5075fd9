/*
 * Collects named pictures and lays them out in rows on one image of fixed width. add() only
 * stores; render() does the work and changes nothing, so it can be called again after more
 * pictures. It first measures every cell and then paints, because the sheet's height is known only
 * once the last row is laid out.
 */
#include "ContactSheet.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kSheetWidth = 1240;
constexpr int kMaxPictureWidth = 600;
constexpr int kGap = 14;
} // namespace

ContactSheet::ContactSheet(const QString& title, const QString& fontFamily)
    : m_title(title)
    , m_family(fontFamily)
{
}

void ContactSheet::add(const QString& name, const QImage& picture)
{
    m_items.append({name, picture});
}

QImage ContactSheet::render() const
{
    QFont label(m_family);
    label.setPixelSize(11);
    QFont head(m_family);
    head.setPixelSize(16);
    head.setBold(true);
    const QFontMetrics fm(label);
    // Two text lines, name and size, with 2 pixels to spare.
    const int labelH = fm.height() * 2 + 2;

    struct Cell
    {
        int x, y, w, h;
        QImage shown;
        QString text1, text2;
    };
    QVector<Cell> cells;
    // The first row starts at 40, below the heading, which takes y 8 to 34.
    int x = kGap, y = 40, rowH = 0;
    for (const Item& it : m_items) {
        QImage shown = it.picture;
        QString size = QStringLiteral("%1 x %2").arg(it.picture.width()).arg(it.picture.height());
        if (it.picture.hasAlphaChannel())
            size += QStringLiteral(" alpha");
        if (qMax(shown.width(), shown.height()) <= 34) {
            // Icons and indicators: enlarged without smoothing, so every pixel shows.
            shown = shown.scaled(shown.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            size += QStringLiteral(" (shown x3)");
        } else if (shown.width() > kMaxPictureWidth) {
            shown = shown.scaledToWidth(kMaxPictureWidth, Qt::SmoothTransformation);
            size += QStringLiteral(" (shown scaled)");
        }
        const int w = qMax(shown.width(), qMax(fm.horizontalAdvance(it.name), fm.horizontalAdvance(size))) + 8;
        const int h = shown.height() + labelH + 8;
        // With narrow labels a 600-pixel picture makes a 608-pixel cell; a second would end at 636
        // + 608 = 1244, past 1226, and wraps. The test on x keeps a cell wider than the sheet from
        // leaving an empty row before it.
        if (x + w > kSheetWidth - kGap && x > kGap) {
            x = kGap;
            y += rowH + kGap;
            rowH = 0;
        }
        cells.append({x, y, w, h, shown, it.name, size});
        x += w + kGap;
        rowH = qMax(rowH, h);
    }
    QImage sheet(kSheetWidth, y + rowH + kGap, QImage::Format_RGB32);
    sheet.fill(QColor(232, 232, 232));
    QPainter p(&sheet);
    p.setFont(head);
    p.setPen(Qt::black);
    p.drawText(QRect(kGap, 8, kSheetWidth - 2 * kGap, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1  (%2 pictures)").arg(m_title).arg(m_items.size()));
    for (const Cell& c : cells) {
        const QRect pic(c.x + 4, c.y + 4, c.shown.width(), c.shown.height());
        // Tiles count from the picture's own corner and are clipped to it, so odd sizes leave no
        // overhang.
        for (int yy = pic.top(); yy < pic.bottom() + 1; yy += 8)
            for (int xx = pic.left(); xx < pic.right() + 1; xx += 8)
                p.fillRect(QRect(xx, yy, 8, 8).intersected(pic),
                           ((xx - pic.left()) / 8 + (yy - pic.top()) / 8) % 2 ? QColor(72, 72, 72) : QColor(92, 92, 92));
        p.drawImage(pic.topLeft(), c.shown);
        p.setPen(QColor(200, 60, 60));
        // The outline runs one pixel outside the picture and covers none of it.
        p.drawRect(pic.adjusted(-1, -1, 0, 0));
        p.setFont(label);
        p.setPen(Qt::black);
        p.drawText(QPoint(c.x + 4, pic.bottom() + 3 + fm.ascent()), c.text1);
        p.setPen(QColor(70, 70, 70));
        p.drawText(QPoint(c.x + 4, pic.bottom() + 3 + fm.height() + fm.ascent()), c.text2);
    }
    return sheet;
}

/*
 * Converts a percentage to a pixel width in setValue() and paints from that stored width. The
 * pictures are loaded first, because the widget's size and the scale both come from their widths.
 */
#include "CProgressBar.h"

#include <QPainter>

CProgressBar::CProgressBar(QWidget* parent, const QString& folder)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_background.load(folder + QStringLiteral("progressBar_bg.png"));
    m_leftCap.load(folder + QStringLiteral("progressBar_left.png"));
    m_middle.load(folder + QStringLiteral("progressing.png"));
    m_rightCap.load(folder + QStringLiteral("progressBar_right.png"));
    setFixedSize(m_background.size());
    // Dividing by 100.0 keeps the fraction: a 270 pixel background with 10 pixel caps gives 2.5,
    // so 33 percent fills 82 pixels.
    m_pixelsPerPercent = (m_background.width() - m_leftCap.width() - m_rightCap.width()) / 100.0;
}

void CProgressBar::setValue(int percent)
{
    // static_cast truncates toward zero, as the bar's arithmetic asks.
    m_fillWidth = static_cast<int>(percent * m_pixelsPerPercent);
    update();
}

void CProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
    if (m_fillWidth <= 0)
        return;
    painter.drawPixmap(0, 0, m_leftCap);
    painter.drawPixmap(QRect(m_leftCap.width(), 0, m_fillWidth, m_middle.height()), m_middle);
    painter.drawPixmap(m_leftCap.width() + m_fillWidth, 0, m_rightCap);
}

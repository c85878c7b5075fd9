/*
 * Shows a picture or a text in a frameless window shaped by its background image. With no title
 * bar to grab, the mouse handlers move the window themselves.
 */
#include "UpdaterInformationDlg.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPixmap>

namespace Updater {

CInformationDlg::CInformationDlg()
    : QDialog(nullptr, Qt::FramelessWindowHint)
{
    setupUi(this);

    const QPixmap background(QStringLiteral(":/res/update/image/infoWindowBg.png"));
    resize(background.size());
    const QBitmap shape = background.mask();
    if (!shape.isNull())
        setMask(shape);

    noteImageLabel->setStyleSheet(QStringLiteral("color: white; font-size: 11px;"));
}

void CInformationDlg::setPicture(const QString& path)
{
    noteImageLabel->setPixmap(QPixmap(path));
}

void CInformationDlg::setMessage(const QString& text)
{
    noteImageLabel->setWordWrap(true);
    noteImageLabel->setAlignment(Qt::AlignCenter);
    // QLabel holds either a text or a pixmap, so this replaces a picture set earlier.
    noteImageLabel->setText(text);
}

void CInformationDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        m_pressPoint = event->pos();
        m_dragging = true;
    }
}

void CInformationDlg::mouseMoveEvent(QMouseEvent* event)
{
    // Pressed at (10, 5) with the cursor now at global (210, 105), the box moves to (200, 100).
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
}

} // namespace Updater

#include "CIsSave.h"

#include <QMouseEvent>
#include <QPixmap>

CIsSave::CIsSave(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_dragging = false;
    // The background is opaque: the window keeps its rectangle, unshaped.
    const QPixmap background(QStringLiteral(":/res/brivane/Images/WarningDlg/background.png"));
    if (!background.isNull())
        setFixedSize(background.size());

    connect(btn_Yes, &QPushButton::pressed, this, &CIsSave::mouseMoveFilter);
    connect(btn_No, &QPushButton::pressed, this, &CIsSave::mouseMoveFilter);
    connect(pushButton_3, &QPushButton::pressed, this, &CIsSave::mouseMoveFilter);
}

void CIsSave::mouseMoveFilter()
{
    m_dragging = false;
}

void CIsSave::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        m_pressPoint = event->pos();
        m_dragging = true;
    }
    QDialog::mousePressEvent(event);
}

void CIsSave::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
    QDialog::mouseMoveEvent(event);
}

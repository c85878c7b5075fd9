/*
 * Copies the two check boxes into the merge flags when the first button is clicked, then accepts.
 * A left press without modifiers stores the grab point that later moves subtract from the cursor's
 * position. A press on either button clears the drag state.
 */
#include "CAlignmentDlg.h"

#include <QMouseEvent>

CAlignmentDlg::CAlignmentDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_dragging = false;
    setupUi(this);
    m_alignment = true;
    m_deghosting = true;
    connect(pushButton, &QPushButton::clicked, this, &CAlignmentDlg::setAlignValue);
    connect(pushButton, &QPushButton::pressed, this, &CAlignmentDlg::onMouseMoveFilter);
    connect(pushButton_2, &QPushButton::pressed, this, &CAlignmentDlg::onMouseMoveFilter);
}

void CAlignmentDlg::setSelectCount(int n)
{
    selectImageNum->setText(tr("Select %1 images").arg(n));
}

void CAlignmentDlg::setAlignValue()
{
    m_alignment = alignmentCheckBox->isChecked();
    m_deghosting = deghostingCheckBox->isChecked();
    accept();
}

void CAlignmentDlg::onMouseMoveFilter()
{
    m_dragging = false;
}

void CAlignmentDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        m_pressPoint = event->pos();
        m_dragging = true;
    }
    QDialog::mousePressEvent(event);
}

void CAlignmentDlg::mouseMoveEvent(QMouseEvent* event)
{
    // A press at (30, 10) with the cursor now at global (500, 300) moves the window to (470, 290).
    if (m_dragging)
        move(event->globalPos() - m_pressPoint);
    QDialog::mouseMoveEvent(event);
}

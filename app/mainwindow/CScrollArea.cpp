/*
 * Hands each wheel event to the vertical scroll bar, flagging it even at the bar's end.
 */
#include "CScrollArea.h"

#include <QScrollBar>
#include <QWheelEvent>

CScrollArea::CScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
}

CScrollArea::~CScrollArea() = default;

void CScrollArea::wheelEvent(QWheelEvent* e)
{
    verticalScrollBar()->event(e);
    m_bWheelMoved = true;
    e->accept();
}

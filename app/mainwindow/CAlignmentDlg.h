#pragma once

#include "ui_Alignment.h"

#include <QDialog>
#include <QPoint>

class QMouseEvent;

// The merge options: align the exposures, remove ghosts. Besides asking, it
// holds the two options for every merge the main window starts. The flags
// change only through OK (taken from the check boxes) and the setters; the
// check boxes change only by the user, so a choice written through a setter
// does not show in them. exec(): 1 after OK, 0 after Cancel or Escape (flags
// unchanged). Frameless and dragged with the left button; pressing OK or
// Cancel ends a drag.
class CAlignmentDlg : public QDialog, public Ui::Alignment
{
    Q_OBJECT

public:
    explicit CAlignmentDlg(QWidget* parent = nullptr);

    // The heading: "Select n images".
    void setSelectCount(int n);

    void setAlignmentFlag(bool align) { m_alignment = align; }
    void setDeghostingFlag(bool deghost) { m_deghosting = deghost; }
    bool alignmentFlag() const { return m_alignment; }
    bool deghostingFlag() const { return m_deghosting; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void setAlignValue();
    void onMouseMoveFilter();

private:
    bool m_alignment = true;
    bool m_deghosting = true;
    QPoint m_pressPoint;
    bool m_dragging = false;
};

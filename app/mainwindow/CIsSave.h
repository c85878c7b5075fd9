#pragma once

#include "ui_IsSave.h"

#include <QDialog>
#include <QPoint>

class QMouseEvent;

// Asks whether the current picture is to be saved: Yes, No and Cancel as
// picture buttons on the message box's background. It decides nothing itself:
// its owner connects to the three public buttons, and its Yes and No slots
// close the dialog. Cancel and Escape reject it. Frameless and dragged with
// the left button; pressing a button ends a drag.
class CIsSave : public QDialog, public Ui::IsSave
{
    Q_OBJECT

public:
    explicit CIsSave(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void mouseMoveFilter();

private:
    QPoint m_pressPoint;
    bool m_dragging = false;
};

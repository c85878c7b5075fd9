#pragma once

#include "ui_IsSave.h"

#include <QDialog>
#include <QPoint>

class QMouseEvent;

// Asks whether the current picture is to be saved: Yes, No and Cancel as
// picture buttons on the message box's background. It decides nothing itself:
// its owner connects to the three public buttons, and its Yes and No slots
// close the dialog. Cancel rejects it. Left any other way (Escape, its own
// close button, a close by anyone else) the question is answered Cancel: the
// Cancel button is clicked, so the owner hears Cancel whichever way the user
// left it. Frameless and dragged with the left button; pressing a button ends
// a drag.
class CIsSave : public QDialog, public Ui::IsSave
{
    Q_OBJECT

public:
    explicit CIsSave(QWidget* parent = nullptr);

    // Every close of the dialog ends here (reject, Escape, close events).
    void done(int result) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void mouseMoveFilter();

private:
    QPoint m_pressPoint;
    bool m_dragging = false;
    // A button was clicked since the dialog last closed: the close that
    // follows is that button's answer.
    bool m_answered = false;
};

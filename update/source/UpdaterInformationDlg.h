#pragma once

// The updater's result box, Updater::CInformationDlg: a frameless picture
// with one OK button, shown once at the end of a run. Unrelated to the main
// program's message box of the same name (which has message ids); the
// namespace keeps the two apart wherever both are linked. Dragged with the
// left button.

#include "ui_UpdaterInformationDialog.h"

#include <QDialog>
#include <QPoint>
#include <QString>

class QMouseEvent;

namespace Updater {

class CInformationDlg : public QDialog, public Ui::InfomationDialog
{
public:
    CInformationDlg();

    // Puts the result picture (a resource path) on the box.
    void setPicture(const QString& path);
    // Puts words on the box in place of a picture.
    void setMessage(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressPoint;
    // Never cleared: moves reach the box only while a button is held.
    bool m_dragging = false;
};

} // namespace Updater

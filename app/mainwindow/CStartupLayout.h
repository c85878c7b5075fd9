#pragma once

#include "ui_StartupLayout.h"

#include <QDialog>
#include <QPoint>
#include <QString>

class QKeyEvent;
class QMouseEvent;

// The welcome screen: open one picture or a folder, and whether the screen is
// wanted at start ("showstartup"). Nothing in the program creates it; the
// chosen path and flag are for whoever runs it. Frameless, dragged with the
// left button; keys (Escape too) do not close it. GUI thread only.
class CStartupLayout : public QDialog, public Ui::StartupLayout
{
    Q_OBJECT

public:
    explicit CStartupLayout(QWidget* parent = nullptr);

    // Empty until a file or folder was chosen.
    QString chosenPath() const { return m_sChosenPath; }
    // True when the chosen path is a file, false for a folder.
    bool isChosenFile() const { return m_bChosenFile; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onNewImage();
    void onOpenImages();
    void onCheckBox();
    void mouseMoveFilter();

private:
    QPoint m_dragOffset;
    bool m_bDragging = false;
    QString m_sChosenPath;
    bool m_bChosenFile = false;
};

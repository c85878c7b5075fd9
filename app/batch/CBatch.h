#pragma once

#include <QDialog>

class CMainWindow;
class CProgressBar;
class QLabel;
class QLineEdit;
class QPushButton;

// The batch window as the main window keeps it: created once, reset before
// each modal run (last input and output folders from the settings, progress
// 0), frameless. Choosing folders, the job and its progress come with the
// batch window proper; here Close (and Escape) ends the modal run with 0.
class CBatch : public QDialog
{
    Q_OBJECT

public:
    CBatch(QWidget* parent, CMainWindow* mainWindow);

    void resetDialog();
    void loadLastPaths();
    bool isRunning() const { return m_running; }
    QString inputPath() const;
    QString outputPath() const;

private:
    CMainWindow* m_mainWindow;
    bool m_running = false;
    bool m_exitRequested = false;
    QLineEdit* m_input = nullptr;
    QLineEdit* m_output = nullptr;
    QLabel* m_percent = nullptr;
    CProgressBar* m_progress = nullptr;
    QPushButton* m_close = nullptr;
};

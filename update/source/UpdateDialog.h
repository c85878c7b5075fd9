#pragma once

#include "ui_UpdateDialog.h"

#include <QDialog>
#include <QString>

class CProgressBar;

// The updater's progress window: frameless, shaped by its background
// picture, with the "Updating" picture, the progress bar and Cancel. Its
// slots take the worker's reports (queued into the GUI thread by
// CBegingUpdater). Escape and a window-system close are ignored until the
// worker has reported its end (onClose): the window's closing is what lets
// the program read the result, so it must not close while files are written.
class UpdateDialog : public QDialog, public Ui::UpdateDialog
{
    Q_OBJECT

public:
    UpdateDialog();

    CProgressBar* progressBar() const { return m_progressBar; }

public slots:
    // Sets the cancel flag the HTTP client polls.
    void cancelByUsr();
    void onDownloadProcess(int percent);
    // The status line stays hidden: the window's picture carries the words.
    void onSetText(const QString& text);
    // The worker has reported its end.
    void onClose();
    void onDisableBtn();

public:
    void reject() override;

private:
    CProgressBar* m_progressBar = nullptr;
    bool m_workerEnded = false;
};

#pragma once

#include <QObject>
#include <QString>

class UpdateDialog;

// Carries the worker's reports into the progress window. It lives in the GUI
// thread and its signals are emitted from the worker thread (onUpdateStatus),
// so every delivery to the window is queued. Owns the progress window.
class CBegingUpdater : public QObject
{
    Q_OBJECT

public:
    CBegingUpdater();
    ~CBegingUpdater() override;

    UpdateDialog* dialog() const { return m_dialog; }

signals:
    void downloadProgress(int percent);
    void setText(const QString& text);
    void closedlg();
    void disableButton();

private:
    UpdateDialog* m_dialog = nullptr;
};

#pragma once

#include "ui_Batch.h"

#include <QDialog>
#include <QMetaObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class CBatchSettingParams;
class CInformationDlg;
class CMainWindow;
class CProgressBar;
class QCloseEvent;
class QKeyEvent;
class QMouseEvent;

// The batch window: one folder of bracketed exposures processed with one set
// of settings in the group mode. The user picks the folders, the bracket
// size, alignment, ghost reduction, the operator (its values and the global
// adjustments in the batch settings dialog) and JPEG and/or HDR output; the
// window checks the folder, predicts the output names and asks before
// overwriting, hands the job text to the engine client, and follows the
// worker's reports (percentage, painted bar, end messages). Frameless,
// dragged by its top 30 pixels; Escape is swallowed. The main window keeps
// one for its whole life and resets it before every exec(). GUI thread only.
class CBatch : public QDialog, public Ui::Batch
{
    Q_OBJECT

public:
    CBatch(QWidget* parent, CMainWindow* mainWindow);
    ~CBatch() override;

    void resetDialog();
    void loadLastPaths();
    bool checkInputs();
    bool outputExists(int mode, const QStringList& firstFiles);
    void setControlsEnabled(bool on);
    void showMessage(int messageId);

    // For tests and the screens program.
    CBatchSettingParams* settingsDialog() const { return m_settings; }
    CProgressBar* paintedProgressBar() const { return m_progress; }
    CInformationDlg* cancelNotice() const { return m_cancelNotice; }
    bool overwrite() const { return m_overwrite; }
    bool exitRequested() const { return m_exitRequested; }
    int groupSize() const;

public slots:
    void onOpenIputBrowse();
    void onOpenOutputBrowse();
    void onSettingDeal();
    void onStartBatch();
    void onStopBatch();
    void onBatchProcessDeal(const QString& sMsg, int iCmdId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void browse(QLineEdit* field, const QString& key);
    // The first files of the groups the job will form, in the worker's order.
    QStringList groupFirstFiles() const;
    void showProgress(int percent);
    void endRun();
    // The engine client's reports reach the window once it is connected;
    // the client may come after the window.
    void connectClient();
    int showQuestion(int messageId, const QString& text);

    CBatchSettingParams* m_settings = nullptr;
    CMainWindow* m_mainWindow = nullptr;
    int m_mode = 3;
    bool m_overwrite = true;
    CProgressBar* m_progress = nullptr;
    QPoint m_pressPoint;
    bool m_dragging = false;
    CInformationDlg* m_cancelNotice = nullptr;
    bool m_exitRequested = false;
    QMetaObject::Connection m_clientConnection;
};

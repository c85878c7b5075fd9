// The main window's guard against losing unsaved changes and its closing:
// the save-changes question's three answers, the close handler with its
// three passes (the question, the wait for a thumbnail import, the wait for
// a cancelled source import), and the ending of the engine servers the
// program started. The parked commands themselves run in runPendingAction
// (CMainWindow.cpp).
#include "CMainWindow.h"

#include "CAlgorithmWidget.h"
#include "CInformationDlg.h"
#include "CIsSave.h"
#include "CSettingsDlg.h"
#include "CVxClient.h"
#include "ChildProcessRecord.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QTimer>

namespace {

constexpr int kPendingClose = 10;
constexpr int kBusyMessageOnClose = 3;

} // namespace

void CMainWindow::onIsSaveYes()
{
    m_pIsSaveDlg->close();
    if (onsaveFileAs()) {
        // The parked command waits for the save's answer.
        m_bCloseConfirmed = false;
        return;
    }
    // The file dialog was cancelled: the user saved nothing, so the command
    // that would replace or leave the picture is dropped, as with Cancel.
    m_nPendingAction = 0;
    m_pPendingTile = nullptr;
    m_bCloseConfirmed = false;
    m_pAlgorithmsWidget->setPanelEnabled(true);
}

void CMainWindow::onIsSaveNo()
{
    m_pIsSaveDlg->close();
    if (m_nPendingAction == kPendingClose)
        m_bCloseConfirmed = true;
    runPendingAction(m_pPendingTile, m_nPendingAction);
}

void CMainWindow::onIsSavecancel()
{
    m_nPendingAction = 0;
    m_pPendingTile = nullptr;
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
    // 1. A running request would be cut off.
    if (m_bBusy) {
        CInformationDlg busy(this);
        busy.setMessageId(kBusyMessageOnClose);
        busy.exec();
        event->ignore();
        return;
    }
    // 2. The question; No closes (its own close pass finds nothing
    // modified), Yes waits for the save's answer, Cancel keeps the window.
    if (m_bModified) {
        m_nPendingAction = kPendingClose;
        m_pPendingTile = nullptr;
        m_bCloseConfirmed = false;
        m_pIsSaveDlg->exec();
        if (!m_bCloseConfirmed) {
            event->ignore();
            return;
        }
        m_bModified = false;
        setWindowModified(false);
        m_pAlgorithmsWidget->setModified(false);
    }
    // 3. The running imports end first.
    m_pIconTimer->stop();
    if (gVxClient && gVxClient->isIconImporting()) {
        m_pShutdownDlg->show();
        m_bCloseAfterIcons = true;
        m_pCloseCheckTimer->start();
        event->ignore();
        return;
    }
    if (gVxClient && gVxClient->isImporting()) {
        m_bCloseAfterImport = true;
        gVxClient->cancelImport();
        m_pCloseCheckTimer->start();
        event->ignore();
        return;
    }
    m_pCloseCheckTimer->stop();
    m_bCloseAfterIcons = false;
    m_bCloseAfterImport = false;
    m_pShutdownDlg->close();
    saveWindowState();
    stopCommandThread();
    event->accept();
    if (m_bUpdateRequested)
        killStrayServers();
}

void CMainWindow::onLoadFullImageOK(int /*iCmdId*/, bool /*isNeedSave*/)
{
    if (m_bCloseAfterImport)
        finishDeferredClose();
}

void CMainWindow::finishDeferredClose()
{
    m_bCloseAfterImport = false;
    m_pCloseCheckTimer->stop();
    close();
}

void CMainWindow::checkDeferredClose()
{
    // The client announces the end of a cancelled import only through the
    // load's answer, which a cancel may never produce: look at the client.
    if (m_bCloseAfterImport) {
        if (!gVxClient || !gVxClient->isImporting())
            finishDeferredClose();
        return;
    }
    // A close waiting for the thumbnail import goes on with that import's
    // answer (onVxClientUpdateIcon), which may hand over to the wait above.
    if (!m_bCloseAfterIcons)
        m_pCloseCheckTimer->stop();
}

void CMainWindow::killStrayServers()
{
    // Only children this program started and recorded as engine servers:
    // processes of the same name that others started are none of its business.
    Platform::ChildProcessRecord::instance().endEngineServers();
    m_bUpdateRequested = false;
}

void CMainWindow::setOutputPreferences(int colorSpace, int intent, int quality)
{
    m_pSettingsDlg->colorSpaceComboBox->setCurrentIndex(colorSpace);
    m_pSettingsDlg->intentComboBox->setCurrentIndex(intent);
    m_pSettingsDlg->qualityComboBox->setCurrentIndex(quality);
}

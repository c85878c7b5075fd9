#pragma once

#include "ui_MainWindow.h"

#include "IMainWindowServices.h"

#include "core/CVeskElement.h"

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class QAction;
class QApplication;
class QCloseEvent;
class QEvent;
class QLocalServer;
class QMenu;
class QTimer;
class QVBoxLayout;
class ActionLabel;
class CAlgorithmWidget;
class CAlignmentDlg;
class CBatch;
class CCutDlg;
class CInformationDlg;
class CIsSave;
class CMergeHDRWidget;
class CRenderViewWidget;
class CScrollArea;
class CSettingsDlg;

namespace Vesk {
class CBase;
class CCommandThread;
} // namespace Vesk

// The program's one top-level window: the left tool bar, the picture view
// with the adjustment panel beside it, the bottom bar (picture name, crop,
// rotate, fit, 1:1, undo/redo and the zoom slider), the menu bar and every
// action, the three control states (no picture, busy, ready), the window
// state kept in the settings and the hand-over server that takes a path from
// a second start of the program. Lives in the GUI thread.
//
// The engine client is the program-wide gVxClient, not a member; it must
// exist before the window is built.
class CMainWindow : public QMainWindow, public Vesk::CVeskElement, public Ui::MainWindow, public IMainWindowServices
{
    Q_OBJECT

public:
    CMainWindow(Vesk::CBase* base, const QString& unused = QString(), QWidget* parent = nullptr);
    ~CMainWindow() override;

    void setApplication(QApplication* application);

    // Control states (the table in CMainWindow.cpp).
    void resetControls();
    void lockControls();
    void unlockControls();
    void startProcessing();

    void createCentralWidget();
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBarButtons();
    void createExitDialogs();

    void saveWindowState();
    void restoreWindowState();

    // Result display and history (the parts the view and panel call).
    void setZoomSliderValue(double factor);
    void setModified(bool modified);
    void updateEditState(bool edited);
    void setUndoEnabled(bool enable);
    void setRedoEnabled(bool enable);
    void disableUndoRedo();
    bool isSavingHdr() const { return m_bSavingHdr; }
    void setSavingHdr(bool saving) { m_bSavingHdr = saving; }
    void onCropConfirmed(QImage image, QVector<double> record);
    // Called by the panel when undo or redo restores a rotation.
    void setRotationValue(int degrees) { m_nRotation = degrees; }

    void setStatusFileName(const QString& name);
    void runPendingAction(ActionLabel* argument, int id);
    void openExternalFile(const QString& path);
    void lockWindowSize(bool lock);

    // Read access for the view and the tests.
    QSlider* zoomSlider() const { return horizontalSlider_statusbar; }
    bool isBusy() const { return m_bBusy; }
    void setBusy(bool busy) { m_bBusy = busy; }
    bool isModifiedFlag() const { return m_bModified; }
    int rotation() const { return m_nRotation; }
    int colorSpace() const { return m_nColorSpace; }
    int intent() const { return m_nIntent; }
    int quality() const { return m_nQuality; }
    int pendingAction() const { return m_nPendingAction; }
    QString externalFile() const { return m_sExternalFile; }
    QString pendingFile() const { return m_sPendingFile; }
    QString imageName() const { return m_sImageName; }
    int requestBase() const { return m_nRequestBase; }
    CRenderViewWidget* renderView() const { return m_pRenderWidget; }
    CAlgorithmWidget* algorithmWidget() const { return m_pAlgorithmsWidget; }
    QLocalServer* handoverServer() const { return m_pLocalServer; }
    Vesk::CCommandThread* commandThread() const { return m_cmdThread; }
    bool consoleMode() const { return m_bConsoleMode; }

    // Actions (members, as the rest of the window's code names them).
    QAction* actExit = nullptr;
    QAction* actExportToPhotoshop = nullptr;
    QAction* actBatch = nullptr;
    QAction* actCheckUpdate = nullptr;
    QAction* actAbout = nullptr;
    QAction* actRotateClockwise = nullptr;
    QAction* actRotateCounterClockwise = nullptr;
    QAction* actCompare = nullptr;
    QAction* actPreviousImage = nullptr;
    QAction* actNextImage = nullptr;
    QAction* actMinimize = nullptr;
    QAction* actZoom = nullptr;
    QAction* actPreferences = nullptr;
    QAction* actOnlineHelp = nullptr;
    QAction* actZoomFit = nullptr;
    QAction* actOriginalSize = nullptr;
    QAction* actOpenFile = nullptr;
    QAction* actOpenFolder = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actExport = nullptr;
    QAction* actRotateRight = nullptr;
    QAction* actRotateLeft = nullptr;
    QAction* actSwitch = nullptr;
    QAction* actUndo = nullptr;
    QAction* actRedo = nullptr;
    QAction* actPrevious = nullptr;
    QAction* actNext = nullptr;
    QAction* actSettings = nullptr;
    QAction* actUserManual = nullptr;
    QAction* actTips = nullptr;
    QAction* actFitWindow = nullptr;
    QAction* actOneToOne = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actCrop = nullptr;
    QAction* actFlickr = nullptr;
    QAction* actFacebook = nullptr;
    QAction* actCreateHDR = nullptr;

    QMenu* fileMenu = nullptr;
    QMenu* processingMenu = nullptr;
    QMenu* batchMenu = nullptr;
    QMenu* helpMenu = nullptr;

public slots:
    void onShowAlignmentDlg();
    void onZoomFit();
    void onSetZoomValue(int value);
    void onUndo();
    void onRedo();
    void onHomePage();
    void onBatch();
    void onShare();
    void onExportTophotoshop();
    void onCheckUpdate();
    void onZoomUp();
    void onactCrop();
    void onZoomDown();
    void iconTimerLoop();
    void cmdTimerLoop();
    void onAboutBrivex();
    void onOpenDir();
    void onOpenFile();
    void onsaveFile();
    bool onsaveFileAs();
    void onIsSaveYes();
    void onIsSaveNo();
    void onIsSavecancel();
    void onFresh();
    void onSwitch();
    void onPreviousImage();
    void onNextImage();
    void onShowFlickr();
    void onShowFaceBook();
    void onShowMinimize();
    void onShowZoom();
    void showSettings();
    void onOpenUserManual();
    void onShowTips();
    void onDropUpdate(QStringList urlList);
    void onDragImagesOfAlignment();
    void onChangeImage();
    void onCtrlSelectImages();
    void onShiftSelectImages();
    void onMergeToHDR();
    void onMergeHDRImage();
    void onVxClientUpdateFullImg(int iCmdId, QImage img);
    void onVxClientUpdateResultImg(int iCmdId, QImage img);
    void onVxClientResetServerOK(int iCmdId);
    void onVxClientUpdateIcon(int iCmdId, QImage img, int iErr, int iSrcWidth, int iSrcHeight);
    void onVxClientUpdateWorkingImg(int iCmdId, int iSrcWidth, int iSrcHeight, int OrgWdith, int OrgHeight,
                                    int iErr, QString sErr, bool isTIF16, QString iso, QString shutter,
                                    QString apertuer, bool isLoad);
    void onVxClientSaveFile(int iCmdId, bool bOK);
    void onVxClientAlginFiles(int iCmdId, QImage img);
    void onLoadFullImageOK(int iCmdId, bool isNeedSave);
    void onZoomOriginal();
    void onShowOurWeb(QString string);
    void onRotateClockwise();
    void onRotateCounterClockwise();
    void onScroolBarChange();
    void onWheelChange();
    void onNewConnection();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Ends the console command thread and waits for it: a QThread destroyed
    // while it runs aborts the program.
    void stopCommandThread();
    void listenForHandover();

    CRenderViewWidget* m_pRenderWidget = nullptr;
    CAlgorithmWidget* m_pAlgorithmsWidget = nullptr;
    CMergeHDRWidget* m_pMergeHDRWidget = nullptr;
    CScrollArea* m_pDirScrollArea = nullptr;
    QWidget* m_pDirWidget = nullptr;
    QVBoxLayout* m_pDirLayout = nullptr;
    QTimer* m_pWheelTimer = nullptr;
    QTimer* m_pIconTimer = nullptr;
    QTimer* m_pCmdTimer = nullptr;
    Vesk::CCommandThread* m_cmdThread = nullptr;
    bool m_bConsoleMode = false;
    bool m_bConsoleExit = false;
    QLocalServer* m_pLocalServer = nullptr;
    CSettingsDlg* m_pSettingsDlg = nullptr;
    CCutDlg* m_pCropDialog = nullptr;
    QApplication* m_pApplication = nullptr;
    bool m_bBusy = false;
    bool m_bModified = false;
    bool m_bUpdateRequested = false;
    int m_nRotation = 0;
    bool m_bShowingResult = true;
    QImage m_sourceImage;
    QImage m_resultImage;
    QPoint m_savedImageOffset;
    bool m_bFitRequested = false;
    bool m_bUndoEnabled = false;
    bool m_bRedoEnabled = false;
    bool m_bSource16Bit = false;
    int m_nLoadError = 0;
    QString m_sLoadError;
    int m_nNavigationState = 0;
    int m_nColorSpace = 0;
    int m_nIntent = 0;
    int m_nQuality = 2;
    QSize m_minimumSize;
    QSize m_maximumSize;
    int m_nRequestBase = 1000;
    int m_nRequestStep = 1000;
    QString m_sPendingFile;
    QString m_sExternalFile;
    bool m_bSavingHdr = false;
    bool m_bSavedOnce = false;
    QStringList m_mergeSources;

    int m_nPendingAction = 0;
    ActionLabel* m_pPendingTile = nullptr;
    bool m_bCloseConfirmed = false;
    bool m_bCloseAfterIcons = false;
    bool m_bCloseAfterImport = false;
    QString m_sImageName;
    CIsSave* m_pIsSaveDlg = nullptr;
    CAlignmentDlg* m_pAlignmentDlg = nullptr;
    CInformationDlg* m_pShutdownDlg = nullptr;
    CBatch* m_pBatchDlg = nullptr;
};

#pragma once

#include "ui_MainWindow.h"

#include "ClientCommands.h"
#include "IMainWindowServices.h"

#include "core/CVeskElement.h"

#include <QImage>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QSet>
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
class QUrl;
class QVBoxLayout;
class ActionLabel;
class CShareSaver;
class CAlgorithmWidget;
class CAlignmentDlg;
class CBatch;
class CCutDlg;
class CGeneralDialog;
class CInformationDlg;
class CIsSave;
class CMergeHDRWidget;
class CRenderViewWidget;
class CScrollArea;
class CSettingsDlg;
class MergeController;
class SaveController;
class ThumbnailStripController;
class UpdateCheckController;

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
class CMainWindow : public QMainWindow,
                    public Vesk::CVeskElement,
                    public Ui::MainWindow,
                    public IMainWindowServices
{
    Q_OBJECT

public:
    CMainWindow(Vesk::CBase* base, const QString& unused = QString(), QWidget* parent = nullptr);
    ~CMainWindow() override;

    void setApplication(QApplication* application);

    // Control states (the table in MainWindowControlStates.cpp).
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

    // Display, comparison, help and update commands (CMainWindowDisplay.cpp,
    // CMainWindowHelp.cpp)
    void showTileImage(QObject* tile, QImage image);
    void getToneMappingParams(int mode, QList<int>& values) const;
    void readOutputSettings(int colorSpace, int intent, int quality, bool noWelcome);
    bool isShowingResult() const { return m_bShowingResult; }
    bool isCheckingForUpdates() const;
    bool updateRequested() const { return m_bUpdateRequested; }
    // Where the Help menu's update check works and what it starts (tests
    // point these at their own folder, key and stub updater).
    void setUpdateCheckFolder(const QString& folder, const QString& publicKey);
    void setUpdaterProgram(const QString& program);
    // Which neighbours the current picture has (the strip sets it; tests too).
    void setNavigationState(int state);
    // Console commands from another reader (tests); the window takes it over.
    void setCommandThread(Vesk::CCommandThread* thread);

    // A message in words (the message box by id shows only its pictures):
    // the text, one OK button (the second, "pushButton_2") and a title that
    // says what the message is about.
    static void prepareTextMessage(CGeneralDialog& box, const QString& title, const QString& text);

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
    int requestBase() const;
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
    void onVxClientAlginFiles(int iCmdId, QImage img);
    void onLoadFullImageOK(int iCmdId, bool isNeedSave);
    void onZoomOriginal();
    void onShowOurWeb(QString string);
    void onRotateClockwise();
    void onRotateCounterClockwise();
    void onScroolBarChange();
    void onWheelChange();
    void onNewConnection();

    // Opening files and the thumbnail strip (CMainWindowOpen.cpp, CMainWindowStrip.cpp)
public:
    // The file-type tables (upper-case suffixes) and the folder scan's patterns.
    void initFileTypeLists();
    void initNameFilters();
    // The open dialog's filter text, translated (also the start-up screen's).
    static QString openFileFilter();
    // An empty path/folder asks the user through CFileDialogs.
    void openFile(QString path);
    void openFolder(QString dir);
    void loadFileList();
    void reopenRecent();
    void clearViewState();
    // Sets the source suffix (upper case) and, for a known suffix, the kind.
    void classifySourceFile(const QString& path);
    void requestNextIcon(QString path);
    void selectTile(ActionLabel* tile);
    void clearSelection();
    void showNextImage();
    void showPreviousImage();

    const QStringList& ldrSuffixes() const { return m_ldrSuffixes; }
    const QStringList& rawSuffixes() const { return m_rawSuffixes; }
    const QStringList& hdrSuffixes() const { return m_hdrSuffixes; }
    const QStringList& nameFilters() const { return m_nameFilters; }
    QString sourceSuffix() const { return m_sSourceSuffix; }
    QString sourceKind() const { return m_sSourceKind; }
    QString currentPath() const { return m_sCurrentPath; }
    QString pendingFolder() const { return m_sPendingFolder; }
    const QStringList& dropFiles() const { return m_dropFiles; }
    const QStringList& lastDropFiles() const { return m_lastDropFiles; }
    bool isLoadedFromDrop() const { return m_bLoadedFromDrop; }
    // The strip's state, which its controller owns (ThumbnailStripController.h).
    const QStringList& sourcePaths() const;
    const QStringList& iconQueue() const;
    const QList<bool>& iconArrived() const;
    const QSet<ActionLabel*>& selection() const;
    int navigationState() const;
    bool isSavedOnce() const;
    QString waitingExternalFile() const { return m_sWaitingExternalFile; }
    QVBoxLayout* dirLayout() const { return m_pDirLayout; }
    CScrollArea* dirScrollArea() const { return m_pDirScrollArea; }
    QWidget* dirWidget() const { return m_pDirWidget; }
    // The tile at a layout index, or null (a stretch, or out of range).
    ActionLabel* tileAt(int index) const;
    // The current tile, anchor of Shift selections; null after a clear.
    ActionLabel* currentTile() const;

private:
    // Step (B) of every new load: the thumbnail request numbering moves on.
    void advanceRequestBase();
    // Parking a command behind the save-changes question.
    void parkPendingAction(int id, ActionLabel* argument = nullptr);
    // The commands parked by opening and the hand-over.
    void runOpeningAction(int id);
    // A handed-over path: waits while busy, asks before unsaved changes.
    void takeHandedOverFile(const QString& path);
    // Loads a handed-over path at once (no busy or unsaved-changes check).
    void loadExternalFile(const QString& path);
    // Loads m_sCurrentPath (command Load); with markOriginal the panel
    // takes its next preview as the original.
    void loadCurrentPath(bool markOriginal);
    void showBusyMessage();
    // The strip (ThumbnailStripController.cpp) and the window's side of it.
    class StripHost;
    void createStripController();
    ThumbnailStripController* m_pStrip = nullptr;

    QStringList m_ldrSuffixes;
    QStringList m_rawSuffixes;
    QStringList m_hdrSuffixes;
    QStringList m_nameFilters;
    QString m_sSourceSuffix;
    QString m_sSourceKind;
    QString m_sPendingFolder;
    QStringList m_dropFiles;
    QStringList m_lastDropFiles;
    bool m_bLoadedFromDrop = false;
    QString m_sRecentFile;
    QString m_sRecentFolder;
    bool m_bRecentIsFolder = false;
    QString m_sCurrentPath;
    // A handed-over path that came while the window was busy or comparing:
    // opened by the icon timer once the busy state has ended, or at the end
    // of the comparison.
    QString m_sWaitingExternalFile;
    // End of opening files and the thumbnail strip

    // Merge source picker and merge flow
public:
    // The picker's set (MergeController.cpp).
    void setMergeSources(QStringList files, bool alignment, bool deghosting);
    CMergeHDRWidget* mergePicker() const { return m_pMergeHDRWidget; }
    CAlignmentDlg* alignmentDialog() const { return m_pAlignmentDlg; }
    QStringList mergeFiles() const;
    bool source16Bit() const { return m_bSource16Bit; }
    int loadError() const { return m_nLoadError; }

private:
    class MergeHost;
    void createMergeController();
    MergeController* m_pMerge = nullptr;
    // End of merge source picker and merge flow

    // Saving, export, sharing and batch hand-off; unsaved changes and closing
    // (CMainWindowSave.cpp, CMainWindowClose.cpp)
public:
    // Command ids of the saves and the editor's setting (SaveController.h).
    enum {
        WindowSaveCmdId = Vesk::toInt(Vesk::CommandId::Save),
        ShareSaveCmdId = Vesk::toInt(Vesk::CommandId::Share),
        EditorSaveCmdId = Vesk::toInt(Vesk::CommandId::Editor)
    };
    static constexpr const char* editorSettingKey = "externalEditor";

    // Saves the current picture to `path` with the current values, without
    // dialog and without busy state; the client answers saveOK(cmdId, ...).
    void startSave(const QString& path, int cmdId);
    // What the sharing window saves through (the save controller).
    CShareSaver* shareSaver() const;
    // The sharing window's preview from the panel's small preview, the
    // working size (width x height) and the view's rotation; `orientation`
    // receives the flag for CShareView::setPreviewImage.
    static QImage sharePreview(const QImage& preview, int width, int height, int rotation, int* orientation);
    // Ends the engine servers this program started and recorded (none are
    // started today), then clears the update request.
    void killStrayServers();
    void setOutputPreferences(int colorSpace, int intent, int quality);
    QString savePath() const;
    // The picture file of the last hand-over to the external editor.
    QString editorFile() const;
    void setUpdateRequested(bool requested) { m_bUpdateRequested = requested; }
    bool isCloseAfterImport() const { return m_bCloseAfterImport; }
    bool isCloseAfterIcons() const { return m_bCloseAfterIcons; }

private:
    // The saves (SaveController.cpp) and the window's side of them.
    class SaveHost;
    void createSaveController();
    // (S1) the busy state of a save.
    void enterSavingState();
    // Ends the busy state of a save (the answer of 9 or 16).
    void leaveSavingState();
    // (S2) and (S3): the values, the crop and the client's saveImage.
    void requestSave(const QString& path, int cmdId, bool tif16);
    // A close that waited for a cancelled source import goes on.
    void finishDeferredClose();
    void checkDeferredClose();

    SaveController* m_pSave = nullptr;
    // Looks every 100 ms whether a close still has to wait for an import.
    QTimer* m_pCloseCheckTimer = nullptr;
    // End of saving, export, sharing and batch hand-off; unsaved changes and closing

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
    // A new working picture has arrived and the first preview answer with its
    // command id, which ends the load, has not: the client answers a load id
    // twice (its own pipeline restart, then the view's fit), and only the
    // first may set the panel up.
    bool m_bLoadEndAwaited = false;
    QString m_sLoadError;
    int m_nColorSpace = 0;
    int m_nIntent = 0;
    int m_nQuality = 2;
    QSize m_minimumSize;
    QSize m_maximumSize;
    QString m_sPendingFile;
    QString m_sExternalFile;
    bool m_bSavingHdr = false;

    int m_nPendingAction = 0;
    ActionLabel* m_pPendingTile = nullptr;
    bool m_bCloseConfirmed = false;
    bool m_bCloseAfterIcons = false;
    bool m_bCloseAfterImport = false;
    QString m_sImageName;
    // The view shows a merged set: its name is the set's, whatever thumbnail
    // of the strip arrives late.
    bool m_bMergedPictureShown = false;
    CIsSave* m_pIsSaveDlg = nullptr;
    CAlignmentDlg* m_pAlignmentDlg = nullptr;
    CInformationDlg* m_pShutdownDlg = nullptr;
    CBatch* m_pBatchDlg = nullptr;

    // Display, comparison, help and update commands
    // The Help menu's update check (CMainWindowHelp.cpp).
    class UpdateCheckHost;
    void createUpdateCheck();
    // Opens a manual or a help address; tells the user, naming it, when no
    // application takes it.
    void openDocument(const QUrl& url);
    // The slider's position set without a zoom request of its own.
    void setZoomSliderPosition(int position);
    // Compare is offered when the picture differs from its source (an undo
    // step, or the panel's last edit state) and the window is ready (no
    // request runs).
    void updateCompareAction(bool ready);
    QPoint m_comparisonOffset;
    // What the panel last said in updateEditState.
    bool m_bEdited = false;
    bool m_bCropConfirmed = false;
    UpdateCheckController* m_pUpdateCheck = nullptr;
};

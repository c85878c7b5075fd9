// The main window's opening of files and folders: the file-type tables, the
// open commands with their remembered places, drops, refresh, the hand-over
// from a second instance and the steps every new load takes.
#include "CMainWindow.h"

#include "ActionLabel.h"
#include "CAlgorithmWidget.h"
#include "CFileDialogs.h"
#include "CInformationDlg.h"
#include "CIsSave.h"
#include "CRenderViewWidget.h"
#include "CVxClient.h"
#include "OpenStartFolders.h"
#include "SaveController.h"
#include "ThumbnailStripController.h"
#include "UserSettings.h"
#include "ProgramSettingsGroup.h"

#include <QFileInfo>
#include <QTimer>

// Fills the three suffix tables that classifySourceFile searches. Entries must stay upper case
// without a dot, because the suffix is upper-cased before an exact lookup, while initNameFilters
// lowers them itself.
void CMainWindow::initFileTypeLists()
{
    m_ldrSuffixes = QStringList{QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("JPE"),
                                QStringLiteral("BMP"), QStringLiteral("GIF"),  QStringLiteral("TIF"),
                                QStringLiteral("TIFF"), QStringLiteral("PNG")};
    m_rawSuffixes = QStringList{QStringLiteral("CRW"), QStringLiteral("CR2"), QStringLiteral("NEF"),
                                QStringLiteral("NRW"), QStringLiteral("ARW"), QStringLiteral("SRF"),
                                QStringLiteral("SR2"), QStringLiteral("PEF"), QStringLiteral("ORF"),
                                QStringLiteral("RW2"), QStringLiteral("RAW"), QStringLiteral("RAF"),
                                QStringLiteral("DNG"), QStringLiteral("MEF"), QStringLiteral("RWL"),
                                QStringLiteral("KDC"), QStringLiteral("FFF")};
    m_hdrSuffixes = QStringList{QStringLiteral("HDR"), QStringLiteral("EXR")};
}

// Builds the wildcards with which a folder load lists its pictures, for example "CR2" becomes
// "*.cr2". It reads the suffix tables, so initFileTypeLists has to run first. QDir compares name
// filters without regard to case unless told otherwise, so the case of a pattern does not decide
// what is found.
void CMainWindow::initNameFilters()
{
    m_nameFilters.clear();
    for (const QStringList* table : {&m_ldrSuffixes, &m_rawSuffixes})
        for (const QString& suffix : *table)
            m_nameFilters << QStringLiteral("*.") + suffix.toLower();
    // The last pattern is upper case as stored.
    m_nameFilters << QStringLiteral("*.hdr") << QStringLiteral("*.EXR");
}

// Leaves its result in two members that callers read right afterwards. For "/p/a.b.nef" the suffix
// is "NEF" and the kind "RAW", since only the text after the last dot counts. The next call
// overwrites both, so use them before classifying another path.
void CMainWindow::classifySourceFile(const QString& path)
{
    m_sSourceSuffix = QFileInfo(path).suffix().toUpper();
    if (m_ldrSuffixes.contains(m_sSourceSuffix))
        m_sSourceKind = QStringLiteral("LDR");
    else if (m_rawSuffixes.contains(m_sSourceSuffix))
        m_sSourceKind = QStringLiteral("RAW");
    else if (m_hdrSuffixes.contains(m_sSourceSuffix))
        m_sSourceKind = QStringLiteral("HDR");
}

QString CMainWindow::openFileFilter()
{
    const QStringList entries{
        tr("Images (*.jpg *.jpeg *.jpe *.bmp *.gif *.tif *.tiff *.png  *.crw *.cr2 *.nef *.nrw *.arw *.srf *.sr2 "
           "*.pef *.orf *.rw2 *.raw *.raf *.dng *.mef *.rwl *.kdc *.hdr *.exr *.fff)"),
        tr("JPEG files (*.jpg *.jpeg *.jpe)"),
        tr("Windows Bitmap files (*.bmp)"),
        tr("Compuserv GIFs (*.gif)"),
        tr("Tagged Image File Format (*.tif *.tiff)"),
        tr("Portable Network Graphics files (*.png)"),
        tr("Canon RAWs (*.crw *.cr2)"),
        tr("Nikon RAWs (*.nef *.nrw)"),
        tr("Sony RAWs (*.arw *.srf *.sr2)"),
        tr("Pentax RAWs (*.pef)"),
        tr("Olympus RAWs (*.orf)"),
        tr("Panasonic RAWs (*.rw2 *.raw)"),
        tr("Fuji RAWs (*.raf)"),
        tr("Digital Negative (*.dng)"),
        tr("Mamiya RAWs (*.mef)"),
        tr("Leica RAWs (*.rwl)"),
        tr("Kodak RAWs (*.kdc)"),
        tr("Hasselblad RAWs (*.fff)"),
        tr("Imacon RAWs (*.fff)"),
        tr("HDR File (*.hdr *.exr)"),
    };
    // Qt's file dialogs split the filter string at ";;", and the first entry is the one
    // preselected.
    return entries.join(QStringLiteral(";; "));
}

namespace {

// Pending action of a handed-over file that waits behind the save-changes
// question.
constexpr int kOpenHandedOverFile = 11;

} // namespace

// Each new load calls this before its reset is sent, so the strip that the answer builds works
// with the advanced numbering.
void CMainWindow::advanceRequestBase()
{
    m_pStrip->advanceNumbering();
}

// Id and tile are stored before the question opens, because exec() returns only after it is closed
// and a successful save runs the pending action from these two members. Only an id and a tile are
// kept, so anything else the action needs must already sit in a member.
void CMainWindow::parkPendingAction(int id, ActionLabel* argument)
{
    m_nPendingAction = id;
    m_pPendingTile = argument;
    m_pIsSaveDlg->exec();
}

void CMainWindow::showBusyMessage()
{
    CInformationDlg busy(this);
    busy.setMessageId(3);
    busy.exec();
}

void CMainWindow::clearViewState()
{
    // The view lets go of its tile before the strip deletes them all.
    m_pRenderWidget->clearTile();
    m_pStrip->clear();
    m_pRenderWidget->setRotationValue(0);
    setStatusFileName(QString());
    m_bMergedPictureShown = false;
    m_pRenderWidget->setPreviewImage(QImage(), true);
    m_pRenderWidget->centerImage();
}

void CMainWindow::onOpenFile()
{
    if (m_bModified)
        parkPendingAction(4);
    else
        openFile(QString());
}

// An empty path asks the user, any other path is loaded directly. The load itself is only prepared
// here: the path waits in m_sPendingFile until onVxClientResetServerOK builds the strip from it.
void CMainWindow::openFile(QString path)
{
    auto settings = UserSettings::open();
    if (path.isEmpty()) {
        // Window and icon timer rest while the dialog is open, and both are restored before the
        // result is looked at, so a cancelled dialog leaves them running again.
        setEnabled(false);
        m_pIconTimer->stop();
        path = CFileDialogs::instance().openFileName(this, tr("Open File"), openFileStartFolder(*settings),
                                                     openFileFilter());
        m_pIconTimer->start();
        setEnabled(true);
    }
    // A cancelled dialog ends here, before settings, view or save state are touched.
    if (path.isEmpty())
        return;
    settings->setValue(programSettingsKey("lastopenpath"), path);
    // The flag tells reopenRecent which of the two remembered places is the latest: false for the
    // file, true for the folder.
    settings->setValue(programSettingsKey("recentlyfileflag"), false);
    settings->sync();
    m_bLoadedFromDrop = false;
    m_pRenderWidget->resetCrop();
    clearViewState();
    advanceRequestBase();
    // Must be recorded before the reset below, whose answer looks for it.
    m_sPendingFile = path;
    m_pSave->setSavedOnce(false);
    if (gVxClient)
        gVxClient->reset(Vesk::CommandId::Load, QString());
}

void CMainWindow::onOpenDir()
{
    if (m_bModified)
        parkPendingAction(3);
    else
        openFolder(QString());
}

void CMainWindow::openFolder(QString dir)
{
    // Unlike the file dialog, the folder dialog leaves the icon timer running.
    setEnabled(false);
    auto settings = UserSettings::open();
    if (dir.isEmpty()) {
        dir = CFileDialogs::instance().existingDirectory(this, tr("Open Folder"), openFolderStartFolder(*settings));
    }
    // Enabled again before the check for an empty folder, so cancelling cannot leave the window
    // locked.
    setEnabled(true);
    if (dir.isEmpty())
        return;
    settings->setValue(programSettingsKey("lastopendir"), dir);
    settings->setValue(programSettingsKey("recentlyfileflag"), true);
    settings->sync();
    m_bLoadedFromDrop = false;
    clearViewState();
    advanceRequestBase();
    // The folder is listed only when the reset is answered, so files added until then are still
    // found.
    m_sPendingFolder = dir;
    m_pSave->setSavedOnce(false);
    m_nRotation = 0;
    m_pRenderWidget->setRotationValue(0);
    if (gVxClient)
        gVxClient->reset(Vesk::CommandId::Load, QString());
}

void CMainWindow::onDropUpdate(QStringList urlList)
{
    // A drop during a running request is refused as a whole: neither list changes, and a later
    // refresh still repeats the earlier drop.
    if (m_bBusy) {
        showBusyMessage();
        return;
    }
    // Two copies with different lives: m_dropFiles is emptied by the strip build, m_lastDropFiles
    // stays so that onFresh can repeat the drop. Both are set before the question, since the
    // parked action 8 carries no list.
    m_lastDropFiles = urlList;
    m_dropFiles = urlList;
    if (m_bModified)
        parkPendingAction(8);
    else
        loadFileList();
}

// Expects m_dropFiles to be filled by the caller, as onDropUpdate and onFresh do. The check below
// looks at the lasting copy, while the strip is built from m_dropFiles.
void CMainWindow::loadFileList()
{
    if (m_lastDropFiles.isEmpty())
        return;
    advanceRequestBase();
    m_bLoadedFromDrop = true;
    m_pRenderWidget->resetCrop();
    m_pSave->setSavedOnce(false);
    m_nRotation = 0;
    m_pRenderWidget->setRotationValue(0);
    clearViewState();
    if (gVxClient)
        gVxClient->reset(Vesk::CommandId::Load, QString());
}

void CMainWindow::onFresh()
{
    if (m_bModified) {
        parkPendingAction(2);
        return;
    }
    setWindowModified(false);
    // The latest kind of load decides what a refresh means: a dropped list is filled in again,
    // because its build emptied it, and otherwise the remembered file or folder is reopened.
    if (m_bLoadedFromDrop) {
        m_dropFiles = m_lastDropFiles;
        loadFileList();
    } else {
        reopenRecent();
    }
}

// Works from the stored settings, not from members, so it reopens the place last written there by
// the open commands or the merge dialog.
void CMainWindow::reopenRecent()
{
    clearSelection();
    auto settings = UserSettings::open();
    m_bRecentIsFolder = settings->value(programSettingsKey("recentlyfileflag"), false).toBool();
    bool missing = false;
    if (m_bRecentIsFolder) {
        m_sRecentFolder = settings->value(programSettingsKey("lastopendir")).toString();
        m_sPendingFolder = m_sRecentFolder;
        missing = m_sRecentFolder.isEmpty() || !QFileInfo::exists(m_sRecentFolder);
    } else {
        m_sRecentFile = settings->value(programSettingsKey("lastopenpath")).toString();
        m_sPendingFile = m_sRecentFile;
        missing = m_sRecentFile.isEmpty() || !QFileInfo::exists(m_sRecentFile);
    }
    // A place that was never stored or no longer exists sends no reset: the picture name is
    // cleared, and the view and the strip's tiles stay.
    if (missing) {
        label_ImageName->clear();
        setStatusFileName(QString());
        return;
    }
    clearViewState();
    advanceRequestBase();
    m_pSave->setSavedOnce(false);
    if (gVxClient)
        gVxClient->reset(Vesk::CommandId::Load, QString());
}

// The path is also kept in m_sExternalFile, because the save-changes question can carry only an id
// and loadExternalFile needs the path afterwards.
void CMainWindow::openExternalFile(const QString& path)
{
    m_sExternalFile = path;
    if (path.isEmpty())
        return;
    // Minimising and showing maximised brings the window to the front.
    showMinimized();
    showMaximized();
    takeHandedOverFile(path);
}

void CMainWindow::takeHandedOverFile(const QString& path)
{
    // A running request would be cut off by the reset, a comparison would
    // swallow the load's answers, and unsaved changes would be lost without
    // the question: the path waits for the busy state or the comparison to
    // end (the icon timer and the comparison's end look for it), or behind
    // the question.
    if (m_bBusy || !m_bShowingResult) {
        // There is room for one waiting file: if a second one arrives before the first is taken,
        // the second replaces it.
        m_sWaitingExternalFile = path;
        return;
    }
    m_sWaitingExternalFile.clear();
    // A value typed in the panel when the file arrives is an edit like any
    // other: taken first, so the question below knows of it.
    m_pAlgorithmsWidget->commitTypedValue();
    if (m_bModified) {
        parkPendingAction(kOpenHandedOverFile);
        return;
    }
    loadExternalFile(path);
}

// The steps of openFile from clearing the view onwards, but without dialog or settings: the
// remembered file and folder stay as they were.
void CMainWindow::loadExternalFile(const QString& path)
{
    clearViewState();
    advanceRequestBase();
    m_sPendingFile = path;
    m_pSave->setSavedOnce(false);
    if (gVxClient)
        gVxClient->reset(Vesk::CommandId::Load, QString());
}

// Carries out an opening command that waited behind the save-changes question. The ids are those
// given to parkPendingAction: 2 refresh, 3 folder, 4 file, 8 drop, and kOpenHandedOverFile. The
// branches call the loading methods directly, since going through the on... slots would check for
// unsaved changes again. Other ids do nothing here.
void CMainWindow::runOpeningAction(int id)
{
    switch (id) {
    case 2:
        if (m_bLoadedFromDrop) {
            m_dropFiles = m_lastDropFiles;
            loadFileList();
        } else {
            reopenRecent();
        }
        break;
    case 3:
        // The empty argument makes the dialog appear now, after the question, because the command
        // was parked before a folder was chosen.
        openFolder(QString());
        break;
    case 4:
        openFile(QString());
        break;
    case 8:
        loadFileList();
        break;
    case kOpenHandedOverFile:
        loadExternalFile(m_sExternalFile);
        break;
    default:
        break;
    }
}

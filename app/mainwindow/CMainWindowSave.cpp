// The main window hands the picture on: "Save" and "Save As" through the
// save dialog and the engine client's save worker, the save that the sharing
// window asks for, the save's answer (with the command parked behind the
// save-changes question), the sharing window with its preview, and the
// hand-over to an external editor. The window writes no picture itself.
#include "CMainWindow.h"

#include "CAlgorithmWidget.h"
#include "CFileDialogs.h"
#include "CInformationDlg.h"
#include "CRenderViewWidget.h"
#include "CSettingsDlg.h"
#include "CShareView.h"
#include "CVxClient.h"
#include "ChildProcessRecord.h"
#include "DesktopApplication.h"
#include "UserSettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QTransform>

#include <cmath>

namespace {

constexpr const char* kSettingsGroup = "veverudarevaro";
constexpr const char* kLastSavePath = "veverudarevaro/LastSavePath";
constexpr int kSavedMessage = 1;
constexpr int kSaveFailedMessage = 2;
constexpr int kNoEditorMessage = 3;
constexpr int kOverwriteMessage = 9;
// Indexes of the save filter's entries that are more than a suffix.
constexpr int kTiff16Entry = 4;
constexpr int kHdrEntry = 5;
constexpr int kYes = 1;

// The editor's picture goes through this MIME type's default application.
constexpr const char* kEditorMimeType = "image/bmp";

int showMessage(QWidget* parent, int id)
{
    CInformationDlg box(parent);
    box.setMessageId(id);
    box.exec();
    return box.buttonId;
}

// "JPEG File (*.jpg)" -> "jpg"; empty when the entry names no single suffix.
QString filterSuffix(const QString& entry)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(entry);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString CMainWindow::saveFileFilter()
{
    return tr("JPEG File (*.jpg);;Windows Bitmap File (*.bmp);;Portable Network Graphics File (*.png);;"
              "Tagged Image File Format (*.tif);;Tiff File 16-bit (*.tif);;HDR File (*.hdr)");
}

QString CMainWindow::runSaveDialog(bool resetCursor)
{
    setEnabled(false);
    m_pIconTimer->stop();
    if (resetCursor)
        m_pRenderWidget->resetCursor();

    auto settings = UserSettings::open();
    const QString start = settings->contains(QLatin1String(kLastSavePath))
                              ? settings->value(QLatin1String(kLastSavePath)).toString()
                              : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString proposed = start + QLatin1Char('/') + QFileInfo(m_sImageName).completeBaseName();
    // The choices are compared with the texts the dialog got: under a
    // translation the untranslated texts never match.
    const QString filter = saveFileFilter();
    const QStringList entries = filter.split(QStringLiteral(";;"));

    QString path;
    for (;;) {
        QString selected;
        path = CFileDialogs::instance().saveFileName(this, tr("Save File"), proposed, filter, &selected);
        m_bSource16Bit = selected == entries.value(kTiff16Entry);
        m_bSavingHdr = selected == entries.value(kHdrEntry);
        if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
            break;
        // The dialog adds no suffix, and the save worker chooses the format
        // by it: complete the name from the selected filter (the first one
        // when the selection names none). A name completed so is one the
        // dialog did not ask about replacing.
        QString suffix = filterSuffix(selected);
        if (suffix.isEmpty())
            suffix = filterSuffix(entries.value(0));
        path += QLatin1Char('.') + suffix;
        if (!QFileInfo::exists(path) || showMessage(this, kOverwriteMessage) == kYes)
            break;
        proposed = path;
    }

    m_pIconTimer->start();
    setEnabled(true);
    return path;
}

bool CMainWindow::saveWithDialog(bool resetCursor)
{
    const QString path = runSaveDialog(resetCursor);
    if (path.isEmpty())
        return false;
    m_sSavePath = path;
    {
        auto settings = UserSettings::open();
        settings->setValue(QLatin1String(kLastSavePath), QFileInfo(path).absolutePath());
        settings->sync();
    }
    enterSavingState();
    requestSave(m_sSavePath, WindowSaveCmdId, m_bSource16Bit);
    m_bSavedOnce = true;
    return true;
}

void CMainWindow::onsaveFile()
{
    if (m_bSavedOnce && !m_sSavePath.isEmpty()) {
        enterSavingState();
        requestSave(m_sSavePath, WindowSaveCmdId, m_bSource16Bit);
        return;
    }
    saveWithDialog(true);
}

bool CMainWindow::onsaveFileAs()
{
    return saveWithDialog(false);
}

void CMainWindow::enterSavingState()
{
    m_pRenderWidget->resetCursor();
    lockControls();
    m_pRenderWidget->startSaveAnimation();
    m_pAlgorithmsWidget->setPanelEnabled(false);
    m_bBusy = true;
}

void CMainWindow::leaveSavingState()
{
    m_pRenderWidget->stopSaveAnimation();
    unlockControls();
    actPrevious->setEnabled(m_nNavigationState != 2 && m_nNavigationState != 3);
    actNext->setEnabled(m_nNavigationState != 1 && m_nNavigationState != 3);
    m_pAlgorithmsWidget->setPanelEnabled(true);
    m_bBusy = false;
}

void CMainWindow::requestSave(const QString& path, int cmdId, bool tif16)
{
    CAlgorithmWidget::ParameterValues values{};
    QVector<QPoint> curve;
    m_pAlgorithmsWidget->currentParameterValues(values, curve);
    // The save worker turns the picture by this entry.
    values[size_t(Vesk::toInt(Vesk::AlgorithmParameterId::Rotation))] = m_nRotation;
    QVector<double> crop;
    m_pRenderWidget->appendCropState(crop);
    // Passed along for the client's callers; the client does not read it.
    const int precision = m_pSettingsDlg->isFullSizePrecision() ? 1 : 0;
    if (gVxClient)
        gVxClient->saveImage(path, values.data(), crop, m_nColorSpace, m_nQuality, tif16,
                             static_cast<Vesk::CommandId>(cmdId), 0, precision, 1);
}

void CMainWindow::startSave(const QString& path, int cmdId)
{
    requestSave(path, cmdId, m_bSource16Bit);
}

void CMainWindow::onVxClientSaveFile(int iCmdId, bool bOK)
{
    if (iCmdId == EditorSaveCmdId) {
        finishEditorExport(bOK);
        return;
    }
    // The sharing window's saves (13) are answered to it alone.
    if (iCmdId != WindowSaveCmdId)
        return;
    leaveSavingState();
    if (!bOK) {
        // The picture was not written: it keeps its unsaved mark, and the
        // command that would have replaced or left it is dropped.
        m_nPendingAction = 0;
        m_pPendingTile = nullptr;
        m_bCloseConfirmed = false;
        showMessage(this, kSaveFailedMessage);
        return;
    }
    setWindowModified(false);
    showMessage(this, kSavedMessage);
    m_pAlgorithmsWidget->setModified(false);
    m_bModified = false;
    setWindowModified(false);
    // Whatever the user asked for behind the question runs now.
    if (m_nPendingAction != 0)
        runPendingAction(m_pPendingTile, m_nPendingAction);
    m_nPendingAction = 0;
    m_pPendingTile = nullptr;
}

QImage CMainWindow::sharePreview(const QImage& preview, int width, int height, int rotation, int* orientation)
{
    const bool turnedSideways = rotation == 90 || rotation == 270;
    QImage p;
    if (width <= 480 && height <= 400) {
        p = preview.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        *orientation = 0;
    } else if (width > height) {
        const int h = static_cast<int>(std::trunc(double(height) / (width + 0.5) * 480));
        p = preview.scaled(480, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        *orientation = turnedSideways ? -1 : 1;
    } else {
        const int w = static_cast<int>(std::trunc(double(width) / (height + 0.5) * 400));
        p = preview.scaled(w, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        *orientation = turnedSideways ? 1 : -1;
    }
    // A whole turn is no turn: rotating by 360 degrees in floating point
    // could grow the picture by a pixel.
    const int angle = ((360 - rotation) % 360 + 360) % 360;
    if (angle != 0 && !p.isNull())
        p = p.transformed(QTransform().rotate(angle), Qt::SmoothTransformation);
    return p;
}

void CMainWindow::onShare()
{
    const QImage small = m_pAlgorithmsWidget->latestSmallPreview().copy();
    CShareView view(this, this, gVxClient);
    int width = 0;
    int height = 0;
    if (gVxClient)
        gVxClient->getCacheSize(&width, &height);
    if (m_pRenderWidget->isCropApplied()) {
        const QRectF crop = m_pRenderWidget->cropRect();
        width = static_cast<int>(crop.width());
        height = static_cast<int>(crop.height());
    }
    int orientation = 0;
    const QImage preview = sharePreview(small, width, height, m_pRenderWidget->rotation(), &orientation);
    view.setPreviewImage(preview, orientation);
    view.exec();
}

void CMainWindow::onExportTophotoshop()
{
    if (m_bBusy) {
        showMessage(this, kNoEditorMessage);
        return;
    }
    // A fresh file of the user's own (mode 0600, unpredictable name) in the
    // temporary folder: a fixed name there could be a link someone else
    // placed. It is kept after the hand-over, as the editor holds it.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vovevizavi_XXXXXX.bmp"));
    file.setAutoRemove(false);
    if (!file.open()) {
        showMessage(this, kSaveFailedMessage);
        return;
    }
    const QString path = file.fileName();
    file.close();

    QString program;
    QStringList arguments;
    const QString configured = UserSettings::open()
                                   ->value(QLatin1String(kSettingsGroup) + QLatin1Char('/')
                                           + QLatin1String(editorSettingKey))
                                   .toString();
    if (!configured.isEmpty()) {
        program = configured;
        arguments = QStringList{path};
    } else {
        const Platform::DesktopApplication::Command command = Platform::DesktopApplication::commandFor(
            QLatin1String(kEditorMimeType), path, Platform::DesktopApplication::Places::fromEnvironment());
        program = command.program;
        arguments = command.arguments;
    }
    if (program.isEmpty()) {
        QFile::remove(path);
        showMessage(this, kNoEditorMessage);
        return;
    }
    m_sEditorFile = path;
    m_sEditorProgram = program;
    m_editorArguments = arguments;
    enterSavingState();
    requestSave(path, EditorSaveCmdId, false);
}

void CMainWindow::finishEditorExport(bool ok)
{
    if (m_sEditorProgram.isEmpty())
        return; // no hand-over waits for this answer
    leaveSavingState();
    const QString program = m_sEditorProgram;
    const QStringList arguments = m_editorArguments;
    m_sEditorProgram.clear();
    m_editorArguments.clear();
    if (!ok) {
        QFile::remove(m_sEditorFile);
        showMessage(this, kSaveFailedMessage);
        return;
    }
    // The save replaced the file with one readable by all: the picture is
    // the user's own until the user saves it elsewhere.
    QFile::setPermissions(m_sEditorFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qint64 pid = 0;
    // Never through a shell: the file name is one argument, whatever it holds.
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) {
        showMessage(this, kNoEditorMessage);
        return;
    }
    Platform::ChildProcessRecord::instance().add(pid, Platform::ChildProcessRecord::Kind::Editor, program);
}

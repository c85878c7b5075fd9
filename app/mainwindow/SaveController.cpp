#include "SaveController.h"

#include "CFileDialogs.h"
#include "CInformationDlg.h"
#include "ChildProcessRecord.h"
#include "DesktopApplication.h"
#include "UserSettings.h"
#include "ProgramSettingsGroup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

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

// The texts are the window's: they keep its translations.
QString windowText(const char* text)
{
    return QCoreApplication::translate("CMainWindow", text);
}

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

// Whether a file of this name gets the picture as opened or merged only:
// the save worker writes Radiance and OpenEXR files from the merged picture,
// without the adjustments, the crop and the turn. It tells the formats apart
// by the ending in any case.
bool holdsUneditedPicture(const QString& path)
{
    return path.endsWith(QLatin1String(".hdr"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".exr"), Qt::CaseInsensitive);
}

} // namespace

SaveController::SaveController(std::unique_ptr<Host> host, QObject* parent)
    : QObject(parent)
    , m_pHost(std::move(host))
    , m_host(*m_pHost)
{
}

QString SaveController::saveFileFilter()
{
    return windowText("JPEG File (*.jpg);;Windows Bitmap File (*.bmp);;Portable Network Graphics File (*.png);;"
                      "Tagged Image File Format (*.tif);;Tiff File 16-bit (*.tif);;HDR File (*.hdr)");
}

QString SaveController::runSaveDialog(bool resetCursor)
{
    QWidget* parent = m_host.dialogParent();
    parent->setEnabled(false);
    m_host.setThumbnailsPaused(true);
    if (resetCursor)
        m_host.resetCursor();

    auto settings = UserSettings::open();
    const QString start = settings->contains(QLatin1String(kLastSavePath))
                              ? settings->value(QLatin1String(kLastSavePath)).toString()
                              : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString proposed = start + QLatin1Char('/') + QFileInfo(m_host.imageName()).completeBaseName();
    // The choices are compared with the texts the dialog got: under a
    // translation the untranslated texts never match.
    const QString filter = saveFileFilter();
    const QStringList entries = filter.split(QStringLiteral(";;"));

    QString path;
    for (;;) {
        QString selected;
        path = CFileDialogs::instance().saveFileName(parent, windowText("Save File"), proposed, filter, &selected);
        m_host.setFormatChoice(selected == entries.value(kTiff16Entry), selected == entries.value(kHdrEntry));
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
        if (!QFileInfo::exists(path) || showMessage(parent, kOverwriteMessage) == kYes)
            break;
        proposed = path;
    }

    m_host.setThumbnailsPaused(false);
    parent->setEnabled(true);
    return path;
}

bool SaveController::saveWithDialog(bool resetCursor)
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
    startWindowSave();
    m_bSavedOnce = true;
    return true;
}

void SaveController::startWindowSave()
{
    m_host.enterSavingState();
    m_bSavingUnedited = holdsUneditedPicture(m_sSavePath);
    m_host.requestSave(m_sSavePath, WindowSaveCmdId, m_host.source16Bit());
}

void SaveController::save()
{
    if (m_bSavedOnce && !m_sSavePath.isEmpty()) {
        startWindowSave();
        return;
    }
    saveWithDialog(true);
}

bool SaveController::saveAs()
{
    return saveWithDialog(false);
}

void SaveController::startSave(const QString& path, int cmdId)
{
    m_host.requestSave(path, cmdId, m_host.source16Bit());
}

void SaveController::onSaveAnswer(int cmdId, bool ok)
{
    if (cmdId == EditorSaveCmdId) {
        finishEditorExport(ok);
        return;
    }
    // The sharing window's saves are answered to it alone.
    if (cmdId != WindowSaveCmdId)
        return;
    m_host.leaveSavingState();
    if (!ok) {
        // The picture was not written: it keeps its unsaved mark, and the
        // command that would have replaced or left it is dropped.
        m_host.dropPendingAction();
        showMessage(m_host.dialogParent(), kSaveFailedMessage);
        return;
    }
    if (m_bSavingUnedited) {
        // The file was written as asked, so the save is reported as done;
        // but the edits it does not hold keep the unsaved mark, and the
        // command behind the question, which would lose them, is dropped.
        const bool editsLeft = m_host.uneditedPictureSaved();
        showMessage(m_host.dialogParent(), kSavedMessage);
        if (editsLeft) {
            m_host.dropPendingAction();
            return;
        }
        m_host.savedAndContinue();
        return;
    }
    m_host.clearModifiedMark();
    showMessage(m_host.dialogParent(), kSavedMessage);
    // Whatever the user asked for behind the question runs now.
    m_host.savedAndContinue();
}

void SaveController::exportToEditor()
{
    QWidget* parent = m_host.dialogParent();
    if (m_host.isBusy()) {
        showMessage(parent, kNoEditorMessage);
        return;
    }
    // A fresh file of the user's own (mode 0600, unpredictable name) in the
    // temporary folder: a fixed name there could be a link someone else
    // placed. The save replaces it keeping that mode, so the picture is
    // never readable by others, not even until the save answers. It is kept
    // after the hand-over, as the editor holds it.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vovevizavi_XXXXXX.bmp"));
    file.setAutoRemove(false);
    if (!file.open()) {
        showMessage(parent, kSaveFailedMessage);
        return;
    }
    const QString path = file.fileName();
    file.close();

    QString program;
    QStringList arguments;
    const QString configured = UserSettings::open()
                                   ->value(QLatin1String(kProgramSettingsGroup) + QLatin1Char('/')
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
        showMessage(parent, kNoEditorMessage);
        return;
    }
    m_sEditorFile = path;
    m_sEditorProgram = program;
    m_editorArguments = arguments;
    m_host.enterSavingState();
    m_host.requestSave(path, EditorSaveCmdId, false);
}

void SaveController::finishEditorExport(bool ok)
{
    if (m_sEditorProgram.isEmpty())
        return; // no hand-over waits for this answer
    m_host.leaveSavingState();
    const QString program = m_sEditorProgram;
    const QStringList arguments = m_editorArguments;
    m_sEditorProgram.clear();
    m_editorArguments.clear();
    QWidget* parent = m_host.dialogParent();
    if (!ok) {
        QFile::remove(m_sEditorFile);
        showMessage(parent, kSaveFailedMessage);
        return;
    }
    qint64 pid = 0;
    // Never through a shell: the file name is one argument, whatever it holds.
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) {
        showMessage(parent, kNoEditorMessage);
        return;
    }
    Platform::ChildProcessRecord::instance().add(pid, Platform::ChildProcessRecord::Kind::Editor, program);
}

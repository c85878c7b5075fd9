#pragma once

#include "CShareSaver.h"
#include "ClientCommands.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// The window's saves: "Save" and "Save As" through the save dialog, the
// save the sharing window asks for, the hand-over to an external editor and
// the save answers of all three. It owns the save path, the editor's file
// and command and the save command ids; the window keeps the picture, the
// busy state and the unsaved mark, and hands them over through Host. The
// engine client writes every picture. GUI thread only.
class SaveController : public QObject, public CShareSaver
{
    Q_OBJECT

public:
    // Command ids of the saves: the window's own (its answer ends the busy
    // state), the sharing window's, and the external editor's hand-over.
    enum {
        WindowSaveCmdId = Vesk::toInt(Vesk::CommandId::Save),
        ShareSaveCmdId = Vesk::toInt(Vesk::CommandId::Share),
        EditorSaveCmdId = Vesk::toInt(Vesk::CommandId::Editor)
    };
    // The setting (group veverudarevaro) naming the external editor program.
    static constexpr const char* editorSettingKey = "externalEditor";

    // What the saves need of the window.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The parent of the dialogs and message boxes; disabled while the
        // save dialog is open.
        virtual QWidget* dialogParent() = 0;
        virtual bool isBusy() const = 0;
        // The thumbnail requests stop while the save dialog is open.
        virtual void setThumbnailsPaused(bool paused) = 0;
        virtual void resetCursor() = 0;
        // The picture's name in the bottom bar (the proposed file name).
        virtual QString imageName() const = 0;
        // Whether the source is a 16-bit TIFF, and the choices of the save
        // dialog's filter (16-bit TIFF, Radiance HDR), set whatever the
        // dialog's outcome.
        virtual bool source16Bit() const = 0;
        virtual void setFormatChoice(bool tiff16, bool hdr) = 0;
        // The busy state of a save: entered before the request, left by its answer.
        virtual void enterSavingState() = 0;
        virtual void leaveSavingState() = 0;
        // Hands the current picture with its values and crop to the client.
        virtual void requestSave(const QString& path, int cmdId, bool tif16) = 0;
        // The window's save failed: the command parked behind the
        // save-changes question is dropped.
        virtual void dropPendingAction() = 0;
        // The window's save succeeded with a file that holds the picture as
        // it stands. clearModifiedMark comes before the saved message,
        // savedAndContinue after it (runs a parked command).
        virtual void clearModifiedMark() = 0;
        virtual void savedAndContinue() = 0;
        // The window's save succeeded with a file that holds the picture as
        // opened or merged, without its edits: that state counts as saved.
        // Comes before the saved message, in place of clearModifiedMark;
        // true when edits are left that no file holds (the unsaved mark
        // stays, and no parked command runs).
        virtual bool uneditedPictureSaved() = 0;
    };

    // The controller owns its host.
    explicit SaveController(std::unique_ptr<Host> host, QObject* parent = nullptr);

    // The save dialog's filter, translated; entries 4 and 5 (from 0) are
    // the 16-bit TIFF and the HDR choices.
    static QString saveFileFilter();

    // "Save": to the last path when there is one, else as "Save As".
    void save();
    // "Save As": asks for a path and starts the window's save; false when cancelled.
    bool saveAs();
    // Hands the picture to the external editor through a fresh temporary file.
    void exportToEditor();
    // The client's saveOK for every save command id.
    void onSaveAnswer(int cmdId, bool ok);

    // The sharing window's save: no dialog, no busy state.
    void startSave(const QString& path, int cmdId) override;

    QString savePath() const { return m_sSavePath; }
    // The picture file of the last hand-over to the external editor.
    QString editorFile() const { return m_sEditorFile; }
    // Set by a save through the dialog; a new picture clears it, so that
    // "Save" asks again.
    bool isSavedOnce() const { return m_bSavedOnce; }
    void setSavedOnce(bool saved) { m_bSavedOnce = saved; }

private:
    // The chosen path (its suffix completed from the selected filter), or
    // empty when cancelled.
    QString runSaveDialog(bool resetCursor);
    bool saveWithDialog(bool resetCursor);
    // The window's save to m_sSavePath, with the busy state until its answer.
    void startWindowSave();
    void finishEditorExport(bool ok);

    std::unique_ptr<Host> m_pHost;
    Host& m_host;
    QString m_sSavePath;
    bool m_bSavedOnce = false;
    // The window's save under way writes a file without the edits.
    bool m_bSavingUnedited = false;
    QString m_sEditorFile;
    QString m_sEditorProgram;
    QStringList m_editorArguments;
};

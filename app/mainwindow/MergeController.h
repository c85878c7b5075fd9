#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CAlignmentDlg;
class CMergeHDRWidget;
class QWidget;

// The window's merge flow: the picker behind "Create HDR", the merge options
// for a selection dragged onto the view, the check of a selection and the
// load of a merge set (command MergeSet). It owns the set the picker handed
// over until the strip takes it, and the rules of a merge set; the window
// keeps the strip, the view and the busy state and reaches them through
// Host. The picker and the options dialog are the window's children. GUI
// thread only.
class MergeController : public QObject
{
    Q_OBJECT

public:
    // The commands this flow parks behind the save-changes question.
    enum PendingAction { PendingOptions = 7, PendingPicker = 9 };

    // What the merge flow needs of the window.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual QWidget* dialogParent() = 0;
        virtual bool isBusy() const = 0;
        virtual bool isModified() const = 0;
        // Asks the save-changes question; the answer runs runParkedAction.
        virtual void parkPendingAction(int id) = 0;
        // The selected tiles in strip order ("src_path", "src_width",
        // "src_height" properties).
        virtual QList<const QObject*> selectedTilesInOrder() const = 0;
        // A new set replaces the picture: the drop flag, the view's tile,
        // crop and turn, the thumbnail numbering and the save path go, and
        // the client starts over (its answer builds the strip from the set).
        virtual void prepareForNewSet() = 0;
        // Asks the client to load and merge `paths` (';'-separated).
        virtual void requestMerge(const QString& paths, bool alignment, bool deghosting) = 0;
        // The busy state of a merge, with the set's first exposure as the
        // placeholder, and the unsaved mark (a merged picture is new).
        virtual void enterMergingState(const QObject* firstTile) = 0;
        virtual void markModified() = 0;
        // "Save" asks for a path again.
        virtual void forgetSavePath() = 0;
    };

    // The controller owns its host.
    MergeController(std::unique_ptr<Host> host, CMergeHDRWidget* picker, CAlignmentDlg* options,
                    QObject* parent = nullptr);

    // The rules of a merge set over tiles in strip order: no HDR or EXR file
    // unless it is the only one, one size and one suffix (case aside) for all.
    static bool isConsistentMergeSet(const QList<const QObject*>& tiles);
    // The merged picture's name: the current file's base name followed by
    // "_1And<count - 1>More".
    static QString mergedPictureName(const QString& currentPath, int count);

    // "Create HDR": the picker, after the save-changes question.
    void openPicker();
    // The picker's set: replaces the picture and asks the client to start
    // over; the strip is built from the set when the client answers.
    void setSources(const QStringList& files, bool alignment, bool deghosting);
    // The merge options for the selection dropped on the view.
    void showOptions();
    // A command this flow parked, after the save-changes question.
    void runParkedAction(int id);
    // Checks the selection and starts its merge (message 7 when it is no set).
    void checkAndStart();
    bool isSelectionConsistent() const;

    QStringList sources() const { return m_sources; }
    // The strip takes the set once, when it builds its tiles.
    QStringList takeSources();

private:
    std::unique_ptr<Host> m_pHost;
    Host& m_host;
    CMergeHDRWidget* m_pPicker;
    CAlignmentDlg* m_pOptions;
    QStringList m_sources;
};

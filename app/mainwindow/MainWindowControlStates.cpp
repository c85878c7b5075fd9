/*
 * Turns a constant table into enabled or disabled controls of the main window. Each row pairs a
 * function that fetches one control with a change for each of three window states; apply walks the
 * rows, reads the change in the chosen column and passes the result to setEnabled. No changing
 * state is kept here, so the caller supplies the undo and redo availability with each call.
 */
#include "MainWindowControlStates.h"

#include "CMainWindow.h"

#include <QAction>
#include <QWidget>

#include <iterator>

namespace MainWindowControlStates {
namespace {

// Short aliases keep a row's three changes readable as columns. The rows are initialised by
// position, so the letters must stand in the order in which Row declares reset, lock and unlock.
constexpr Change E = Change::Enable;
constexpr Change D = Change::Disable;
constexpr Change K = Change::Keep;
constexpr Change U = Change::Undo;
constexpr Change R = Change::Redo;
constexpr Change C = Change::EditState;

// One row: the member of that name, and its three changes.
#define CONTROL(member) #member, [](const CMainWindow& w) -> QObject* { return w.member; }

// Reset disables Compare and Switch; the panel's setModified(false) that
// follows reaches updateEditState, which sets them as the edit state says.
// No comparison may start while a request runs.
const Row kRows[] = {
    //                                         reset lock unlock
    {CONTROL(actCreateHDR),                    E, D, E},
    {CONTROL(actOpenFile),                     E, D, E},
    {CONTROL(actExit),                         E, D, E},
    {CONTROL(actBatch),                        E, D, E},
    {CONTROL(actCheckUpdate),                  E, D, E},
    {CONTROL(actOnlineHelp),                   E, D, E},
    {CONTROL(actAbout),                        E, D, E},
    {CONTROL(actSave),                         D, D, E},
    {CONTROL(actSaveAs),                       D, D, E},
    {CONTROL(actCrop),                         D, D, E},
    {CONTROL(actRotateRight),                  D, D, E},
    {CONTROL(actRotateLeft),                   D, D, E},
    {CONTROL(actFitWindow),                    D, D, E},
    {CONTROL(actOneToOne),                     D, D, E},
    {CONTROL(actZoomFit),                      D, D, E},
    {CONTROL(actOriginalSize),                 D, D, E},
    {CONTROL(actZoomIn),                       D, D, E},
    {CONTROL(actZoomOut),                      D, D, E},
    {CONTROL(actRefresh),                      D, D, E},
    {CONTROL(actFlickr),                       D, D, E},
    {CONTROL(actRotateClockwise),              K, D, E},
    {CONTROL(actRotateCounterClockwise),       K, D, E},
    {CONTROL(actOpenFolder),                   K, D, E},
    {CONTROL(actSettings),                     K, D, E},
    {CONTROL(actTips),                         K, D, E},
    {CONTROL(actExport),                       K, D, D},
    {CONTROL(actFacebook),                     D, K, E},
    {CONTROL(actUndo),                         D, D, U},
    {CONTROL(pButton_undo),                    D, D, U},
    {CONTROL(actRedo),                         D, D, R},
    {CONTROL(pButton_redo),                    D, D, R},
    {CONTROL(actPreviousImage),                D, D, K},
    {CONTROL(actNextImage),                    D, D, K},
    {CONTROL(actPrevious),                     D, D, K},
    {CONTROL(actNext),                         D, D, K},
    {CONTROL(actCompare),                      D, D, C},
    {CONTROL(actSwitch),                       D, D, C},
    {CONTROL(pushButton_MergeHDR),             E, D, E},
    {CONTROL(pushButton_OpenFile),             E, D, E},
    {CONTROL(pushButton_ToolbarBatch),         E, D, E},
    {CONTROL(pushButton_Share),                D, D, E},
    {CONTROL(pushButton_ToolbarExport),        D, D, E},
    {CONTROL(pushButton_ToolbarSaveAs),        D, D, E},
    {CONTROL(pushButton_help),                 E, K, K},
    {CONTROL(horizontalSlider_statusbar),      D, D, E},
    {CONTROL(pButton_Crop),                    D, D, E},
    {CONTROL(pButton_Clockwise),               D, D, E},
    {CONTROL(pButton_CounterClockwise),        D, D, E},
    {CONTROL(pButton_FixImage),                D, D, E},
    {CONTROL(pButton_1to1image),               D, D, E},
    {CONTROL(pButton_ZoomUP),                  D, D, E},
    {CONTROL(pButton_ZoomDown),                D, D, E},
};

#undef CONTROL

// QAction and QWidget meet only in QObject, which has no setEnabled, so the type is found by a
// cast at run time. A null pointer or an object of another type fails both casts and is skipped.
void setEnabled(QObject* control, bool enabled)
{
    if (auto* action = qobject_cast<QAction*>(control))
        action->setEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(control))
        widget->setEnabled(enabled);
}

} // namespace

// The range points into the static table, so it copies no rows and stays valid; its end lies one
// past the last row.
Rows rows()
{
    return {std::begin(kRows), std::end(kRows)};
}

void apply(const CMainWindow& window, Column column, bool undo, bool redo)
{
    for (const Row& row : kRows) {
        // The window is const, yet its controls can change: constness covers the member pointers,
        // not the objects they point to.
        QObject* control = row.control(window);
        // `column` is a pointer to member: with kUnlock the expression reads row.unlock. For undo
        // true and redo false, actUndo (D, D, U) is then enabled, actRedo (D, D, R) disabled, and
        // actNext (D, D, K) left untouched.
        switch (row.*column) {
        case Change::Enable: setEnabled(control, true); break;
        case Change::Disable: setEnabled(control, false); break;
        case Change::Undo: setEnabled(control, undo); break;
        case Change::Redo: setEnabled(control, redo); break;
        // There is no default case, so a compiler that checks enum switches can report a Change
        // value added without handling.
        case Change::Keep:
        case Change::EditState: break;
        }
    }
}

} // namespace MainWindowControlStates

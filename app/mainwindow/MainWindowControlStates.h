#pragma once

#include <QtGlobal>

class CMainWindow;
class QObject;

// The main window's three control states as data: for every action and
// control, what resetControls (no picture), lockControls (a request runs)
// and unlockControls (ready) make of it. The window iterates this table;
// what else those three do (the size lock, the unsaved mark, the panel)
// stays in their code.
namespace MainWindowControlStates {

enum class Change : char {
    Enable = 'E',
    Disable = 'D',
    Keep = '-',
    // As the remembered Undo (Redo) state, set by setUndoEnabled (setRedoEnabled).
    Undo = 'U',
    Redo = 'R',
    // Left to updateCompareAction, which the unlock calls after the table.
    EditState = 'C',
};

struct Row
{
    // The member's name, which is also the control's object name.
    const char* name;
    // The window's current control of that name (actions are remade by
    // createActions, so the table holds the way to the member, not the object).
    QObject* (*control)(const CMainWindow& window);
    Change reset;
    Change lock;
    Change unlock;
};

// Which of the three states a call applies.
using Column = Change Row::*;
constexpr Column kReset = &Row::reset;
constexpr Column kLock = &Row::lock;
constexpr Column kUnlock = &Row::unlock;

// Every row, in no particular order (no control appears twice).
struct Rows
{
    const Row* first;
    const Row* last;
    const Row* begin() const { return first; }
    const Row* end() const { return last; }
};
Rows rows();

// Applies one column to `window`; Undo and Redo take `undo` and `redo`,
// Keep and EditState leave the control as it is.
void apply(const CMainWindow& window, Column column, bool undo, bool redo);

} // namespace MainWindowControlStates

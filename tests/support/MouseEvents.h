#pragma once

// Mouse events delivered straight to a widget, for tests of dragging and of
// press handling: the offscreen platform has no real pointer, and sending
// keeps the event's local and global points exactly as the test gives them.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void sendMouse(QWidget* target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, local, global, button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// A left press at `local` on the widget, then a move of the held button to
// `global`.
inline void leftPressAndMove(QWidget* target, QPoint local, QPoint global)
{
    sendMouse(target, QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton);
    sendMouse(target, QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton);
}

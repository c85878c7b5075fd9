#pragma once

// A picture of a modal dialog before it is answered, for the acceptance
// journeys: ModalDialogScript answers a dialog within milliseconds, so a
// journey that wants to look at the message arms this instead. When the next
// modal dialog is up, `atDialog` runs (a shot of the screen), then the
// script is given `answers` and answers it (recording its class and message
// id as usual). A dialog's exec() blocks the code that caused it, so the
// watch runs from a timer on the dialog's own event loop.
//
//   ModalShot watch;   // for the next CInformationDlg
//   watch.arm(script, {"ok_btn"}, [&] { shot("message"); });
//   trigger("actOpenFile");            // the failed load's message comes up
//   waitUntil([&] { return watch.done() && script.left() == 0; });

#include "ModalDialogScript.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalShot
{
public:
    ModalShot()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    }

    // `dialogClass`: only a modal dialog of that class counts (another modal
    // window, such as the batch window, may be up already).
    void arm(ModalDialogScript& script, const QStringList& answers, std::function<void()> atDialog,
             const char* dialogClass = "CInformationDlg")
    {
        m_dialogClass = dialogClass;
        m_script = &script;
        m_answers = answers;
        m_atDialog = std::move(atDialog);
        m_done = false;
        m_timer.start();
    }

    // The dialog was seen and handed to the script.
    bool done() const { return m_done; }

private:
    void poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible() || !dialog->inherits(m_dialogClass))
            return;
        m_timer.stop();
        // Painted before the picture is taken.
        QApplication::processEvents();
        if (m_atDialog)
            m_atDialog();
        m_script->answer(m_answers);
        m_done = true;
    }

    QTimer m_timer;
    const char* m_dialogClass = "CInformationDlg";
    ModalDialogScript* m_script = nullptr;
    QStringList m_answers;
    std::function<void()> m_atDialog;
    bool m_done = false;
};

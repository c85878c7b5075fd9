#pragma once

// Works the next modal crop dialog from the event loop its exec() runs, as
// ModalDialogAnswerer does for buttons: arm it with what the user does in
// the dialog, run the code that opens it, then read whether it ran.
//
//   CropDialogDriver driver([](CCutDlg& dlg) { CropDialogDriver::cutAndConfirm(dlg, 200, 150); });
//   client.emitFullImage(15, picture);   // the window runs the dialog
//   EXPECT_TRUE(driver.ran());
//
// It polls QApplication::activeModalWidget() every few milliseconds and
// gives up after maxTries polls.
#include "CCutDlg.h"
#include "CCutView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

class CropDialogDriver
{
public:
    explicit CropDialogDriver(std::function<void(CCutDlg&)> act)
        : m_act(std::move(act))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    bool ran() const { return m_ran; }
    // The act did not close the dialog; the driver rejected it.
    bool leftOpen() const { return m_leftOpen; }

    static constexpr int maxTries = 1000;

    // Types the crop size into the dialog's fields as the user would.
    static void typeSize(CCutDlg& dlg, int width, int height)
    {
        // The user types after seeing the dialog: the crop view places its
        // rectangle when it first paints.
        dlg.cutView()->repaint();
        for (QLineEdit* edit : {dlg.widthEdit(), dlg.heightEdit()}) {
            edit->clear();
            QTest::keyClicks(edit, QString::number(edit == dlg.widthEdit() ? width : height));
        }
        dlg.cutView()->repaint();
    }
    // One cut of that size (the rectangle stays where the view put it),
    // then Confirm.
    static void cutAndConfirm(CCutDlg& dlg, int width, int height)
    {
        typeSize(dlg, width, height);
        dlg.cutView()->pbtCut->click();
        dlg.pbtConfirm->click();
    }

private:
    void poll()
    {
        auto* dlg = qobject_cast<CCutDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) {
            if (++m_tries >= maxTries)
                m_timer.stop();
            return;
        }
        m_timer.stop();
        m_ran = true;
        QPointer<CCutDlg> guard(dlg);
        // The user acts on what is on the screen: the crop view places its
        // rectangle when it first paints.
        (void)QTest::qWaitForWindowExposed(dlg); // offscreen windows are exposed at once
        if (!guard)
            return;
        m_act(*dlg);
        // A dialog the act left open would hold the test in exec().
        if (guard && guard->isVisible()) {
            m_leftOpen = true;
            guard->reject();
        }
    }

    std::function<void(CCutDlg&)> m_act;
    QTimer m_timer;
    int m_tries = 0;
    bool m_ran = false;
    bool m_leftOpen = false;
};

// The main window after a folder load: the first thumbnail standing in the
// view with its name in the bottom bar (the strip hidden, as the program
// builds it, and once shown for a look at the tiles); the start-up screen.
#include "Screens.h"

#include "ActionLabel.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "CScrollArea.h"
#include "CStartupLayout.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

namespace {

// A small thumbnail: a dusk sky over a dark ridge.
QImage thumbnail(int w, int h, int shift)
{
    QImage picture(w, h, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(30 + shift, 60, 140));
    sky.setColorAt(0.65, QColor(240, 150 + shift / 2, 90));
    sky.setColorAt(0.66, QColor(40, 50, 40));
    sky.setColorAt(1, QColor(15, 20, 15));
    p.fillRect(picture.rect(), sky);
    return picture;
}

// A window whose strip was built from three dropped files and whose first
// thumbnail arrived (no client: the answers are handed to the slots).
void loadThree(CMainWindow& w)
{
    w.resize(1100, 764);
    w.show();
    QApplication::processEvents();
    w.onDropUpdate({QStringLiteral("/photos/IMG_0001_sunset_over_the_bay.JPG"),
                    QStringLiteral("/photos/IMG_0002.JPG"), QStringLiteral("/photos/IMG_0003.NEF")});
    w.onVxClientResetServerOK(-1);
    for (int i = 0; i < 3; ++i)
        w.onVxClientUpdateIcon(w.requestBase() + i, thumbnail(280, 187, i * 40), 0, 6000, 4000);
    // The full picture is still loading: the first thumbnail stands in the
    // view under the loading plate.
    w.renderView()->onWaitInfo(w.requestBase(), 1, QString());
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

} // namespace

BRIVANE_SCREEN(mainWindowPlaceholder, "mainwindow_open_placeholder")
{
    CMainWindow w(nullptr);
    loadThree(w);
    return w.grab().toImage();
}

BRIVANE_SCREEN(mainWindowStrip, "mainwindow_open_strip_shown")
{
    CMainWindow w(nullptr);
    w.dirScrollArea()->show();
    loadThree(w);
    return w.grab().toImage();
}

BRIVANE_SCREEN(startupScreen, "startup_screen")
{
    CStartupLayout screen;
    screen.show();
    QApplication::processEvents();
    return screen.grab().toImage();
}

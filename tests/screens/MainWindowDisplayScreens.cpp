// The main window's display through its own answer slots: a picture taken
// in, fitted and rendered; the same while comparing with its source (turned
// a quarter); and the about box over it.
#include "Screens.h"

#include "CAboutApplicationDlg.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "RecordingVxClient.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

namespace {

// A rendered result: warm sky, sun and a dark shore; the source is the same
// scene, flat and grey as an unadjusted exposure looks.
QImage scene(int w, int h, bool adjusted)
{
    QImage picture(w, h, QImage::Format_RGB888);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, adjusted ? QColor(30, 80, 170) : QColor(120, 130, 145));
    sky.setColorAt(0.6, adjusted ? QColor(240, 160, 90) : QColor(175, 165, 150));
    sky.setColorAt(0.61, adjusted ? QColor(50, 70, 40) : QColor(95, 100, 90));
    sky.setColorAt(1, adjusted ? QColor(15, 25, 15) : QColor(70, 75, 70));
    p.fillRect(picture.rect(), sky);
    p.setBrush(adjusted ? QColor(255, 235, 160) : QColor(220, 215, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(w * 2 / 3, h / 2), h / 10, h / 10);
    return picture;
}

void settleScreens()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// The window over a recording client, a 3000 x 2000 picture taken in and
// its fitted region rendered as the client would answer.
struct DisplayedWindow
{
    RecordingVxClient client;
    RecordingVxClient::GlobalClient global{&client};
    CMainWindow window{nullptr};

    DisplayedWindow()
    {
        window.resize(1100, 764);
        window.show();
        settleScreens();
        window.unlockControls();
        window.setStatusFileName(QStringLiteral("IMG_0001_sunset_over_the_bay.JPG"));
        client.sourceImage = scene(3000, 2000, false);
        // As the opening of a file does: the view shows pictures again.
        window.renderView()->clearImages(true);
        client.emitLoaded(2, 3000, 2000, 3000, 2000);
        render();
        window.setUndoEnabled(true);
        window.updateEditState(true);
    }

    // Answers the view's latest region request with a picture of its size.
    void render()
    {
        const RecordedCall request = client.last(QStringLiteral("getPreview"));
        const int w = request.arg(0).toInt() > 0 ? request.arg(0).toInt() : 600;
        const int h = request.arg(1).toInt() > 0 ? request.arg(1).toInt() : 400;
        const bool turned = window.renderView()->rotation() % 180 != 0;
        QImage picture = scene(turned ? h : w, turned ? w : h, true);
        if (turned)
            picture = picture.transformed(QTransform().rotate(360 - window.renderView()->rotation()));
        client.emitPreview(request.arg(7).toInt(), picture);
        settleScreens();
    }
};

} // namespace

BRIVANE_SCREEN(mainWindowPicture, "mainwindow_picture")
{
    DisplayedWindow d;
    return d.window.grab().toImage();
}

BRIVANE_SCREEN(mainWindowComparing, "mainwindow_comparing")
{
    DisplayedWindow d;
    d.window.onRotateCounterClockwise();
    d.render();
    d.window.onSwitch();
    settleScreens();
    return d.window.grab().toImage();
}

BRIVANE_SCREEN(mainWindowAbout, "mainwindow_about_over_picture")
{
    DisplayedWindow d;
    QImage shot = d.window.grab().toImage();
    CAboutApplicationDlg about(&d.window);
    about.show();
    settleScreens();
    const QImage box = about.grab().toImage();
    QPainter p(&shot);
    p.drawImage((shot.width() - box.width()) / 2, (shot.height() - box.height()) / 2, box);
    return shot;
}

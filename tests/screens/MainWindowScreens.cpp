// The main window: without a picture, busy over a picture, and ready with a
// picture and the adjustment history in use.
#include "Screens.h"

#include "CMainWindow.h"
#include "CRenderViewWidget.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

namespace {

// A picture to show: a sky-to-ground gradient with a sun.
QImage samplePicture(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB888);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(0.6, QColor(230, 170, 110));
    sky.setColorAt(0.61, QColor(60, 70, 50));
    sky.setColorAt(1, QColor(20, 30, 20));
    p.fillRect(picture.rect(), sky);
    p.setBrush(QColor(255, 230, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(w * 2 / 3, h / 2), h / 10, h / 10);
    return picture;
}

QImage shoot(CMainWindow& w)
{
    w.resize(1100, 764);
    w.show();
    // The menu bar lays its items out from posted events.
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    return w.grab().toImage();
}

void showPicture(CMainWindow& w)
{
    QApplication::processEvents();
    CRenderViewWidget* view = w.renderView();
    const QImage picture = samplePicture(view->width() - 40, view->height() - 40);
    view->setImageInfo(0, picture.width(), picture.height(), 2, 1.0);
    view->setPreviewImage(picture, true);
    view->centerImage();
    w.setStatusFileName(QStringLiteral("IMG_0001_sunset_over_the_bay.JPG"));
}

} // namespace

BRIVANE_SCREEN(mainWindowEmpty, "mainwindow_empty")
{
    CMainWindow w(nullptr);
    return shoot(w);
}

BRIVANE_SCREEN(mainWindowBusy, "mainwindow_busy")
{
    CMainWindow w(nullptr);
    w.resize(1100, 764);
    w.show();
    w.unlockControls();
    showPicture(w);
    w.startProcessing();
    return shoot(w);
}

BRIVANE_SCREEN(mainWindowReady, "mainwindow_ready")
{
    CMainWindow w(nullptr);
    w.resize(1100, 764);
    w.show();
    w.unlockControls();
    showPicture(w);
    w.setUndoEnabled(true);
    return shoot(w);
}

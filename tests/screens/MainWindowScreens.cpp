// The main window: without a picture, busy over a picture, ready with a
// picture and the adjustment history in use, full screen with a photograph
// of the test kit, and its File menu open.
#include "Screens.h"

#include "CAlgorithmWidget.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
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
    // A loaded picture's stage, not the start screen's.
    view->clearImages(true);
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
    // The picture painted once, as before any request; then the busy state
    // and the worker's first stage report (tone mapping).
    w.renderView()->repaint();
    w.startProcessing();
    w.renderView()->onWaitInfo(1, 2, QString());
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

BRIVANE_SCREEN(mainWindowFullHd, "mainwindow_1920_photograph")
{
    // The acceptance runs' screen: 1920 x 1080, a photograph fitted in the
    // view and its name in the bottom bar.
    CMainWindow w(nullptr);
    w.resize(1920, 1080);
    w.show();
    w.unlockControls();
    QApplication::processEvents();
    CRenderViewWidget* view = w.renderView();
    view->clearImages(true);
    QImage photo(QStringLiteral(BRIVANE_SCREENS_TEST_DATA_DIR "/kart_green_400x266.jpg"));
    if (photo.isNull())
        photo = samplePicture(400, 266);
    const QImage fitted = photo.scaled(view->width() - 40, view->height() - 40, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
    view->setImageInfo(0, fitted.width(), fitted.height(), 2, 1.0);
    view->setPreviewImage(fitted, true);
    view->centerImage();
    w.setStatusFileName(QStringLiteral("kart_green_400x266.jpg"));
    w.algorithmWidget()->setupForLdrImage();
    w.algorithmWidget()->setPanelEnabled(true);
    w.setUndoEnabled(true);
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    return w.grab().toImage();
}

BRIVANE_SCREEN(mainWindowFileMenu, "mainwindow_file_menu")
{
    CMainWindow w(nullptr);
    w.unlockControls();
    QImage shot = shoot(w);
    QMenu* file = w.menuBar()->actions().isEmpty() ? nullptr : w.menuBar()->actions().first()->menu();
    if (!file)
        return shot;
    const QRect item = w.menuBar()->actionGeometry(w.menuBar()->actions().first());
    file->popup(w.menuBar()->mapToGlobal(item.bottomLeft()));
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    const QImage menu = file->grab().toImage();
    file->hide();
    QPainter p(&shot);
    p.drawImage(w.mapFromGlobal(w.menuBar()->mapToGlobal(item.bottomLeft())), menu);
    return shot;
}

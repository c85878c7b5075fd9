// The main window: without a picture, busy over a picture, ready with a
// picture and the adjustment history in use, full screen with a photograph
// of the test kit, its File menu open, and under the Chinese catalogue with
// unsaved changes (its title bar drawn above it, with the mark) and with
// its Processing menu open.
#include "Screens.h"

#include "CAlgorithmWidget.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QLinearGradient>
#include <QPainter>
#include <QTranslator>
#include <QWindow>

#include <functional>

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

// The window's picture under a title bar as a window manager draws one: the
// title as the platform window carries it (the unsaved-changes mark put in).
QImage withTitleBar(CMainWindow& w, const QImage& shot)
{
    const QString title = w.windowHandle() ? w.windowHandle()->title() : w.windowTitle();
    const int barHeight = 30;
    QImage framed(shot.width(), shot.height() + barHeight, QImage::Format_RGB32);
    framed.fill(QColor(58, 58, 58));
    QPainter p(&framed);
    QFont font = QApplication::font();
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(235, 235, 235));
    p.drawText(QRect(0, 0, shot.width(), barHeight), Qt::AlignCenter, title);
    p.drawImage(0, barHeight, shot);
    return framed;
}

// The main window over a picture, as after an LDR load, with unsaved changes.
void showEditedPicture(CMainWindow& w)
{
    w.resize(1100, 764);
    w.show();
    w.unlockControls();
    showPicture(w);
    w.algorithmWidget()->setupForLdrImage();
    w.algorithmWidget()->setPanelEnabled(true);
    w.setUndoEnabled(true);
    w.setModified(true);
}

// Opens the menu-bar menu at `index` over the window's picture.
QImage withMenuOpen(CMainWindow& w, QImage shot, int index)
{
    const QList<QAction*> menus = w.menuBar()->actions();
    QMenu* menu = index < menus.size() ? menus.at(index)->menu() : nullptr;
    if (!menu)
        return shot;
    const QRect item = w.menuBar()->actionGeometry(menus.at(index));
    menu->popup(w.menuBar()->mapToGlobal(item.bottomLeft()));
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    const QImage popup = menu->grab().toImage();
    menu->hide();
    QPainter p(&shot);
    p.drawImage(w.mapFromGlobal(w.menuBar()->mapToGlobal(item.bottomLeft())), popup);
    return shot;
}

// Runs `shot` with the Chinese catalogue installed (windows take their texts
// when they are built).
QImage inChinese(const std::function<QImage()>& shot)
{
    QTranslator translator;
    translator.load(QStringLiteral(":/res/brivane/Translations/brivane_zh_CN.qm"));
    QApplication::installTranslator(&translator);
    const QImage picture = shot();
    QApplication::removeTranslator(&translator);
    return picture;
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

BRIVANE_SCREEN(mainWindowChineseUnsaved, "mainwindow_zh_CN_unsaved")
{
    return inChinese([] {
        CMainWindow w(nullptr);
        showEditedPicture(w);
        return withTitleBar(w, shoot(w));
    });
}

BRIVANE_SCREEN(mainWindowChineseMenu, "mainwindow_zh_CN_processing_menu")
{
    return inChinese([] {
        CMainWindow w(nullptr);
        showEditedPicture(w);
        return withMenuOpen(w, shoot(w), 1);
    });
}

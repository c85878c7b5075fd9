// Saving and sharing from the main window: the save-changes question over a
// modified picture, the window while it saves, and the sharing window with
// the preview the window hands it for a picture turned on its side.
#include "Screens.h"

#include "CIsSave.h"
#include "CMainWindow.h"
#include "CRenderViewWidget.h"
#include "CShareView.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

namespace {

QImage harbour(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB888);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(30, 60, 130));
    sky.setColorAt(0.55, QColor(240, 160, 90));
    sky.setColorAt(0.56, QColor(30, 50, 70));
    sky.setColorAt(1, QColor(10, 20, 30));
    p.fillRect(picture.rect(), sky);
    p.setBrush(QColor(255, 235, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(w / 3, h / 2), h / 12, h / 12);
    // A mast, so that a turn shows.
    p.fillRect(QRect(w * 3 / 4, h / 5, w / 80 + 1, h * 2 / 5), QColor(20, 20, 20));
    return picture;
}

void settleSaveScreens()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

void showModifiedHarbour(CMainWindow& w)
{
    w.resize(1100, 764);
    w.show();
    w.unlockControls();
    settleSaveScreens();
    CRenderViewWidget* view = w.renderView();
    // A loaded picture's stage, not the start screen's.
    view->clearImages(true);
    const QImage picture = harbour(view->width() - 40, view->height() - 40);
    view->setImageInfo(0, picture.width(), picture.height(), 2, 1.0);
    view->setPreviewImage(picture, true);
    view->centerImage();
    w.setStatusFileName(QStringLiteral("IMG_0001_1And2More"));
    w.setModified(true);
    settleSaveScreens();
}

} // namespace

BRIVANE_SCREEN(saveChangesOverWindow, "mainwindow_save_changes_over_window")
{
    CMainWindow w(nullptr);
    showModifiedHarbour(w);
    QImage shot = w.grab().toImage();
    auto* question = w.findChild<CIsSave*>();
    question->show();
    settleSaveScreens();
    const QImage dialog = question->grab().toImage();
    question->hide();
    QPainter p(&shot);
    p.drawImage((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2, dialog);
    return shot;
}

BRIVANE_SCREEN(savingWindow, "mainwindow_saving")
{
    CMainWindow w(nullptr);
    showModifiedHarbour(w);
    // The save's busy state, as a save started from the window shows it.
    w.lockControls();
    w.renderView()->startSaveAnimation();
    w.setBusy(true);
    settleSaveScreens();
    const QImage shot = w.grab().toImage();
    w.renderView()->stopSaveAnimation();
    return shot;
}

BRIVANE_SCREEN(shareTurned, "share_preview_turned")
{
    // A 1800 x 1200 picture turned a quarter: the preview stands upright,
    // scaled to the height of 400.
    int orientation = 0;
    const QImage preview = CMainWindow::sharePreview(harbour(360, 240), 1800, 1200, 90, &orientation);
    CShareView view(nullptr, nullptr, nullptr);
    view.setPreviewImage(preview, orientation);
    view.show();
    settleSaveScreens();
    return view.grab().toImage();
}
